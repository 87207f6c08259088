// seal, open and xor: the window's go button, with its questions answered by options.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/job_streams.h"
#include "cli/key_source.h"
#include "cli/key_use.h"
#include "cli/option_names.h"
#include "cli/progress.h"
#include "cli/run_state.h"
#include "cli/system_reason.h"
#include "core/exit_status.h"
#include "core/shown_text.h"
#include "core/text_rules.h"
#include "engine/completion_report.h"
#include "engine/container.h"
#include "engine/input_loader.h"
#include "engine/job.h"
#include "engine/job_messages.h"
#include "keys/key_file.h"
#include "platform/system_error.h"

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

// Runs the job, showing its progress on a terminal once it has taken longer than a second.
void RunWatchedJob(RunState& run, const Console& console, const std::string& title) {
    RunShowingProgress(
        console, title, [&run] { RunJob(run, run); },
        [&run] {
            const std::int32_t progress = run.jobProgress.load();
            return progress >= 100 && progress < 200 ? progress - 100 : 0;
        });
}

// The input for a job of this kind, read into the state; 0 or the status after saying why.
int TakeInput(RunState& app, JobKind kind, const std::string& path) {
    const InputOutcome outcome = ReadInput(app, app, GivenPath(path).c_str());
    if (outcome.refusal != InputRefusal::kNone) {
        if (outcome.refusal == InputRefusal::kEmpty || outcome.refusal == InputRefusal::kTooLarge) {
            MeasuredInput said;
            return MeasureInputFor(path, said);
        }
        const std::string text = InputRefusalText(outcome);
        Line(outcome.refusal == InputRefusal::kReadError
                 ? WithReason(text, ReasonPathCannotBeRead(outcome.path))
                 : text);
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

// The window's report of a failed job, naming the whole output path where the window names
// the output's name alone, with the system's reason where it can be found again.
std::string FailureReport(const RunState& app, const std::string& target) {
    const std::int32_t result = app.jobResult.load();
    const bool unreadable = result == kJobInputUnreadable;
    const bool unwritable = result == kJobOutputFailed && app.refusedLink.View().size() == 0;
    if (!unreadable && !unwritable)
        return LastJobReport(app);
    const std::string report = unreadable ? LastJobReport(app)
                                          : CompletionReport(result, 0, app.inputPath.View(),
                                                             target, app.failedKeyFile.View(), {});
    // The job's own reason first: by now the input may read again, or the folder take a file.
    if (app.jobReason != 0)
        return WithReason(report, platform::SystemError{app.jobReason}.Reason());
    return WithReason(report, unreadable
                                  ? ReasonPathCannotBeRead(std::string(app.inputPath.View()))
                                  : ReasonFolderCannotBeWritten(std::string(app.outputDir.View())));
}

// What the window's go command takes from its controls besides the key.
int TakeSealFields(RunState& app, const Arguments& parsed, KeyOption key) {
    if (const std::string* description = parsed.Value("--description")) {
        app.useDescription = 1;
        app.description.Assign(std::string_view(*description).substr(0, kDescriptionLimit));
    }
    if (parsed.Has(kStoreKeyNameOption)) {
        // As the window's check box: only a key file chosen by its path is stored.
        if (key != KeyOption::kFile) {
            Line(std::string(kStoreKeyNameOption) + " stores a key file's path; it takes " +
                 kKeyFileOption + ".");
            return kExitNoWindow;
        }
        if (!KeyNameFits(app.keySpec.View())) {
            Line(std::string(kKeyNameTooLongText) + " (refused; seal without " +
                 kStoreKeyNameOption + ")");
            return kExitNoWindow;
        }
        app.saveKeyName = 1;
    }
    return kExitSuccess;
}

// One input's job, from its input to its output's path on stdout (or its bytes, with -o -).
int RunOneJob(JobKind kind, const Arguments& parsed, const Console& console, KeyChoice& choice,
              const std::string& given) {
    const KeyOption key = choice.kind;
    const std::string* output = parsed.Value(kOutputOption);
    const StreamRequest request{kind == JobKind::kOpen, kind == JobKind::kSeal,
                                output != nullptr && IsStandardStream(*output)};
    JobStreams streams;
    std::string path;
    std::string fallbackFolder;
    if (const int status = streams.TakeInput(given, request, parsed, path, fallbackFolder);
        status != kExitSuccess) {
        return status;
    }
    const RunStateHandle run = NewRunState();
    RunState& app = *run;
    if (const int status = TakeInput(app, kind, path); status != kExitSuccess)
        return status;
    if (key == KeyOption::kStored && app.saveKeyName == 0) {
        Line("The container stores no key file path; give its key.");
        return kExitNoKey;
    }
    if (!fallbackFolder.empty())
        app.outputDir.Assign(fallbackFolder);
    std::string folder;
    if (request.toStandardOutput) {
        folder = streams.OutputFolder();
        if (folder.empty())
            return kExitOutputFailed;
    } else if (!TakeOutputFolder(parsed, std::string(app.outputDir.View()), folder)) {
        return kExitOutputFailed;
    }
    app.outputDir.Assign(folder);
    // A container's key name is the window's to show, never the job's key unless asked.
    app.saveKeyName = 0;
    if (const int status = TakeKey(app, choice, parsed, console); status != kExitSuccess)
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
    if (app.jobResult.load() != kJobOk) {
        Line(FailureReport(app, std::string(target.View())));
        return app.jobResult.load();
    }
    Note(console, LastJobReport(app));
    if (request.toStandardOutput)
        return JobStreams::CopyOut(std::string(target.View()));
    Result(std::string(app.outputDir.View()) + std::string(app.outputName.View()));
    return kExitSuccess;
}

// Each input in turn, each with its own output and its own failure line; the run ends with
// the first failure's status.
int RunFileJob(JobKind kind, const Arguments& parsed, const Console& console) {
    const std::string name = NameOf(kind);
    const Words& inputs = parsed.positional;
    if (inputs.empty())
        return UsageError(name, "give an input file");
    KeyChoice choice;
    choice.typedTwice = kind != JobKind::kOpen;
    if (const int status = ChooseKey(name, parsed, kind == JobKind::kOpen, choice.kind);
        status >= 0) {
        return status;
    }
    const std::string* output = parsed.Value(kOutputOption);
    if (inputs.size() > 1 && output != nullptr && IsStandardStream(*output))
        return UsageError(name, "-o - takes one input");
    const std::size_t standardInputs =
        std::count_if(inputs.begin(), inputs.end(), IsStandardStream);
    if (standardInputs > 1)
        return UsageError(name, "- reads standard input once");
    if (standardInputs != 0 && choice.kind == KeyOption::kString)
        return UsageError(name,
                          std::string("- and ") + kKeyStringOption + " both read standard input");
    if (inputs.size() > 1 && parsed.Has(kNameOption))
        return UsageError(name, std::string(kNameOption) + " names one input");
    int first = kExitSuccess;
    for (const std::string& input : inputs) {
        const int status = RunOneJob(kind, parsed, console, choice, input);
        if (first == kExitSuccess)
            first = status;
    }
    return first;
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
