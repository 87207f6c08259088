/*
 * Looks up the unprivileged account and prepares links and folders for it. The helpers check with
 * ASSERT_EQ, which on failure returns only from the helper itself, so a caller goes on unless it
 * asks HasFatalFailure.
 */
#include "support/second_account.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tandrix::test {

std::optional<Account> SecondAccount() {
    if (::geteuid() != 0)
        return std::nullopt;
    const struct passwd* entry = ::getpwnam("nobody");
    if (entry == nullptr || entry->pw_uid == 0)
        return std::nullopt;
    return Account{entry->pw_uid, entry->pw_gid, entry->pw_name};
}

void PlantLinkAs(const Account& account, const std::string& target, const std::string& link) {
    std::filesystem::create_symlink(target, link);
    // lchown changes the link itself; chown would follow it to the target.
    ASSERT_EQ(::lchown(link.c_str(), account.uid, account.gid), 0) << link;
}

void MakeFolderWithMode(const std::string& folder, mode_t mode) {
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
}

}  // namespace tandrix::test
