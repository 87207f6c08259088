// The key containers this process has made, shared by crypto.cpp and the test hooks library
// (platform/testing/), which forgets them between tests.
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace platform::crypto_containers {

// The names made with CRYPT_NEWKEYSET so far; read and changed only under ContainersLock.
std::mutex& ContainersLock();
std::set<std::string>& Containers();

}  // namespace platform::crypto_containers
