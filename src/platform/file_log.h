// A test switch that records every platform call that changes a file or a name (creating,
// writing at an offset, setting a size, collapsing or zeroing a range, copying a range,
// renaming, linking, removing, flushing a file or a folder), with what a replay of it needs,
// so that a test can rebuild the states a power cut at any point may leave. Off until
// started; process-wide and thread-safe. Defined in test builds only (platform/testing/, see
// platform/test_hooks.h); the package's build makes no call to it (test_switches.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::file_log {

enum class Kind {
    kOpened,       // path (empty for an unnamed file) names inode now: made by the call when
                   // the name did not stand before
    kWrite,        // bytes at offset of inode (a copied range too, with the bytes copied)
    kSetSize,      // inode cut or grown to length
    kCollapse,     // inode's first length bytes removed, the rest moved to its start
    kZero,         // length bytes from offset of inode read as zeros, its size unchanged
    kRename,       // path's file takes the name to, replacing what stood there
    kLink,         // inode gets the second name to
    kUnlink,       // the name path is removed
    kFlushFile,    // inode's data and size are on the disk
    kFlushFolder,  // the names in the folder path are on the disk
    kMakeFolder,   // the folder path is made
};

struct Entry {
    Kind kind = Kind::kOpened;
    // The file's inode number, for the calls on a file (kOpened, kWrite ... kFlushFile, kLink).
    std::uint64_t inode = 0;
    std::string path;
    std::string to;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string bytes;
};

// Records from now on, forgetting what was recorded before.
void Start();
// Stops recording and answers what was recorded since Start(), in the order of the calls.
std::vector<Entry> Stop();

}  // namespace platform::file_log
