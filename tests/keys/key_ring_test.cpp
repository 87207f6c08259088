/*
 * Checks the way from a KeyRing.txt on a drive to a selected key. The parser turns the bytes into
 * display names and file names; reading a drive puts the file names into App()'s table and selects
 * the first; selecting resolves an entry against the ring's root and sets keySpec. Scanning looks
 * for rings on several drives first. Drives are folders of the test, named in an environment
 * variable, and App() carries its state from one call to the next, so loops over cases reset it.
 */
#include "keys/key_ring.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "keys_fixture.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "ui/app_state.h"
#include "ui/key_ring_presenter.h"

namespace tandrix {
namespace {

using test::KeysTest;

// Lines joined with "\r\n" and ended with one.
std::string Lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

class KeyRingTest : public KeysTest {
  protected:
    void SetUp() override {
        KeysTest::SetUp();
        stick_ = Path("stick");
        std::filesystem::create_directories(stick_);
        // The table reads letter=folder:kind, with semicolons between drives. Here
        // "E:/keys/office.bin" leads to keys/office.bin in the stick's folder.
        UseDrives("C=/:fixed;E=" + stick_ + ":removable");
    }
    // The final 1 makes setenv overwrite, so a call replaces the whole table: a test that wants to
    // keep C has to list it again.
    static void UseDrives(const std::string& table) {
        ::setenv("TANDRIX_DRIVES", table.c_str(), 1);
    }

