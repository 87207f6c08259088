// The key-use question in the window: asked after the overwrite question for a key file that
// already sealed another file; Cancel writes nothing, "Seal anyway" seals.
#include <string>

#include "keys/key_messages.h"
#include "main_window_fixture.h"
#include "support/files.h"

namespace tandrix::test {
namespace {

class KeyUseWindowTest : public MainWindowTest {
  public:
    void DropInputAndKey(const std::string& input) {
        Drop(input);
        Drop(key_);
        ASSERT_TRUE(hl::IsEnabled(window_, GoButton));
    }
    std::string key_;
};

TEST_F(KeyUseWindowTest, AKeyFileThatSealedAnotherFileIsAskedAbout) {
    const std::string a = WriteBytes("docs/a.txt", "the first file's bytes");
    const std::string b = WriteBytes("docs/b.txt", "another file entirely");
    key_ = WriteBytes("keys/k.bin", std::string(200, '\x5a'));
    Open();
    DropInputAndKey(a);
    Go();

    // The output turned back is the same content: no question.
    DropInputAndKey(dir_ + "/docs/XOR a.txt");
    Go();

    for (const int answer : {2, 1}) {
        SCOPED_TRACE(answer == 2 ? "Cancel" : "Seal anyway");
        DropInputAndKey(b);
        const Snapshot before = TakeSnapshot(dir_);
        ASSERT_TRUE(hl::Click(window_, GoButton));
        // The input is hashed off the window thread, like a job, before the question.
        FinishJob();
        HWND box = nullptr;
        const std::string question = PromptText(&box);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(question.rfind("This key already sealed another file on ", 0), 0u) << question;
        EXPECT_NE(question.find("Seal with it anyway?"), std::string::npos);
        EXPECT_EQ(hl::TextOf(box, PromptButton1), kSealAnywayCaption);
        EXPECT_EQ(hl::TextOf(box, PromptButton2), kKeyReuseCancelCaption);
        AnswerPrompt(answer);
        hl::Settle();
        if (answer == 2) {
            EXPECT_FALSE(JobActive());
            EXPECT_TRUE(TakeSnapshot(dir_) == before);
        } else {
            EXPECT_EQ(FinishJobAndAnswer().rfind("Finished XORing in ", 0), 0u);
            EXPECT_EQ(ReadBytes(dir_ + "/docs/XOR b.txt").size(), 21u);
        }
        hl::Settle();
    }
}

// A key string is a password by nature: never recorded, never asked about.
TEST_F(KeyUseWindowTest, AKeyStringIsNeverAskedAbout) {
    Open();
    for (const char* name : {"docs/a.txt", "docs/b.txt"}) {
        Drop(WriteBytes(name, name));
        ASSERT_TRUE(hl::Click(window_, ClassicModeRadio));
        ASSERT_TRUE(hl::Click(window_, StringKeyRadio));
        hl::ClearText(window_, KeyStringEdit);
        ASSERT_TRUE(hl::Type(window_, KeyStringEdit, "a passphrase"));
        ASSERT_TRUE(hl::Click(window_, GoButton));
        EXPECT_EQ(FinishJobAndAnswer().rfind("Finished XORing in ", 0), 0u);
        hl::Settle();
    }
}

}  // namespace
}  // namespace tandrix::test
