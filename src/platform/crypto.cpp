/*
 * Hands out provider handles for named key containers and fills buffers with random bytes.
 * Acquiring a context looks the name up, or adds it, in one process-wide set under a lock, then
 * returns a heap object cast to an integer, which the release call deletes. Random requests check
 * only that the handle is not zero; the bytes do not depend on the container. Small requests run
 * on the calling thread, while large ones are shared out among several.
 */
#include "platform/crypto.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto_containers.h"
#include "platform/test_hooks.h"

namespace platform {

namespace crypto_containers {

std::mutex& ContainersLock() {
    static std::mutex lock;
    return lock;
}
std::set<std::string>& Containers() {
    static std::set<std::string> containers;
    return containers;
}

}  // namespace crypto_containers

namespace {

using namespace crypto_containers;

struct Provider {
    std::string container;
};

// getrandom may deliver fewer bytes than asked, so the loop advances by what arrived until nothing
// is left. A length of 0 succeeds without a call.
bool FillRandom(BYTE* buffer, std::size_t length) {
    while (length > 0) {
        const ssize_t got = getrandom(buffer, length, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        buffer += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// The kernel's generator runs per CPU, so a large request is cut into parts that several
// threads fill at once.
constexpr std::size_t kParallelFrom = 8u << 20;
constexpr std::size_t kPartSize = 4u << 20;

bool FillRandomParallel(BYTE* buffer, std::size_t length) {
    // hardware_concurrency returns 0 when the count is unknown, which also ends in the
    // single-threaded path.
    unsigned workers = std::thread::hardware_concurrency();
    if (length < kParallelFrom || workers < 2)
        return FillRandom(buffer, length);
    if (workers > 8)
        workers = 8;
    std::atomic<std::size_t> nextPart{0};
    std::atomic<bool> ok{true};
    // Rounds up: 9 MiB gives 3 parts, the last of 1 MiB.
    const std::size_t parts = (length + kPartSize - 1) / kPartSize;
    auto work = [&] {
        // The atomic increment gives each part to one thread, so writes never overlap. A failure
        // stops the others from starting further parts.
        for (std::size_t part = nextPart++; part < parts && ok; part = nextPart++) {
            const std::size_t offset = part * kPartSize;
            const std::size_t n = length - offset < kPartSize ? length - offset : kPartSize;
            if (!FillRandom(buffer + offset, n))
                ok = false;
        }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works too. All are joined before returning, since the
    // lambda refers to this function's locals.
    for (unsigned i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    return ok;
}

}  // namespace

BOOL CryptAcquireContextA(HCRYPTPROV* provider, const char* container, const char*,
                          DWORD providerType, DWORD flags) {
    if (provider == nullptr || providerType != PROV_RSA_FULL || test_hooks::CryptAcquireFails())
        return FALSE;
    if ((flags & ~CRYPT_NEWKEYSET) != 0)
        return FALSE;
    const std::string name = container != nullptr ? container : "";
    {
        // Lookup and insertion share one lock, so two threads creating the same name cannot both
        // succeed.
        std::lock_guard<std::mutex> guard(ContainersLock());
        const bool exists = Containers().count(name) != 0;
        if ((flags & CRYPT_NEWKEYSET) != 0) {
            if (exists)
                return FALSE;
            Containers().insert(name);
        } else if (!exists) {
            return FALSE;
        }
    }
    *provider = reinterpret_cast<HCRYPTPROV>(new Provider{name});
    return TRUE;
}

BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
    if (provider == 0 || (buffer == nullptr && length > 0) || test_hooks::CryptGenRandomFails())
        return FALSE;
    return FillRandomParallel(buffer, length) ? TRUE : FALSE;
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
    if (provider == 0 || flags != 0)
        return FALSE;
    delete reinterpret_cast<Provider*>(provider);
    return TRUE;
}

}  // namespace platform
