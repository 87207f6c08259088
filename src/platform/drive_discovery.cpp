// Until the mount scan exists no media are reported, so only the fixed drives are known.
#include "platform/drive_discovery.h"

namespace platform {

std::vector<DiscoveredDrive> DiscoverRemovableMedia() {
    return {};
}

}  // namespace platform
