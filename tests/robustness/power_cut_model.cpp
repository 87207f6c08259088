/*
 * Models what a power cut could leave of a folder tree and lays such a state out as real files.
 * The constructor takes what it finds under the root as durable; Replay then runs a log of file
 * operations, applying each change it models to the current view at once and holding it as pending
 * until a flush settles it. States picks subsets of the pending changes, plays each over the
 * durable view and returns the distinct results, ready for LayState. Files are known by number,
 * and one number indexes both the durable and the current contents, so the two lists must grow
 * together.
 */
#include "power_cut_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace tandrix::robustness {
namespace {

using platform::file_log::Entry;
using platform::file_log::Kind;

constexpr std::uint64_t kPage = 4096;
// Bounds what one write can add to the pending list: at most four runs of bytes and one growth.
// More parts would make States fall back to random sampling sooner.
constexpr std::uint64_t kMostParts = 4;

std::string FolderOfPath(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// What a reader would see of a file whose stored bytes and size may disagree after a cut. Bytes
// past the size are hidden, and a size past the bytes reads as zeros: 3 bytes with size 5 give
// those 3 and two zeros.
std::string Visible(const std::string& bytes, std::uint64_t size) {
    std::string out = bytes.substr(0, std::min<std::uint64_t>(bytes.size(), size));
    out.resize(size, '\0');
    return out;
}

}  // namespace

// Empties the root first, so nothing from an earlier state survives. Folders come before files
// because open does not create missing parents.
void LayState(const std::string& root, const DiskState& state) {
    for (const auto& entry : std::filesystem::directory_iterator(root))
        std::filesystem::remove_all(entry.path());
    for (const std::string& folder : state.folders) std::filesystem::create_directories(folder);
    const std::string zeros(kPage, '\0');
    for (const auto& [path, bytes] : state.files) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            throw std::filesystem::filesystem_error("cannot lay", path, std::error_code());
        // Sets the full length before any data, so that pages skipped below still read as zeros.
        bool written = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
        for (std::uint64_t at = 0; at < bytes.size() && written; at += kPage) {
            const std::uint64_t count = std::min<std::uint64_t>(kPage, bytes.size() - at);
            // A whole page of zeros is left as a hole. A short last page is written even when it
            // is all zeros.
            if (bytes.compare(at, count, zeros, 0, count) == 0 && count == kPage)
                continue;
            // A short write counts as a failure: it ends the loop, and the throw comes only after
            // the descriptor is closed.
            written = ::pwrite(fd, bytes.data() + at, count, static_cast<off_t>(at)) ==
                      static_cast<ssize_t>(count);
        }
        ::close(fd);
        if (!written)
            throw std::filesystem::filesystem_error("cannot lay", path, std::error_code());
    }
}

// Everything already under the root counts as having reached the disk, so both views start equal
// and nothing is pending. Construct this before the logged operations run, or their results would
// be taken as durable.
PowerCutModel::PowerCutModel(const std::string& root) : root_(root) {
    folders_.insert(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        if (entry.is_directory()) {
            folders_.insert(path);
            continue;
        }
        if (!entry.is_regular_file())
            continue;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            continue;
        std::ifstream in(path, std::ios::binary);
        Content content;
        content.bytes.assign(std::istreambuf_iterator<char>(in), {});
        content.size = content.bytes.size();
        const int file = static_cast<int>(durable_.size());
        durable_.push_back(content);
        durableNames_[path] = file;
        inodes_[static_cast<std::uint64_t>(info.st_ino)] = file;
    }
    current_ = durable_;
    currentNames_ = durableNames_;
}

// The slash is part of the comparison so that a sibling sharing the prefix stays out: with root
// /a/b, /a/bc is not below it.
bool PowerCutModel::Below(const std::string& path) const {
    return path == root_ || path.compare(0, root_.size() + 1, root_ + "/") == 0;
}

int PowerCutModel::FileOf(std::uint64_t inode) const {
    const auto found = inodes_.find(inode);
    return found == inodes_.end() ? -1 : found->second;
}

// The change must reach the current view before it is moved into the pending list. The list keeps
// the order of the log, which StateKeeping and the folder flush rely on.
void PowerCutModel::Add(Change change) {
    if (change.Named())
        ApplyName(currentNames_, change);
    else
        ApplyData(current_, change);
    pending_.push_back(std::move(change));
}

