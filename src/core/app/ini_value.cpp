#include "app/ini_value.h"

#include "app/fs_utils.h"
#include "app/profile.h"

namespace vexa::app {

IniValueReader::IniValueReader(std::string filesDir) {
    setFilesDir(std::move(filesDir));
}

void IniValueReader::setFilesDir(std::string dir) {
    filesDir_ = dir.empty() ? std::string() : withSlash(dir);
}

void IniValueReader::setPatch(const std::string& name, IniValuePatch patch) {
    for (auto& p : patches_) {
        if (!name.empty() && p.name == name) {
            p.patch = std::move(patch);
            return;
        }
    }
    patches_.push_back({name, std::move(patch)});
}

void IniValueReader::checkDataPath(const std::string& path) {
    const std::string problem = profileProblem(path);
    if (!problem.empty())
        addProblem(path + " " + problem);
}

void IniValueReader::addProblem(const std::string& text) {
    for (const auto& p : problems_)
        if (p == text)
            return;
    problems_.push_back(text);
}

std::string IniValueReader::pathOf(const std::string& fileName) const {
    return filesDir_ + fileName;
}

std::string IniValueReader::readPlain(const std::string& fileName, const std::string& section,
                                      const std::string& key) const {
    return iniRead(pathOf(fileName), section, key);
}

std::string IniValueReader::readIniValue(const std::string& fileName, const std::string& section,
                                         const std::string& key) const {
    const std::string path = pathOf(fileName);
    std::string value = iniRead(path, section, key);
    const IniLookup lookup{fileName, path, section, key};
    for (const auto& p : patches_)
        p.patch(lookup, value);
    return value;
}

}  // namespace vexa::app
