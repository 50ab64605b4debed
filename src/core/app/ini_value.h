// readIniValue: the one read of the data files. File names are relative to
// the data folder; a missing file or key reads as empty text. Subsystems plug
// value patches in (model-list additions, language patches); each patch sees
// the lookup and may replace the value.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vexa::app {

struct IniLookup {
    const std::string& fileName;        // as given, relative to the data folder
    const std::filesystem::path& path;  // full path
    const std::string& section;
    const std::string& key;
};

using IniValuePatch = std::function<void(const IniLookup&, std::string& value)>;

class IniValueReader {
  public:
    explicit IniValueReader(std::filesystem::path filesDir = {});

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

    // What is wrong with the data files, one line each naming the file:
    // gathered at start-up (checkDataFile for every data file the program
    // reads) and shown once by each program, which goes on with the values
    // it could read and the defaults for the rest.
    // fileName: relative to the data folder.
    void checkDataFile(const std::string& fileName) { checkDataPath(pathOf(fileName)); }
    void checkDataPath(const std::filesystem::path& path);
    // Adds a line unless it is there already.
    void addProblem(const std::string& text);
    const std::vector<std::string>& problems() const { return problems_; }

    // Ends in a separator (empty: the working folder).
    const std::filesystem::path& filesDir() const { return filesDir_; }
    void setFilesDir(std::filesystem::path dir);
    std::filesystem::path pathOf(const std::string& fileName) const;

  private:
    std::filesystem::path filesDir_;
    struct NamedPatch {
        std::string name;
        IniValuePatch patch;
    };
    std::vector<NamedPatch> patches_;
    std::vector<std::string> problems_;
};

}  // namespace vexa::app
