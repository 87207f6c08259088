// Another account for tests of what one user can do to another: "nobody", usable only when
// the test runs as root (it can give files and links to that account). Tests that need it
// skip otherwise.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tandrix::test {

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
};

// "nobody" when this process is root and the account exists; nullopt otherwise.
std::optional<Account> SecondAccount();

// A symbolic link at link to target, owned by account, as if that account had made it.
void PlantLinkAs(const Account& account, const std::string& target, const std::string& link);

// Makes folder (and its missing parents) with mode, whatever the umask.
void MakeFolderWithMode(const std::string& folder, mode_t mode);

}  // namespace tandrix::test
