#include "engine/job_messages.h"

#include "core/app_state.h"

namespace tandrix {

std::string PathTooLongText(std::string_view path) {
    return "File Path Error with \"" + std::string(path) + "\". The path is longer than " +
           std::to_string(kPathText - 1) + " characters.";
}

std::string InputRefusalText(const InputOutcome& outcome) {
    switch (outcome.refusal) {
        case InputRefusal::kNone:
        case InputRefusal::kEmpty:
        case InputRefusal::kTooLarge:
            return {};
        case InputRefusal::kPathTooLong:
            return PathTooLongText(outcome.path);
        case InputRefusal::kReadError:
            return "File Read Error with \"" + outcome.path + "\"";
        case InputRefusal::kVersionError:
            return "Tandrix file version error. You need to use the same version of Tandrix "
                   "that encrypted the file.";
        case InputRefusal::kContainerTooLarge:
            return "Tandrix file error. The file is 4 GB or larger, which is too large to "
                   "DeCrypt.";
        case InputRefusal::kContainerTooShort:
            return "Tandrix file error. The file is shorter than its header, so it is damaged "
                   "or incomplete.";
        case InputRefusal::kUnusableStoredName:
            return "Tandrix file error. The file name stored in the file is not usable.";
    }
    return {};
}

}  // namespace tandrix
