// The least any program can do for one request on this machine: start, connect
// to the printer, send the bytes, pause as the protocol asks, read what is
// there, close and exit. No data files, no libraries of ours. The device
// command benchmark runs it beside vexa-cli, so its figures show which part
// of a command's time is process start and which part is the tool's own.
//
//   vexa-bench-bare-client HOST:PORT PAUSE_MS HEX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::string target = argv[1];
    const auto colon = target.rfind(':');
    if (colon == std::string::npos)
        return 2;
    std::vector<unsigned char> request;
    for (const char* p = argv[3]; *p;) {
        char* end = nullptr;
        const long byte = std::strtol(p, &end, 16);
        if (end == p)
            break;
        request.push_back(static_cast<unsigned char>(byte));
        p = end;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<unsigned short>(std::atoi(target.c_str() + colon + 1)));
    if (inet_pton(AF_INET, target.substr(0, colon).c_str(), &a.sin_addr) != 1)
        return 2;
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return 1;
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::send(s, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
        return 1;
    const long pauseMs = std::atol(argv[2]);
    timespec pause{pauseMs / 1000, (pauseMs % 1000) * 1000000};
    ::nanosleep(&pause, nullptr);
    unsigned char reply[512];
    const ssize_t n = ::recv(s, reply, sizeof reply, MSG_DONTWAIT);
    ::close(s);
    return n > 0 ? 0 : 1;
}
