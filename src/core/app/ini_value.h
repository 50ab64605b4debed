// readIniValue: the one read of the data files. File names are relative to
// the data folder; a missing file or key reads as empty text. Subsystems plug
// value patches in (model-list additions, language patches); each patch sees
// the lookup and may replace the value.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vexa::app {

struct IniLookup {
    const std::string& fileName;  // as given, relative to the data folder
    const std::string& path;      // full path
    const std::string& section;
    const std::string& key;
};

using IniValuePatch = std::function<void(const IniLookup&, std::string& value)>;

class IniValueReader {
  public:
    explicit IniValueReader(std::string filesDir = {});

    std::string readIniValue(const std::string& fileName, const std::string& section,
                             const std::string& key) const;
    // The plain read, without patches.
    std::string readPlain(const std::string& fileName, const std::string& section,
                          const std::string& key) const;

    void addPatch(IniValuePatch patch) { patches_.push_back({std::string(), std::move(patch)}); }
    // Adds a named patch, or replaces the patch of that name where it stands,
    // so a subsystem set up twice does not patch twice.
    void setPatch(const std::string& name, IniValuePatch patch);
    void clearPatches() { patches_.clear(); }

    const std::string& filesDir() const { return filesDir_; }
    void setFilesDir(std::string dir);
    std::string pathOf(const std::string& fileName) const;

  private:
    std::string filesDir_;
    struct NamedPatch {
        std::string name;
        IniValuePatch patch;
    };
    std::vector<NamedPatch> patches_;
};

}  // namespace vexa::app
