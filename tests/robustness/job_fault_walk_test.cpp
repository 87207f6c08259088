// Every step of a job failing in turn: a run without faults counts the job's reads, writes,
// creations, renames and allocations, then each of them is made to fail, one per run, and
// writes are cut off after a number of bytes. A failed job answers the code of the step that
// failed and leaves the folder exactly as it was: no temporary file, no new file, every file
// byte for byte what it held.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/container.h"
#include "engine/job.h"
#include "engine/job_internal.h"
#include "keys/key_file.h"
#include "robustness_fixture.h"
#include "ui/app_state.h"
#include "ui/input_presenter.h"

namespace tandrix::robustness {
namespace {

constexpr std::uint32_t kChunk = 1000;
const JobTuning kTuning{kChunk, 300, nullptr};

struct JobCase {
    const char* name;
    bool keyFile;
    // Lays out the folder and the state a job starts from.
    std::function<void(RobustnessTest&)> arrange;
};

class JobFaultWalkTest : public RobustnessTest {
  public:
    void UseKeyFile() {
        WriteBytes(Path("key.bin"), Pattern(1700, 2));
        App().key = KeySource::File(Path("key.bin"));
        PrepareKeyFile(App(), Path("key.bin").c_str(), KeyUseOf(App()));
    }
    void PlainJob(std::uint32_t containerMode) {
        WriteBytes(Path("report.doc"), Pattern(3 * kChunk + 517, 1));
        AppState& app = App();
        app.inputPath = Path("report.doc");
        app.outputDir = dir_;
        app.encrypting = 1;
        app.containerMode = containerMode;
        UseKeySource(app, app, KeySource::String("a key string"));
    }

    // The job's expected code when the nth call of op fails, of count calls in a clean run.
    // A failing read of a key file's job is kReadEither: the input's and the key's reads
    // interleave, and either failure stops the job with its own code.
    static constexpr std::int32_t kReadEither = -1;
    static std::int32_t Expected(Operation op, std::uint64_t n, std::uint64_t count, bool keyFile) {
        switch (op) {
            case Operation::Read:
                return keyFile ? kReadEither : kJobInputUnreadable;
            case Operation::Alloc:
                return kJobNoMemory;
            case Operation::Create:
                // The key file opens first, the input last, the output's files between.
                if (keyFile && n == 1)
                    return kJobNoKey;
                return n == count ? kJobInputUnreadable : kJobOutputFailed;
            default:
                return kJobOutputFailed;
        }
    }

    // A container stores its own file's times, which differ from run to run: they are left
    // out of the comparison of a container the job made.
    static Snapshot Masked(Snapshot snapshot, const std::string& outputName) {
        const auto it = snapshot.find(outputName);
        if (it == snapshot.end() || outputName.size() < 4 ||
            outputName.compare(outputName.size() - 4, 4, ".tdx") != 0)
            return snapshot;
        std::string& bytes = it->second;
        std::size_t length = kContainerHeaderBase;
        if (bytes.size() > 308 && bytes[308] != '\0')
            length += kContainerTextField;
        const std::size_t keyFlag = length == kContainerHeaderBase ? 309 : 609;
        if (bytes.size() > keyFlag && bytes[keyFlag] != '\0')
            length += kContainerTextField;
        if (bytes.size() >= length)
            bytes.replace(length - 26, 24, std::string(24, '\0'));
        return snapshot;
    }

    // The walk writes every file anew before each run, the key file too: that is chosen
    // again, so that the job finds the file it was measured as.
    static JobSettings ChosenAgain(JobSettings settings) {
        if (settings.key.ReadsFile()) {
            PrepareKeyFile(App(), settings.key.spec.c_str(), KeyUseOf(App()));
            settings.keyIdentity = App().keyIdentity;
        }
        return settings;
    }

