#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

SystemError SystemError::Last() {
    return SystemError{errno};
}

SystemError SystemError::Set(int number) {
    errno = number;
    return SystemError{number};
}

std::string SystemError::Reason() const {
    if (number == 0)
        return {};
    char text[256] = {};
    // The GNU strerror_r answers a text that may be its own static one rather than ours.
    return ::strerror_r(number, text, sizeof text);
}

bool SystemError::IsNoSpace() const {
    return number == ENOSPC || number == EDQUOT;
}

}  // namespace platform
