#include "engine/input_loader.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/host_path.h"
#include "core/job_state.h"
#include "core/text_rules.h"
#include "engine/container.h"
#include "platform/file.h"

namespace tandrix {

namespace {

// The stored name comes from outside: only its last part is used, split at either
// separator since containers also come from systems that use backslashes, so that a job can
// never write outside its output folder. Empty when nothing usable is left.
std::string_view UsableStoredName(std::string_view stored) {
    const std::size_t cut = stored.find_last_of("/\\");
    const std::string_view name = cut == std::string_view::npos ? stored : stored.substr(cut + 1);
    if (name == "." || name == "..")
        return {};
    return name;
}

// The file's size; one that cannot be measured counts as 4 GiB less one byte, as it always
// has.
std::uint64_t SizeOf(const platform::File& file) {
    const platform::Result<std::uint64_t> size = file.Size();
    return size.ok() ? size.value : 0xFFFFFFFFu;
}

void ReadPlainFile(InputOutcome& outcome, JobState& app) {
    platform::File file = platform::File::OpenToRead(outcome.path).file;
    if (!file) {
        outcome.refusal = InputRefusal::kReadError;
        return;
    }
    const std::uint64_t size = SizeOf(file);
    file.Close();
    app.dataLength = static_cast<std::uint32_t>(size);
    if (size >> 32 != 0) {
        outcome.refusal = InputRefusal::kTooLarge;
        return;
    }
    if (app.dataLength == 0) {
        outcome.refusal = InputRefusal::kEmpty;
        return;
    }

    app.encrypting = 1;
    app.inputPath.Assign(outcome.path);
    app.useDescription = 0;
    app.inputLoaded = 1;
    app.nextDropIsKey = 1;
    app.outputDir.Assign(outcome.path);
    DirectoryPart(app.outputDir);
    outcome.dataLength = app.dataLength;
    outcome.outputDir = app.outputDir.View();
}

// Whether a container's header and size make sense for a job, which decrypts the low 32
// bits of the size less the header.
InputRefusal CheckContainer(HeaderRead read, const ContainerHeader& header, std::uint64_t size) {
    if (read == HeaderRead::kReadFailed)
        return InputRefusal::kReadError;
    if (read == HeaderRead::kWrongMagic)
        return InputRefusal::kVersionError;
    if (size >> 32 != 0)
        return InputRefusal::kContainerTooLarge;
    if (size < header.length)
        return InputRefusal::kContainerTooShort;
    if (UsableStoredName(header.storedName.View()).empty())
        return InputRefusal::kUnusableStoredName;
    return InputRefusal::kNone;
}

void TakeContainerHeader(const ContainerHeader& header, InputOutcome& outcome, JobState& app,
                         KeySelection& key) {
    app.sourceName.Assign(UsableStoredName(header.storedName.View()));
    app.useDescription = header.descriptionFlag;
    // The description goes to the control only; the go command copies it into the state.
    if (header.descriptionFlag != 0)
        outcome.description = header.description.c_str();
    app.headerLength = header.length;
    app.saveKeyName = header.keyNameFlag;
    outcome.keyNameStored = header.keyNameFlag != 0;
    if (outcome.keyNameStored) {
        key.keySpec.Assign(header.keyName.View());
        outcome.storedKey = PlaceOfStoredKey(app, key);
    }
    app.createdTime = header.createdTime;
    app.accessedTime = header.accessedTime;
    app.writtenTime = header.writtenTime;
    app.attributes = header.attributes;
}

void ReadContainer(InputOutcome& outcome, JobState& app, KeySelection& key) {
    outcome.container = true;
    app.inputPath.Assign(outcome.path);
    platform::File file = platform::File::OpenToRead(outcome.path).file;
    if (!file) {
        outcome.refusal = InputRefusal::kReadError;
        return;
    }
    app.outputDir.Assign(outcome.path);
    DirectoryPart(app.outputDir);
    outcome.outputDirTaken = true;
    outcome.outputDir = app.outputDir.View();

    ContainerHeader header;
    const HeaderRead read = ReadContainerHeader(file, header);
    const std::uint64_t size = SizeOf(file);
    file.Close();

    outcome.refusal = CheckContainer(read, header, size);
    if (outcome.refusal == InputRefusal::kNone)
        TakeContainerHeader(header, outcome, app, key);
}

}  // namespace

InputOutcome ReadInput(JobState& job, KeySelection& key, const char* path) {
    job.inputLoaded = 0;
    InputOutcome outcome;
    // A copy, since a caller may hand over one of the state's own fields.
    outcome.path = HostPath(path != nullptr ? path : "");
    if (outcome.path.size() > PathText::kCapacity) {
        outcome.refusal = InputRefusal::kPathTooLong;
    } else if (LowerAscii(RightChars(outcome.path, 4)) == ".tdx") {
        ReadContainer(outcome, job, key);
    } else {
        ReadPlainFile(outcome, job);
    }
    return outcome;
}

KeyPlace PlaceOfStoredKey(const JobState& job, const KeySelection& key) {
    return PlaceBesideFile(HostPath(key.keySpec.View()), job.inputPath.View());
}

void EnterContainerMode(JobState& app) {
    app.encrypting = 0;
    app.inputLoaded = 1;
    app.nextDropIsKey = 1;
    app.containerMode = 1;
}

}  // namespace tandrix
