// A test helper preloaded into vexa-cli (LD_PRELOAD): each TCP connect()
// returns only after VEXA_TEST_CONNECT_DELAY_MS milliseconds. The connection
// is made by the kernel meanwhile, so a printer that takes it and closes it
// at once has done so before the program's first write: the order a real
// printer gives the program when it drops the connection right away, made
// the same on every run.
#include <dlfcn.h>
#include <sys/socket.h>

#include <cstdlib>
#include <ctime>

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const Connect real = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
    const int result = real(fd, address, length);
    const char* delay = std::getenv("VEXA_TEST_CONNECT_DELAY_MS");
    if (delay && address && (address->sa_family == AF_INET || address->sa_family == AF_INET6)) {
        const long ms = std::strtol(delay, nullptr, 10);
        timespec pause{ms / 1000, (ms % 1000) * 1000000L};
        while (::nanosleep(&pause, &pause) != 0) {
        }
    }
    return result;
}
