// Replacing a whole file: the new content is written to a temporary file in the target's
// folder and takes the target's place only when it is complete, keeping the permission bits
// (never set-id or sticky bits) and the group of a replaced file of the user's own. Not calls of
// the original platform, where a port would use ReplaceFile (see docs/platform.md).
#pragma once

#include "platform/types.h"

namespace platform {

// Flags of CreateReplacementFile. The file holds key material: a new file gets mode 0600
// rather than the default mode, and its temporary is named so that the orphan sweep below
// never touches it.
inline constexpr DWORD REPLACE_KEY_MATERIAL = 0x1;

// A write handle (WriteFile, SetFilePointer, SetFileTime, GetFileSize) to the new content of
// target, a file that may be missing or a symbolic link to one (the link stays and the file
// it names is replaced). A link that FindRefusedLink (link_trust.h) refuses, at the name or on
// the way to it, is not followed: nothing is made. Until CommitReplacementFile nothing has the
// target's name, and CloseHandle discards the content. Before a job output is made, the folder's
// temporaries that earlier processes left behind are removed. INVALID_HANDLE_VALUE when the
// temporary cannot be made (counts as a Create fault).
HANDLE CreateReplacementFile(const char* target, DWORD flags);

// Flushes the content to the disk, gives it the permission bits less set-id and sticky bits
// and the group of a replaced file of the user's own (as far as the file system allows; a new
// file, or one in place of another account's, gets the default mode under the umask, or 0600
// for key material, and the process's owner and group) and puts it in place of the target.
// Refuses a target that another handle holds. The handle is closed in every case; after a
// failure the target is as it was and the temporary is gone (counts as a Rename fault).
BOOL CommitReplacementFile(HANDLE file);

// Discards every replacement that has not been committed yet, as a process that ends in the
// middle of writing does: their temporaries are removed and committing them fails.
void AbandonReplacements();

// Removes the job-output temporaries in folder whose lock nobody holds: what a process that
// was killed left behind. Key-material temporaries and every other file stay. Answers how
// many were removed.
DWORD RemoveOrphanedTemporaries(const char* folder);

// Test-only. When the environment variable TANDRIX_TEST_JOB_HOLD names a path, creates that
// file (empty) and then blocks the calling thread until the process ends, or, inside a test
// program, until ReleaseJobHoldsForTest (platform/testing/hooks.h).
void HoldJobIfTestAsks();

}  // namespace platform
