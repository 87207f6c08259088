#include "engine/container.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/job_state.h"
#include "platform/file.h"
#include "platform/files.h"

namespace tandrix {

namespace {

bool WriteAll(platform::File& output, std::span<const std::byte> bytes) {
    const platform::Transfer transfer = output.Write(bytes);
    return transfer.ok() && transfer.bytes == bytes.size();
}

// Reads up to the span's size; false only when the read reports an error.
bool ReadSome(platform::File& input, std::span<std::byte> into) {
    return input.Read(into).ok();
}

// Whether a header holds the description field, and the key name field: a flag is the low
// byte of its setting.
bool StoresDescription(std::uint32_t useDescription) {
    return (useDescription & 0xFFu) != 0;
}

bool StoresKeyName(std::uint32_t saveKeyName, std::string_view keySpec) {
    return (saveKeyName & 0xFFu) != 0 && KeyNameFits(keySpec);
}

// The header the fields make: texts cut to 299 characters and a zero, flags the low bytes of
// the settings.
ContainerHeader HeaderFrom(const ContainerFields& fields) {
    constexpr std::size_t kLongestText = kContainerTextField - 1;
    ContainerHeader header;
    header.storedName.Assign(fields.sourceName.substr(0, kLongestText));
    // The flag byte written decides whether its field follows, so the file always reads back.
    header.descriptionFlag = static_cast<std::uint8_t>(fields.useDescription & 0xFFu);
    if (StoresDescription(fields.useDescription))
        header.description.Assign(fields.description.substr(0, kLongestText));
    if (StoresKeyName(fields.saveKeyName, fields.keySpec)) {
        header.keyNameFlag = static_cast<std::uint8_t>(fields.saveKeyName & 0xFFu);
        header.keyName.Assign(fields.keySpec);
    }
    header.attributes = static_cast<std::uint16_t>(fields.attributes & 0xFFFFu);
    return header;
}

}  // namespace

bool KeyNameFits(std::string_view keySpec) {
    return keySpec.size() <= kContainerTextField - 1;
}

std::uint32_t SealedHeaderLength(std::uint32_t useDescription, std::uint32_t saveKeyName,
                                 std::string_view keySpec) {
    return LayoutForFlags(StoresDescription(useDescription) ? 1 : 0,
                          StoresKeyName(saveKeyName, keySpec) ? 1 : 0)
        .length;
}

bool ContainerFits(std::uint64_t dataLength, std::uint32_t headerLength) {
    return dataLength + headerLength < std::uint64_t{1} << 32;
}

bool SealedInputFits(const JobState& app, const KeySelection& key) {
    return ContainerFits(app.dataLength, SealedHeaderLength(app.useDescription, app.saveKeyName,
                                                            key.keySpec.View()));
}

bool WriteContainerHeader(platform::File& output, ContainerFields& fields) {
    ContainerHeader header = HeaderFrom(fields);
    std::vector<std::byte> bytes = SerializeContainerHeader(header);
    // Each field is one write; the first that fails ends the header. The layout is named: its
    // fields are a view into it, which must outlive the loop.
    const auto layout = LayoutForFlags(header.descriptionFlag, header.keyNameFlag);
    for (const HeaderField& field : layout.Fields()) {
        if (field.part == HeaderPart::kCreatedTime) {
            // The times are the output's own, once the fields before them are written; the
            // fields keep theirs when the file cannot tell.
            const platform::Result<platform::FileTimes> times = output.Times();
            if (times.ok()) {
                fields.createdTime = platform::ToFileTime(times.value.created);
                fields.accessedTime = platform::ToFileTime(times.value.accessed);
                fields.writtenTime = platform::ToFileTime(times.value.written);
            }
            header.createdTime = fields.createdTime;
            header.accessedTime = fields.accessedTime;
            header.writtenTime = fields.writtenTime;
            bytes = SerializeContainerHeader(header);
        }
        if (!WriteAll(output, std::span(bytes).subspan(field.offset, field.size)))
            return false;
        fields.written.insert(fields.written.end(), bytes.begin() + field.offset,
                              bytes.begin() + field.offset + field.size);
    }
    return true;
}

bool WriteContainerHeader(platform::File& output, JobState& app, const KeySelection& key) {
    ContainerFields fields;
    fields.sourceName = app.sourceName.View();
    fields.useDescription = app.useDescription;
    fields.description = app.description.View();
    fields.saveKeyName = app.saveKeyName;
    fields.keySpec = key.keySpec.View();
    fields.attributes = app.attributes;
    fields.createdTime = app.createdTime;
    fields.accessedTime = app.accessedTime;
    fields.writtenTime = app.writtenTime;
    const bool written = WriteContainerHeader(output, fields);
    app.createdTime = fields.createdTime;
    app.accessedTime = fields.accessedTime;
    app.writtenTime = fields.writtenTime;
    return written;
}

HeaderRead ReadContainerHeader(platform::File& input, ContainerHeader& header) {
    header = ContainerHeader();
    // Field by field into its place, so that a flag read tells the next field; a file that
    // ends early leaves the rest zero, as the parser takes missing bytes.
    std::array<std::byte, kContainerHeaderLongest> bytes{};
    for (std::size_t next = 0;; ++next) {
        const HeaderLayout layout = LayoutOfBytes(bytes);
        if (next == layout.count) {
            header = ParseContainerHeader(std::span(bytes).first(layout.length)).header;
            return HeaderRead::kOk;
        }
        const HeaderField& field = layout.fields[next];
        if (!ReadSome(input, std::span(bytes).subspan(field.offset, field.size)))
            return HeaderRead::kReadFailed;
        if (field.part == HeaderPart::kMagic &&
            ParseContainerHeader(std::span(bytes).first(field.size)).error != HeaderError::kNone)
            return HeaderRead::kWrongMagic;
    }
}

}  // namespace tandrix
