/*
 * Reads with pread, which takes its offset as an argument and leaves the descriptor's shared
 * position alone. The object reference held during the loop lets the handle be closed meanwhile.
 */
#include "platform/positioned_read.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/fault_injection_internal.h"
#include "platform/files_internal.h"
#include "platform/kernel_object.h"

namespace platform {

BOOL ReadFileAt(HANDLE file, std::uint64_t offset, void* buffer, DWORD toRead, DWORD* read) {
    if (read != nullptr)
        *read = 0;
    if (faults::ShouldFail(faults::Operation::Read))
        return FALSE;
    std::shared_ptr<FileObject> const object = LookUp<FileObject>(file);
    if (object == nullptr || !object->canRead || (buffer == nullptr && toRead != 0))
        return FALSE;
    auto* bytes = static_cast<char*>(buffer);
    DWORD done = 0;
    BOOL ok = TRUE;
    // pread may deliver less than asked: with 100 wanted and 60 delivered, the next round asks for
    // 40 at offset + 60.
    while (done < toRead) {
        ssize_t const n = ::pread(object->fd, bytes + done, toRead - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            // A signal came before any byte was read.
            if (errno == EINTR)
                continue;
            ok = FALSE;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (read != nullptr)
        *read = done;
    return ok;
}

}  // namespace platform
