// The main of every test program. Before anything else it moves the process into a network
// namespace of its own with only loopback up, so that test programs running side by side can
// neither take each other's ports (a free port is free only until another program binds it) nor
// hear each other's broadcasts. Where no namespace can be made (no privilege for it), the tests
// run in the namespace they were started in, each taking free ports as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Brings up loopback of the namespace the process is in; false with errno set when it can't.
bool BringLoopbackUp() {
    struct Socket {
        int fd;
        ~Socket() {
            const int error = errno; // the caller reports why the set-up failed
            if (fd >= 0) ::close(fd);
            errno = error;
        }
    } socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(socket.fd, SIOCGIFFLAGS, &request) != 0) return false;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    return ::ioctl(socket.fd, SIOCSIFFLAGS, &request) == 0;
}

// Moves the process into a new network namespace with loopback up, or leaves it where it is when
// it may not make one. Only the calling thread moves: this runs before the program starts a
// thread of its own.
void EnterPrivateLoopback() {
    if (::unshare(CLONE_NEWNET) != 0) return;
    if (BringLoopbackUp()) return;
    // A namespace without loopback would fail every network test in a misleading way.
    std::fprintf(stderr, "test main: loopback of the new network namespace: %s\n",
                 std::strerror(errno));
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    EnterPrivateLoopback();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