    void Walk(const JobCase& c) {
        SCOPED_TRACE(c.name);
        test::ResetForNextCase();
        Restore({});
        c.arrange(*this);
        const JobSettings settings = CaptureJobSettings(App(), App());
        const Snapshot before = Take();

        platform::faults::Reset();
        RunJobWith(settings, kTuning, App(), App());
        ASSERT_EQ(App().jobResult.load(), kJobOk);
        std::uint64_t counts[std::size(kOperations)];
        for (std::size_t i = 0; i < std::size(kOperations); ++i)
            counts[i] = platform::faults::Calls(kOperations[i]);
        const std::string outputName(App().outputName.View());
        const Snapshot after = Masked(Take(), outputName);
        ASSERT_EQ(after.count(outputName), 1u);
        const std::uint64_t outputSize = after.at(outputName).size();

        int walked = 0;
        bool keyReadFailed = false;
        bool inputReadFailed = false;
        auto check = [&](const std::string& what, std::int32_t expected) {
            SCOPED_TRACE(what);
            platform::faults::Reset();
            EXPECT_EQ(App().jobProgress.load(), 200);
            if (expected == kReadEither) {
                expected = App().jobResult.load() == kJobNoKey ? kJobNoKey : kJobInputUnreadable;
                (expected == kJobNoKey ? keyReadFailed : inputReadFailed) = true;
                // A key that failed is named in the report; an input that failed is not.
                EXPECT_EQ(App().failedKeyFile.View(),
                          expected == kJobNoKey ? std::string_view(settings.key.spec) : "");
            }
            EXPECT_EQ(App().jobResult.load(), expected);
            const Snapshot now = expected == kJobOk ? Masked(Take(), outputName) : Take();
            const Snapshot& want = expected == kJobOk ? after : before;
            EXPECT_TRUE(now == want) << Differences(want, now);
            ++walked;
        };
        for (std::size_t i = 0; i < std::size(kOperations); ++i) {
            for (std::uint64_t n = 1; n <= counts[i]; ++n) {
                Restore(before);
                const JobSettings again = ChosenAgain(settings);
                platform::faults::Reset();
                platform::faults::FailNth(kOperations[i], static_cast<int>(n));
                RunJobWith(again, kTuning, App(), App());
                check(std::string(OperationName(kOperations[i])) + " " + std::to_string(n) +
                          " of " + std::to_string(counts[i]),
                      Expected(kOperations[i], n, counts[i], c.keyFile));
            }
        }
        const std::uint64_t limits[] = {0,
                                        1,
                                        kContainerHeaderBase - 1,
                                        kContainerHeaderBase,
                                        kChunk - 1,
                                        kChunk,
                                        kChunk + kContainerHeaderBase,
                                        outputSize - 1,
                                        outputSize,
                                        outputSize + 1};
        for (const std::uint64_t limit : limits) {
            Restore(before);
            const JobSettings again = ChosenAgain(settings);
            platform::faults::Reset();
            platform::faults::FailWriteAfterBytes(limit);
            RunJobWith(again, kTuning, App(), App());
            check("disk full after " + std::to_string(limit) + " bytes",
                  limit >= outputSize ? kJobOk : kJobOutputFailed);
        }
        // Both the key's reads and the input's were met.
        if (c.keyFile) {
            EXPECT_TRUE(keyReadFailed);
            EXPECT_TRUE(inputReadFailed);
        }
        // Every kind of step was met at least once.
        for (std::size_t i = 0; i < std::size(kOperations); ++i)
            EXPECT_GT(counts[i], 0u) << OperationName(kOperations[i]);
        EXPECT_GT(walked, 20);
    }
};

TEST_F(JobFaultWalkTest, EveryFailingStepOfEveryKindOfJob) {
    const JobCase cases[] = {
        {"XOR with a key string", false,
         [](RobustnessTest& t) {
             auto& f = static_cast<JobFaultWalkTest&>(t);
             f.PlainJob(0);
             WriteBytes(f.Path("XOR report.doc"), "an older output");
         }},
        {"XOR with a key file shorter than the data", true,
         [](RobustnessTest& t) {
             auto& f = static_cast<JobFaultWalkTest&>(t);
             f.PlainJob(0);
             f.UseKeyFile();
             WriteBytes(f.Path("XOR report.doc"), "an older output");
         }},
        {"Classic encrypt with description and key name", true,
         [](RobustnessTest& t) {
             auto& f = static_cast<JobFaultWalkTest&>(t);
             f.PlainJob(1);
             f.UseKeyFile();
             App().useDescription = 1;
             App().description = "figures";
             App().saveKeyName = 1;
             WriteBytes(f.Path("report.tdx"), "an older container");
         }},
        {"Classic encrypt without a target", false,
         [](RobustnessTest& t) { static_cast<JobFaultWalkTest&>(t).PlainJob(1); }},
        {"Classic decrypt over an older file", true,
         [](RobustnessTest& t) {
             auto& f = static_cast<JobFaultWalkTest&>(t);
             // A container made by a clean job, then loaded as the user would choose it.
             f.PlainJob(1);
             f.UseKeyFile();
             App().useDescription = 1;
             App().description = "figures";
             RunJobWith(CaptureJobSettings(App(), App()), kTuning, App(), App());
             ASSERT_EQ(App().jobResult.load(), kJobOk);
             WriteBytes(f.Path("report.doc"), "an older version");
             test::ResetForNextCase();
             App().keySource = kKeySourceFile;
             f.UseKeyFile();
             LoadInput(f.Path("report.tdx").c_str(), nullptr);
             ASSERT_EQ(App().inputLoaded, 1u);
             ASSERT_EQ(App().encrypting, 0u);
         }},
    };
    // The output's temporary is unnamed where the file system allows, named otherwise.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        if (named)
            ::setenv("TANDRIX_TEST_NAMED_TEMPORARY", "1", 1);
        for (const JobCase& c : cases) Walk(c);
        ::unsetenv("TANDRIX_TEST_NAMED_TEMPORARY");
    }
}

}  // namespace
}  // namespace tandrix::robustness
