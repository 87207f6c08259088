// What a job is keyed with: a key file, the key file of a key-ring entry, or a key string.
// Each front end names it in one place and makes it the key with UseKeySource; measuring a
// file stays the caller's (keys/ PrepareKeyFile).
#pragma once

#include <string_view>

#include "core/key_selection.h"
#include "platform/secret_memory.h"

namespace tandrix {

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

  private:
    static platform::SecretString Secret(std::string_view text) {
        return platform::SecretString(text.data(), text.size());
    }
};

// Makes source the key a job is keyed with: whether it reads a file, and keySpec. The
// window's keySource is the control the user chose and stays as it is. False when the key's
// text was cut to fit keySpec.
inline bool UseKeySource(KeySelection& key, const KeySource& source) {
    key.keyIsFile = source.kind == KeySource::Kind::kString ? 0 : 1;
    return key.keySpec.Assign(std::string_view(source.spec));
}

}  // namespace tandrix
