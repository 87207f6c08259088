// The texts of the notices and questions of ours, beyond those the program's own design
// gives. Each fits the prompt's message area (210 x 34 dialog units) in the small font: it
// says first what is wrong, and a long path in it is shortened in its middle on the screen.
// Where no window can show a notice (a run without a display writes it to stderr), the path
// is written whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The texts themselves, shared with the command-line program.
#include "engine/job_messages.h"
#include "keys/key_messages.h"
#include "keys/key_store.h"

namespace tandrix {

// At most this many characters of a path are shown; a longer one keeps its start and its
// end around "...".
inline constexpr std::size_t kShownPathLength = 60;

// The path as shown: whole when it is short enough, else cut in its middle (between
// characters, never inside one).
std::string ShortenedPath(std::string_view path);

// A notice with a path in it: the text shown in a prompt and the one written out.
struct PathNotice {
    std::string shown;
    std::string written;
    // The one for here: shown when a window can be shown, else written.
    const std::string& ForHere() const;
};

// A path too long for its field (599 characters).
PathNotice PathTooLongNotice(std::string_view path);
// A key file that could not be written.
PathNotice KeyFileNotWrittenNotice(std::string_view path);
// A write refused because its path leads through a link of another account.
PathNotice RefusedLinkNotice(const platform::RefusedLink& link);
// A take from the KeyStore whose key file waits in a folder that cannot be reached.
PathNotice KeyStoreWaitingNotice(std::string_view folder);
// A damaged KeyStore journal set aside under path; on screen the path comes last, so that it
// wraps with the sentence.
PathNotice DamagedJournalNotice(std::string_view path);
// A pad with holes, not added to the KeyStore.
PathNotice PadHasHolesNotice(std::string_view path);
// Argument n of the command line is longer than its field.
std::string ArgumentTooLongNotice(int n);

}  // namespace tandrix