    std::string stick_;
};

// One ring's bytes and what must be read from them. fileNames has as many elements as there are
// whole entries; displayNames may have one more, when the last name got no file.
struct RingCase {
    const char* name;
    std::string bytes;
    std::uint32_t capacity;
    std::vector<std::string> displayNames;
    std::vector<std::string> fileNames;
};

// Both ends are included: from 1 to 3 gives three names.
std::vector<std::string> Numbered(const char* prefix, int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

// Two lines for an entry, the display name first, so a count of 11 gives 22 lines.
std::vector<std::string> EntryLines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
        lines.push_back("name" + std::to_string(i));
        lines.push_back("file" + std::to_string(i));
    }
    return lines;
}

std::vector<RingCase> RingCases() {
    std::vector<std::string> eleven = EntryLines(11);
    std::vector<std::string> withCapacity11 = eleven;
    // The capacity has to come before the entries: once the first one has begun, a line with a
    // dash ends the reading instead of setting anything.
    withCapacity11.insert(withCapacity11.begin(), "-11");
    std::vector<std::string> eleventhThenMore = EntryLines(11);
    eleventhThenMore.push_back("-20");
    eleventhThenMore.push_back("late name");
    std::vector<std::string> capacity199 = EntryLines(199);
    capacity199.insert(capacity199.begin(), "-199");
    // Entry 200 is one more than the largest capacity a ring can ask for, so its two lines must be
    // dropped.
    capacity199.push_back("name200");
    capacity199.push_back("file200");

    // Lines of three bytes or more pair up as name and file; shorter ones are skipped. So
    // "fi\nrst\r\nname\r\nfile\r\n" loses "fi", pairs "rst" with "name" and leaves "file" as a
    // name without a file. A capacity is read without its markers, which is how "1-2" gives 12. It
    // is taken from 11 to 199; otherwise the value before it stays, 40 for "-40" then "-10", or
    // the default 10.
    return {
        {"a blue stick with a comment, a capacity and two entries",
         Lines({"# keys of the blue stick", "-40", "Office key", "keys\\office.bin", "Home key",
                "D:\\private\\home.key"}),
         40,
         {"Office key", "Home key"},
         {"keys\\office.bin", "D:\\private\\home.key"}},
        {"carriage returns alone end lines",
         "first\rfile1\rsecond\rfile2\r",
         10,
         {"first", "second"},
         {"file1", "file2"}},
        // A ring written on Linux: its lines end with line feeds alone, read as CR LF.
        {"line feeds alone end lines",
         "first\nfile1\nsecond\nfile2\n",
         10,
         {"first", "second"},
         {"file1", "file2"}},
        {"line ends of every kind, mixed",
         "-20\r\nfirst\nfile1\rsecond\r\n\nfile2\n",
         20,
         {"first", "second"},
         {"file1", "file2"}},
        {"a line feed in a name ends it",
         "fi\nrst\r\nname\r\nfile\r\n",
         10,
         {"rst", "file"},
         {"name"}},
        {"last line without a line end is not read, with line feeds too",
         "name1\nfile1\nname2\nfile2",
         10,
         {"name1", "name2"},
         {"file1"}},
        {"last line without a carriage return is not read",
         "name1\r\nfile1\r\nname2\r\nfile2",
         10,
         {"name1", "name2"},
         {"file1"}},
        {"first line may be a display name",
         Lines({"alpha", "alpha.key"}),
         10,
         {"alpha"},
         {"alpha.key"}},
        {"capacity 5 is ignored", Lines({"-5"}), 10, {}, {}},
        {"capacity 10 is ignored", Lines({"-40", "-10"}), 40, {}, {}},
        {"capacity 11 is taken", Lines({"-11"}), 11, {}, {}},
        {"capacity 199 is taken", Lines({"-199"}), 199, {}, {}},
        {"capacity 200 is ignored", Lines({"-200"}), 10, {}, {}},
        {"capacity abc is ignored", Lines({"-abc"}), 10, {}, {}},
        {"dash anywhere makes a capacity line", Lines({"1-2"}), 12, {}, {}},
        {"eleven entries with the default capacity", Lines(eleven), 10, Numbered("name", 1, 10),
         Numbered("file", 1, 10)},
        {"eleven entries with capacity 11", Lines(withCapacity11), 11, Numbered("name", 1, 11),
         Numbered("file", 1, 11)},
        {"entries past the capacity are ignored with what follows", Lines(eleventhThenMore), 10,
         Numbered("name", 1, 10), Numbered("file", 1, 10)},
        {"199 entries at most", Lines(capacity199), 199, Numbered("name", 1, 199),
         Numbered("file", 1, 199)},
        {"hash and dash before the first entry: capacity, and the next line is a comment",
         Lines({"#-12", "skipped", "name", "file"}),
         12,
         {"name"},
         {"file"}},
        {"a dash after the first entry ends the reading",
         Lines({"name1", "file1", "name-2", "file2", "name3", "file3"}),
         10,
         {"name1"},
         {"file1"}},
        {"a dash in a file name after the first entry ends the reading",
         Lines({"name1", "file-1", "name2", "file2"}),
         10,
         {"name1"},
         {}},
        {"a hash makes a comment and the alternation goes on",
         Lines({"name1", "#note", "file1", "na#me2", "name2", "file2"}),
         10,
         {"name1", "name2"},
         {"file1", "file2"}},
        {"short lines are skipped between a name and its file",
         Lines({"name1", "ab", "", "x", "file1"}),
         10,
         {"name1"},
         {"file1"}},
        {"three bytes make an entry line", Lines({"abc", "xyz"}), 10, {"abc"}, {"xyz"}},
        {"markers do not count towards a line's length",
         Lines({"a#bc", "name", "file"}),
         10,
         {"name"},
         {"file"}},
        {"a display name without its file name stays in the list",
         Lines({"name1", "file1", "name2"}),
         10,
         {"name1", "name2"},
         {"file1"}},
        {"long display names are cut to 99 bytes, file names to 299",
         Lines({std::string(150, 'd'), std::string(700, 'f')}),
         10,
         {std::string(99, 'd')},
         {std::string(299, 'f')}},
        {"a zero byte ends what the line says",
         Lines({std::string("nam\0xyz", 7), "file"}),
         10,
         {"nam"},
         {"file"}},
    };
}

TEST_F(KeyRingTest, LinesOfTheIndexFileAreReadByTheirRules) {
    for (const RingCase& c : RingCases()) {
        SCOPED_TRACE(c.name);
        // A ring without entries leaves the earlier table alone. Without the reset, the "-5" case
        // would still find "alpha.key" from the case before it in slot 0, where an empty slot is
        // expected.
        test::ResetForNextCase();
        WriteBytes(stick_ + "/KeyRing.txt", c.bytes);

        const KeyRingContent content = ParseKeyRing(ReadBytes(stick_ + "/KeyRing.txt"));
        EXPECT_EQ(content.capacity, c.capacity);
        EXPECT_EQ(content.displayNames, c.displayNames);
        EXPECT_EQ(content.fileNames, c.fileNames);

        // Read from the drive, the names for the list come back without a window.
        const KeyRingRead read = ReadKeyRingOn(App(), App(), "E");
        EXPECT_EQ(read.displayNames, c.displayNames);
        // A display name alone selects nothing: "name1" followed by "file-1" lists one name but
        // has no whole entry.
        EXPECT_EQ(read.entrySelected, !c.fileNames.empty());

        // The file read from the drive gives the same entries, in the table.
        const int answer = ReadKeyRingOfDrive("E", nullptr);
        EXPECT_EQ(answer, c.fileNames.empty() ? 0 : 1);
        // The root is set even when the ring has no whole entry and the answer is 0.
        EXPECT_EQ(App().ringRoot, "E:/");
        ASSERT_EQ(App().ringCount, static_cast<int>(c.fileNames.size()));
        for (std::size_t i = 0; i < c.fileNames.size(); ++i) {
            EXPECT_EQ(App().ringEntries[i], c.fileNames[i]) << i;
        }
        // A full table has no slot behind its last entry, so the look at the next one is left out
        // there.
        if (c.fileNames.size() < kMaxRingEntries) {
            EXPECT_TRUE(App().ringEntries[c.fileNames.size()].Empty());
        }
        if (!c.fileNames.empty()) {
            EXPECT_EQ(App().ringSelection, 0);
            // Neither E:/file nor the bare name exists: the name unchanged.
            EXPECT_EQ(App().keySpec, c.fileNames[0]);
        }
    }
}

TEST_F(KeyRingTest, BytesFedInPiecesReadAsInOne) {
    const std::string bytes = Lines({"#c", "-40", "Office key", "keys\\office.bin", "Home", "h.k"});
    // The cuts run from 0 to the full size, so either piece may be empty, and others fall inside
    // "-40", inside a name or between a CR and its LF. The parser therefore has to carry an
    // unfinished line and its place in the name and file alternation from one call to the next. No
    // closing call is needed, since a last line without a line end is not read anyway.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        KeyRingParser parser;
        FeedKeyRing(parser, std::string_view(bytes).substr(0, cut));
        FeedKeyRing(parser, std::string_view(bytes).substr(cut));
        EXPECT_EQ(parser.content.displayNames, ParseKeyRing(bytes).displayNames) << cut;
        EXPECT_EQ(parser.content.fileNames, ParseKeyRing(bytes).fileNames) << cut;
        EXPECT_EQ(parser.content.capacity, 40u) << cut;
    }
}

