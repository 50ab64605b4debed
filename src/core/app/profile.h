// INI files with the classic Windows profile rules:
//  - section and key names compare without case; keys and values are trimmed;
//  - a value in matching quotes ('…' or "…") loses them;
//  - lines starting with ';' are comments;
//  - the first section and the first key of a name win;
//  - writing a key keeps every other line as it was.
// Files are read as UTF-8 (BOM allowed), UTF-16 with a BOM, or GBK when they
// are not valid UTF-8; a rewritten file keeps its encoding and line ends and
// goes through a temporary file and a rename.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/text_encoding.h"

namespace vexa::app {

// A parsed INI text. Section names, keys and values are views into the one
// text buffer the document owns; lookups go through sorted indexes, so
// parsing a large language file makes no allocation per key.
class IniDocument {
  public:
    IniDocument() = default;
    explicit IniDocument(std::string_view utf8Text);
    explicit IniDocument(std::string&& utf8Text);
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    // Empty when the section or key is missing.
    std::optional<std::string_view> find(std::string_view section, std::string_view key) const;
    std::string value(std::string_view section, std::string_view key) const;
    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(std::string_view section) const;
    // Calls f with the name of every key of the section, in file order.
    void forEachKey(std::string_view section, const std::function<void(std::string_view)>& f) const;

    void set(std::string_view section, std::string_view key, std::string_view value);
    std::string text() const;

    TextEncoding encoding = TextEncoding::Utf8;
    bool crlf = true;
    // What makes the text no INI file, in words; empty when it reads well:
    // a NUL byte, a section header without "]", no section at all.
    const std::string& problem() const { return problem_; }
    void setProblem(std::string text) { problem_ = std::move(text); }

  private:
    // Offsets into text_, kept small: a language file has thousands of keys.
    struct Key {
        std::uint32_t nameAt;
        std::uint32_t valueAt;
        std::uint32_t valueSize;
        std::uint32_t line;
        std::uint16_t nameSize;
    };
    // A section's keys are indexed when it is first asked for: a language
    // file holds a dozen languages, and a program reads one or two of them.
    struct Section {
        std::string_view name;
        std::size_t headerLine = 0;
        std::uint32_t bodyAt = 0;   // the text after the header line ...
        std::uint32_t bodyEnd = 0;  // ... up to the next header
        // Built on first use (see indexed()):
        std::size_t lastLine = 0;           // last non-blank line that belongs to the section
        std::vector<Key> keys;              // the first key of each name, in file order
        std::vector<std::uint32_t> byName;  // hash slots into keys, by name without case
    };
    void parse(std::string text);
    // Fills the section's keys and index from its text.
    void indexSection(Section& s) const;
    // The first section of the name, keys not necessarily indexed; null when missing.
    const Section* findSection(std::string_view name) const;
    // The section with its keys indexed; null when missing.
    const Section* section(std::string_view name) const;
    const Key* key(const Section& s, std::string_view name) const;
    std::vector<std::string_view> lines() const;
    std::string_view nameOf(const Key& k) const { return {text_.data() + k.nameAt, k.nameSize}; }
    std::string_view valueOf(const Key& k) const { return {text_.data() + k.valueAt, k.valueSize}; }

    std::string text_;
    std::vector<Section> sections_;
    std::unique_ptr<std::once_flag[]> indexed_;       // one per section
    std::unique_ptr<std::atomic<bool>[]> indexDone_;  // set once a section's index is built
    std::vector<std::uint32_t> sectionsByName_;       // hash slots of the first section of a name
    std::vector<bool> sectionDuplicate_;              // a later section of a name seen before
    std::string problem_;
};

// A parsed file, served from a cache while its size, modification time and
// inode are unchanged. Null when the file does not exist or cannot be read.
std::shared_ptr<const IniDocument> loadProfile(const std::filesystem::path& path);

// What is wrong with a data file, in words, or empty when it reads well:
// "is missing", "cannot be read: Permission denied", "is not text (…)",
// "has a section header without \"]\" in line 3", "holds no [section]";
// each reads as a sentence after the file's name.
std::string profileProblem(const std::filesystem::path& path);

// Drops every cached file (tests, or after writing outside this layer).
void clearProfileCache();

// One piece of work that reads many keys (start-up, a printer selection, a
// command line run): while a scope is alive on a thread, loadProfile checks
// each file for changes once and then serves it from the cache without asking
// the file system again. A write through iniWrite still drops the cached
// file, so the program's own writes are always seen. Scopes nest; the
// outermost one counts.
class ProfileReadScope {
  public:
    ProfileReadScope();
    ~ProfileReadScope();
    ProfileReadScope(const ProfileReadScope&) = delete;
    ProfileReadScope& operator=(const ProfileReadScope&) = delete;

  private:
    bool outermost_ = false;
};

std::string iniRead(const std::filesystem::path& path, std::string_view section,
                    std::string_view key);
std::vector<std::string> iniSections(const std::filesystem::path& path);
std::vector<std::string> iniKeys(const std::filesystem::path& path, std::string_view section);
bool iniHasKey(const std::filesystem::path& path, std::string_view section, std::string_view key);

// Writes one key, creating the file and the section when missing.
// False (and the file untouched) when it cannot be written.
bool iniWrite(const std::filesystem::path& path, std::string_view section, std::string_view key,
              std::string_view value);

}  // namespace vexa::app
