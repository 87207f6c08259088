// analyse: the window's rating of a key file, and the statistics that say more of it.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/cli.h"
#include "cli/json.h"
#include "cli/option_names.h"
#include "cli/progress.h"
#include "cli/system_reason.h"
#include "core/exit_status.h"
#include "core/key_selection.h"
#include "core/shown_text.h"
#include "keys/key_analyser.h"
#include "keys/key_messages.h"
#include "keys/key_statistics.h"
#include "keys/key_verdict.h"
#include "platform/terminal.h"

namespace tandrix::cli {

namespace {

// JSON has no form for infinity or NaN, so such a value becomes the bare word null, in the text
// report as well. The default 17 significant digits are enough for a reader to recover the same
// double.
std::string Number(double value, const char* format = "%.17g") {
    if (!std::isfinite(value))
        return "null";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Everything one run gathers. Analyse fills it in stages, and the two printers only read it, so
// both forms of the report show the same figures.
struct Analysis {
    std::string path;
    // Empty when no input was named; dataLength then stays 0 and the JSON gives null for the
    // input.
    std::string forPath;
    std::uint32_t dataLength = 0;
    // Null until RatingMessage sets it, so neither printer may run before the score has been
    // rated.
    const char* rating = nullptr;
    std::uint32_t score = 0;
    KeyByteSums sums;
    KeyStatistics stats;
    KeyVerdict verdict;
};

// "passes the statistical tests: chi-square p = 0.3281, FIPS 140-2 failures 0 of 104 blocks"
std::string VerdictText(const Analysis& a) {
    std::string text = a.verdict.random ? "passes" : "fails";
    text += " the statistical tests: chi-square p = " + Number(a.stats.chiSquareP, "%.4f");
    // A block is 20,000 bits, or 2,500 bytes, so a shorter key has none; this avoids reporting "0
    // of 0 blocks", which would read like a pass.
    if (a.sums.fipsBlocks == 0)
        return text + ", no full FIPS 140-2 block";
    return text + ", FIPS 140-2 failures " + std::to_string(a.sums.fipsFailedBlocks) + " of " +
           std::to_string(a.sums.fipsBlocks) + " blocks";
}

// Builds the object by hand as a single string. Paths and the rating go through JsonString, while
// numbers, true, false and null are appended bare, so a new text field needs JsonString too.
void PrintJson(const Analysis& a) {
    const KeyStatistics& s = a.stats;
    std::string out = "{";
    out += "\"file\":" + JsonString(a.path);
    out += ",\"size\":" + std::to_string(a.sums.size);
    out += ",\"for\":" + (a.forPath.empty() ? std::string("null") : JsonString(a.forPath));
    out += ",\"dataLength\":" + std::to_string(a.dataLength);
    out += ",\"rating\":" + JsonString(a.rating);
    out += ",\"score\":" + std::to_string(a.score);
    out += std::string(",\"statistically_random\":") + (a.verdict.random ? "true" : "false");
    out += ",\"entropy\":" + Number(s.entropy);
    out += ",\"chiSquare\":" + Number(s.chiSquare);
    out += ",\"chiSquareP\":" + Number(s.chiSquareP);
    out += ",\"mean\":" + Number(s.mean);
    // An undefined statistic is written as null, so that a reader can't take a leftover number for
    // a result; the two Monte Carlo fields follow the same rule with one shared flag.
    out += ",\"serialCorrelation\":" + (s.serialDefined ? Number(s.serialCorrelation) : "null");
    out += ",\"monteCarloPi\":" + (s.monteCarloDefined ? Number(s.monteCarloPi) : "null");
    out +=
        ",\"monteCarloErrorPercent\":" + (s.monteCarloDefined ? Number(s.monteCarloError) : "null");
    out += ",\"fips\":{\"blocks\":" + std::to_string(a.sums.fipsBlocks);
    out += ",\"monobitFailures\":" + std::to_string(a.sums.monobitFailures);
    out += ",\"pokerFailures\":" + std::to_string(a.sums.pokerFailures);
    out += ",\"runsFailures\":" + std::to_string(a.sums.runsFailures);
    out += ",\"longRunFailures\":" + std::to_string(a.sums.longRunFailures);
    out += "}}";
    JsonResult(out);
}

// The same analysis for a person to read, with rounded figures and the value expected of random
// bytes beside some of them. The verdict comes first, ahead of the rating.
void PrintText(const Analysis& a) {
    const KeyStatistics& s = a.stats;
    Result("Statistics: " + VerdictText(a));
    Result(a.rating);
    Result("Score: " + std::to_string(a.score) + " of 280, against an input of " +
           std::to_string(a.dataLength) + " bytes");
    Result("Size: " + std::to_string(a.sums.size) + " bytes");
    Result("Entropy: " + Number(s.entropy, "%.6f") + " bits per byte");
    Result("Chi-square: " + Number(s.chiSquare, "%.2f") +
           " for 255 degrees of freedom; a random file exceeds it with probability " +
           Number(s.chiSquareP, "%.4f"));
    Result("Arithmetic mean: " + Number(s.mean, "%.4f") + " (127.5 for random bytes)");
    Result("Serial correlation coefficient: " +
           (s.serialDefined ? Number(s.serialCorrelation, "%.6f") : std::string("undefined")) +
           " (0.0 for uncorrelated bytes)");
    if (s.monteCarloDefined) {
        Result("Monte Carlo value for pi: " + Number(s.monteCarloPi, "%.9f") + " (error " +
               Number(s.monteCarloError, "%.2f") + " percent)");
    } else {
        Result("Monte Carlo value for pi: undefined (fewer than 6 bytes)");
    }
    Result("FIPS 140-2 blocks of 20,000 bits: " + std::to_string(a.sums.fipsBlocks) +
           "; failures: monobit " + std::to_string(a.sums.monobitFailures) + ", poker " +
           std::to_string(a.sums.pokerFailures) + ", runs " + std::to_string(a.sums.runsFailures) +
           ", long run " + std::to_string(a.sums.longRunFailures));
}

}  // namespace

// Checks the arguments, measures the optional input, sums the key file once, then derives the
// score and the statistics from those sums. A failure at any stage returns its own exit status
// before a report is printed.
int Analyse(const Arguments& parsed, const Console& console) {
    if (parsed.positional.size() != 1)
        return UsageError(kAnalyseCommand, "give one key file");
    // The default count; the range check below applies only to a count given as an option.
    unsigned threads = platform::ProcessorCount();
    if (const std::string* given = parsed.Value(kThreadsOption)) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(given->c_str(), &end, 10);
        // strtoul stops at the first character it can't use, so "8x" leaves end at the x and is
        // refused. A number too large for it comes back as the largest unsigned long, which the
        // upper limit catches.
        if (given->empty() || *end != '\0' || value == 0 || value > 64)
            return UsageError(kAnalyseCommand, std::string(kThreadsOption) + " takes 1 to 64");
        threads = static_cast<unsigned>(value);
    }

