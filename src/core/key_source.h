// What a job is keyed with: a key file, the key file of a key-ring entry, or a key string.
// Each front end names it in one place and makes it the job's key with UseKeySource; measuring
// a file stays the caller's (keys/ PrepareKeyFile).
#pragma once

#include <string_view>

#include "platform/secret_memory.h"

namespace tandrix {

struct JobState;
struct KeySelection;

struct KeySource {
    enum class Kind { kFile, kRingEntry, kString };
    Kind kind = Kind::kFile;
    // The key file's host path (for a ring entry the file the entry leads to) or the key
    // string; key material either way, so it lives in secret memory.
    platform::SecretString spec;

    static KeySource File(std::string_view path) { return {Kind::kFile, Secret(path)}; }
    static KeySource RingEntry(std::string_view keyFile) {
        return {Kind::kRingEntry, Secret(keyFile)};
    }
    static KeySource String(std::string_view text) { return {Kind::kString, Secret(text)}; }

    // Whether the job reads its key from a file (a key file or a ring entry's).
    bool ReadsFile() const { return kind != Kind::kString; }

  private:
    static platform::SecretString Secret(std::string_view text) {
        return platform::SecretString(text.data(), text.size());
    }
};

// Makes source the key job is keyed with (job.key) and the key's name key measures and the
// window shows (keySpec), the one as the other holds it. The window's keySource is the control
// the user chose and stays as it is. False when the key's text was cut to fit keySpec.
bool UseKeySource(JobState& job, KeySelection& key, const KeySource& source);

}  // namespace tandrix
