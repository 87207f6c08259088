// Memory for key material: each block is left out of core dumps and locked while the lock
// limit allows, whoever asks for it, a growing key text included.
#include "platform/secret_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "platform_fixture.h"

namespace platform {
namespace {

using SecretMemoryTest = tandrix::test::PlatformTest;

// The VmFlags line of the mapping in /proc/self/smaps that holds address; empty when none.
std::string MappingFlags(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (line.find("VmFlags:") == 0) {
            if (inside)
                return line;
        } else if (fields >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= at && at < end;
        }
    }
    return {};
}

bool HasFlag(const std::string& flags, const std::string& flag) {
    return flags.find(" " + flag) != std::string::npos;
}

// AddressSanitizer takes mlock over and does nothing with it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLockingReachesTheKernel = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLockingReachesTheKernel = false;
#else
constexpr bool kLockingReachesTheKernel = true;
#endif
#else
constexpr bool kLockingReachesTheKernel = true;
#endif

// Whether the lock limit lets this process lock bytes more.
bool MayLock(std::size_t bytes) {
    rlimit limit{};
    if (!kLockingReachesTheKernel)
        return false;
    return ::geteuid() == 0 ||
           (::getrlimit(RLIMIT_MEMLOCK, &limit) == 0 &&
            (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= bytes + (1u << 20)));
}

TEST_F(SecretMemoryTest, BlocksAreZeroedKeptOutOfDumpsAndLockedWhereAllowed) {
    struct Case {
        const char* name;
        void* (*allocate)(SIZE_T);
        SIZE_T bytes;
    };
    const Case cases[] = {{"empty block", AllocateSecretBlock, 0},
                          {"small block", AllocateSecretBlock, 45},
                          {"block of pages", AllocateSecretBlock, 300000},
                          {"storage", AllocateSecretStorage, 70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* block = static_cast<unsigned char*>(c.allocate(c.bytes));
        ASSERT_NE(block, nullptr);
        for (SIZE_T i = 0; i < (c.bytes != 0 ? c.bytes : 1); ++i) ASSERT_EQ(block[i], 0) << i;
        const std::string flags = MappingFlags(block);
        EXPECT_TRUE(HasFlag(flags, "dd")) << flags;
        if (MayLock(c.bytes)) {
            EXPECT_TRUE(HasFlag(flags, "lo")) << flags;
        }
        FreeSecretBlock(block);
    }
}

TEST_F(SecretMemoryTest, AGrowingSecretStringStaysInSecretMemory) {
    SecretString text;
    for (int i = 0; i < 5000; ++i) text += 'k';
    EXPECT_TRUE(HasFlag(MappingFlags(text.data()), "dd"));
    text.Wipe();
    EXPECT_TRUE(text.empty());
}

// A key typed character by character first fills the text's buffer inside the object, then
// moves to a block: what the object itself held must be gone as well once the text is, the
// object lying on the stack of the prompt's caller.
TEST_F(SecretMemoryTest, AGoneSecretStringLeavesNoCharacterInItsObject) {
    const std::string key = "abcdefghijklmnopqrstuvwxyz0123456789";
    alignas(SecretString) unsigned char storage[sizeof(SecretString)];
    auto* text = new (storage) SecretString();
    for (const char c : key) *text += c;
    ASSERT_EQ(*text, SecretString(key.c_str()));
    text->~SecretString();
    // Three bytes in a row, so that the bytes of an address or a length count for nothing.
    const std::string left(reinterpret_cast<const char*>(storage), sizeof storage);
    for (std::size_t i = 0; i + 3 <= left.size(); ++i)
        EXPECT_EQ(key.find(left.substr(i, 3)), std::string::npos) << "at byte " << i;
}

}  // namespace
}  // namespace platform
