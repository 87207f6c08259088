/*
 * Converts a container header between its bytes and a ContainerHeader. Both directions walk the
 * field table that LayoutForFlags builds, so order, offsets and sizes are set in one place.
 * Parsing first checks the magic, then lets LayoutOfBytes find the two flags that select the
 * table; serializing takes the flags from the header itself. The helpers at the top treat bytes
 * that are missing at the end as zero or empty text.
 */
#include "engine/container_header.h"

#include <algorithm>
#include <cstring>

namespace tandrix {

namespace {

using Bytes = std::span<const std::byte>;

// The part of a field that bytes hold: shorter, or empty, when they end early.
Bytes Available(Bytes bytes, const HeaderField& field) {
    // This test must come first: past the end the subtraction below would wrap around. With 310
    // bytes, a description field at offset 309 yields the single byte that is there.
    if (field.offset >= bytes.size())
        return {};
    return bytes.subspan(field.offset,
                         std::min<std::size_t>(field.size, bytes.size() - field.offset));
}

// Goes from the last byte down, so the first ends up lowest: 34 12 gives 0x1234. No bytes give 0,
// and a field cut short keeps its low bytes in place with zeros above. Fields hold at most 8
// bytes, the width of the result.
std::uint64_t LittleEndian(Bytes bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | std::to_integer<std::uint64_t>(bytes[i]);
    return value;
}

// Stores the low size bytes of value, lowest first, and drops the rest. A size above 8 would shift
// by more than the value's width.
void PutLittleEndian(std::byte* at, std::uint32_t size, std::uint64_t value) {
    for (std::uint32_t i = 0; i < size; ++i) at[i] = static_cast<std::byte>(value >> (8 * i));
}

// The bytes up to the first zero byte, or all of them.
void TakeText(Bytes field, Text<kContainerTextField + 1>& text) {
    // A field the bytes do not reach has no data pointer to search.
    if (field.empty()) {
        text.Clear();
        return;
    }
    // The search is bounded by the field because a full one has no zero of its own, and an
    // unbounded search would run on into the next field.
    const auto* start = reinterpret_cast<const char*>(field.data());
    const void* zero = std::memchr(start, '\0', field.size());
    text.Assign(std::string_view(
        start, zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - start)
                               : field.size()));
}

// The low half comes first both in the file and in FILETIME, so the eight bytes read as one number
// split directly into the two members.
platform::FILETIME TakeTime(Bytes field) {
    const std::uint64_t value = LittleEndian(field);
    return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
}

std::uint64_t TimeValue(const platform::FILETIME& time) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

bool SameTime(const platform::FILETIME& a, const platform::FILETIME& b) {
    return TimeValue(a) == TimeValue(b);
}

}  // namespace

// Flags are compared as bytes, so 1 and 2 differ although both select the same layout. The length
// counts too: a header filled in by hand, with its length still 0, differs from the same header
// parsed back.
bool operator==(const ContainerHeader& a, const ContainerHeader& b) {
    return a.storedName.View() == b.storedName.View() && a.descriptionFlag == b.descriptionFlag &&
           a.description.View() == b.description.View() && a.keyNameFlag == b.keyNameFlag &&
           a.keyName.View() == b.keyName.View() && SameTime(a.createdTime, b.createdTime) &&
           SameTime(a.accessedTime, b.accessedTime) && SameTime(a.writtenTime, b.writtenTime) &&
           a.attributes == b.attributes && a.length == b.length;
}

// Each field starts where the one before it ended. With both flags 0, the key name flag lies at
// 309, the times at 310, 318 and 326, and the attributes at 334, for 336 bytes in all. With both
// set, all ten entries of the field array are used.
HeaderLayout LayoutForFlags(std::uint8_t descriptionFlag, std::uint8_t keyNameFlag) {
    HeaderLayout layout;
    auto add = [&layout](HeaderPart part, std::uint32_t size) {
        // The offset is the length so far, so it has to be stored before the size is added.
        layout.fields[layout.count++] = {part, layout.length, size};
        layout.length += size;
    };
    add(HeaderPart::kMagic, kContainerMagicLength);
    add(HeaderPart::kStoredName, kContainerTextField);
    add(HeaderPart::kDescriptionFlag, 1);
    if (descriptionFlag != 0)
        add(HeaderPart::kDescription, kContainerTextField);
    add(HeaderPart::kKeyNameFlag, 1);
    if (keyNameFlag != 0)
        add(HeaderPart::kKeyName, kContainerTextField);
    add(HeaderPart::kCreatedTime, 8);
    add(HeaderPart::kAccessedTime, 8);
    add(HeaderPart::kWrittenTime, 8);
    add(HeaderPart::kAttributes, 2);
    return layout;
}