void PowerCutModel::ApplyData(std::vector<Content>& files, const Change& change) {
    Content& file = files[static_cast<std::size_t>(change.file)];
    switch (change.step) {
        case Step::kBytes:
            // Only the stored bytes grow here, not the size. If the cut keeps this change but
            // loses its kGrow, the new tail stays hidden.
            if (file.bytes.size() < change.offset + change.length)
                file.bytes.resize(change.offset + change.length, '\0');
            std::copy(change.bytes.begin(), change.bytes.end(),
                      file.bytes.begin() + static_cast<std::ptrdiff_t>(change.offset));
            break;
        case Step::kGrow:
            file.size = std::max(file.size, change.length);
            break;
        case Step::kSetSize:
            file.size = change.length;
            // Dropping the bytes past a smaller size makes a later growth read zeros there instead
            // of the old data.
            if (file.bytes.size() > change.length)
                file.bytes.resize(change.length);
            break;
        case Step::kCollapse:
            // The front of the file goes and the rest moves down: collapsing 4096 of a 10000-byte
            // file leaves 5904. Both figures stop at zero if the file is shorter than the range.
            file.bytes.erase(0, std::min<std::uint64_t>(change.length, file.bytes.size()));
            file.size = file.size > change.length ? file.size - change.length : 0;
            break;
        case Step::kZero:
            // Stops at the end of the stored bytes, since anything past them already reads as
            // zeros. The size does not change.
            for (std::uint64_t at = change.offset;
                 at < change.offset + change.length && at < file.bytes.size(); ++at)
                file.bytes[at] = '\0';
            break;
        case Step::kName:
        case Step::kUnname:
        case Step::kRename:
            break;
    }
}

void PowerCutModel::ApplyName(Names& names, const Change& change) {
    switch (change.step) {
        case Step::kName:
            names[change.path] = change.file;
            break;
        case Step::kUnname:
            names.erase(change.path);
            break;
        case Step::kRename:
            // The rename moved the file the name had then, whatever a lost change left there.
            if (const auto found = names.find(change.path);
                found != names.end() && found->second == change.file)
                names.erase(found);
            names[change.to] = change.file;
            break;
        default:
            break;
    }
}

void PowerCutModel::Replay(const std::vector<Entry>& log) {
    for (const Entry& entry : log) {
        const int file = FileOf(entry.inode);
        switch (entry.kind) {
            case Kind::kOpened: {
                if (!entry.path.empty() && !Below(entry.path))
                    break;
                // Opening a name already known makes no new file; it only ties the logged inode to
                // that file's number, so later entries carrying the inode find it.
                if (const auto named = currentNames_.find(entry.path);
                    !entry.path.empty() && named != currentNames_.end()) {
                    inodes_[entry.inode] = named->second;
                    break;
                }
                const int made = static_cast<int>(current_.size());
                current_.emplace_back();
                // Added to both lists so the new number is valid in each. The durable copy stays
                // empty until the file is flushed.
                durable_.emplace_back();
                inodes_[entry.inode] = made;
                // A file opened without a path gets no name change, so it appears in no state
                // until a link gives it a name.
                if (!entry.path.empty()) {
                    Change name = Of(Step::kName, made);
                    name.path = entry.path;
                    name.folders = {FolderOfPath(entry.path)};
                    Add(std::move(name));
                }
                break;
            }
            case Kind::kWrite: {
                if (file < 0)
                    break;
                // Up to four parts, cut at page boundaries.
                const std::uint64_t first = entry.offset / kPage;
                // The page after the last one touched. A write of 20000 bytes at offset 100 ends
                // at 20100, so first is 0, last is 5 and parts is 4; the cuts fall at 4096, 8192
                // and 12288, and the last part runs on to 20100.
                const std::uint64_t last = (entry.offset + entry.length + kPage - 1) / kPage;
                const std::uint64_t parts = std::min(kMostParts, last - first);
                std::uint64_t from = entry.offset;
                for (std::uint64_t part = 1; part <= parts; ++part) {
                    const std::uint64_t to = part == parts
                                                 ? entry.offset + entry.length
                                                 : (first + (last - first) * part / parts) * kPage;
                    // A write of no bytes at offset 100 still counts one page, but has nothing to
                    // store.
                    if (to <= from)
                        continue;
                    Change bytes = Of(Step::kBytes, file, from, to - from);
                    bytes.bytes = entry.bytes.substr(from - entry.offset, to - from);
                    Add(std::move(bytes));
                    from = to;
                }
                // Growth is a change of its own, so a cut can keep the new size without the data,
                // which reads as zeros, or the data without the size.
                const std::uint64_t end = entry.offset + entry.length;
                if (end > current_[static_cast<std::size_t>(file)].size)
                    Add(Of(Step::kGrow, file, 0, end));
                break;
            }
            case Kind::kSetSize:
                if (file >= 0)
                    Add(Of(Step::kSetSize, file, 0, entry.length));
                break;
            case Kind::kCollapse:
                if (file >= 0)
                    Add(Of(Step::kCollapse, file, 0, entry.length));
                break;
            case Kind::kZero:
                if (file >= 0)
                    Add(Of(Step::kZero, file, entry.offset, entry.length));
                break;
            case Kind::kFlushFile:
                if (file < 0)
                    break;
                // A file flush settles contents only. Pending names for the file stay, so it can
                // be durable and still be missing from a state until its folder is flushed.
                durable_[static_cast<std::size_t>(file)] = current_[static_cast<std::size_t>(file)];
                std::erase_if(pending_, [file](const Change& change) {
                    return !change.Named() && change.file == file;
                });
                break;
            case Kind::kRename: {
                const bool from = Below(entry.path);
                const bool to = Below(entry.to);
                // A move into or out of the root cannot be expressed as a change here, so it is
                // noted in unmodelled_ and otherwise skipped.
                if (from != to)
                    unmodelled_.push_back("a rename across the root: " + entry.path);
                const auto moved = currentNames_.find(entry.path);
                if (!from || !to || moved == currentNames_.end())
                    break;
                Change rename = Of(Step::kRename, moved->second);
                rename.path = entry.path;
                rename.to = entry.to;
                // The rename waits for both folders to be flushed; within a single folder one
                // flush is enough.
                rename.folders = {FolderOfPath(entry.path), FolderOfPath(entry.to)};
                Add(std::move(rename));
                break;
            }
            case Kind::kLink: {
                if (!Below(entry.to) || file < 0)
                    break;
                Change name = Of(Step::kName, file);
                name.path = entry.to;
                name.folders = {FolderOfPath(entry.to)};
                Add(std::move(name));
                break;
            }
            case Kind::kUnlink: {
                if (!Below(entry.path))
                    break;
                Change unname = Of(Step::kUnname);
                unname.path = entry.path;
                unname.folders = {FolderOfPath(entry.path)};
                Add(std::move(unname));
                break;
            }
            case Kind::kFlushFolder: {
                // The names this flush makes durable reach the disk in the order they were
                // changed.
                std::vector<Change> still;
                for (Change& change : pending_) {
                    if (change.Named())
                        change.folders.erase(entry.path);
                    // A change still waiting for another folder stays pending, as do all data
                    // changes, which a folder flush does not settle.
                    if (change.Named() && change.folders.empty())
                        ApplyName(durableNames_, change);
                    else
                        still.push_back(std::move(change));
                }
                pending_ = std::move(still);
                break;
            }
            case Kind::kMakeFolder:
                if (Below(entry.path))
                    unmodelled_.push_back("a folder made: " + entry.path);
                break;
        }
    }
}

