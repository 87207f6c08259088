// The ".tdx" container header as bytes: its layout, parsed from and laid out into memory.
// Nothing here touches a file; container.h reads and writes headers through these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "platform/types.h"

namespace tandrix {

// The first bytes of every container, no terminator; they name the format's version.
inline constexpr std::string_view kContainerVersion = "TNDX1300";
inline constexpr std::uint32_t kContainerMagicLength = 8;
inline constexpr std::uint32_t kContainerTextField = 300;
inline constexpr std::uint32_t kContainerHeaderBase = 336;
inline constexpr std::uint32_t kContainerHeaderLongest =
    kContainerHeaderBase + 2 * kContainerTextField;

// A header as ParseContainerHeader makes it: a text only where its flag is set, and the
// length its flags give. A text field without a zero byte is taken whole, so each text holds
// up to 300 characters.
struct ContainerHeader {
    Text<kContainerTextField + 1> storedName;
    std::uint8_t descriptionFlag = 0;
    Text<kContainerTextField + 1> description;
    std::uint8_t keyNameFlag = 0;
    Text<kContainerTextField + 1> keyName;
    platform::FILETIME createdTime;
    platform::FILETIME accessedTime;
    platform::FILETIME writtenTime;
    std::uint16_t attributes = 0;
    // 336, plus 300 with a description, plus 300 with a key name.
    std::uint32_t length = 0;
};
bool operator==(const ContainerHeader& a, const ContainerHeader& b);

// The fields in file order, where each lies and how long it is.
enum class HeaderPart {
    kMagic,
    kStoredName,
    kDescriptionFlag,
    kDescription,
    kKeyNameFlag,
    kKeyName,
    kCreatedTime,
    kAccessedTime,
    kWrittenTime,
    kAttributes,
};
struct HeaderField {
    HeaderPart part;
    std::uint32_t offset;
    std::uint32_t size;
};
struct HeaderLayout {
    std::array<HeaderField, 10> fields;
    std::size_t count = 0;
    std::uint32_t length = 0;
    // A view into this layout: never of a temporary, which would be gone before the view is read.
    std::span<const HeaderField> Fields() const& { return std::span(fields).first(count); }
    std::span<const HeaderField> Fields() const&& = delete;
};
// The layout two flag bytes select (any value but 0 means the field follows).
HeaderLayout LayoutForFlags(std::uint8_t descriptionFlag, std::uint8_t keyNameFlag);
// The layout the flag bytes among these select; a flag the bytes do not reach counts as 0,
// so bytes that stop after any field already tell the field that comes next.
HeaderLayout LayoutOfBytes(std::span<const std::byte> bytes);

enum class HeaderError {
    kNone,
    kWrongMagic,  // the bytes do not start with kContainerVersion (or hold fewer than 8)
};

struct ParsedContainerHeader {
    HeaderError error = HeaderError::kNone;
    ContainerHeader header;  // empty unless error is kNone
};

// Takes a header from the start of bytes; what follows it is ignored. Bytes missing at the
// end read as zero, as a file that ends early reads: the length is still the flags', so a
// caller can tell such a header by comparing it with what it has.
ParsedContainerHeader ParseContainerHeader(std::span<const std::byte> bytes);

// The header's length bytes: each text, then zero bytes to its field's end (a text of 300
// characters fills its field without a zero). The description and the key name are laid out
// only where their flags are set; header.length is not consulted.
std::vector<std::byte> SerializeContainerHeader(const ContainerHeader& header);

}  // namespace tandrix
