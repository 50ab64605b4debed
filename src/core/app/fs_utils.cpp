#include "app/fs_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace vexa::app {

std::string withSlash(std::string_view folder) {
    std::string out(folder);
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    return out;
}

std::string executableDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return withSlash(std::filesystem::current_path().string());
    return withSlash(exe.parent_path().string());
}

std::string joinPath(std::string_view a, std::string_view b) {
    if (a.empty())
        return std::string(b);
    std::string out = withSlash(a);
    while (!b.empty() && b.front() == '/')
        b.remove_prefix(1);
    out.append(b);
    return out;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dirExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return dirExists(path);
}

bool touchFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::string localAppDataDir() {
    if (const char* v = std::getenv("LOCALAPPDATA"); v && *v)
        return withSlash(v);
    if (const char* v = std::getenv("XDG_DATA_HOME"); v && *v)
        return withSlash(v);
    if (const char* v = std::getenv("HOME"); v && *v)
        return withSlash(joinPath(v, ".local/share"));
    return "/tmp/";
}

std::string systemRootDir() {
    if (const char* v = std::getenv("VEXA_SYSTEM_ROOT"); v && *v)
        return withSlash(v);
    return "/";
}

}  // namespace vexa::app
