// The key of a job from the command line: a key file, a key string read from standard input
// (never from the arguments, which every user can read in the process list), or a key-ring
// entry on a drive.
#pragma once

#include <string>

#include "cli/cli.h"
#include "cli/run_state.h"
#include "platform/secret_memory.h"

namespace tandrix::cli {

// Which key option a command was given; the key itself is a KeySource (core/key_source.h).
enum class KeyOption { kNone, kFile, kString, kRing, kStored };

// The key option of a run, and its key string, read from standard input by the first job
// that takes it, for every job of the run.
struct KeyChoice {
    KeyOption kind = KeyOption::kNone;
    // A key string that makes a file is typed twice on a terminal: one typo would make a file
    // nobody can open.
    bool typedTwice = false;
    bool stringRead = false;
    platform::SecretString keyString;
};

// Which source the options name; usage error (status 5, said) when more than one.
int ChooseKey(const std::string& name, const Arguments& parsed, bool storedAllowed,
              KeyOption& kind);

// Makes the source the chosen option names run's key (its job's key, keySpec and, for a file,
// keyLength and keyReady), after the input, dataLength and containerMode are in place; for kStored
// keySpec already holds the container's key path. Answers 0 or the status after saying why.
int TakeKey(RunState& run, KeyChoice& choice, const Arguments& parsed, const Console& console);

}  // namespace tandrix::cli
