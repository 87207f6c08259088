#include "platform/take_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "platform/test_switches.h"

namespace platform {

void HoldKeyTakeIfTestAsks() {
    const char* path = TestSwitch("TANDRIX_TEST_TAKE_HOLD");
    if (path == nullptr || path[0] == '\0')
        return;
    const int fd = ::open(path, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ::close(fd);
    // The test removes the file when it is done; polling keeps the switch free of any
    // machinery the program would otherwise not carry.
    const timespec pause{0, 2'000'000};
    while (::access(path, F_OK) == 0) ::nanosleep(&pause, nullptr);
}

}  // namespace platform
