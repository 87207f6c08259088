// The handle calls of file_ranges.h, made of its calls on files.
#include <cerrno>
#include <chrono>
#include <memory>

#include "platform/file_ranges.h"
#include "platform/files_internal.h"

namespace platform {
namespace {

std::shared_ptr<FileObject> LookUpFile(HANDLE file) {
    return LookUp<FileObject>(file);
}

// The file of a handle; a closed one, whose calls fail, for a handle that is none.
File& FileOf(const std::shared_ptr<FileObject>& object) {
    // One closed File per thread, so that a reference can be returned even without an object. Its
    // descriptor must stay -1: nothing may move an open file into it.
    static thread_local File none;
    return object != nullptr ? object->file : none;
}

}  // namespace

BOOL GetFileSizeEx(HANDLE file, std::uint64_t* size) {
    const std::shared_ptr<FileObject> object = LookUpFile(file);
    if (object == nullptr || size == nullptr)
        return FALSE;
    const Result<std::uint64_t> measured = object->file.Size();
    if (measured.ok())
        *size = measured.value;
    return Answer(measured.error);
}

BOOL WriteFileAt(HANDLE file, std::uint64_t offset, const void* buffer, DWORD toWrite,
                 DWORD* written) {
    if (written != nullptr)
        *written = 0;
    // When no object comes back, the closed file's WriteAt refuses before it reads any of the
    // buffer.
    const std::shared_ptr<FileObject> object = TransferTarget(file, buffer, toWrite);
    const Transfer transfer = FileOf(object).WriteAt(offset, BytesOf(buffer, toWrite));
    // Set on failure too: if the disk fills after 4096 of 10000 bytes, the caller gets 4096 along
    // with the error. The cast loses nothing, since a transfer never exceeds toWrite, itself a
    // DWORD.
    if (written != nullptr)
        *written = static_cast<DWORD>(transfer.bytes);
    return Answer(transfer.error);
}

BOOL CopyFileRangeEx(HANDLE source, std::uint64_t sourceAt, HANDLE target, std::uint64_t targetAt,
                     std::uint64_t length, std::uint64_t* copied) {
    std::uint64_t done = 0;
    const std::shared_ptr<FileObject> from = LookUpFile(source);
    const std::shared_ptr<FileObject> to = LookUpFile(target);
    // One bad handle puts the closed file on both sides, so the file behind the good handle is not
    // touched, and the error still comes from the copy call itself.
    const SystemError error =
        from != nullptr && to != nullptr
            ? CopyFileRange(from->file, sourceAt, to->file, targetAt, length, &done)
            : CopyFileRange(FileOf(nullptr), sourceAt, FileOf(nullptr), targetAt, length, &done);
    // Handed over whatever the outcome, so a copy that stopped early can still tell how far it
    // got.
    if (copied != nullptr)
        *copied = done;
    return Answer(error);
}

BOOL CopyFileMode(HANDLE source, HANDLE target) {
    const std::shared_ptr<FileObject> from = LookUpFile(source);
    const std::shared_ptr<FileObject> to = LookUpFile(target);
    if (from == nullptr || to == nullptr)
        return Answer(CopyFileMode(FileOf(nullptr), FileOf(nullptr)));
    return Answer(CopyFileMode(from->file, to->file));
}

BOOL SetFileSizeEx(HANDLE file, std::uint64_t size) {
    // The temporary shared_ptr lives until the end of the full expression, which keeps the File
    // alive during the call. Storing FileOf's reference in a local first could leave it dangling.
    return Answer(SetFileSize(FileOf(LookUpFile(file)), size));
}

BOOL CollapseFileFront(HANDLE file, std::uint64_t length) {
    return Answer(CollapseFileFront(FileOf(LookUpFile(file)), length));
}

BOOL CollapseBlockOf(HANDLE file, DWORD* block) {
    if (block != nullptr)
        *block = 0;
    const std::shared_ptr<FileObject> object = LookUpFile(file);
    if (object == nullptr || block == nullptr)
        return FALSE;
    *block = CollapseBlockOf(object->file);
    // A block of 0 means failure here, so callers never get TRUE with a size they cannot divide
    // by.
    return *block != 0 ? TRUE : FALSE;
}

BOOL ZeroFileRange(HANDLE file, std::uint64_t offset, std::uint64_t length) {
    return Answer(ZeroFileRange(FileOf(LookUpFile(file)), offset, length));
}

BOOL NextFileData(HANDLE file, std::uint64_t offset, std::uint64_t* dataStart,
                  std::uint64_t* dataEnd) {
    if (dataStart == nullptr || dataEnd == nullptr)
        return FALSE;
    // A bad handle goes through the closed file. The two results are set together or, on failure,
    // both left as they were.
    const Result<DataRun> run = NextFileData(FileOf(LookUpFile(file)), offset);
    if (run.ok()) {
        *dataStart = run.value.start;
        *dataEnd = run.value.end;
    }
    return Answer(run.error);
}

BOOL FileHasHoles(HANDLE file, BOOL* holes) {
    if (holes == nullptr)
        return FALSE;
    const std::shared_ptr<FileObject> object = LookUpFile(file);
    if (object == nullptr)
        return FALSE;
    const Result<bool> found = FileHasHoles(object->file);
    if (found.ok())
        *holes = found.value ? TRUE : FALSE;
    return Answer(found.error);
}

HANDLE CreateLockFile(const char* path, DWORD waitMilliseconds, BOOL* busy) {
    if (busy != nullptr)
        *busy = FALSE;
    bool held = false;
    File::Opened opened = OpenLockFile(path != nullptr ? path : "",
                                       std::chrono::milliseconds(waitMilliseconds), &held);
    // Filled in before the error check, so a caller whose open failed can still read it.
    if (busy != nullptr)
        *busy = held ? TRUE : FALSE;
    if (!opened.ok()) {
        // The returned handle has no room for a reason, so errno carries it.
        errno = opened.error.number;
        return INVALID_HANDLE_VALUE;
    }
    // Moving the file out leaves opened.file closed, so its destructor does not close the
    // descriptor that the new object now owns.
    return RegisterObject(std::make_shared<FileObject>(std::move(opened.file)));
}

}  // namespace platform
