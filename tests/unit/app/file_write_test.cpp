// The one writer of the files written for the user: what it replaces and
// what it leaves alone, and the debris of a writer that was killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "app/fs_utils.h"
#include "test_support.h"

namespace vexa::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Lists the bare entry names of one folder without recursing, so a test can compare the entries
// before and after a write.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Returns 0 when the path cannot be examined, which the tests treat as no earlier file; follow
// picks stat (through links) or lstat (the link itself).
mode_t modeOf(const std::string& path, bool follow = true) {
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return 0;
    return st.st_mode;
}

// Binds a socket at path and leaves it there.
bool makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zero-initialised, so a path shorter than sun_path keeps a terminating zero after the
    // copy below.
    if (fd < 0 || path.size() >= sizeof addr.sun_path)
        return false;
    std::copy(path.begin(), path.end(), addr.sun_path);
    // Binding creates the socket node in the folder, and the node stays there after the descriptor
    // is closed.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Each case builds one kind of target in its own folder, calls replaceFile with "new" and checks
// the status, the file type left at the path, the folder's entries and, for refusals, the kind,
// path and message reported.
TEST(FileWrite, OnlyAFileOrAMissingPathIsReplacedAndANonFileIsNamed) {
    struct Case {
        const char* name;
        // Makes the target in the folder; returns the path to write, or ""
        // when this machine cannot make it (a device node without the right).
        std::function<std::string(const TempDir&)> make;
        FileWrite::Status status;
        PathKind kind;
        // Compared with the followed mode, so for a link this is the type of what the link points
        // to.
        mode_t typeAfter;  // S_IF… of what the path names afterwards
    };
    // The kind of a Written case is never checked, because the loop continues before the kind
    // comparison.
    const Case cases[] = {
        {"a missing path", [](const TempDir& d) { return d.file("new.png"); }, FileWrite::Written,
         PathKind::Missing, S_IFREG},
        {"a file of mode 0640",
         [](const TempDir& d) {
             const std::string f = d.write("old.png", "old");
             ::chmod(f.c_str(), 0640);
             return f;
         },
         FileWrite::Written, PathKind::Missing, S_IFREG},
        {"a link to a file",
         [](const TempDir& d) {
             const std::string f = d.write("real.png", "old");
             ::chmod(f.c_str(), 0640);
             fs::create_symlink("real.png", d.file("link.png"));
             return d.file("link.png");
         },
         FileWrite::Written, PathKind::Missing, S_IFREG},
        {"a folder",
         [](const TempDir& d) {
             fs::create_directory(d.file("folder"));
             return d.file("folder");
         },
         FileWrite::NotAFile, PathKind::Folder, S_IFDIR},
        {"a FIFO",
         [](const TempDir& d) {
             ::mkfifo(d.file("fifo").c_str(), 0600);
             return d.file("fifo");
         },
         FileWrite::NotAFile, PathKind::Fifo, S_IFIFO},
        {"a link to a FIFO",
         [](const TempDir& d) {
             ::mkfifo(d.file("fifo").c_str(), 0600);
             fs::create_symlink(d.file("fifo"), d.file("to-fifo"));
             return d.file("to-fifo");
         },
         FileWrite::NotAFile, PathKind::Fifo, S_IFIFO},
        {"a socket",
         [](const TempDir& d) { return makeSocket(d.file("sock")) ? d.file("sock") : ""; },
         FileWrite::NotAFile, PathKind::Socket, S_IFSOCK},
        {"a device like /dev/null",
         [](const TempDir& d) {
             const std::string f = d.file("null");
             // mknod of a character device fails without the privilege to make device nodes; the
             // empty result then skips the case.
             return ::mknod(f.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 ? f : "";
         },
         FileWrite::NotAFile, PathKind::Device, S_IFCHR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps the entry check free of what earlier cases left
        // behind.
        const TempDir dir;
        const std::string path = c.make(dir);
        if (path.empty()) {
            std::printf("(%s cannot be made here; not tried)\n", c.name);
            continue;
        }
        // Taken before the write so a replaced file's rights can be compared afterwards; it is 0
        // for the missing path.
        const mode_t before = modeOf(path);
        const std::set<std::string> names = namesIn(dir.path());
        const FileWrite w = replaceFile(path, "new");
        EXPECT_EQ(w.status, c.status) << w.text();
        EXPECT_EQ(modeOf(path) & S_IFMT, c.typeAfter);
        // Only the missing-path case starts with an empty folder, so it expects exactly new.png;
        // every other case expects the same names as before, so any leftover temporary file fails.
        EXPECT_EQ(namesIn(dir.path()), names.empty() ? std::set<std::string>{"new.png"} : names)
            << "no temporary file stays, nothing else appears";
        if (c.status == FileWrite::Written) {
            EXPECT_TRUE(w);
            EXPECT_EQ(test::readFile(path), "new");
            // Masking with 07777 compares permission and special bits only: a 0640 file must still
            // be 0640 after it is replaced.
            if (before != 0) {
                EXPECT_EQ(modeOf(path) & 07777, before & 07777) << "the old file's rights stay";
            }
            continue;
        }
        EXPECT_FALSE(w);
        EXPECT_EQ(w.kind, c.kind);
        EXPECT_EQ(w.path, path);
        EXPECT_EQ(w.text(), path + " is " + pathKindWords(c.kind) + ", not a file");
    }
    // A link keeps being a link, to the file now written.
    const TempDir dir;
    dir.write("real.png", "old");
    fs::create_symlink("real.png", dir.file("link.png"));
    // The link must survive as a link while the file it names gets the new contents.
    ASSERT_TRUE(replaceFile(dir.file("link.png"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.png")));
    EXPECT_EQ(test::readFile(dir.file("real.png")), "new");
}

TEST(FileWrite, AFolderThatTakesNoNewFileIsNamedAsTheCause) {
    const TempDir dir;
    ::chmod(dir.path().c_str(), 0711);
    // The parent is 0711 so the folder is reachable; the folder is then made 0555, so no new entry
    // can be created in it, although the target file itself stays writable.
    const std::string folder = dir.file("ro");
    fs::create_directory(folder);
    const std::string target = dir.write("ro/backup.txt", "old");
    ::chmod(folder.c_str(), 0555);
    // What is wrong, or nothing.
    auto attempt = [&]() -> std::string {
        const FileWrite w = replaceFile(target, "new");
        // Returns the first mismatch as text, so an empty string means every check held; the error
        // must be EACCES and must name the folder, not the target.
        if (w.status != FileWrite::Failed || w.error != EACCES)
            return "outcome: " + w.text();
        if (w.where != folder)
            return "names " + w.where;
        if (w.text() != target + " cannot be written: " + folder + ": Permission denied")
            return "says " + w.text();
        // The target must still hold "old" and be the folder's only entry, so a failed replace
        // leaves no temporary file.
        if (test::readFile(target) != "old" || namesIn(folder).size() != 1)
            return "the folder changed";
        return {};
    };
    // Root passes permission checks, so the direct attempt runs only for other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(attempt(), "");
    } else {
        // Root may write anywhere: the write is tried as nobody.
        int answer[2];
        ASSERT_EQ(::pipe(answer), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The gid is dropped before the uid, since after giving up root the process could no
            // longer change its gid; _exit ends the forked copy without running the test
            // framework's teardown.
            const std::string wrong = ::setgid(65534) == 0 && ::setuid(65534) == 0
                                          ? attempt()
                                          : std::string("cannot become nobody");
            (void)!::write(answer[1], wrong.data(), wrong.size());
            ::_exit(0);
        }
        ::close(answer[1]);
        std::string wrong;
        char buffer[256];
        // Reads until end of file, which arrives only because the parent closed its own write end
        // first.
        for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
            wrong.append(buffer, static_cast<std::size_t>(n));
        ::close(answer[0]);
        ::waitpid(child, nullptr, 0);
        EXPECT_EQ(wrong, "");
    }
    ::chmod(folder.c_str(), 0755);
}

// Temporary names are the target name, ".tmp", a pid and two numbers; the next write of that same
// target removes only those whose pid names no running process.
TEST(FileWrite, TheTemporaryFilesOfAKilledWriterGoWithTheNextWrite) {
    const TempDir dir;
    const std::string target = dir.write("PrinterList.txt", "old");
    // A process that has ended: its pid is free.
    const pid_t gone = ::fork();
    // The child exits at once and is reaped by waitpid, which leaves a pid that no running process
    // holds.
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    // The test's parent process is running, so this pid marks the temporary file of a live writer.
    const std::string live = std::to_string(::getppid());
    // Matches the target and carries the dead pid, so it is the one entry that must vanish.
    const std::string debris = "PrinterList.txt.tmp" + dead + "-0-4711";
    dir.write(debris, "half");
    const std::set<std::string> kept = {
        "PrinterList.txt",
        "PrinterList.txt.tmp" + live + "-3-17",  // a writer that runs: its file is its own
        "PrinterList.txt.tmpX",                  // not named as ours
        "PrinterList.txt.tmp" + dead + "-0-1.bak",
        "Other.txt.tmp" + dead + "-0-1",  // another file's: its next write takes it
    };
    for (const std::string& name : kept)
        if (name != "PrinterList.txt")
            dir.write(name, "x");
    // Afterwards the folder must hold exactly the kept names: the debris is gone and no new
    // temporary file remains.
    ASSERT_TRUE(replaceFile(target, "new"));
    EXPECT_EQ(namesIn(dir.path()), kept);
    EXPECT_EQ(test::readFile(target), "new");
}

}  // namespace
}  // namespace vexa::app
