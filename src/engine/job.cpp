#include "engine/job.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/text_rules.h"
#include "engine/container.h"
#include "engine/job_internal.h"
#include "engine/job_key_use.h"
#include "engine/key_stream.h"
#include "platform/buffer.h"
#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/link_trust.h"
#include "platform/process.h"
#include "platform/replace_file.h"
#include "platform/secret_memory.h"
#include "platform/unique_handle.h"

namespace tandrix {

namespace {

// Reads, writes and progress of a running job, on its own files.
class JobIo : public CombineIo {
  public:
    JobIo(platform::File& input, platform::File& key, platform::File& output,
          const JobTuning& tuning, JobState& report, const JobKeyUse& keyUse)
        : input_(input),
          key_(key),
          output_(output),
          tuning_(tuning),
          report_(report),
          inputHash_(keyUse.Input()),
          outputHash_(keyUse.Output()) {}

    bool ReadData(std::uint8_t* buffer, std::uint32_t count) override {
        // The input is held without sharing, so a short read means it failed.
        if (!ReadWhole(input_, buffer, count))
            return false;
        if (inputHash_ != nullptr)
            inputHash_->Update(buffer, count);
        return true;
    }

    bool ReadKey(std::uint64_t position, std::uint8_t* buffer, std::uint32_t count) override {
        if (position != keyPosition_ && Failed(key_.SeekTo(position)))
            return false;
        if (!ReadWhole(key_, buffer, count))
            return false;
        keyPosition_ = position + count;
        return true;
    }

    bool WriteOutput(const std::uint8_t* buffer, std::uint32_t count) override {
        const platform::Transfer written = output_.Write(platform::BytesOf(buffer, count));
        if (Failed(written.error) || written.bytes != count)
            return false;
        if (outputHash_ != nullptr)
            outputHash_->Update(buffer, count);
        if (!wroteOutput_) {
            wroteOutput_ = true;
            platform::HoldJobIfTestAsks();
        }
        return true;
    }

    void Progress(std::int32_t value) override {
        report_.jobProgress.store(value);
        if (tuning_.onProgress != nullptr)
            tuning_.onProgress(value);
    }

    // The system's reason for the read, seek or write that failed; none for a read that met
    // the end of its file early.
    platform::SystemError Reason() const { return reason_; }

  private:
    bool Failed(const platform::SystemError& error) {
        if (error.failed())
            reason_ = error;
        return error.failed();
    }
    bool ReadWhole(platform::File& file, std::uint8_t* buffer, std::uint32_t count) {
        const platform::Transfer read = file.Read(platform::BytesOf(buffer, count));
        return !Failed(read.error) && read.bytes == count;
    }

