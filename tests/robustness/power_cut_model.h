// What a power cut may leave of the files below a folder, from what stood there before and the
// file calls made since (platform/file_log.h).
//
// The rules, those of Linux on ext4 as far as a program may count on them, and weaker where
// ext4 happens to do more:
// - File data (what a write, a copied range, a size change, a collapse or a zeroed range did)
//   is on the disk once the file was flushed (fsync) after it; before that, any part of it may
//   be kept or lost, whatever was kept of the changes before or after it. A write is kept or
//   lost in up to four page-aligned parts, and the size it grew the file to apart from its
//   bytes: a size kept without its bytes reads as a hole, bytes without their size are not
//   seen.
// - A name (a file made, renamed, linked or removed) is on the disk once its folder was
//   flushed after it (both folders for a rename between two); before that, the change may be
//   kept or lost, whatever was kept of the others. A rename is atomic: a rename that replaced
//   a file leaves the file at either name, the old file or the new one at the target; a rename
//   kept moves the file it moved, also where the change that gave it that name was lost.
// - A file's data stays with the file whatever becomes of its names: a file whose name was
//   lost is gone with its data.
// ext4 keeps its names in order (a later rename on the disk means the earlier ones are too)
// and writes a file's data back before a collapse; this model does not count on either, so
// every state it builds is one a file system with the three rules above may leave.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/file_log.h"

namespace tandrix::robustness {

// The files below the root as they would be read after a power cut: each path with its bytes;
// zeros a file never got on the disk read as are zeros here.
struct DiskState {
    std::set<std::string> folders;
    std::map<std::string, std::string> files;

    bool operator==(const DiskState&) const = default;
};

// Empties root and lays the state there: its folders, and its files with every whole page of
// zeros left a hole, as a size that reached the disk without its data reads.
void LayState(const std::string& root, const DiskState& state);

class PowerCutModel {
  public:
    // What stands below root now, taken as on the disk: the state before the calls.
    explicit PowerCutModel(const std::string& root);

    // Replays the calls; those on files and names outside the root are left out. A call the
    // model cannot replay (a folder made below the root) is told by Unmodelled().
    void Replay(const std::vector<platform::file_log::Entry>& log);

    // The changes not on the disk yet.
    std::size_t Pending() const { return pending_.size(); }
    // The state with the pending changes that keep says kept (one flag each, in their order).
    DiskState StateKeeping(const std::vector<bool>& keep) const;
    // The states a power cut now may leave: none of the pending changes kept, all of them, the
    // names and sizes without the data, the data without the names and sizes, then up to
    // samples subsets drawn by random (every subset where there are few), each once.
    std::vector<DiskState> States(std::size_t samples, std::mt19937& random) const;

    const std::vector<std::string>& Unmodelled() const { return unmodelled_; }

  private:
    struct Content {
        std::string bytes;  // may run past the size: written bytes whose size was lost
        std::uint64_t size = 0;
    };
    enum class Step { kBytes, kGrow, kSetSize, kCollapse, kZero, kName, kUnname, kRename };
    struct Change {
        Step step = Step::kBytes;
        int file = -1;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::string bytes;
        std::string path;
        std::string to;
        // For a change of names: the folders still to be flushed before it is on the disk.
        std::set<std::string> folders;
        bool Named() const { return step >= Step::kName; }
    };
    static Change Of(Step step, int file = -1, std::uint64_t offset = 0, std::uint64_t length = 0) {
        Change change;
        change.step = step;
        change.file = file;
        change.offset = offset;
        change.length = length;
        return change;
    }
    using Names = std::map<std::string, int>;

    bool Below(const std::string& path) const;
    int FileOf(std::uint64_t inode) const;
    void Add(Change change);
    static void ApplyData(std::vector<Content>& files, const Change& change);
    static void ApplyName(Names& names, const Change& change);
    DiskState Build(const std::vector<Content>& files, const Names& names) const;

    std::string root_;
    std::set<std::string> folders_;
    // Per file (by its number here): what is on the disk.
    std::vector<Content> durable_;
    Names durableNames_;
    // What the calls made of them, all kept.
    std::vector<Content> current_;
    Names currentNames_;
    std::map<std::uint64_t, int> inodes_;
    std::vector<Change> pending_;
    std::vector<std::string> unmodelled_;
};

}  // namespace tandrix::robustness
