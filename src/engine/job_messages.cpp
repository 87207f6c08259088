/*
 * Turns a path or a refused load's outcome into the user's message, putting the path in where the
 * text names one and otherwise taking a fixed text.
 */
#include "engine/job_messages.h"

#include "core/job_state.h"

namespace tandrix {

std::string PathTooLongText(std::string_view path) {
    // The limit told is one below kPathText: a value of 260 would read as 259 characters.
    return "File Path Error with \"" + std::string(path) + "\". The path is longer than " +
           std::to_string(kPathText - 1) + " characters.";
}

std::string InputRefusalText(const InputOutcome& outcome) {
    switch (outcome.refusal) {
        case InputRefusal::kNone:
            return {};
        case InputRefusal::kEmpty:
            return kInputEmptyText;
        case InputRefusal::kTooLarge:
            return kInputTooLargeText;
        case InputRefusal::kPathTooLong:
            return PathTooLongText(outcome.path);
        case InputRefusal::kReadError:
            return "File Read Error with \"" + outcome.path + "\"";
        case InputRefusal::kVersionError:
            return kVersionErrorText;
        case InputRefusal::kContainerTooLarge:
            return kContainerTooLargeText;
        case InputRefusal::kContainerTooShort:
            return kContainerTooShortText;
        case InputRefusal::kUnusableStoredName:
            return kUnusableStoredNameText;
    }
    // Reached only by a value that matches no case; it gives the same empty text as kNone.
    return {};
}

}  // namespace tandrix