    platform::File& input_;
    platform::File& key_;
    platform::File& output_;
    const JobTuning& tuning_;
    JobState& report_;
    platform::ContentHasher* inputHash_;
    platform::ContentHasher* outputHash_;
    std::uint64_t keyPosition_ = 0;
    platform::SystemError reason_;
    bool wroteOutput_ = false;
};

// The job's files; they close in the reverse order of these members, the input before the
// key, once the output and the target have been settled.
struct JobFiles {
    platform::File key;
    platform::File input;
    // The existing target, held from the start so that a file another program holds is
    // refused before any work, as creating it over that file would be.
    platform::UniqueHandle target;
    // The new content, which takes the target's place when the job succeeds.
    platform::UniqueHandle output;
    std::string outputPath;
};

std::int32_t CombineResultCode(CombineResult result) {
    switch (result) {
        case CombineResult::kOk:
            return kJobOk;
        case CombineResult::kReadFailed:
            return kJobInputUnreadable;
        case CombineResult::kKeyReadFailed:
            return kJobNoKey;
        case CombineResult::kWriteFailed:
            break;
    }
    return kJobOutputFailed;
}

// The key's bytes: a key file opened and measured again, or the string key. Answers kJobNoKey
// when there is no key or the file is no longer the one that was measured.
std::int32_t OpenKey(const JobSettings& s, StreamKey& key, JobFiles& files, JobState& app,
                     KeySelection& chosen) {
    std::uint32_t keyLength = s.keyLength;
    if (s.key.ReadsFile()) {
        if (s.keyReady != 0) {
            files.key = platform::File::OpenToRead(s.key.spec).file;
            if (!files.key) {
                keyLength = 0;
            } else {
                const platform::Result<std::uint64_t> size = files.key.Size();
                key.fileSize = size.ok() ? size.value : 0;
            }
        } else {
            keyLength = 0;
        }
        key.keyLength = keyLength;
    } else {
        keyLength = static_cast<std::uint32_t>(key.stringKey.size());
    }
    chosen.keyLength = keyLength;
    if (keyLength == 0)
        return kJobNoKey;
    // The key must still be the file that was measured: a file emptied, cut, grown, rewritten
    // or replaced since, a link to another file put in its place, or a device there, would
    // give bytes the user never chose (a device's size reads as 0).
    if (s.key.ReadsFile() &&
        (!platform::SameFileState(platform::IdentityOf(files.key), s.keyIdentity) ||
         files.key.Kind() != platform::FileKind::kRegular || key.fileSize < keyLength)) {
        app.failedKeyFile.Assign(std::string_view(s.key.spec));
        return kJobNoKey;
    }
    return kJobOk;
}

// Names the output, shows the job's title, and opens the new content beside the target,
// holding an existing target. attributes gets the input's attributes for its container.
std::int32_t OpenOutput(JobSettings& s, const JobTuning& tuning, bool directoryFits,
                        std::uint32_t& attributes, JobFiles& files, JobState& app) {
    PathText outputName;
    std::string title;
    const bool nameFits = NameOutput(s.encrypting, s.containerMode, s.inputPath.View(),
                                     s.sourceName, attributes, outputName, title);
    if (tuning.showTitle != nullptr)
        tuning.showTitle(title.c_str());
    app.attributes = attributes;
    app.sourceName = s.sourceName;
    app.outputName = outputName;

    files.outputPath = std::string(s.outputDir.View()) + std::string(outputName.View());
    // A path cut to fit would name another file.
    if (!directoryFits || !nameFits || files.outputPath.size() > PathText::kCapacity)
        return kJobOutputFailed;
    platform::CreateDirectoryA(s.outputDir.c_str());
    // Writing over the input or the key would destroy what the job reads.
    if (platform::IsSameFile(files.outputPath.c_str(), s.inputPath.c_str()) != 0 ||
        (s.key.ReadsFile() &&
         platform::IsSameFile(files.outputPath.c_str(), s.key.spec.c_str()) != 0))
        return kJobOutputFailed;
    if (const std::optional<platform::RefusedLink> link =
            platform::FindRefusedLink(files.outputPath.c_str())) {
        app.refusedLink.Assign(link->path);
        app.refusedLinkOwner.Assign(link->owner);
        return kJobOutputFailed;
    }

    if (platform::GetFileAttributesA(files.outputPath.c_str()) !=
        platform::INVALID_FILE_ATTRIBUTES) {
        files.target.reset(platform::CreateFileA(files.outputPath.c_str(), platform::GENERIC_WRITE,
                                                 0, platform::OPEN_EXISTING, 0));
        if (!files.target)
            return kJobOutputFailed;
    }
    files.output.reset(platform::CreateReplacementFile(files.outputPath.c_str(), 0));
    if (!files.output)
        return kJobOutputFailed;
    return kJobOk;
}

// A container being made gets its header written first; one being taken apart has its
// header passed over. Both count in the contents the key-use record knows.
std::int32_t PassContainerHeader(const JobSettings& s, std::uint32_t attributes, JobFiles& files,
                                 const JobKeyUse& keyUse, JobState& app) {
    if (s.encrypting == 1 && s.containerMode == 1) {
        // From the job's own copies: the window may load another input meanwhile.
        ContainerFields fields;
        fields.sourceName = s.sourceName.View();
        fields.useDescription = s.useDescription;
        fields.description = s.description.View();
        fields.saveKeyName = s.saveKeyName;
        fields.keySpec = std::string_view(s.key.spec);
        fields.attributes = attributes;
        if (!WriteContainerHeader(platform::FileOfHandle(files.output.get()), fields))
            return kJobOutputFailed;
        if (keyUse.Output() != nullptr)
            keyUse.Output()->Update(fields.written.data(), fields.written.size());
        app.createdTime = fields.createdTime;
        app.accessedTime = fields.accessedTime;
        app.writtenTime = fields.writtenTime;
    } else if (s.encrypting == 0 && s.containerMode == 1) {
        std::vector<std::uint8_t> header(s.headerLength);
        const platform::Transfer read = files.input.Read(std::as_writable_bytes(std::span(header)));
        if (!read.ok() || read.bytes != s.headerLength)
            return kJobInputUnreadable;
        if (keyUse.Input() != nullptr)
            keyUse.Input()->Update(header.data(), header.size());
    }
    return kJobOk;
}

// The number of bytes to combine into size: the input's, less a container's header.
std::int32_t MeasureData(const JobSettings& s, const JobFiles& files, std::uint32_t& size,
                         JobState& app) {
    const platform::Result<std::uint64_t> measured = files.input.Size();
    // Only the low 32 bits of a size count; a larger input would be cut short.
    if (!measured.ok() || measured.value >> 32 != 0)
        return kJobInputUnreadable;
    size = static_cast<std::uint32_t>(measured.value);
    // An input grown since it was loaded would make a container that could never be opened.
    if (s.encrypting == 1 && s.containerMode == 1 &&
        !ContainerFits(size, SealedHeaderLength(s.useDescription, s.saveKeyName,
                                                std::string_view(s.key.spec))))
        return kJobInputUnreadable;
    if (s.encrypting == 0 && s.containerMode == 1) {
        // The container may have been replaced by a shorter file since it was loaded.
        if (size < s.headerLength)
            return kJobInputUnreadable;
        size -= s.headerLength;
    }
    app.dataLength = size;
    return kJobOk;
}

// Everything between allocating the working memory and the cleanup, as its steps in order;
// answers the result code of the first that fails.
std::int32_t RunPrepared(JobSettings& s, const JobTuning& tuning, StreamKey& key,
                         std::uint8_t* workspace, JobFiles& files, JobState& app,
                         KeySelection& chosen) {
    const bool directoryFits = EnsureTrailingBackslash(s.outputDir);
    app.outputDir = s.outputDir;

    std::int32_t result = OpenKey(s, key, files, app, chosen);
    if (result != kJobOk)
        return result;
    JobKeyUse keyUse;
    if (s.key.ReadsFile() && tuning.recordKeyUse &&
        !keyUse.Start(files.key, tuning.keyUseFolder != nullptr ? std::string(tuning.keyUseFolder)
                                                                : KeyUseFolder())) {
        app.failedKeyFile.Assign(std::string_view(s.key.spec));
        return kJobNoKey;
    }
    std::uint32_t attributes = 0;
    result = OpenOutput(s, tuning, directoryFits, attributes, files, app);
    if (result != kJobOk)
        return result;
    files.input = platform::File::OpenToRead(s.inputPath.c_str()).file;
    if (!files.input)
        return kJobInputUnreadable;
    result = PassContainerHeader(s, attributes, files, keyUse, app);
    if (result != kJobOk)
        return result;
    std::uint32_t size = 0;
    result = MeasureData(s, files, size, app);
    if (result != kJobOk)
        return result;

    // The output's file behind its handle, which the replacement takes over.
    JobIo io(files.input, files.key, platform::FileOfHandle(files.output.get()), tuning, app,
             keyUse);
    result = CombineResultCode(
        CombineStream(io, key, size, tuning.chunkSize, tuning.pieceSize, workspace));
    if (result == kJobNoKey)
        app.failedKeyFile.Assign(std::string_view(s.key.spec));
    if (result != kJobOk) {
        app.jobReason = io.Reason().number;
        return result;
    }

    if (s.encrypting == 0)
        platform::SetFileTime(files.output.get(), &s.createdTime, &s.accessedTime, &s.writtenTime);
    // Entered before the output takes its name, so that no finished output goes unrecorded;
    // a record that cannot be written does not cost the user the output.
    keyUse.Record();
    return kJobOk;
}

// Puts the finished output in place of its target, or discards it after a failure.
std::int32_t Settle(std::int32_t result, JobFiles& files) {
    if (result == kJobOk && files.output) {
        // The replacement refuses a target that another handle holds, so the job's own hold
        // on it ends just before; a program that takes it in between makes it fail safely.
        files.target.reset();
        // The commit takes the handle over, closing it.
        const bool replaced = platform::CommitReplacementFile(files.output.release()) != 0;
        return replaced ? kJobOk : kJobOutputFailed;
    }
    files.output.reset();
    files.target.reset();
    return result;
}

}  // namespace

JobSettings CaptureJobSettings(const JobState& app, const KeySelection& key) {
    JobSettings s;
    s.inputPath = app.inputPath;
    s.outputDir = app.outputDir;
    s.key = app.key;
    s.sourceName = app.sourceName;
    s.description = app.description;
    s.useDescription = app.useDescription;
    s.saveKeyName = app.saveKeyName;
    s.keyReady = key.keyReady;
    s.keyLength = key.keyLength;
    s.keyIdentity = key.keyIdentity;
    s.encrypting = app.encrypting;
    s.containerMode = app.containerMode;
    s.headerLength = app.headerLength;
    s.createdTime = app.createdTime;
    s.accessedTime = app.accessedTime;
    s.writtenTime = app.writtenTime;
    return s;
}

bool NameOutput(std::uint32_t encrypting, std::uint32_t containerMode, std::string_view inputPath,
                PathText& sourceName, std::uint32_t& attributes, PathText& outputName,
                std::string& title) {
    if (encrypting == 0 && containerMode == 1) {
        title = "DeCrypting " + std::string(sourceName.View());
        return outputName.Assign(sourceName.View());
    }
    const std::string input(inputPath);
    attributes = platform::GetFileAttributesA(input.c_str());
    sourceName = NamePart(inputPath);
    title = (containerMode == 0 ? "Processing " : "EnCrypting ") + std::string(sourceName.View());
    if (containerMode == 0) {
        std::string name = "XOR " + std::string(sourceName.View());
        return outputName.Assign(name);
    }
    PathText stem = sourceName;
    StripExtension(stem);
    return outputName.Assign(std::string(stem.View()) + ".tdx");
}

std::string MakeOutputName(JobState& app) {
    std::string title;
    NameOutput(app.encrypting, app.containerMode, app.inputPath.View(), app.sourceName,
               app.attributes, app.outputName, title);
    return title;
}

void RunJobWith(const JobSettings& settings, const JobTuning& tuning, JobState& app,
                KeySelection& chosen) {
    const std::uint32_t start = platform::GetTickCount();
    app.jobElapsed.store(start);

    JobSettings s = settings;
    StreamKey key;
    platform::SecretString stringKey;
    if (s.key.ReadsFile()) {
        key.isFile = true;
        key.keyLength = s.keyReady != 0 ? s.keyLength : 0;
    } else {
        stringKey = MakeStringKey(std::string_view(s.key.spec));
        key.stringKey = stringKey;
    }
    // The workspace holds the key (and the data) the whole job long.
    platform::Buffer workspace =
        platform::Buffer::Secret(CombineWorkspaceSize(key, tuning.chunkSize, tuning.pieceSize));

    app.jobResult.store(kJobOk);
    app.jobProgress.store(100);
    app.failedKeyFile.Clear();
    app.jobReason = 0;
    app.refusedLink.Clear();
    app.refusedLinkOwner.Clear();
    std::int32_t result = kJobNoMemory;
    JobFiles files;
    if (workspace) {
        result = RunPrepared(s, tuning, key, reinterpret_cast<std::uint8_t*>(workspace.data()),
                             files, app, chosen);
        result = Settle(result, files);
    }

    files.input = platform::File();
    files.key = platform::File();
    workspace = platform::Buffer();
    // The window reports once jobResult is not 0 or jobProgress is 200, so both come after
    // the files are in their final state, and jobProgress last.
    app.jobResult.store(result);
    app.jobElapsed.store((platform::GetTickCount() - start) / 10);
    app.jobProgress.store(200);
    app.nextDropIsKey.store(0);
}

void AbandonJob() {
    platform::AbandonReplacements();
}

int RunJob(JobState& job, KeySelection& key, JobTitleSink showTitle) {
    JobTuning tuning;
    tuning.showTitle = showTitle;
    JobSettings settings = CaptureJobSettings(job, key);
    RunJobWith(settings, tuning, job, key);
    return 0;
}

}  // namespace tandrix
