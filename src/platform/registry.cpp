/*
 * Keeps registry keys as trees of nodes, one tree per root, and carries out create, set, query and
 * close on them. A caller's key is either a root constant or a pointer to an OpenKey listed in the
 * store's open set; Resolve turns both into a node, a root, rights and a lower-case path. That
 * path is what ties some keys to the desktop: setting a value may pass file associations on, and a
 * query of the shell folders may be answered from the system. The store's mutex guards the trees
 * and the open set, and is let go before any desktop work starts.
 */
#include "platform/registry.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop_integration.h"
#include "platform/registry_store.h"
#include "platform/special_folders.h"

namespace platform {

namespace registry_store {

// Allocated once and never deleted, so the store can still be used by threads or static
// destructors that run while the process ends.
Store& TheStore() {
    static Store* store = new Store();
    return *store;
}

// Compares pointer values only. The root constants are fixed numbers, not addresses of objects, so
// they must never be dereferenced.
std::optional<Root> RootOf(HKEY key) {
    if (key == HKEY_CLASSES_ROOT)
        return kClassesRoot;
    if (key == HKEY_CURRENT_USER)
        return kCurrentUser;
    if (key == HKEY_LOCAL_MACHINE)
        return kLocalMachine;
    return std::nullopt;
}

}  // namespace registry_store

namespace {

using namespace registry_store;

// Both paths are in lower case because they are compared with paths built from lower-case names,
// without further folding.
constexpr std::string_view kShellFoldersPath =
    "software\\microsoft\\windows\\currentversion\\explorer\\shell folders";
// The final backslash makes this prefix match only keys below fileexts, not fileexts itself.
constexpr std::string_view kFileExtsPath =
    "software\\microsoft\\windows\\currentversion\\explorer\\fileexts\\";

// Folds A to Z only and ignores the locale; bytes of non-ASCII characters pass unchanged.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Serialises the carry-over to the desktop; held without the store's lock.
std::mutex& DesktopMutex() {
    // Order of locking: this mutex first, then the store's inside it. Taking them the other way
    // round could deadlock with CarryOverToDesktop.
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

// Resolves a root or an open key; the store's lock is held.
bool Resolve(Store& store, HKEY key, Root* root, Node** node, REGSAM* access, std::string* path) {
    if (const std::optional<Root> r = RootOf(key)) {
        *root = *r;
        *node = &store.roots[*r];
        *access = KEY_ALL_ACCESS;
        // A root has the empty path, which is why RegCreateKeyExA adds a separator only after a
        // non-empty one.
        path->clear();
        return true;
    }
    // The cast reads nothing. The address is looked up in the open set before any field is used,
    // so a key that has been closed is refused rather than dereferenced.
    auto* open = static_cast<OpenKey*>(key);
    if (key == nullptr || store.open.count(open) == 0)
        return false;
    *root = open->root;
    *node = open->node;
    *access = open->access;
    *path = open->path;
    return true;
}

// Drops empty names, so "\a\\b\" gives "a" and "b", and an empty path gives no names at all.
std::vector<std::string> SplitPath(std::string_view subKey) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= subKey.size()) {
        std::size_t end = subKey.find('\\', start);
        if (end == std::string_view::npos)
            end = subKey.size();
        if (end > start)
            names.emplace_back(subKey.substr(start, end - start));
        // When the last name ends at size(), start becomes size() + 1 and the loop ends.
        start = end + 1;
    }
    return names;
}

Node* Child(Node* node, const std::string& lowerName) {
    auto it = node->children.find(lowerName);
    return it == node->children.end() ? nullptr : it->second.get();
}

// The lock is held. Walks a path of lower-case names from a node without creating anything.
const Node* Walk(const Node* node, std::string_view path) {
    // An empty path returns the starting node. Names are not folded here, so callers must pass
    // lower case.
    for (const std::string& name : SplitPath(path)) {
        auto it = node->children.find(name);
        if (it == node->children.end())
            return nullptr;
        node = it->second.get();
    }
    return node;
}

// Accepts a null node so that the result of Walk can be passed straight in. A missing node, a
// missing value, another type and an empty text all give the empty string.
std::string TextValue(const Node* node, std::string_view lowerName) {
    if (node == nullptr)
        return {};
    auto it = node->values.find(std::string(lowerName));
    if (it == node->values.end() || it->second.type != REG_SZ)
        return {};
    return std::string(it->second.data.begin(), it->second.data.end());
}

// The class's command: that of the verb the shell key names as its default when it has one,
// otherwise that of the first verb (in name order) that has one.
std::string ClassCommand(const Node* classNode) {
    const Node* shell = Walk(classNode, "shell");
    if (shell == nullptr)
        return {};
    const std::string defaultVerb = Lower(TextValue(shell, ""));
    if (!defaultVerb.empty()) {
        const std::string command = TextValue(Walk(shell, defaultVerb + "\\command"), "");
        if (!command.empty())
            return command;
    }
    // Also reached when the default verb is named but has no command of its own.
    for (const auto& [name, verb] : shell->children) {
        const std::string command = TextValue(Walk(verb.get(), "command"), "");
        if (!command.empty())
            return command;
    }
    return {};
}

// The lock is held.
desktop::FileAssociation ReadAssociation(const Store& store, std::string_view extension) {
    desktop::FileAssociation association;
    association.extension = std::string(extension);
    const Node* classes = &store.roots[kClassesRoot];
    // The extension's default value names the class, and the class key then holds the command and
    // icon. If ".abc" holds "Abc.File", the walk goes on at "abc.file".
    association.className = TextValue(Walk(classes, extension), "");
    if (!association.className.empty()) {
        const Node* classNode = Walk(classes, Lower(association.className));
        if (classNode != nullptr) {
            association.command = ClassCommand(classNode);
            association.iconText = TextValue(Walk(classNode, "defaulticon"), "");
        }
    }
    const Node* exts =
        Walk(&store.roots[kCurrentUser], std::string(kFileExtsPath) + std::string(extension));
    association.userApplication = TextValue(exts, "application");
    return association;
}

// The zero byte after each part keeps the boundaries apart: "ab","c" gives "ab\0c\0" while
// "a","bc" gives "a\0bc\0". The extension is left out because it is the key under which the print
// is kept.
std::string Fingerprint(const desktop::FileAssociation& a) {
    std::string print;
    for (const std::string* part : {&a.className, &a.command, &a.iconText, &a.userApplication}) {
        print += *part;
        print += '\0';
    }
    return print;
}

// After a value was set: hands every known type's association to the desktop when it
// changed. Called without the store's lock.
void CarryOverToDesktop(Root root, const std::string& path) {
    // ReadAssociation takes nothing from the local machine root, so a write there cannot change an
    // association.
    if (root == kLocalMachine)
        return;
    // rfind with position 0 tests only the start of the path, so this lets through just the keys
    // below fileexts.
    if (root == kCurrentUser && path.rfind(kFileExtsPath, 0) != 0)
        return;
    // Held across reading and applying, so that with two writers an older association cannot reach
    // the desktop after a newer one.
    std::lock_guard<std::mutex> desktopLock(DesktopMutex());
    for (const desktop::KnownType& type : desktop::KnownTypes()) {
        const std::string_view extension = type.extension;
        desktop::FileAssociation association;
        {
            Store& store = TheStore();
            std::lock_guard<std::mutex> lock(store.mutex);
            association = ReadAssociation(store, extension);
            std::string print = Fingerprint(association);
            // A type not seen before gets an empty entry here. A print holds at least its four
            // zero bytes, so the first pass never counts as unchanged.
            std::string& last = store.applied[std::string(extension)];
            if (print == last)
                continue;
            last = std::move(print);
        }
        desktop::ApplyFileAssociation(type, association);
    }
}

bool IsShellFolders(Root root, const std::string& path) {
    return root == kCurrentUser && path == kShellFoldersPath;
}

// The values of the Shell Folders key that come from XDG rather than from the store.
bool LiveShellFolder(std::string_view lowerName, std::string* text) {
    if (lowerName != "desktop")
        return false;
    char path[MAX_SPECIAL_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE))
        return false;
    path[MAX_SPECIAL_PATH - 1] = '\0';
    *text = path;
    return true;
}

}  // namespace

LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                        REGSAM access, const SECURITY_ATTRIBUTES* /*security*/, HKEY* result,
                        DWORD* disposition) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (reserved != 0 || keyClass != nullptr ||
        (options != REG_OPTION_NON_VOLATILE && options != REG_OPTION_VOLATILE)) {
        return ERROR_INVALID_PARAMETER;
    }
    Store& store = TheStore();
    // Held to the end, so that no other thread can add a key between the probe and the creation.
    std::lock_guard<std::mutex> lock(store.mutex);
    Root root;
    Node* node;
    REGSAM parentAccess;
    std::string path;
    if (!Resolve(store, key, &root, &node, &parentAccess, &path))
        return ERROR_INVALID_HANDLE;

    // With no names both loops below do nothing, and the result is a second, separate handle to
    // key itself with the rights asked for now.
    const std::vector<std::string> names = SplitPath(subKey == nullptr ? "" : subKey);
    // First find out whether anything must be created, so that a refusal leaves no key.
    bool missing = false;
    {
        Node* probe = node;
        for (const std::string& name : names) {
            probe = Child(probe, Lower(name));
            if (probe == nullptr) {
                missing = true;
                break;
            }
        }
    }
    // KEY_WRITE shares the bit 0x20000 with KEY_READ; 0x20006 without 0x20019 leaves 0x6, which
    // counts as writing.
    const bool wantsWrite = (access & ~KEY_READ) != 0;
    if ((missing || wantsWrite) && !store.writable[root])
        return ERROR_ACCESS_DENIED;

    for (const std::string& name : names) {
        const std::string lower = Lower(name);
        // The index operator inserts an empty pointer for a missing name, which is filled at once;
        // other code relies on children never being null.
        std::unique_ptr<Node>& child = node->children[lower];
        if (!child)
            child = std::make_unique<Node>();
        node = child.get();
        if (!path.empty())
            path += '\\';
        path += lower;
    }
    auto* open = new OpenKey();
    open->root = root;
    open->node = node;
    open->access = access;
    open->path = std::move(path);
    // The open set holds the only record of this object besides the caller's handle; RegCloseKey
    // removes and deletes it.
    store.open.insert(open);
    *result = open;
    if (disposition != nullptr)
        *disposition = missing ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD size) {
    if (reserved != 0 || (data == nullptr && size != 0))
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    Root root;
    std::string path;
    {
        // This scope must end before CarryOverToDesktop, which locks the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(store.mutex);
        Node* node;
        REGSAM access;
        if (!Resolve(store, key, &root, &node, &access, &path))
            return ERROR_INVALID_HANDLE;
        if ((access & KEY_SET_VALUE) == 0 || !store.writable[root])
            return ERROR_ACCESS_DENIED;
        Value value;
        value.type = type;
        const BYTE* end = data + size;
        // data may be null when size is 0, so both the search and the copy leave that case out and
        // an empty value is stored.
        if (type == REG_SZ && size != 0) {
            const void* zero = std::memchr(data, 0, size);
            if (zero != nullptr)
                end = static_cast<const BYTE*>(zero);
        }
        if (size != 0)
            value.data.assign(data, end);
        node->values[Lower(valueName == nullptr ? "" : valueName)] = std::move(value);
    }
    CarryOverToDesktop(root, path);
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
    // Null data with a null size is allowed and only asks whether the value exists and what type
    // it has.
    if (reserved != nullptr || (data != nullptr && size == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    Store& store = TheStore();
    Root root;
    Node* node;
    REGSAM access;
    std::string path;
    const std::string name = Lower(valueName == nullptr ? "" : valueName);
    Value value;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(store.mutex);
        if (!Resolve(store, key, &root, &node, &access, &path))
            return ERROR_INVALID_HANDLE;
        if ((access & KEY_QUERY_VALUE) == 0)
            return ERROR_ACCESS_DENIED;
        auto it = node->values.find(name);
        if (it != node->values.end()) {
            // Copied so that the rest can work without the lock while another thread replaces the
            // value.
            value = it->second;
            found = true;
        }
    }
    // Outside the lock: the desktop folder comes from the XDG user directories, whatever
    // the store holds under that name, as the system keeps this key itself.
    std::string live;
    // A live folder wins over a stored value; if it cannot be found, whatever the store gave
    // stands.
    if (IsShellFolders(root, path) && LiveShellFolder(name, &live)) {
        value.type = REG_SZ;
        value.data.assign(live.begin(), live.end());
        found = true;
    }
    if (!found)
        return ERROR_FILE_NOT_FOUND;
    // The store keeps text without its terminator, so it is counted here: "abc" needs 4 bytes,
    // while 4 bytes of binary data need just 4.
    const DWORD needed = static_cast<DWORD>(value.data.size()) + (value.type == REG_SZ ? 1u : 0u);
    // Set before the size check, so the type is known even when the answer is ERROR_MORE_DATA.
    if (type != nullptr)
        *type = value.type;
    if (data == nullptr) {
        if (size != nullptr)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (!value.data.empty())
        std::memcpy(data, value.data.data(), value.data.size());
    if (value.type == REG_SZ)
        data[value.data.size()] = 0;
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    if (RootOf(key))
        return ERROR_SUCCESS;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    auto* open = static_cast<OpenKey*>(key);
    // erase tests and removes in one step, so closing the same key again finds nothing and never
    // reaches the delete.
    if (key == nullptr || store.open.erase(open) == 0)
        return ERROR_INVALID_HANDLE;
    delete open;
    return ERROR_SUCCESS;
}

}  // namespace platform
