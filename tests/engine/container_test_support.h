// Helpers for tests of containers, input loading and key files: a temporary folder, whole
// files as byte strings, and containers laid out field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fault_injection.h"
#include "platform/window/headless/driver.h"
#include "support/files.h"

namespace tandrix::test {

// The shared temporary folder under the names these tests use.
class TempDir : public test::TempFolder {
  public:
    TempDir() : TempFolder("test") {}
    // The folder with a trailing separator.
    std::string Dir() const { return Path(""); }
    std::string File(std::string_view name) const { return Path(name); }
};

// A fixture for the windowless cases: fresh application state, no faults, and prompts written
// to stderr.
class WindowlessTest : public test::ProcessStateTest {
  protected:
    void SetUp() override { platform::headless::SimulateNoDisplay(true); }
    void TearDown() override { platform::headless::SimulateNoDisplay(false); }
};

// A 300-byte text field: the text, then zero bytes (a text of 300 bytes has no zero byte).
inline std::string TextField(std::string_view text) {
    std::string field(text.substr(0, 300));
    field.resize(300, '\0');
    return field;
}

inline std::string LittleEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// What a container holds, field by field.
struct SampleContainer {
    std::string storedName = "report.doc";
    std::optional<std::string> description = std::nullopt;
    std::optional<std::string> keyName = std::nullopt;
    std::uint64_t created = 0x01D2'0304'0506'0708ull;
    std::uint64_t accessed = 0x01D3'1112'1314'1516ull;
    std::uint64_t written = 0x01D4'2122'2324'2526ull;
    std::uint16_t attributes = 0x0021;
    std::string data = "0123456789";
};

// The container laid out as its format says, independent of the code that writes one.
inline std::string BuildContainer(const SampleContainer& sample) {
    std::string bytes = "TNDX1300";
    bytes += TextField(sample.storedName);
    bytes += sample.description ? '\1' : '\0';
    if (sample.description)
        bytes += TextField(*sample.description);
    bytes += sample.keyName ? '\1' : '\0';
    if (sample.keyName)
        bytes += TextField(*sample.keyName);
    bytes += LittleEndian(sample.created, 8);
    bytes += LittleEndian(sample.accessed, 8);
    bytes += LittleEndian(sample.written, 8);
    bytes += LittleEndian(sample.attributes, 2);
    bytes += sample.data;
    return bytes;
}

inline std::uint64_t Combine(std::uint32_t low, std::uint32_t high) {
    return static_cast<std::uint64_t>(high) << 32 | low;
}

}  // namespace tandrix::test
