// The container header in memory. Any bytes: refused exactly when they do not start with the
// magic, and otherwise laid out again as the reader takes them (texts cut at their first zero,
// missing bytes zero); the header parsed parses back the same. The same bytes read as the
// fields of a header: it parses back from its layout, and a canonical layout (flags 0 or 1)
// comes back byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/container_header.h"
#include "fuzz_support.h"

namespace {

using tandrix::ContainerHeader;
using tandrix::HeaderError;
using tandrix::fuzzing::Check;
using tandrix::fuzzing::Reader;

constexpr std::size_t kField = 300;

std::span<const std::byte> AsBytes(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

std::string AsString(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The header's bytes as a writer lays out what a reader takes, worked out here on its own:
// zero bytes for what is missing, zeroes after each present text's first zero, and nothing
// after the attributes.
std::string Canonical(std::string bytes) {
    bytes.resize(std::max<std::size_t>(bytes.size(), tandrix::kContainerHeaderLongest), '\0');
    auto zeroTail = [&bytes](std::size_t at) {
        const std::size_t zero = bytes.find('\0', at);
        if (zero < at + kField)
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(zero),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + kField), '\0');
    };
    zeroTail(8);
    std::size_t at = 8 + kField;
    for (int flag = 0; flag < 2; ++flag) {
        if (bytes[at++] != '\0') {
            zeroTail(at);
            at += kField;
        }
    }
    return bytes.substr(0, at + 3 * 8 + 2);
}

void CheckAnyBytes(std::string_view bytes) {
    const tandrix::ParsedContainerHeader parsed = tandrix::ParseContainerHeader(AsBytes(bytes));
    const bool magic = bytes.substr(0, 8) == tandrix::kContainerVersion;
    Check((parsed.error == HeaderError::kNone) == magic, "refused exactly without the magic");
    if (!magic) {
        Check(parsed.header == ContainerHeader(), "a refused header is empty");
        return;
    }
    const std::string laidOut = AsString(tandrix::SerializeContainerHeader(parsed.header));
    Check(laidOut.size() == parsed.header.length, "laid out at the length parsed");
    Check(laidOut == Canonical(std::string(bytes)), "laid out as the reader takes the bytes");
    const tandrix::ParsedContainerHeader again = tandrix::ParseContainerHeader(AsBytes(laidOut));
    Check(again.error == HeaderError::kNone && again.header == parsed.header,
          "a parsed header parses back the same");
}

// A text of 0 to 300 bytes, none of them zero.
std::string_view TakeText(Reader& in) {
    const std::size_t size = (std::size_t{in.Byte()} | std::size_t{in.Byte()} << 8) % (kField + 1);
    const std::string_view text = in.Take(size);
    return text.substr(0, text.find('\0'));
}

platform::FILETIME TakeTime(Reader& in) {
    const std::uint32_t low = in.Word();
    return {low, in.Word()};
}

void CheckEveryHeader(Reader in) {
    ContainerHeader header;
    header.descriptionFlag = in.Byte();
    header.keyNameFlag = in.Byte();
    header.createdTime = TakeTime(in);
    header.accessedTime = TakeTime(in);
    header.writtenTime = TakeTime(in);
    header.attributes = static_cast<std::uint16_t>(in.Byte() | in.Byte() << 8);
    header.storedName.Assign(TakeText(in));
    if (header.descriptionFlag != 0)
        header.description.Assign(TakeText(in));
    if (header.keyNameFlag != 0)
        header.keyName.Assign(TakeText(in));
    header.length =
        336 + (header.descriptionFlag != 0 ? 300 : 0) + (header.keyNameFlag != 0 ? 300 : 0);

    const std::vector<std::byte> bytes = tandrix::SerializeContainerHeader(header);
    const tandrix::ParsedContainerHeader parsed = tandrix::ParseContainerHeader(bytes);
    Check(parsed.error == HeaderError::kNone, "a laid out header is accepted");
    Check(parsed.header == header, "parse(serialise(h)) == h");
    if (header.descriptionFlag <= 1 && header.keyNameFlag <= 1) {
        Check(tandrix::SerializeContainerHeader(parsed.header) == bytes,
              "serialise(parse(x)) == x for a canonical x");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckAnyBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckEveryHeader(Reader(data, size));
    return 0;
}
