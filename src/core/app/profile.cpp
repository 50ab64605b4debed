#include "app/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/codepage.h"
#include "app/text_utils.h"

namespace vexa::app {

namespace {

std::string utf16ToUtf8(std::string_view raw, bool bigEndian) {
    std::string out;
    out.reserve(raw.size());
    auto unit = [&](std::size_t i) -> unsigned {
        const auto a = static_cast<unsigned char>(raw[i]);
        const auto b = static_cast<unsigned char>(raw[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        unsigned cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < raw.size()) {
            const unsigned lo = unit(i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string lower(std::string_view s) {
    return toLowerAscii(s);
}

std::string unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::string decodeText(std::string_view raw, TextEncoding& encoding) {
    if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") {
        encoding = TextEncoding::Utf8Bom;
        return std::string(raw.substr(3));
    }
    if (raw.size() >= 2 && raw.substr(0, 2) == "\xFF\xFE") {
        encoding = TextEncoding::Utf16Le;
        return utf16ToUtf8(raw.substr(2), false);
    }
    if (raw.size() >= 2 && raw.substr(0, 2) == "\xFE\xFF") {
        encoding = TextEncoding::Utf16Be;
        return utf16ToUtf8(raw.substr(2), true);
    }
    if (isValidUtf8(raw)) {
        encoding = TextEncoding::Utf8;
        return std::string(raw);
    }
    encoding = TextEncoding::Gbk;
    Converted c = codePageToUtf8(raw, 54936);  // GB18030 is a superset of GBK
    if (c.ok)
        return c.text;
    // Not GBK either: keep what decodes, byte by byte as Latin-1.
    std::string out;
    for (unsigned char ch : raw) {
        if (ch < 0x80) {
            out.push_back(static_cast<char>(ch));
        } else {
            out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
            out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
        }
    }
    return out;
}

bool encodeText(std::string_view utf8, TextEncoding encoding, std::string& out) {
    switch (encoding) {
        case TextEncoding::Utf8:
            out.assign(utf8);
            return true;
        case TextEncoding::Utf8Bom:
            out = "\xEF\xBB\xBF";
            out.append(utf8);
            return true;
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be: {
            const bool be = encoding == TextEncoding::Utf16Be;
            Converted c = utf8ToCodePage(utf8, be ? 1201 : 1200);
            if (!c.ok)
                return false;
            out = be ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
            out += c.text;
            return true;
        }
        case TextEncoding::Gbk: {
            Converted c = utf8ToCodePage(utf8, 54936);
            if (!c.ok)
                return false;
            out = std::move(c.text);
            return true;
        }
    }
    return false;
}

IniDocument::IniDocument(std::string_view text) {
    crlf = text.find("\r\n") != std::string_view::npos || text.find('\n') == std::string_view::npos;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines_.push_back(std::move(line));
        start = end + 1;
    }
    index();
}

void IniDocument::index() {
    sections_.clear();
    sectionIndex_.clear();
    Section* current = nullptr;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string line = trimBlanks(lines_[i]);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const auto close = line.find(']');
            Section s;
            s.name = trimBlanks(
                line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            s.headerLine = i;
            s.lastLine = i;
            sections_.push_back(std::move(s));
            current = &sections_.back();
            sectionIndex_.emplace(lower(current->name), sections_.size() - 1);
            continue;
        }
        if (!current)
            continue;  // lines before the first section belong to none
        current->lastLine = i;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = trimBlanks(line.substr(0, eq));
        if (key.empty())
            continue;
        std::string lk = lower(key);
        if (current->values.count(lk))
            continue;  // the first key of a name wins
        current->values.emplace(lk, unquote(trimBlanks(line.substr(eq + 1))));
        current->keyLine.emplace(lk, i);
        current->keyOrder.push_back(std::move(key));
    }
}

const IniDocument::Section* IniDocument::section(std::string_view name) const {
    const auto it = sectionIndex_.find(lower(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const std::string* IniDocument::find(std::string_view sectionName, std::string_view key) const {
    const Section* s = section(sectionName);
    if (!s)
        return nullptr;
    const auto it = s->values.find(lower(key));
    return it == s->values.end() ? nullptr : &it->second;
}

std::string IniDocument::value(std::string_view sectionName, std::string_view key) const {
    const std::string* v = find(sectionName, key);
    return v ? *v : std::string();
}

bool IniDocument::hasSection(std::string_view name) const {
    return section(name) != nullptr;
}

bool IniDocument::hasKey(std::string_view sectionName, std::string_view key) const {
    return find(sectionName, key) != nullptr;
}

std::vector<std::string> IniDocument::sectionNames() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        // List each name once, as its first section spells it.
        if (sectionIndex_.at(lower(sections_[i].name)) == i)
            names.push_back(sections_[i].name);
    }
    return names;
}

std::vector<std::string> IniDocument::keyNames(std::string_view sectionName) const {
    const Section* s = section(sectionName);
    return s ? s->keyOrder : std::vector<std::string>{};
}

void IniDocument::set(std::string_view sectionName, std::string_view key, std::string_view value) {
    std::string line = std::string(key) + "=" + std::string(value);
    const Section* s = section(sectionName);
    if (!s) {
        if (!lines_.empty() && !trimBlanks(lines_.back()).empty())
            lines_.emplace_back();
        lines_.push_back("[" + std::string(sectionName) + "]");
        lines_.push_back(std::move(line));
    } else if (auto it = s->keyLine.find(lower(key)); it != s->keyLine.end()) {
        lines_[it->second] = std::move(line);
    } else {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(s->lastLine + 1),
                      std::move(line));
    }
    index();
}

std::string IniDocument::text() const {
    std::string out;
    const char* eol = crlf ? "\r\n" : "\n";
    for (const auto& line : lines_) {
        out += line;
        out += eol;
    }
    return out;
}

namespace {

struct CacheEntry {
    off_t size = 0;
    timespec mtime{};
    ino_t inode = 0;
    std::shared_ptr<const IniDocument> doc;
};

std::mutex cacheMutex;
std::unordered_map<std::string, CacheEntry>& cache() {
    static std::unordered_map<std::string, CacheEntry> entries;
    return entries;
}

bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

std::shared_ptr<IniDocument> parseFile(const std::string& path) {
    std::string raw;
    if (!readWholeFile(path, raw))
        return nullptr;
    TextEncoding enc = TextEncoding::Utf8;
    const std::string text = decodeText(raw, enc);
    auto doc = std::make_shared<IniDocument>(text);
    doc->encoding = enc;
    return doc;
}

}  // namespace

std::shared_ptr<const IniDocument> loadProfile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    {
        std::lock_guard lock(cacheMutex);
        auto it = cache().find(path);
        if (it != cache().end() && it->second.size == st.st_size && it->second.inode == st.st_ino &&
            it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
            it->second.mtime.tv_nsec == st.st_mtim.tv_nsec)
            return it->second.doc;
    }
    std::shared_ptr<const IniDocument> doc = parseFile(path);
    if (!doc)
        return nullptr;
    std::lock_guard lock(cacheMutex);
    cache()[path] = CacheEntry{st.st_size, st.st_mtim, st.st_ino, doc};
    return doc;
}

void clearProfileCache() {
    std::lock_guard lock(cacheMutex);
    cache().clear();
}

std::string iniRead(const std::string& path, std::string_view section, std::string_view key) {
    const auto doc = loadProfile(path);
    return doc ? doc->value(section, key) : std::string();
}

std::vector<std::string> iniSections(const std::string& path) {
    const auto doc = loadProfile(path);
    return doc ? doc->sectionNames() : std::vector<std::string>{};
}

std::vector<std::string> iniKeys(const std::string& path, std::string_view section) {
    const auto doc = loadProfile(path);
    return doc ? doc->keyNames(section) : std::vector<std::string>{};
}

bool iniHasKey(const std::string& path, std::string_view section, std::string_view key) {
    const auto doc = loadProfile(path);
    return doc && doc->hasKey(section, key);
}

bool writeFileAtomically(const std::string& path, std::string_view bytes) {
    std::string tmp = path + ".tmpXXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    // mkstemp creates 0600; data files are ordinary user files.
    if (ok)
        ::fchmod(fd, 0644);
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

bool iniWrite(const std::string& path, std::string_view section, std::string_view key,
              std::string_view value) {
    std::shared_ptr<IniDocument> doc = parseFile(path);
    if (!doc) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            return false;  // exists but unreadable
        doc = std::make_shared<IniDocument>();
    }
    doc->set(section, key, value);
    std::string bytes;
    if (!encodeText(doc->text(), doc->encoding, bytes))
        return false;
    const bool ok = writeFileAtomically(path, bytes);
    std::lock_guard lock(cacheMutex);
    cache().erase(path);
    return ok;
}

}  // namespace vexa::app
