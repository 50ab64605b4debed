// Small helpers for the tests: a private temporary folder and file writers.
#pragma once

#include <string>
#include <string_view>

namespace vexa::test {

// A folder created empty for one test and removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }  // with a trailing '/'
    std::string file(std::string_view name) const { return path_ + std::string(name); }
    // Writes bytes to a file below the folder (folders created); returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;

  private:
    std::string path_;
};

std::string readFile(const std::string& path);

// The build's program folder and the source tree.
inline std::string binDir() {
    return VEXA_BIN_DIR "/";
}
inline std::string sourceDir() {
    return VEXA_SOURCE_DIR "/";
}

}  // namespace vexa::test
