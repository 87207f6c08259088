// seal, open and xor: the window's go button, with its questions answered by options.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/key_source.h"
#include "cli/key_use.h"
#include "cli/run_state.h"
#include "core/exit_status.h"
#include "core/shown_text.h"
#include "core/text_rules.h"
#include "engine/completion_report.h"
#include "engine/container.h"
#include "engine/input_loader.h"
#include "engine/job.h"
#include "engine/job_messages.h"
#include "keys/key_file.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace tandrix::cli {

namespace {

enum class JobKind { kSeal, kOpen, kXor };

const char* NameOf(JobKind kind) {
    switch (kind) {
        case JobKind::kSeal:
            return "seal";
        case JobKind::kOpen:
            return "open";
        case JobKind::kXor:
            break;
    }
    return "xor";
}

platform::DWORD JobThread(void* run) {
    RunState& state = *static_cast<RunState*>(run);
    RunJob(state, state);
    return 0;
}

// Runs the job on a thread of its own, so that progress can be shown while it works: on a
// terminal, once it has taken longer than a second.
void RunWatchedJob(RunState& run, const Console& console, const std::string& title) {
    const bool showProgress = !console.quiet && platform::StandardErrorIsTerminal();
    const platform::HANDLE thread = platform::CreateThread(JobThread, &run, nullptr);
    if (thread == nullptr) {
        RunJob(run, run);
        return;
    }
    const platform::DWORD start = platform::GetTickCount();
    bool shown = false;
    constexpr platform::DWORD kProgressDelay = 1000;
    constexpr platform::DWORD kProgressPeriod = 250;
    while (platform::WaitForSingleObject(thread, kProgressPeriod) == platform::WAIT_TIMEOUT) {
        if (!showProgress || platform::GetTickCount() - start < kProgressDelay)
            continue;
        const std::int32_t progress = run.jobProgress.load();
        const std::int32_t percent = progress >= 100 && progress < 200 ? progress - 100 : 0;
        std::fprintf(stderr, "\r%s %3d%%", title.c_str(), percent);
        std::fflush(stderr);
        shown = true;
    }
    platform::CloseHandle(thread);
    if (shown) {
        std::fprintf(stderr, "\r%s 100%%\n", title.c_str());
        std::fflush(stderr);
    }
}

// The input for a job of this kind, read into the state; 0 or the status after saying why.
int TakeInput(RunState& app, JobKind kind, const std::string& path) {
    const InputOutcome outcome = ReadInput(app, app, GivenPath(path).c_str());
    if (outcome.refusal != InputRefusal::kNone) {
        if (outcome.refusal == InputRefusal::kEmpty || outcome.refusal == InputRefusal::kTooLarge) {
            MeasuredInput said;
            return MeasureInputFor(path, said);
        }
        Line(InputRefusalText(outcome));
        return kExitInputRefused;
    }
    if (outcome.container != (kind == JobKind::kOpen)) {
        Line(kind == JobKind::kOpen
                 ? "\"" + outcome.path + "\" is not a Tandrix container (.tdx); open takes one."
                 : "\"" + outcome.path + "\" is a Tandrix container (.tdx); use open for it.");
        return kExitInputRefused;
    }
    if (kind == JobKind::kOpen) {
        EnterContainerMode(app);
    } else {
        app.containerMode = kind == JobKind::kSeal ? 1 : 0;
    }
    return kExitSuccess;
}

// What the window's go command takes from its controls besides the key.
int TakeSealFields(RunState& app, const Arguments& parsed, KeyOption key) {
    if (const std::string* description = parsed.Value("--description")) {
        app.useDescription = 1;
        app.description.Assign(std::string_view(*description).substr(0, kDescriptionLimit));
    }
    if (parsed.Has("--store-key-name")) {
        // As the window's check box: only a key file chosen by its path is stored.
        if (key != KeyOption::kFile) {
            Line("--store-key-name stores a key file's path; it takes --key-file.");
            return kExitNoWindow;
        }
        if (!KeyNameFits(app.keySpec.View())) {
            Line(std::string(kKeyNameTooLongText) + " (refused; seal without --store-key-name)");
            return kExitNoWindow;
        }
        app.saveKeyName = 1;
    }
    return kExitSuccess;
}

int RunFileJob(JobKind kind, const Arguments& parsed, const Console& console) {
    const std::string name = NameOf(kind);
    if (parsed.positional.size() != 1)
        return UsageError(name, "give one input file");
    KeyOption key = KeyOption::kNone;
    if (const int status = ChooseKey(name, parsed, kind == JobKind::kOpen, key); status >= 0)
        return status;

    const RunStateHandle run = NewRunState();
    RunState& app = *run;
    if (const int status = TakeInput(app, kind, parsed.positional[0]); status != kExitSuccess)
        return status;
    if (key == KeyOption::kStored && app.saveKeyName == 0) {
        Line("The container stores no key file path; give its key.");
        return kExitNoKey;
    }
    std::string folder;
    if (!TakeOutputFolder(parsed, std::string(app.outputDir.View()), folder))
        return kExitOutputFailed;
    app.outputDir.Assign(folder);
    // A container's key name is the window's to show, never the job's key unless asked.
    app.saveKeyName = 0;
    if (const int status = TakeKey(app, key, parsed, console); status != kExitSuccess)
        return status;
    if (kind == JobKind::kSeal) {
        if (const int status = TakeSealFields(app, parsed, key); status != kExitSuccess)
            return status;
        if (!SealedInputFits(app, app)) {
            Line("\"" + std::string(app.inputPath.View()) + "\": " + kSealTooLargeText);
            return kExitInputRefused;
        }
    }

    const std::string title = ShownText(MakeOutputName(app));
    PathText target = app.outputDir;
    EnsureTrailingBackslash(target);
    target.Append(app.outputName.View());
    if (!OutputMayBeWritten(std::string(target.View()), parsed, kOutputExistsText))
        return kExitOutputFailed;

    if (const int status = GuardKeyUse(app, parsed); status != kExitSuccess)
        return status;
    RunWatchedJob(app, console, title);
    const std::int32_t result = app.jobResult.load();
    const std::string report = LastJobReport(app);
    if (result != kJobOk) {
        Line(report);
        return result;
    }
    Note(console, report);
    Result(std::string(app.outputDir.View()) + std::string(app.outputName.View()));
    return kExitSuccess;
}

}  // namespace

int Seal(const Arguments& parsed, const Console& console) {
    return RunFileJob(JobKind::kSeal, parsed, console);
}

int Open(const Arguments& parsed, const Console& console) {
    return RunFileJob(JobKind::kOpen, parsed, console);
}

int Xor(const Arguments& parsed, const Console& console) {
    return RunFileJob(JobKind::kXor, parsed, console);
}

}  // namespace tandrix::cli