// Walks names, not files, so contents no name points to are left out, and a file with two names
// appears under both.
DiskState PowerCutModel::Build(const std::vector<Content>& files, const Names& names) const {
    DiskState state;
    state.folders = folders_;
    for (const auto& [path, file] : names) {
        const Content& content = files[static_cast<std::size_t>(file)];
        state.files[path] = Visible(content.bytes, content.size);
    }
    return state;
}

// Plays the kept changes over the durable view in their logged order. keep[i] speaks for
// pending_[i], and a position past the end of keep counts as lost.
DiskState PowerCutModel::StateKeeping(const std::vector<bool>& keep) const {
    std::vector<Content> files = durable_;
    Names names = durableNames_;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (i >= keep.size() || !keep[i])
            continue;
        if (pending_[i].Named())
            ApplyName(names, pending_[i]);
        else
            ApplyData(files, pending_[i]);
    }
    return Build(files, names);
}

std::vector<DiskState> PowerCutModel::States(std::size_t samples, std::mt19937& random) const {
    const std::size_t count = pending_.size();
    std::vector<std::vector<bool>> keeps;
    // Four fixed cases come first whatever the sample count: nothing kept, everything kept, all
    // but the written bytes, and only the written bytes.
    keeps.emplace_back(count, false);
    keeps.emplace_back(count, true);
    std::vector<bool> sizes(count);
    std::vector<bool> data(count);
    for (std::size_t i = 0; i < count; ++i) {
        sizes[i] = pending_[i].step != Step::kBytes;
        data[i] = !sizes[i];
    }
    keeps.push_back(sizes);
    keeps.push_back(data);
    // Tries every subset when there are no more of them than the samples plus the four fixed
    // cases. With 12 samples, 4 pending changes give 16 subsets and are covered in full, while 5
    // give 32 and are sampled. The limit of 16 is tested first, which also keeps the shift in
    // range.
    if (count < 16 && (std::size_t{1} << count) <= samples + keeps.size()) {
        for (std::size_t mask = 0; mask < (std::size_t{1} << count); ++mask) {
            std::vector<bool> keep(count);
            for (std::size_t i = 0; i < count; ++i) keep[i] = ((mask >> i) & 1) != 0;
            keeps.push_back(keep);
        }
    } else {
        std::bernoulli_distribution half(0.5);
        // Each change is kept or lost on an even draw from the caller's generator, so the same
        // seed and log repeat the same choices.
        for (std::size_t s = 0; s < samples; ++s) {
            std::vector<bool> keep(count);
            for (std::size_t i = 0; i < count; ++i) keep[i] = half(random);
            keeps.push_back(keep);
        }
    }
    std::vector<DiskState> states;
    for (const std::vector<bool>& keep : keeps) {
        DiskState state = StateKeeping(keep);
        // Different subsets can leave the same disk, so the result may hold fewer states than were
        // tried; with nothing pending it holds exactly one.
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(std::move(state));
    }
    return states;
}

}  // namespace tandrix::robustness
