// Whether a name in a folder is in use by anything at all. Not a call of the original
// platform, whose files have no symbolic links.
#pragma once

namespace platform {

// True when path names a file, a folder or a symbolic link, even a link whose file is
// missing: a write to that name would replace something, or reach wherever the link leads.
bool NameIsTaken(const char* path);

}  // namespace platform