TEST_F(KeyRingTest, RingWithoutEntriesKeepsTheEarlierTableAndKey) {
    WriteBytes(stick_ + "/KeyRing.txt", Lines({"name1", "file1"}));
    ASSERT_EQ(ReadKeyRingOfDrive("E", nullptr), 1);
    WriteBytes(stick_ + "/KeyRing.txt", Lines({"# nothing here", "-40"}));
    EXPECT_EQ(ReadKeyRingOfDrive("E", nullptr), 0);
    // ringCount is what tells the valid slots apart: it drops to 0 while slot 0 still holds
    // "file1" and the key stays selected. Code that goes through the table must stop at the count,
    // not at the first empty slot.
    EXPECT_EQ(App().ringCount, 0);
    EXPECT_EQ(App().ringEntries[0], "file1");
    EXPECT_EQ(App().keySpec, "file1");
}

TEST_F(KeyRingTest, MissingOrHeldRingReadsNothing) {
    App().keySpec = "earlier.key";
    EXPECT_EQ(ReadKeyRingOfDrive("E", nullptr), 0);
    EXPECT_EQ(App().ringCount, 0);

    WriteBytes(stick_ + "/KeyRing.txt", Lines({"name1", "file1"}));
    // Another program holds it open without sharing: it counts as missing.
    platform::HANDLE holder =
        platform::CreateFileA((stick_ + "/KeyRing.txt").c_str(), platform::GENERIC_READ, 0,
                              platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL);
    // Has to stop the test on failure: without the hold, the ring would be read and the checks
    // below would say nothing about sharing.
    ASSERT_NE(holder, platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadKeyRingOfDrive("E", nullptr), 0);
    EXPECT_EQ(FindKeyRingDrives(), "");
    platform::CloseHandle(holder);
    // The same file is found once the handle is closed, so it was the hold that hid it. Looking
    // for drives selects nothing, which is why keySpec is still the earlier one.
    EXPECT_EQ(FindKeyRingDrives(), "E");
    EXPECT_EQ(App().keySpec, "earlier.key");
}

