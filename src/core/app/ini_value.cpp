/*
 * IniValueReader resolves data-file names against the folder set by setFilesDir, reads a key
 * through iniRead and then runs every registered patch over the value in the order the patches
 * were added. Named patches keep their place when set again, while unnamed ones are always
 * appended. Problems found by checkDataPath through profileProblem are gathered once each.
 */
#include "app/ini_value.h"

#include "app/profile.h"

namespace vexa::app {

IniValueReader::IniValueReader(std::filesystem::path filesDir) {
    setFilesDir(std::move(filesDir));
}

void IniValueReader::setFilesDir(std::filesystem::path dir) {
    // Appending an empty name adds the trailing separator; an empty folder stays empty, so pathOf
    // yields the bare name, relative to the working folder.
    filesDir_ = dir.empty() ? std::move(dir) : std::move(dir) / "";
}

void IniValueReader::setPatch(const std::string& name, IniValuePatch patch) {
    for (auto& p : patches_) {
        // An empty name never matches, so setPatch with an empty name appends like addPatch.
        if (!name.empty() && p.name == name) {
            p.patch = std::move(patch);
            return;
        }
    }
    patches_.push_back({name, std::move(patch)});
}

void IniValueReader::checkDataPath(const std::filesystem::path& path) {
    const std::string problem = profileProblem(path);
    if (!problem.empty())
        addProblem(path.string() + " " + problem);
}

void IniValueReader::addProblem(const std::string& text) {
    for (const auto& p : problems_)
        if (p == text)
            return;
    problems_.push_back(text);
}

std::filesystem::path IniValueReader::pathOf(const std::string& fileName) const {
    return filesDir_ / fileName;
}

std::string IniValueReader::readPlain(const std::string& fileName, const std::string& section,
                                      const std::string& key) const {
    return iniRead(pathOf(fileName), section, key);
}

std::string IniValueReader::readIniValue(const std::string& fileName, const std::string& section,
                                         const std::string& key) const {
    const std::filesystem::path path = pathOf(fileName);
    std::string value = iniRead(path, section, key);
    const IniLookup lookup{fileName, path, section, key};
    // Each patch sees the value as the patches before it left it, so a later patch can override an
    // earlier one.
    for (const auto& p : patches_)
        p.patch(lookup, value);
    return value;
}

}  // namespace vexa::app
