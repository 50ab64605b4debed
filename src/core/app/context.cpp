/*
 * Builds the shared program state from a folder layout and reads Option.ini at once. The
 * path-based constructor only works out the folders and hands over to the Folders one. The
 * developer log stays off until writeLog or updateLogFolder routes it. Text lookups try the loaded
 * map first and then textSource.
 */
#include "app/context.h"

#include "app/fs_utils.h"

namespace vexa::app {

Context::Context(const std::filesystem::path& exeDir, const std::filesystem::path& filesDir, Ui& ui,
                 Clock& clock)
    : Context(decideFolders(exeDir, filesDir), ui, clock) {}

// Members start in declaration order and folders_ comes last, so ini, log and developer read the
// parameter before it is moved into folders_.
Context::Context(Folders folders, Ui& ui, Clock& clock)
    : ini(folders.filesDir),
      log(clock),
      developer(folders.exeMarkerDir, folders.systemRoot, folders.developerDir),
      folders_(std::move(folders)),
      ui_(&ui),
      clock_(&clock) {
    // Runs after ini is built, because filesDir() is ini's folder.
    readOptions();
}

std::filesystem::path Context::workDir() const {
    // Tries to create the cache folder on every call.
    return makeDirs(folders_.cacheDir) ? folders_.cacheDir : std::filesystem::path();
}

void Context::readOptions() {
    options = app::readOptions(filesDir());
}

void Context::updateLogFolder() {
    // toolKind 1 picks the mobile tool's folder and any other value the label tool's; with
    // developer mode off the empty path turns the log off.
    log.setFolder(developer.on() ? developer.logFolder(toolKind != 1) : std::filesystem::path());
}

void Context::writeLog(const std::string& text) {
    if (!developer.on())
        return;
    // The log is routed on the first line only; a later toolKind change needs updateLogFolder.
    if (!log.enabled())
        updateLogFolder();
    log.write(text);
}

std::string Context::text(const std::string& key) const {
    const auto it = texts.find(key);
    if (it != texts.end())
        return it->second;
    return textSource ? textSource(key) : std::string();
}

int Context::feature(const std::string& name) const {
    const auto it = features.find(name);
    return it == features.end() ? 0 : it->second;
}

int Context::permission(const std::string& number) const {
    const auto it = permissions.find(number);
    return it == permissions.end() ? 0 : it->second;
}

}  // namespace vexa::app