// tandrix-cli's --ring names an entry by its display name: only an entry the ring holds
// whole is found, and finding it selects its key file as the window's list does.
TEST_F(KeyRingTest, EntryIsFoundByItsDisplayNameAmongTheWholeOnes) {
    // This file exists, so its entry resolves to a path under E:/; "h.k" is not made and stays a
    // bare name.
    WriteBytes(stick_ + "/keys/office.bin", "key");
    WriteBytes(stick_ + "/KeyRing.txt",
               Lines({"Office key", "keys\\office.bin", "Home", "h.k", "Half"}));
    const KeyRingRead read = ReadKeyRingOn(App(), App(), "E");
    ASSERT_EQ(read.displayNames.size(), 3u);
    // "Half" is listed as a name but has no file line after it, which leaves two entries that can
    // be selected.
    EXPECT_EQ(SelectableRingEntries(read, App()), 2u);
    const struct {
        const char* name;
        std::int32_t index;
        // Null where no entry is found; the loop moves on before it would be compared.
        const char* keySpec;
    } cases[] = {
        {"Home", 1, "h.k"},
        {"Office key", 0, "E:/keys\\office.bin"},
        {"Half", -1, nullptr},
        {"Nobody", -1, nullptr},
    };
    // Reading the ring has already selected entry 0. With "Home" first, the selection has to move
    // to 1 and then back to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t index = FindRingEntry(read, App(), c.name);
        EXPECT_EQ(index, c.index);
        if (index < 0)
            continue;
        SelectRingEntryAt(App(), App(), index);
        EXPECT_EQ(App().ringSelection, c.index);
        EXPECT_EQ(App().keySpec, c.keySpec);
    }
}

TEST_F(KeyRingTest, EntryResolvesUnderTheRootElseUnchanged) {
    WriteBytes(stick_ + "/keys/office.bin", "key");
    WriteBytes(Path("elsewhere.key"), "key");
    struct Case {
        std::string entry;
        std::string keySpec;
    };
    // The entry is appended to the root as text, so its own separator survives in keySpec: "E:/"
    // and "keys\office.bin" give "E:/keys\office.bin". The empty entry must not turn into "E:/",
    // which exists but is a folder.
    const Case cases[] = {
        {"keys\\office.bin", "E:/keys\\office.bin"},  // relative to the root, either separator
        {"keys/office.bin", "E:/keys/office.bin"},
        {Path("elsewhere.key"), Path("elsewhere.key")},  // a complete path
        {"keys\\missing.bin", "keys\\missing.bin"},      // nowhere: the name unchanged
        {"keys", "keys"},                                // a folder is no key file
        {"", ""},                                        // an empty slot
    };
    App().ringRoot = "E:/";
    for (const Case& c : cases) {
        // No ring has to be read for this: SelectRingEntry works from ringRoot, the table and
        // ringSelection, so any slot will do as long as the selection points to it.
        App().ringEntries[3] = c.entry;
        App().ringSelection = 3;
        SelectRingEntry(App(), App());
        EXPECT_EQ(App().keySpec, c.keySpec) << c.entry;
    }
}

