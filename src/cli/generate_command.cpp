// generate: the window's Create button, "KeyFile.txt" of random bytes in the output folder.
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/option_names.h"
#include "cli/progress.h"
#include "core/exit_status.h"
#include "core/key_selection.h"
#include "engine/job_messages.h"
#include "keys/key_file.h"
#include "keys/key_generator.h"
#include "keys/key_messages.h"
#include "platform/process.h"

namespace tandrix::cli {

namespace {

// "1048576", "1MiB", "4KiB", "1GiB", "1MB": a byte count below 4 GiB.
bool ParseSize(const std::string& text, std::uint32_t& size) {
    // strtoull leaves end at the first character it did not use, so "4KiB" gives 4 with "KiB" left
    // over. If end has not moved, there was no number.
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str())
        return false;
    const std::string unit(end);
    struct Unit {
        const char* name;
        unsigned long long factor;
    };
    // Units match exactly, including case. KiB, MiB and GiB are powers of two, while kB, KB, MB
    // and GB are powers of ten: 1MiB is 1048576 bytes and 1MB is 1000000.
    const Unit units[] = {
        {"", 1},      {"B", 1},     {"KiB", 1ull << 10}, {"MiB", 1ull << 20}, {"GiB", 1ull << 30},
        {"kB", 1000}, {"KB", 1000}, {"MB", 1000'000},    {"GB", 1000'000'000}};
    for (const Unit& u : units) {
        if (unit != u.name)
            continue;
        // Dividing the limit avoids a multiplication that could overflow. For GiB the quotient is
        // 3, so 3GiB passes and 4GiB is refused; a number too large for strtoull comes back as its
        // maximum and fails here too.
        if (number > 0xFFFFFFFFull / u.factor)
            return false;
        size = static_cast<std::uint32_t>(number * u.factor);
        return true;
    }
    return false;
}

}  // namespace

int Generate(const Arguments& parsed, const Console& console) {
    KeyGenerationRequest request;
    // The current folder serves unless --for supplies the input's folder; -o overrides either.
    std::string fallback = GivenPath(".");
    if (const std::string* forPath = parsed.Value(kForOption)) {
        if (!parsed.positional.empty())
            return UsageError(kGenerateCommand,
                              std::string("give a size or ") + kForOption + " FILE, not both");
        MeasuredInput input;
        if (const int status = MeasureInputFor(*forPath, input); status != kExitSuccess)
            return status;
        // As Create: the next power of two above the input's size.
        request.forDataLength = input.dataLength;
        fallback = input.folder;
    } else if (parsed.positional.size() != 1 || !ParseSize(parsed.positional[0], request.size) ||
               request.size == 0) {
        // Reached for a missing size, more than one operand, text that ParseSize rejects, or zero,
        // which ParseSize itself accepts.
        return UsageError(
            kGenerateCommand,
            std::string("give a size from 1 byte to 4 GiB less one, or ") + kForOption + " FILE");
    }
    // The length is not checked here as TakeOutputFolder would do; GenerateKeyFile checks it in
    // its turn and answers kFolderTooLong.
    const std::string folder = OutputFolder(parsed, fallback);
    request.outputDir = folder;
    request.replace = parsed.Has(kForceOption);

    // The checks in the window's order: the crypto routine, the size, the target, the folder;
    // then the writing, with its progress shown.
    KeyGenerationProgress progress;
    request.progress = &progress;
    KeyGeneration generation;
    // The first lambda stores its outcome in generation, which is read only after this call
    // returns. The second works out the percentage from the counters that the generator updates
    // through request.progress.
    RunShowingProgress(
        console, kKeyFileName, [&] { generation = GenerateKeyFile(request); },
        [&] { return Percent(progress.made.load(), progress.size.load()); });
    switch (generation.stop) {
        case KeyGenerationStop::kNoCrypto:
            Line(kNoCryptoText);
            return kExitOutputFailed;
        case KeyGenerationStop::kInputTooLarge:
            Line(kInputTooLargeForKeyText);
            return kExitInputRefused;
        case KeyGenerationStop::kLinkRefused:
            Line(RefusedLinkText(*generation.refusedLink));
            return kExitOutputFailed;
        case KeyGenerationStop::kExists:
            RefuseTakenOutput(generation.target, kKeyFileExistsText);
            return kExitOutputFailed;
        case KeyGenerationStop::kFolderTooLong:
            Line(PathTooLongText(folder));
            return kExitOutputFailed;
        // The checks passed and writing was attempted; whether it succeeded is in
        // generation.written.
        case KeyGenerationStop::kWriteTried:
            break;
    }
    const WrittenKeyFile& written = generation.written;
    // KeyFileWritten has already printed the reason, so only the status is chosen here, with lack
    // of memory kept apart from other failures.
    if (!KeyFileWritten(written))
        return written.result == KeyFileWrite::kNoMemory ? kExitNoMemory : kExitOutputFailed;
    Note(console, "Key file of " + std::to_string(generation.size) + " bytes written.");
    // Only the path goes to stdout, so a script can capture it; the size is a note on stderr.
    Result(written.path);
    return kExitSuccess;
}

}  // namespace tandrix::cli
