// Runs a program of the build as a subprocess and collects its output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The parent's own environment, read here because execve takes an explicit environment list and
// the child is given a merged copy of it.
extern char** environ;

namespace vexa::test {

// exitCode stays -1 unless the child exits normally before the deadline, so a child ended by a
// signal also reports -1; out and err keep whatever was read before the pipes closed or time ran
// out.
struct ProgramResult {
    int exitCode = -1;  // -1: killed (timeout) or not started
    std::string out;
    std::string err;
};

// Runs program with args. env changes the environment (nullopt removes a
// variable); the program is killed after timeoutMs.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::map<std::string, std::optional<std::string>>& env = {},
                                int timeoutMs = 30000) {
    ProgramResult r;
    int outPipe[2], errPipe[2];
    // Both pipes are close-on-exec, so at execve the child keeps only the descriptors dup2 placed
    // on 1 and 2 (dup2 does not copy the flag), and no stray write end keeps a pipe open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return r;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return r;
    }
    // The environment of the child.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        if (eq != std::string::npos)
            vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Overrides go on top of the inherited variables; e.g. env {"LANG": "C", "DISPLAY": nullopt}
    // sets LANG and drops DISPLAY. The std::map also orders the result by name.
    for (const auto& [k, v] : env) {
        if (v)
            vars[k] = *v;
        else
            vars.erase(k);
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars)
        envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // argv[0] is the program path itself.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // envp and argv are built before the fork, so the child only calls dup2, open, execve and
    // _exit.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // On a failed fork the write ends are already closed above; closing the read ends leaves
    // nothing open.
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    bool killed = false;
    // Both pipes are drained together until each reaches end of file, so a child that fills one
    // pipe cannot stall while the other is waited on.
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // At the deadline the child gets SIGKILL and killed keeps exitCode at -1 even if it had
        // exited normally.
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left)) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            // A read of 0 (end of file) or an error closes that pipe; fd -1 makes poll skip the
            // entry on later rounds.
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only a normal exit that was not ended by the timeout sets exitCode.
    if (!killed && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    return r;
}

}  // namespace vexa::test