    Analysis a;
    // Without an input the window rates against a data length of 0, as here.
    if (const std::string* forPath = parsed.Value(kForOption)) {
        MeasuredInput input;
        // A failure to measure the input ends the command with that status before the key file is
        // read.
        if (const int status = MeasureInputFor(*forPath, input); status != kExitSuccess)
            return status;
        a.forPath = input.path;
        a.dataLength = input.dataLength;
    }
    a.path = GivenPath(parsed.positional[0]);

    // Both counters are atomic so that the summing can advance them on one thread while the
    // percentage is read on another. They must outlive the call below, which works on them by
    // pointer and reference.
    std::atomic<std::uint64_t> summed{0};
    std::atomic<std::uint64_t> total{0};
    KeySumsRead read = KeySumsRead::kOk;
    // The first closure does the work and leaves its outcome in read and a.sums; the second only
    // turns the counters into a percentage, and may be called while total is still 0.
    RunShowingProgress(
        console, ShownText(LastPathPart(a.path)),
        [&] { read = SumKeyFileAt(a.path.c_str(), threads, a.sums, &summed, &total); },
        [&] { return Percent(summed.load(), total.load()); });
    // Only kOk goes on to the rating; the other outcomes print their message and return, so the
    // sums are never rated after a failed read.
    switch (read) {
        case KeySumsRead::kOk:
            break;
        case KeySumsRead::kNoMemory:
            Line(kMemoryErrorText);
            return kExitNoMemory;
        case KeySumsRead::kCannotRead:
            Line(WithReason("File Read Error with \"" + a.path + "\"",
                            ReasonPathCannotBeRead(a.path)));
            return kExitNoKey;
        case KeySumsRead::kRefused: {
            // What the window says of a file it cannot rate, once this run's hold on it is gone;
            // where it cannot open it, the path and whether it is missing or empty.
            const KeyFileAssessment said = AssessKeyFile(a.path.c_str(), a.dataLength);
            // Wrapping the message in a string_view compares the text itself, where two plain char
            // pointers would be compared by address.
            if (std::string_view(said.message) != kCannotOpenKeyFileText) {
                Line(said.message);
            } else {
                Line(WithReason(std::string(said.message) + " \"" + a.path + "\"",
                                ReasonPathCannotBeRead(a.path), ": it is empty."));
            }
            return kExitNoKey;
        }
    }
    // The score takes a 32-bit size, so the cast keeps the true value only for a key file under 4
    // GB.
    a.score =
        ScoreKeyFile(static_cast<std::uint32_t>(a.sums.size), a.dataLength, a.sums.windowCounts);
    a.rating = RatingMessage(a.score);
    // The verdict is judged from the statistics as well as the sums, so the statistics have to be
    // computed first.
    a.stats = ComputeKeyStatistics(a.sums);
    a.verdict = JudgeKeyStatistics(a.sums, a.stats);
    if (parsed.Has(kJsonOption)) {
        PrintJson(a);
    } else {
        PrintText(a);
    }
    // A key that fails the tests still ends in success: the status says that the analysis was
    // done, and the verdict stands only in the report.
    return kExitSuccess;
}

}  // namespace tandrix::cli
