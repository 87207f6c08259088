/*
 * Lets a job that works on named files read a pipe and write to standard output. TakeInput passes
 * an ordinary file's path through, and otherwise spools the data, checks it and links it into the
 * private folder under a name the job can use. OutputFolder offers the same folder for a result
 * that CopyOut then sends on. The object has to outlive the job and the copy, since folder and
 * spool go with it.
 */
#include "cli/job_streams.h"

#include <string_view>

#include "cli/option_names.h"
#include "core/exit_status.h"
#include "core/text_rules.h"
#include "engine/job_messages.h"

namespace tandrix::cli {

namespace {

// A name the data may be stored and written under: one part of a path, and no container's.
bool UsableDataName(const std::string& name) {
    // The name becomes the last part of a path in the private folder, so a slash or ".." would
    // lead out of it. The .tdx test ignores case: "a.TDX" is refused too.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.size() < 256 && LowerAscii(RightChars(name, 4)) != ".tdx";
}

// The slash stays: "/tmp/in/pipe" gives "/tmp/in/", and "/pipe" gives "/". A bare name means the
// current folder.
std::string FolderPart(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? GivenPath(".") : path.substr(0, cut + 1);
}

std::string NoFolderText() {
    return "No private folder can be made in \"" + platform::TemporaryFolder() + "\".";
}

}  // namespace

int JobStreams::TakeInput(const std::string& given, const StreamRequest& request,
                          const Arguments& parsed, std::string& path, std::string& fallbackFolder) {
    const bool standardInput = IsStandardStream(given);
    const std::string host = standardInput ? std::string() : GivenPath(given);
    // fallbackFolder is left as it was here, so the caller keeps the output folder that came with
    // the input.
    if (!standardInput && !platform::IsPipe(host.c_str())) {
        path = host;
        return kExitSuccess;
    }
    const char* const command = request.opening   ? kOpenCommand
                                : request.sealing ? kSealCommand
                                                  : kXorCommand;
    // A FIFO lends its own name. Standard input has none: seal needs --name for it, and xor does
    // unless its output goes to standard output, where "-" itself serves as the name.
    std::string name = standardInput ? "-" : LastPathPart(host);
    if (const std::string* named = parsed.Value(kNameOption)) {
        name = *named;
    } else if (standardInput && (request.sealing || !request.toStandardOutput) &&
               !request.opening) {
        return UsageError(command,
                          std::string("- takes ") + kNameOption +
                              (request.sealing ? " NAME, the name to store" : " NAME, or -o -"));
    }
    if (request.opening) {
        // The fixed name replaces any --name and skips the check below, which would refuse its
        // .tdx.
        name = "input.tdx";
    } else if (!UsableDataName(name)) {
        return UsageError(command, std::string(kNameOption) +
                                       " takes a file name without a folder, and no .tdx: \"" +
                                       name + "\"");
    }
    if (!folder_.Make()) {
        Line(NoFolderText());
        return kExitInputRefused;
    }
    const std::string shown = standardInput ? "standard input" : host;
    // A null path means standard input. The limit is 4294967295 bytes, one less than 4 GB. Each
    // failure, even one of writing the spool, counts as input refused.
    switch (spool_.Fill(standardInput ? nullptr : host.c_str(), 0xFFFFFFFFull)) {
        case platform::SpoolResult::kSpooled:
            break;
        case platform::SpoolResult::kTooLarge:
            Line("File Read Error with \"" + shown +
                 "\": the file is 4 GB or larger, which is too large to EnCrypt.");
            return kExitInputRefused;
        case platform::SpoolResult::kCannotRead:
            Line("File Read Error with \"" + shown + "\": " + spool_.reason() + ".");
            return kExitInputRefused;
        case platform::SpoolResult::kCannotWrite:
            Line("The data of \"" + shown + "\" cannot be held in \"" +
                 platform::TemporaryFolder() + "\": " + spool_.reason() + ".");
            return kExitInputRefused;
    }
    // A pipe's length is known only once it has been read to its end, so emptiness is checked
    // here.
    if (spool_.size() == 0) {
        Line("File Read Error with \"" + shown + "\": the file is empty.");
        return kExitInputRefused;
    }
    path = folder_.path() + "/" + name;
    if (!spool_.LinkAt(path)) {
        Line("The data of \"" + shown + "\" cannot be held in \"" + folder_.path() + "\".");
        return kExitInputRefused;
    }
    // The job sees its input inside the private folder, which is removed afterwards; outputs go
    // beside the FIFO instead, or to the current folder for standard input.
    fallbackFolder = standardInput ? GivenPath(".") : FolderPart(host);
    return kExitSuccess;
}

// For a piped input TakeInput has already called Make on this folder, so one job may call it
// twice.
std::string JobStreams::OutputFolder() {
    if (!folder_.Make()) {
        Line(NoFolderText());
        return {};
    }
    return folder_.path() + "/";
}

int JobStreams::CopyOut(const std::string& path) {
    std::string reason;
    if (platform::CopyToStandardOutput(path, reason))
        return kExitSuccess;
    Line("tandrix-cli: the output cannot be written to standard output: " + reason + ".");
    return kExitOutputFailed;
}

}  // namespace tandrix::cli
