// The one way an input enters a JobState: a plain file or a container. Reading
// it is decided here; what the window shows of it is the input presenter's.
#pragma once

#include <cstdint>
#include <string>

#include "core/job_state.h"
#include "core/key_selection.h"
#include "keys/key_place.h"
#include "platform/types.h"

namespace tandrix {

// What became of an input: loaded, or refused and why.
enum class InputLoad {
    kLoaded,
    kShown,  // refused with a prompt that says why
    // Without a window (the command-line pass, whose own line says why), these two are
    // turned down without a prompt.
    kEmpty,     // a plain file without bytes
    kTooLarge,  // a plain file of 4 GiB or more
};

// Why an input was refused, or kNone when it was read.
enum class InputRefusal {
    kNone,
    kPathTooLong,         // the path does not fit its field
    kReadError,           // it cannot be opened, or a container's header cannot be read
    kVersionError,        // a container of another version
    kContainerTooLarge,   // a container of 4 GiB or more
    kContainerTooShort,   // a container shorter than its header
    kUnusableStoredName,  // a container whose stored name leaves nothing usable
    kEmpty,               // a plain file without bytes
    kTooLarge,            // a plain file of 4 GiB or more
};

// What reading an input found: the JobState holds what was read, this what a message or a
// control needs besides.
struct InputOutcome {
    InputRefusal refusal = InputRefusal::kNone;
    // The input's host path.
    std::string path;
    // A plain file's size, as measured when it was read.
    std::uint32_t dataLength = 0;
    // The folder the output goes to: the input's own (empty until it is known).
    std::string outputDir;
    bool container = false;
    // A container's folder became the output folder before its header was read, so it is
    // shown even when the container is then refused.
    bool outputDirTaken = false;
    // A container's description and whether it names its key file.
    std::string description;
    bool keyNameStored = false;
    // Where the stored key path leads, against the container's folder.
    KeyPlace storedKey;
};

// Reads the input at path into job (and a container's key path into key): a plain file is taken as
// the input to encrypt; of a container the stored name, description, key path, times and attributes
// are taken, and EnterContainerMode finishes it once its key file has been measured. A drive path
// is taken to its host path here, once. inputLoaded is 0 until an input is taken.
InputOutcome ReadInput(JobState& job, KeySelection& key, const char* path);

// Where the key path of the container read last (key.keySpec) leads, against the container's
// folder (job.inputPath): a container made by someone else may name any file, a secret of the
// user's too.
KeyPlace PlaceOfStoredKey(const JobState& job, const KeySelection& key);

// Finishes loading a read container: job turns to decrypting it in Classic mode.
void EnterContainerMode(JobState& job);

}  // namespace tandrix
