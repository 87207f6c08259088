// Whole jobs through the window, as a user runs them: Classic mode seals a file into a
// container and opens it again; XOR mode run twice gives the bytes back.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/container.h"
#include "main_window_fixture.h"
#include "platform/files.h"

namespace tandrix::test {
namespace {

// Runs complete jobs through the main window and compares the files they leave on disk with the
// starting bytes. Varied supplies those bytes from a fixed seed, taking the top byte of a 32-bit
// sequence that wraps on overflow, so a shorter result is a prefix of a longer one. The Classic
// test seals a file, reads the container's header directly, then drops the container back and
// restores it into another folder. The XOR test feeds the first job's output to a second job with
// the same key. Go returns after the job's report is answered, so its output can be read next.
std::string Varied(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 0x12345678u;
    for (char& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

class EndToEndTest : public MainWindowTest {
  public:
    // A FILETIME is one 64-bit count of 100-nanosecond ticks split into two halves, so both must
    // match and a single tick of difference fails.
    static bool SameTime(const platform::FILETIME& a, const platform::FILETIME& b) {
        return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
    }
};

TEST_F(EndToEndTest, ClassicModeSealsAndRestoresNameBytesAndTimes) {
    for (const bool withKeyFile : {true, false}) {
        SCOPED_TRACE(withKeyFile ? "key file" : "key string");
        Open();
        const std::string original = Varied(70'000);
        Drop(WriteBytes("docs/report.doc", original));
        ASSERT_TRUE(hl::Click(window_, ClassicModeRadio));
        if (withKeyFile) {
            Drop(WriteBytes("keys/k.bin", Varied(100'000)));
            // A dropped key file leaves this box ticked, which is why the header's keyNameFlag is
            // expected to be set in this case only.
            EXPECT_EQ(hl::CheckOf(window_, SaveKeyNameCheck), platform::BST_CHECKED);
        } else {
            ASSERT_TRUE(hl::Click(window_, StringKeyRadio));
            ASSERT_TRUE(hl::Type(window_, KeyStringEdit, "horse battery staple"));
        }
        // The description field is enabled only while this box is ticked, so the click comes
        // before the typing.
        ASSERT_TRUE(hl::Click(window_, UseDescriptionCheck));
        ASSERT_TRUE(hl::Type(window_, DescriptionEdit, "quarterly figures"));
        EXPECT_EQ(hl::TextOf(window_, GoButton), "Go Tandrix!");
        Go();

        const std::string container = Path("docs/report.tdx");
        ASSERT_TRUE(Exists(container));
        ContainerHeader header;
        {
            // A share mode of 0 keeps other opens out while the handle lives, so it is closed
            // before the container is dropped on the window.
            const platform::HANDLE file = platform::CreateFileA(
                container.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING, 0);
            ASSERT_NE(file, platform::INVALID_HANDLE_VALUE);
            ASSERT_EQ(ReadContainerHeader(platform::FileOfHandle(file), header), HeaderRead::kOk);
            platform::CloseHandle(file);
        }
        EXPECT_EQ(header.storedName.View(), "report.doc");
        EXPECT_EQ(header.description.View(), "quarterly figures");
        EXPECT_EQ(header.keyNameFlag != 0, withKeyFile);
        // The payload is neither padded nor compressed: the container is the header's own length
        // plus 70,000 bytes.
        EXPECT_EQ(ReadBytes(container).size(), original.size() + header.length);

        // Opened again, the container selects decryption; its stored name comes back in a
        // folder of its own, since the original is still beside it.
        Drop(container);
        if (withKeyFile) {
            // The key file lies in another folder than the container: the window asks.
            EXPECT_EQ(AnswerPrompt(1), "This file names its key file \"" +
                                           std::filesystem::canonical(Path("keys/k.bin")).string() +
                                           "\", outside its folder. Use it as the key?");
            hl::Settle();
        }
        EXPECT_EQ(hl::TextOf(window_, GoButton), "Go DeTandrix!");
        EXPECT_EQ(hl::TextOf(window_, DescriptionEdit), "quarterly figures");
        // No key is entered a second time: the confirmed key file, or the string typed earlier,
        // has to be enough.
        EXPECT_TRUE(hl::IsEnabled(window_, GoButton));
        hl::ClearText(window_, OutputDirEdit);
        ASSERT_TRUE(hl::Type(window_, OutputDirEdit, Path("restored")));
        Go();

        // The times first: reading the bytes would move the access time.
        const std::string restored = Path("restored/report.doc");
        platform::FILETIME created, accessed, written;
        {
            const platform::HANDLE file = platform::CreateFileA(
                restored.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING, 0);
            ASSERT_NE(file, platform::INVALID_HANDLE_VALUE);
            // All three times are fetched, but only the written and access times are compared with
            // the header.
            ASSERT_TRUE(platform::GetFileTime(file, &created, &accessed, &written));
            platform::CloseHandle(file);
        }
        EXPECT_TRUE(SameTime(written, header.writtenTime));
        EXPECT_TRUE(SameTime(accessed, header.accessedTime));
        EXPECT_EQ(ReadBytes(restored), original);

        CloseForNextCase();
        std::error_code ignored;
        // Without this the second pass could find the first pass's report.tdx and take it for its
        // own. The error_code overload keeps a failed removal from throwing.
        std::filesystem::remove_all(Path("docs"), ignored);
        std::filesystem::remove_all(Path("restored"), ignored);
    }
}

TEST_F(EndToEndTest, XorModeTwiceGivesTheBytesBack) {
    Open();
    const std::string original = Varied(123'457);
    // Varied restarts from the same seed, so an unshifted key would begin with the input's own
    // bytes and XOR them to zeros. Skipping 7 bytes avoids that and leaves 199,993, still more
    // than the input's 123,457.
    const std::string key = WriteBytes("keys/k.bin", Varied(200'000).substr(7));
    Drop(WriteBytes("docs/a.bin", original));
    Drop(key);
    Go();
    const std::string once = ReadBytes(Path("docs/XOR a.bin"));
    EXPECT_EQ(once.size(), original.size());
    EXPECT_NE(once, original);

    // Input and key have each been dropped once, so the turn is back at the input and the same
    // order works again.
    Drop(Path("docs/XOR a.bin"));
    Drop(key);
    EXPECT_EQ(hl::TextOf(window_, GoButton), "Go!");
    Go();
    // XOR with the same key undoes itself: 0x41 with key byte 0x5A gives 0x1B, and 0x1B with 0x5A
    // gives 0x41.
    EXPECT_EQ(ReadBytes(Path("docs/XOR XOR a.bin")), original);
}

}  // namespace
}  // namespace tandrix::test
