// Files for tests: a temporary folder of a test's own, whole files as byte strings, and a
// fixture base that owns such a folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/process_state_fixture.h"

namespace tandrix::test {

// A fresh folder $TMPDIR/tandrix-<label>-XXXXXX (or under /tmp), removed with everything in
// it on destruction. Throws when it cannot be made.
class TempFolder {
  public:
    explicit TempFolder(std::string_view label = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of name inside the folder; Path("") is the folder with a trailing separator.
    std::string Path(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

// Writes the whole file, making its parent folders first; a failed write fails the test.
void WriteBytes(const std::string& path, std::string_view bytes);
// The whole file; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
// Whether anything has the name, a dangling symbolic link included.
bool Exists(const std::string& path);

// The block in which the file system of folder collapses a file's front (tried on a file of its
// own there, removed after); 0 where it cannot, so that the key store rounds no cut there.
std::uint32_t CollapseBlockIn(const std::string& folder);

// The names in those of the folders that exist, other than the expected ones: leftovers.
std::vector<std::string> NamesBesides(const std::vector<std::string>& folders,
                                      const std::vector<std::string>& expected);

// Everything under a folder: each relative name with its bytes, "/" for a folder and
// "-> target" for a symbolic link (not followed).
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const std::string& folder);
// Names that differ between two snapshots (" missing:a new:b changed:c"), for a readable
// failure; empty when they are the same.
std::string SnapshotDifferences(const Snapshot& want, const Snapshot& got);

// A fixture with a temporary folder of its own (dir_), removed after TearDown, and the file
// helpers above as members; the process state is reset as for every fixture.
class TempFolderTest : public ProcessStateTest {
  protected:
    explicit TempFolderTest(std::string_view label) : folder_(label), dir_(folder_.path()) {}

  public:
    std::string Path(std::string_view name) const { return folder_.Path(name); }
    static void WriteBytes(const std::string& path, std::string_view bytes) {
        test::WriteBytes(path, bytes);
    }
    static std::string ReadBytes(const std::string& path) { return test::ReadBytes(path); }
    static bool Exists(const std::string& path) { return test::Exists(path); }
    // Writes name inside the folder and answers its path.
    std::string WriteInFolder(std::string_view name, std::string_view bytes) const {
        const std::string path = Path(name);
        test::WriteBytes(path, bytes);
        return path;
    }

  private:
    TempFolder folder_;

  protected:
    const std::string dir_;
};

}  // namespace tandrix::test