HeaderLayout LayoutOfBytes(Bytes bytes) {
    auto flagAt = [bytes](const HeaderLayout& layout, HeaderPart part) {
        for (const HeaderField& field : layout.Fields()) {
            if (field.part == part) {
                const Bytes flag = Available(bytes, field);
                return flag.empty() ? std::uint8_t{0} : std::to_integer<std::uint8_t>(flag[0]);
            }
        }
        // Every layout holds both flag fields, so the loop finds the part asked for; this only
        // completes the lambda.
        return std::uint8_t{0};
    };
    // The description flag's place is fixed; the key name flag's depends on it.
    const std::uint8_t descriptionFlag = flagAt(LayoutForFlags(0, 0), HeaderPart::kDescriptionFlag);
    // Without a description this flag is at 309, with one at 609. Passing 0 for the key name flag
    // is enough here, since its value moves only the fields behind it.
    const std::uint8_t keyNameFlag =
        flagAt(LayoutForFlags(descriptionFlag, 0), HeaderPart::kKeyNameFlag);
    return LayoutForFlags(descriptionFlag, keyNameFlag);
}

ParsedContainerHeader ParseContainerHeader(Bytes bytes) {
    ParsedContainerHeader parsed;
    // The size is tested first so that the comparison never reads past the end of a shorter input.
    if (bytes.size() < kContainerMagicLength ||
        std::memcmp(bytes.data(), kContainerVersion.data(), kContainerMagicLength) != 0) {
        parsed.error = HeaderError::kWrongMagic;
        return parsed;
    }
    ContainerHeader& h = parsed.header;
    const HeaderLayout layout = LayoutOfBytes(bytes);
    // A field left out of the layout is never visited, so its text stays empty as constructed.
    for (const HeaderField& field : layout.Fields()) {
        const Bytes value = Available(bytes, field);
        switch (field.part) {
            case HeaderPart::kMagic:
                break;
            case HeaderPart::kStoredName:
                TakeText(value, h.storedName);
                break;
            case HeaderPart::kDescriptionFlag:
                // Going through LittleEndian rather than indexing lets a flag beyond the end of
                // the bytes read as 0.
                h.descriptionFlag = static_cast<std::uint8_t>(LittleEndian(value));
                break;
            case HeaderPart::kDescription:
                TakeText(value, h.description);
                break;
            case HeaderPart::kKeyNameFlag:
                h.keyNameFlag = static_cast<std::uint8_t>(LittleEndian(value));
                break;
            case HeaderPart::kKeyName:
                TakeText(value, h.keyName);
                break;
            case HeaderPart::kCreatedTime:
                h.createdTime = TakeTime(value);
                break;
            case HeaderPart::kAccessedTime:
                h.accessedTime = TakeTime(value);
                break;
            case HeaderPart::kWrittenTime:
                h.writtenTime = TakeTime(value);
                break;
            case HeaderPart::kAttributes:
                h.attributes = static_cast<std::uint16_t>(LittleEndian(value));
                break;
        }
    }
    // Taken from the layout, not from the bytes given: 100 bytes with the right magic still yield
    // 336. CheckContainer relies on this to refuse a file shorter than its header.
    h.length = layout.length;
    return parsed;
}

std::vector<std::byte> SerializeContainerHeader(const ContainerHeader& h) {
    // Offsets depend on the flags alone, so WriteContainerHeader can serialize again with new
    // times and keep using the layout it already holds.
    const HeaderLayout layout = LayoutForFlags(h.descriptionFlag, h.keyNameFlag);
    // The vector starts out zeroed, which provides the padding behind each text shorter than its
    // field.
    std::vector<std::byte> bytes(layout.length);
    for (const HeaderField& field : layout.Fields()) {
        std::byte* const at = bytes.data() + field.offset;
        auto text = [&](std::string_view t) {
            // An empty view may have a null data pointer, which memcpy must not be given. The
            // minimum keeps a text from running into the next field.
            if (!t.empty())
                std::memcpy(at, t.data(), std::min<std::size_t>(t.size(), field.size));
        };
        switch (field.part) {
            case HeaderPart::kMagic:
                // Its eight characters match kContainerMagicLength, the count the parser compares,
                // so the two have to change together.
                text(kContainerVersion);
                break;
            case HeaderPart::kStoredName:
                text(h.storedName.View());
                break;
            case HeaderPart::kDescriptionFlag:
                PutLittleEndian(at, field.size, h.descriptionFlag);
                break;
            case HeaderPart::kDescription:
                text(h.description.View());
                break;
            case HeaderPart::kKeyNameFlag:
                PutLittleEndian(at, field.size, h.keyNameFlag);
                break;
            case HeaderPart::kKeyName:
                text(h.keyName.View());
                break;
            case HeaderPart::kCreatedTime:
                PutLittleEndian(at, field.size, TimeValue(h.createdTime));
                break;
            case HeaderPart::kAccessedTime:
                PutLittleEndian(at, field.size, TimeValue(h.accessedTime));
                break;
            case HeaderPart::kWrittenTime:
                PutLittleEndian(at, field.size, TimeValue(h.writtenTime));
                break;
            case HeaderPart::kAttributes:
                PutLittleEndian(at, field.size, h.attributes);
                break;
        }
    }
    return bytes;
}

}  // namespace tandrix