TEST_F(KeyRingTest, ScanListsRemovableAndOpticalDrivesWithRingsInLetterOrder) {
    const std::string fixedDisk = Path("fixed");
    const std::string noRing = Path("empty-stick");
    const std::string disc = Path("disc");
    const std::string remote = Path("remote");
    for (const std::string& d : {fixedDisk, noRing, disc, remote}) {
        std::filesystem::create_directories(d);
    }
    // Drives C, D and H are passed over for their kind, though D and H hold a ring, and E because
    // it has none. That leaves F, the disc, and G, the stick.
    WriteBytes(fixedDisk + "/KeyRing.txt", Lines({"fixed", "fixed.key"}));
    WriteBytes(remote + "/KeyRing.txt", Lines({"remote", "remote.key"}));
    WriteBytes(disc + "/KeyRing.txt", Lines({"disc", "disc.key"}));
    WriteBytes(stick_ + "/KeyRing.txt", Lines({"stick", "stick.key"}));
    // With this file in place the disc's entry resolves to a full path, which shows in keySpec
    // which drive's ring was used.
    WriteBytes(disc + "/disc.key", "k");
    // Listed out of letter order on purpose.
    UseDrives("C=/:fixed;G=" + stick_ + ":removable;D=" + fixedDisk + ":fixed;E=" + noRing +
              ":removable;H=" + remote + ":remote;F=" + disc + ":cdrom");

    EXPECT_EQ(FindKeyRingDrives(), "FG");
    EXPECT_EQ(ScanKeyDrives(nullptr), 1);
    // Both drives are counted, but the root and the key come from F, the first in letter order,
    // although the table lists G before it.
    EXPECT_EQ(App().ringDriveCount, 2);
    EXPECT_EQ(App().ringRoot, "F:/");
    EXPECT_EQ(App().keySpec, "F:/disc.key");
}

TEST_F(KeyRingTest, ScanWithoutRingsAnswersZeroAndKeepsTheKey) {
    App().keySpec = "earlier.key";
    EXPECT_EQ(ScanKeyDrives(nullptr), 0);
    EXPECT_EQ(App().ringDriveCount, 0);
    EXPECT_EQ(App().keySpec, "earlier.key");

    // A ring without entries: the drive is listed, the answer is still 0.
    WriteBytes(stick_ + "/KeyRing.txt", Lines({"# only a comment"}));
    EXPECT_EQ(ScanKeyDrives(nullptr), 0);
    // The two numbers differ here: ringDriveCount counts drives with a ring file, while the answer
    // says whether an entry was selected.
    EXPECT_EQ(App().ringDriveCount, 1);
    EXPECT_EQ(App().keySpec, "earlier.key");
}

// A ring with one entry, filled up to size bytes by a comment line.
std::string RingOfSize(std::size_t size) {
    std::string bytes = Lines({"name1", "file1"});
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "#" + std::string(...).
    bytes += '#';
    // The entry takes 14 bytes and the hash one; the 2 leaves room for the closing CR LF. For a
    // size of 100 that makes 83 filler bytes, and 15 + 83 + 2 = 100. The size must be at least 17,
    // or the unsigned subtraction wraps around to a huge length.
    bytes.append(size - bytes.size() - 2, 'x');
    bytes += "\r\n";
    return bytes;
}

