// The registry's in-memory store, shared by registry.cpp and the test hooks library
// (platform/testing/), which empties it and changes its rights for the tests.
#pragma once

#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace platform {

struct RegistryKey {};

namespace registry_store {

enum Root { kClassesRoot = 0, kCurrentUser = 1, kLocalMachine = 2, kRootCount = 3 };

struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;  // for REG_SZ the text without its terminator
};

struct Node {
    std::map<std::string, std::unique_ptr<Node>> children;  // by lower-case name
    std::map<std::string, Value> values;                    // by lower-case name
};

// An open key: the node it names, the rights it was opened with and its path from the root
// in lower case (to recognise the keys tied to the desktop).
struct OpenKey : RegistryKey {
    Root root = kCurrentUser;
    Node* node = nullptr;
    REGSAM access = 0;
    std::string path;
};

struct Store {
    std::mutex mutex;
    Node roots[kRootCount];
    bool writable[kRootCount] = {true, true, false};
    std::set<OpenKey*> open;
    // The association last handed to the desktop, per known extension, so that a write that
    // changes nothing of it does not touch the desktop files again.
    std::map<std::string, std::string> applied;

    Store() { ResetRights(); }
    void ResetRights() {
        writable[kClassesRoot] = true;
        writable[kCurrentUser] = true;
        writable[kLocalMachine] = geteuid() == 0;
    }
};

// The process's one store. Every access holds its mutex.
Store& TheStore();

// The root key names, or nothing for any other key.
std::optional<Root> RootOf(HKEY key);

}  // namespace registry_store
}  // namespace platform
