/*
 * Turns the numeric result of a job into the sentence shown for it. CompletionReport switches on
 * the code and fills in a duration, path or name, while LastJobReport gathers those arguments from
 * a JobState. Codes 2 and 4 each cover two outcomes, told apart by whether a detail text is empty.
 */
#include "engine/completion_report.h"

#include "core/job_state.h"
#include "core/text_rules.h"
#include "keys/key_messages.h"

namespace tandrix {

std::string CompletionReport(std::int32_t jobResult, std::uint32_t elapsedHundredths,
                             std::string_view inputPath, std::string_view outputName,
                             std::string_view failedKeyFile,
                             const platform::RefusedLink& refusedLink) {
    switch (jobResult) {
        case 0: {
            // Splits hundredths without floating point: 1205 gives 12 seconds and 5 hundredths,
            // and the zero added below makes that "12.05" rather than "12.5".
            const std::uint32_t seconds = elapsedHundredths / 100;
            const std::uint32_t hundredths = elapsedHundredths - 100 * seconds;
            std::string text = "Finished XORing in " + FormatDecimal(seconds) + ".";
            if (hundredths < 10)
                text += "0";
            return text + FormatDecimal(hundredths) + " seconds.";
        }
        case 1:
            return "File Read Error with \"" + std::string(inputPath) + "\"";
        case 2:
            // The key file's name alone separates this case from an oversized input, so it must be
            // empty when no key file failed.
            if (!failedKeyFile.empty()) {
                return "Key File Error with \"" + std::string(failedKeyFile) +
                       "\": it no longer holds the bytes that were measured. Nothing was written.";
            }
            return "File Too Big";
        case 3:
            return "Memory Allocation Error. Try closing a few programs and try again.";
        case 4:
            // A refused link takes precedence over the general write error, since it tells more
            // precisely why the write failed.
            if (!refusedLink.path.empty())
                return RefusedLinkText(refusedLink);
            return "File Write Error with \"" + std::string(outputName) + "\"";
        default:
            // No job answers another code; a report must still say something true.
            return "Job ended with result " + FormatDecimal(static_cast<std::uint32_t>(jobResult));
    }
}

std::string LastJobReport(const JobState& app) {
    // The views and the temporary link record need to last only for this call, as the report
    // returned is a string of its own.
    return CompletionReport(
        app.jobResult.load(), app.jobElapsed.load(), app.inputPath.View(), app.outputName.View(),
        app.failedKeyFile.View(),
        {std::string(app.refusedLink.View()), std::string(app.refusedLinkOwner.View())});
}

}  // namespace tandrix
