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

// Whether the calling thread now runs in a new network namespace whose loopback is up. Only the
// calling thread moves: this runs before the program starts a thread of its own.
bool EnterPrivateLoopback() {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    const int error = errno;
    ::close(fd);
    if (!up) {
        // A namespace without loopback would fail every network test in a misleading way.
        std::fprintf(stderr, "test main: loopback of the new network namespace: %s\n",
                     std::strerror(error));
        std::exit(2);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    EnterPrivateLoopback();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
