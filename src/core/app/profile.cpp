/*
 * Parses INI text into an IniDocument and serves parsed files from a process-wide cache. Parsing
 * only finds the section headers. A section's keys are indexed the first time it is asked for,
 * into an open-addressing hash table of names compared without ASCII case. loadProfile keys the
 * cache by path and reuses an entry while the file's size, modification time and inode match;
 * inside a ProfileReadScope the thread skips even that check after the first one. iniWrite holds a
 * FileLock, reparses the file, sets the key, encodes the text, writes it atomically and drops the
 * cache entry.
 */
#include "app/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/codepage.h"
#include "app/fs_utils.h"
#include "app/text_utils.h"

namespace vexa::app {

namespace {

// Names compare without case for ASCII letters only, as std::tolower does for
// single bytes in every locale the programs run in (UTF-8 lead and trail
// bytes are never letters); written out because this runs for every key read.
inline unsigned char lowerAscii(unsigned char c) {
    // 'Q' becomes 'q' by adding 32. Bytes from 0x80 up pass unchanged, so names that differ only
    // in non-ASCII case stay different.
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Both buildIndex and lookup use this equality together with hashNoCase. The two must agree on
// which names are equal, or a lookup would probe the wrong chain.
bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(static_cast<unsigned char>(a[i])) !=
            lowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// FNV-1a over the lower-case bytes.
std::uint32_t hashNoCase(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        // Each byte is lowered before it is mixed in, so "Model" and "MODEL" hash alike, as
        // equalNoCase requires.
        h ^= lowerAscii(c);
        h *= 16777619u;
    }
    return h;
}

std::string_view trimView(std::string_view s) {
    // An empty or all-blank input gives an empty view with no data pointer. Otherwise the result
    // points into the caller's buffer, which indexSection relies on when it turns views into
    // offsets of text_.
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string_view unquoteView(std::string_view value) {
    // Only a pair of the same quote is removed: 'a' gives a, while "a' and a lone " stay as they
    // are. A value of just '' becomes empty.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// An open-addressing hash index of names without case: slots hold index + 1
// of an item, 0 is a free slot. Inserting keeps the first item of a name, as
// the first section or key of a name wins; it tells whether the name was new.
template <typename Items, typename NameOf>
std::vector<std::uint32_t> buildIndex(const Items& items, NameOf nameOf,
                                      std::vector<bool>* duplicate = nullptr) {
    // The table size is the smallest power of two that is at least 8 and at least twice the item
    // count (3 items give 8, 5 give 16). The table is therefore at most half full, so probing
    // always meets a free slot, and & (size - 1) acts as a modulo.
    std::size_t size = 8;
    while (size < items.size() * 2)
        size *= 2;
    std::vector<std::uint32_t> slots(size, 0);
    if (duplicate)
        duplicate->assign(items.size(), false);
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        const std::string_view name = nameOf(items[i]);
        std::size_t slot = hashNoCase(name) & (size - 1);
        for (;;) {
            if (slots[slot] == 0) {
                slots[slot] = i + 1;
                break;
            }
            // An earlier item with the same name keeps its slot. The later item is only marked as
            // a duplicate and can never be reached by lookup.
            if (equalNoCase(nameOf(items[slots[slot] - 1]), name)) {
                if (duplicate)
                    (*duplicate)[i] = true;
                break;
            }
            slot = (slot + 1) & (size - 1);
        }
    }
    return slots;
}

template <typename Items, typename NameOf>
const typename Items::value_type* lookup(const Items& items,
                                         const std::vector<std::uint32_t>& slots,
                                         std::string_view name, NameOf nameOf) {
    // A default-constructed document never ran parse, so its table is empty and slots.size() - 1
    // would wrap around.
    if (slots.empty())
        return nullptr;
    const std::size_t mask = slots.size() - 1;
    // The probe stops at the first free slot. Because the table is never full, the loop always
    // ends.
    for (std::size_t slot = hashNoCase(name) & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
        const auto& item = items[slots[slot] - 1];
        if (equalNoCase(nameOf(item), name))
            return &item;
    }
    return nullptr;
}

}  // namespace

IniDocument::IniDocument(std::string_view text) {
    parse(std::string(text));
}

IniDocument::IniDocument(std::string&& text) {
    parse(std::move(text));
}

// Lines are split on '\n' only, and a CR just before it is dropped. A text ending in '\n' gives no
// extra empty line, and a lone CR elsewhere stays inside its line.
std::vector<std::string_view> IniDocument::lines() const {
    std::vector<std::string_view> out;
    const std::string_view t(text_);
    std::size_t start = 0;
    while (start < t.size()) {
        std::size_t end = t.find('\n', start);
        if (end == std::string_view::npos)
            end = t.size();
        std::size_t stop = end;
        if (stop > start && t[stop - 1] == '\r')
            --stop;
        out.push_back(t.substr(start, stop - start));
        start = end + 1;
    }
    return out;
}

void IniDocument::parse(std::string text) {
    text_ = std::move(text);
    // crlf is true when any CR LF pair occurs, or when the text has no '\n' at all, so an empty or
    // single-line text is written back with CR LF.
    crlf = text_.find("\r\n") != std::string::npos || text_.find('\n') == std::string::npos;
    sections_.clear();
    // Texts beyond 4 GiB or keys beyond 64 KiB are not INI files we read.
    if (text_.size() > UINT32_MAX)
        text_.clear();
    problem_.clear();
    // Only the section headers now; keys when a section is first asked for.
    const std::string_view t(text_);
    // A NUL byte is only reported; the scan goes on, so such a text still yields its sections.
    if (t.find('\0') != std::string_view::npos)
        problem_ = "is not text (it holds NUL bytes)";
    bool content = false;  // a line that is neither blank nor a comment
    std::size_t lineNo = 0;
    // lineNo counts from 0, the same way lines() numbers lines, and set() uses these numbers to
    // replace a line or insert one.
    for (std::size_t start = 0; start < t.size(); ++lineNo) {
        std::size_t end = t.find('\n', start);
        if (end == std::string_view::npos)
            end = t.size();
        const std::string_view l = trimView(t.substr(start, end - start));
        content = content || (!l.empty() && l[0] != ';');
        if (!l.empty() && l[0] == '[') {
            // Each header closes the previous body at the start of its own line, so a body runs
            // from after its header up to the next header.
            if (!sections_.empty())
                sections_.back().bodyEnd = static_cast<std::uint32_t>(start);
            const auto close = l.find(']');
            // Read as a section all the same, as the classic reader does.
            if (close == std::string_view::npos && problem_.empty())
                problem_ =
                    "has a section header without \"]\" in line " + std::to_string(lineNo + 1);
            Section sec;
            // For "[Main]" close is 5 and substr(1, 4) gives "Main". Without ']', "[Main" gives
            // "Main" as well, and "[ Main ]" is trimmed to "Main".
            sec.name = trimView(l.substr(1, close == std::string_view::npos ? l.npos : close - 1));
            sec.headerLine = lineNo;
            // lastLine starts at the header, so set() puts a new key directly under the header of
            // an empty section.
            sec.lastLine = lineNo;
            // For a header on the last line without a line end, end + 1 would pass the text's
            // size.
            sec.bodyAt = static_cast<std::uint32_t>(std::min(end + 1, t.size()));
            sections_.push_back(std::move(sec));
        }
        start = end + 1;
    }
    if (!sections_.empty())
        sections_.back().bodyEnd = static_cast<std::uint32_t>(t.size());
    else if (content && problem_.empty())
        problem_ = "holds no [section]";
    // Both arrays are value-initialized, so every indexDone_ flag starts false. Reparsing replaces
    // both arrays together with sections_.
    indexed_ = std::make_unique<std::once_flag[]>(sections_.size());
    indexDone_ = std::make_unique<std::atomic<bool>[]>(sections_.size());
    sectionDuplicate_.clear();
    // A later section with a repeated name stays in sections_ but is never found, so its keys are
    // never read.
    sectionsByName_ = buildIndex(
        sections_, [](const Section& sec) { return sec.name; }, &sectionDuplicate_);
}

void IniDocument::indexSection(Section& sec) const {
    const std::string_view body =
        std::string_view(text_).substr(sec.bodyAt, sec.bodyEnd - sec.bodyAt);
    // Body lines are numbered on from the header, so key lines match the numbering of lines().
    std::size_t lineNo = sec.headerLine + 1;
    for (std::size_t start = 0; start < body.size(); ++lineNo) {
        std::size_t end = body.find('\n', start);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view l = trimView(body.substr(start, end - start));
        start = end + 1;
        if (l.empty() || l[0] == ';')
            continue;
        // Any content line counts, even one without '='. A new key is therefore placed before any
        // trailing blank or comment lines that precede the next header.
        sec.lastLine = lineNo;
        const auto eq = l.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view k = trimView(l.substr(0, eq));
        // nameSize is 16 bits, so longer names are dropped. An empty name, as in "=x", is dropped
        // too.
        if (k.empty() || k.size() > UINT16_MAX)
            continue;
        const std::string_view v = unquoteView(trimView(l.substr(eq + 1)));
        auto offset = [&](std::string_view part) {
            return static_cast<std::uint32_t>(part.data() - text_.data());
        };
        // An empty value may be a view with no data pointer, so no offset can be taken from it.
        // Offset 0 with size 0 still gives an empty view.
        sec.keys.push_back(
            {offset(k), v.empty() ? 0 : offset(v), static_cast<std::uint32_t>(v.size()),
             static_cast<std::uint32_t>(lineNo), static_cast<std::uint16_t>(k.size())});
    }
    auto keyName = [this](const Key& k) { return nameOf(k); };
    std::vector<bool> duplicate;
    sec.byName = buildIndex(sec.keys, keyName, &duplicate);
    // Slots hold positions in keys, which shift once the duplicates are removed, so the index is
    // built again.
    if (std::find(duplicate.begin(), duplicate.end(), true) != duplicate.end()) {
        // Only the first key of a name counts, in listings too.
        std::vector<Key> firsts;
        for (std::size_t i = 0; i < sec.keys.size(); ++i)
            if (!duplicate[i])
                firsts.push_back(sec.keys[i]);
        sec.keys = std::move(firsts);
        sec.byName = buildIndex(sec.keys, keyName);
    }
    sec.keys.shrink_to_fit();
}

// Names are trimmed in the file, so a name asked for is trimmed too (a key
// written with a blank at its end finds the key of the file).
const IniDocument::Section* IniDocument::findSection(std::string_view name) const {
    return lookup(sections_, sectionsByName_, trimView(name),
                  [](const Section& s) { return s.name; });
}

const IniDocument::Section* IniDocument::section(std::string_view name) const {
    const Section* found = findSection(name);
    if (!found)
        return nullptr;
    // A shared document is read by several threads: each section is indexed
    // exactly once, and only its own entry is written.
    const auto at = static_cast<std::size_t>(found - sections_.data());
    // call_once runs indexSection once per section even when threads ask at the same time. The
    // others wait until the keys are in place, and no other section's entry is touched.
    auto* self = const_cast<IniDocument*>(this);
    std::call_once(indexed_[at], [self, at] {
        self->indexSection(self->sections_[at]);
        // This release pairs with the acquire in forEachKey: a thread that sees true also sees the
        // finished keys.
        self->indexDone_[at].store(true, std::memory_order_release);
    });
    return found;
}

const IniDocument::Key* IniDocument::key(const Section& s, std::string_view name) const {
    // s must come from section(). On a section not yet indexed, byName is empty and every key is
    // missing.
    return lookup(s.keys, s.byName, trimView(name), [this](const Key& k) { return nameOf(k); });
}

std::optional<std::string_view> IniDocument::find(std::string_view sectionName,
                                                  std::string_view keyName) const {
    const Section* s = section(sectionName);
    if (!s)
        return std::nullopt;
    const Key* k = key(*s, keyName);
    if (!k)
        return std::nullopt;
    return valueOf(*k);
}

std::string IniDocument::value(std::string_view sectionName, std::string_view keyName) const {
    const auto v = find(sectionName, keyName);
    // A missing key and an empty value both give ""; find and hasKey tell them apart.
    return v ? std::string(*v) : std::string();
}

bool IniDocument::hasSection(std::string_view name) const {
    // findSection does not index the section's keys, so this check leaves the section unindexed.
    return findSection(name) != nullptr;
}

bool IniDocument::hasKey(std::string_view sectionName, std::string_view keyName) const {
    return find(sectionName, keyName).has_value();
}

std::vector<std::string> IniDocument::sectionNames() const {
    std::vector<std::string> names;  // file order, each name once
    for (std::size_t i = 0; i < sections_.size(); ++i)
        if (!sectionDuplicate_[i])
            names.emplace_back(sections_[i].name);
    return names;
}

void IniDocument::forEachKey(std::string_view sectionName,
                             const std::function<void(std::string_view)>& f) const {
    const Section* found = findSection(sectionName);
    if (!found)
        return;
    const auto at = static_cast<std::size_t>(found - sections_.data());
    // Once the section is indexed, its stored keys are listed and nothing is scanned again.
    if (indexDone_[at].load(std::memory_order_acquire)) {
        for (const Key& k : found->keys)
            f(nameOf(k));
        return;
    }
    // Listing every section (all numbered texts of a language file) must not
    // keep an index of every language: list from a passing copy.
    Section passing;
    passing.name = found->name;
    passing.headerLine = found->headerLine;
    passing.bodyAt = found->bodyAt;
    passing.bodyEnd = found->bodyEnd;
    // The copy is indexed and then dropped. The shared section stays unindexed and its once_flag
    // is never used, so each call scans the body again.
    indexSection(passing);
    for (const Key& k : passing.keys)
        f(nameOf(k));
}

std::vector<std::string> IniDocument::keyNames(std::string_view sectionName) const {
    std::vector<std::string> names;
    // Unlike forEachKey, this keeps the section indexed for later calls.
    if (const Section* s = section(sectionName)) {
        names.reserve(s->keys.size());
        for (const Key& k : s->keys)
            names.emplace_back(nameOf(k));
    }
    return names;
}

void IniDocument::set(std::string_view sectionName, std::string_view keyName,
                      std::string_view newValue) {
    std::vector<std::string> lines;
    for (std::string_view l : this->lines())
        lines.emplace_back(l);
    std::string entry = std::string(keyName) + "=" + std::string(newValue);
    const Section* s = section(sectionName);
    if (!s) {
        // A blank line separates the new section, unless the text already ends in a blank line.
        if (!lines.empty() && !trimView(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + std::string(sectionName) + "]");
        lines.push_back(std::move(entry));
    } else if (const Key* k = key(*s, keyName)) {
        // The whole line is replaced with the name as the caller wrote it: " X = '5' " becomes
        // "x=1" after set("A", "x", "1").
        lines[k->line] = std::move(entry);
    } else {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(s->lastLine + 1),
                     std::move(entry));
    }
    // The joined text holds '\n' but no CR LF, so parse sets crlf to false. The earlier value is
    // restored so text() keeps the file's line ends.
    const bool keepCrlf = crlf;
    std::string joined;
    for (const auto& l : lines) {
        joined += l;
        joined += '\n';
    }
    parse(std::move(joined));
    crlf = keepCrlf;
}

std::string IniDocument::text() const {
    std::string out;
    const std::vector<std::string_view> all = lines();
    out.reserve(text_.size() + all.size());
    // Every line gets a line end, including the last one, so a text without a final line end gains
    // one.
    const char* eol = crlf ? "\r\n" : "\n";
    for (std::string_view l : all) {
        out += l;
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
    std::uint64_t checkedInScope = 0;  // the read scope that last compared it with the file
};

// Ids start at 1 because 0 means the thread has no open scope. Being thread_local, a scope affects
// only the thread that opened it.
std::atomic<std::uint64_t> nextScope{1};
thread_local std::uint64_t activeScope = 0;

std::mutex cacheMutex;
std::unordered_map<std::string, CacheEntry>& cache() {
    static std::unordered_map<std::string, CacheEntry> entries;
    return entries;
}

std::shared_ptr<IniDocument> parseFile(const std::filesystem::path& path) {
    std::string raw;
    // A missing file also fails here, so null covers both missing and unreadable files.
    if (!readWholeFile(path, raw))
        return nullptr;
    TextEncoding enc = TextEncoding::Utf8;
    // Plain UTF-8 is the common case: the bytes become the document's text
    // as they are, without a copy.
    std::string text;
    bool notText = false;
    // Only valid UTF-8 without a byte-order mark skips decodeText. Every other text, a marked one
    // included, goes through it.
    if (!markedEncoding(raw) && isValidUtf8(raw))
        text = std::move(raw);
    else
        text = decodeText(raw, enc, &notText);
    auto doc = std::make_shared<IniDocument>(std::move(text));
    doc->encoding = enc;
    // notText is reported only when parsing found nothing else, so a NUL byte or a header problem
    // takes precedence.
    if (notText && doc->problem().empty())
        doc->setProblem("is not text (neither UTF-8 nor GBK)");
    return doc;
}

}  // namespace

// Only the outermost scope on a thread takes a new id. Nested scopes leave activeScope as it is,
// and so do their destructors.
ProfileReadScope::ProfileReadScope() : outermost_(activeScope == 0) {
    if (outermost_)
        activeScope = nextScope.fetch_add(1);
}

ProfileReadScope::~ProfileReadScope() {
    if (outermost_)
        activeScope = 0;
}

std::shared_ptr<const IniDocument> loadProfile(const std::filesystem::path& path) {
    const std::uint64_t scope = activeScope;
    // A file already checked in this scope is returned without a stat, so a change made meanwhile
    // by another program is not seen until the scope ends.
    if (scope != 0) {
        std::lock_guard lock(cacheMutex);
        auto it = cache().find(path.native());
        if (it != cache().end() && it->second.checkedInScope == scope)
            return it->second.doc;
    }
    struct stat st {};
    // A failing stat or a file that is not regular gives null and leaves any old cache entry in
    // place.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    {
        std::lock_guard lock(cacheMutex);
        auto it = cache().find(path.native());
        // All four must match. The inode catches a file replaced by another one of the same size
        // and time.
        if (it != cache().end() && it->second.size == st.st_size && it->second.inode == st.st_ino &&
            it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
            it->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
            // Outside a scope this stores 0, which the first check never accepts.
            it->second.checkedInScope = scope;
            return it->second.doc;
        }
    }
    // The parse runs without the lock, so two threads may parse the same file at once; the last
    // one to store its result wins.
    std::shared_ptr<const IniDocument> doc = parseFile(path);
    if (!doc)
        return nullptr;
    std::lock_guard lock(cacheMutex);
    // The stored stat is the one from before the read, so a change that happens during the read
    // makes the next call parse the file again.
    cache()[path.native()] = CacheEntry{st.st_size, st.st_mtim, st.st_ino, doc, scope};
    return doc;
}

std::string profileProblem(const std::filesystem::path& path) {
    struct stat st {};
    // errno is read right after stat, before any other call can change it.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? "is missing"
                   : std::string("cannot be read: ") + std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "is a folder, not a file";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    // A file that parses well gives its problem() text, which is empty when the file has no
    // problem.
    if (const auto doc = loadProfile(path))
        return doc->problem();
    // A file that stats as regular but cannot be read is read once more, only to get its error
    // text.
    const FileRead r = readFileChecked(path);
    return "cannot be read: " + (r.error.empty() ? std::string("unknown error") : r.error);
}

void clearProfileCache() {
    std::lock_guard lock(cacheMutex);
    cache().clear();
}

std::string iniRead(const std::filesystem::path& path, std::string_view section,
                    std::string_view key) {
    const auto doc = loadProfile(path);
    return doc ? doc->value(section, key) : std::string();
}

std::vector<std::string> iniSections(const std::filesystem::path& path) {
    const auto doc = loadProfile(path);
    return doc ? doc->sectionNames() : std::vector<std::string>{};
}

std::vector<std::string> iniKeys(const std::filesystem::path& path, std::string_view section) {
    const auto doc = loadProfile(path);
    return doc ? doc->keyNames(section) : std::vector<std::string>{};
}

bool iniHasKey(const std::filesystem::path& path, std::string_view section, std::string_view key) {
    const auto doc = loadProfile(path);
    return doc && doc->hasKey(section, key);
}

bool iniWrite(const std::filesystem::path& path, std::string_view section, std::string_view key,
              std::string_view value) {
    // Two programs that write one settings file at once both keep their key.
    const FileLock fileLock(path);
    if (!fileLock.locked())
        return false;
    // The file is reparsed under the lock, so a key another program wrote just before survives
    // this write.
    std::shared_ptr<IniDocument> doc = parseFile(path);
    if (!doc) {
        struct stat st {};
        // Only a missing file starts a fresh document, with UTF-8 and CR LF by default. A file
        // that exists but cannot be parsed is never overwritten.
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
    // The entry is dropped even when the write failed, so the next read checks the file again,
    // even inside a scope.
    cache().erase(path.native());
    return ok;
}

}  // namespace vexa::app