TEST_F(KeyRingTest, RingThatIsNoRegularFileOrTooLargeCountsAsMissing) {
    struct Case {
        const char* name;
        // A std::function rather than a plain function pointer, because the last case's lambda
        // captures this to reach stick_.
        std::function<void(const std::string& ring)> make;
        bool read;
    };
    // Reading /dev/zero or /dev/urandom never comes to an end, and opening a pipe for reading
    // normally waits for a writer, so a ring has to be recognised as a regular file before it is
    // read. The size limit is inclusive: kMaxKeyRingSize bytes are read, one more is not. A link
    // is followed and judged by what it leads to.
    const Case cases[] = {
        {"a link to /dev/zero",
         [](const std::string& ring) { ::symlink("/dev/zero", ring.c_str()); }, false},
        {"a link to /dev/urandom",
         [](const std::string& ring) { ::symlink("/dev/urandom", ring.c_str()); }, false},
        {"a named pipe", [](const std::string& ring) { ::mkfifo(ring.c_str(), 0600); }, false},
        {"a folder", [](const std::string& ring) { std::filesystem::create_directory(ring); },
         false},
        {"a file one byte larger than any ring",
         [](const std::string& ring) { WriteBytes(ring, RingOfSize(kMaxKeyRingSize + 1)); }, false},
        {"a file of the largest size still read",
         [](const std::string& ring) { WriteBytes(ring, RingOfSize(kMaxKeyRingSize)); }, true},
        {"a link to a ring file on the stick",
         [this](const std::string& ring) {
             // The link's target is relative to the folder the link is in, so "rings/real.txt" is
             // found on the stick.
             WriteBytes(stick_ + "/rings/real.txt", Lines({"name1", "file1"}));
             ::symlink("rings/real.txt", ring.c_str());
         },
         true},
    };
    const std::string ring = stick_ + "/KeyRing.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // symlink, mkfifo and create_directory do not replace what already has the name, and
        // WriteBytes could write through a link left over. remove_all deletes a link itself, not
        // the device it points to.
        std::filesystem::remove_all(ring);
        test::ResetForNextCase();
        App().keySpec = "earlier.key";
        c.make(ring);
        // The results of symlink and mkfifo are not looked at. If one failed, there would be no
        // ring at all, and the cases that expect a missing ring would pass for the wrong reason.
        ASSERT_TRUE(Exists(ring));

        EXPECT_EQ(FindKeyRingDrives(), c.read ? "E" : "");
        EXPECT_EQ(ReadKeyRingOfDrive("E", nullptr), c.read ? 1 : 0);
        EXPECT_EQ(App().ringCount, c.read ? 1 : 0);
        // There is no file1 on the stick, so the entry's name arrives in keySpec unchanged.
        EXPECT_EQ(App().keySpec, c.read ? "file1" : "earlier.key");
        EXPECT_EQ(ScanKeyDrives(nullptr), c.read ? 1 : 0);
        EXPECT_EQ(App().ringDriveCount, c.read ? 1 : 0);
    }
}

TEST_F(KeyRingTest, ScanLeavesTheErrorModeAsItFoundIt) {
    WriteBytes(stick_ + "/KeyRing.txt", Lines({"name", "file"}));
    // The mode belongs to the whole process, so a scan that changes it while probing drives has to
    // put the caller's value back, not simply 0.
    platform::SetErrorMode(platform::SEM_NOOPENFILEERRORBOX);
    ScanKeyDrives(nullptr);
    // SetErrorMode returns the mode it replaces: this one call reads what the scan left and also
    // sets the mode to 0 for the tests that follow.
    EXPECT_EQ(platform::SetErrorMode(0), platform::SEM_NOOPENFILEERRORBOX);
}

}  // namespace
}  // namespace tandrix
