#include "engine/container.h"

#include <cstring>
#include <string_view>

#include "core/job_state.h"
#include "platform/files.h"

namespace tandrix {

namespace {

bool WriteAll(platform::HANDLE output, const void* bytes, platform::DWORD count) {
    platform::DWORD written = 0;
    return platform::WriteFile(output, bytes, count, &written) != platform::FALSE &&
           written == count;
}

// A text field: the text (at most 299 bytes), a zero byte, zero bytes to the field's end.
bool WriteTextField(platform::HANDLE output, std::string_view text) {
    char field[kContainerTextField] = {};
    const std::size_t n =
        text.size() < kContainerTextField - 1 ? text.size() : kContainerTextField - 1;
    if (n > 0)
        std::memcpy(field, text.data(), n);
    return WriteAll(output, field, kContainerTextField);
}

bool WriteByte(platform::HANDLE output, std::uint32_t value) {
    const unsigned char byte = static_cast<unsigned char>(value & 0xFFu);
    return WriteAll(output, &byte, 1);
}

bool WriteTime(platform::HANDLE output, const platform::FILETIME& time) {
    unsigned char bytes[8];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(time.dwLowDateTime >> (8 * i));
        bytes[4 + i] = static_cast<unsigned char>(time.dwHighDateTime >> (8 * i));
    }
    return WriteAll(output, bytes, sizeof bytes);
}

// Reads up to count bytes; false only when the read reports an error.
bool ReadSome(platform::HANDLE input, void* buffer, platform::DWORD count,
              platform::DWORD& transferred) {
    transferred = 0;
    return platform::ReadFile(input, buffer, count, &transferred) != platform::FALSE;
}

bool ReadTextField(platform::HANDLE input, Text<kContainerTextField + 1>& text) {
    char field[kContainerTextField] = {};
    platform::DWORD transferred = 0;
    if (!ReadSome(input, field, kContainerTextField, transferred))
        return false;
    const void* zero = std::memchr(field, '\0', transferred);
    const std::size_t length =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - field)
                        : transferred;
    text.Assign(std::string_view(field, length));
    return true;
}

bool ReadFlag(platform::HANDLE input, std::uint8_t& flag) {
    unsigned char byte = 0;
    platform::DWORD transferred = 0;
    if (!ReadSome(input, &byte, 1, transferred))
        return false;
    flag = transferred == 1 ? byte : 0;
    return true;
}

std::uint32_t LittleEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Whether a header holds the description field, and the key name field: a flag is the low
// byte of its setting.
bool StoresDescription(std::uint32_t useDescription) {
    return (useDescription & 0xFFu) != 0;
}

bool StoresKeyName(std::uint32_t saveKeyName, std::string_view keySpec) {
    return (saveKeyName & 0xFFu) != 0 && KeyNameFits(keySpec);
}

}  // namespace

bool KeyNameFits(std::string_view keySpec) {
    return keySpec.size() <= kContainerTextField - 1;
}

std::uint32_t SealedHeaderLength(std::uint32_t useDescription, std::uint32_t saveKeyName,
                                 std::string_view keySpec) {
    return kContainerHeaderBase + (StoresDescription(useDescription) ? kContainerTextField : 0) +
           (StoresKeyName(saveKeyName, keySpec) ? kContainerTextField : 0);
}

bool ContainerFits(std::uint64_t dataLength, std::uint32_t headerLength) {
    return dataLength + headerLength < std::uint64_t{1} << 32;
}

bool SealedInputFits(const JobState& app, const KeySelection& key) {
    return ContainerFits(app.dataLength, SealedHeaderLength(app.useDescription, app.saveKeyName,
                                                            key.keySpec.View()));
}

bool WriteContainerHeader(platform::HANDLE output, ContainerFields& fields) {
    // The flag byte written decides whether its field follows, so the file always reads back.
    const bool storeDescription = StoresDescription(fields.useDescription);
    const bool storeKeyName = StoresKeyName(fields.saveKeyName, fields.keySpec);

    // Each step is one write; the first that fails ends the header.
    const bool fieldsWritten = WriteAll(output, kContainerMagic, kContainerMagicLength) &&
                               WriteTextField(output, fields.sourceName) &&
                               WriteByte(output, fields.useDescription) &&
                               (!storeDescription || WriteTextField(output, fields.description)) &&
                               WriteByte(output, storeKeyName ? fields.saveKeyName : 0) &&
                               (!storeKeyName || WriteTextField(output, fields.keySpec));
    if (!fieldsWritten)
        return false;

    platform::GetFileTime(output, &fields.createdTime, &fields.accessedTime, &fields.writtenTime);
    const unsigned char attributes[2] = {
        static_cast<unsigned char>(fields.attributes & 0xFFu),
        static_cast<unsigned char>((fields.attributes >> 8) & 0xFFu)};
    return WriteTime(output, fields.createdTime) && WriteTime(output, fields.accessedTime) &&
           WriteTime(output, fields.writtenTime) && WriteAll(output, attributes, sizeof attributes);
}

bool WriteContainerHeader(platform::HANDLE output, JobState& app, const KeySelection& key) {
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

HeaderRead ReadContainerHeader(platform::HANDLE input, ContainerHeader& header) {
    header = ContainerHeader();

    char magic[kContainerMagicLength] = {};
    platform::DWORD transferred = 0;
    if (!ReadSome(input, magic, kContainerMagicLength, transferred))
        return HeaderRead::kReadFailed;
    if (transferred != kContainerMagicLength ||
        std::memcmp(magic, kContainerMagic, kContainerMagicLength) != 0) {
        return HeaderRead::kWrongMagic;
    }

    if (!ReadTextField(input, header.storedName))
        return HeaderRead::kReadFailed;
    header.length = kContainerHeaderBase;
    if (!ReadFlag(input, header.descriptionFlag))
        return HeaderRead::kReadFailed;
    if (header.descriptionFlag != 0) {
        if (!ReadTextField(input, header.description))
            return HeaderRead::kReadFailed;
        header.length += kContainerTextField;
    }
    if (!ReadFlag(input, header.keyNameFlag))
        return HeaderRead::kReadFailed;
    if (header.keyNameFlag != 0) {
        if (!ReadTextField(input, header.keyName))
            return HeaderRead::kReadFailed;
        header.length += kContainerTextField;
    }

    unsigned char rest[3 * 8 + 2] = {};
    if (!ReadSome(input, rest, sizeof rest, transferred))
        return HeaderRead::kReadFailed;
    platform::FILETIME* const times[3] = {&header.createdTime, &header.accessedTime,
                                          &header.writtenTime};
    for (int i = 0; i < 3; ++i) {
        times[i]->dwLowDateTime = LittleEndian32(rest + 8 * i);
        times[i]->dwHighDateTime = LittleEndian32(rest + 8 * i + 4);
    }
    header.attributes = static_cast<std::uint16_t>(rest[24] | rest[25] << 8);
    return HeaderRead::kOk;
}

}  // namespace tandrix
