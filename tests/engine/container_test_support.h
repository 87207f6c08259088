// Helpers for tests of containers, input loading and key files: a temporary folder, whole
// files as byte strings, and containers laid out field by field.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace tandrix::testing_support {

// A folder of its own under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
  public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tandrix-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder with a trailing separator.
    std::string Dir() const { return path_ + "/"; }
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    std::optional<std::string> description;
    std::optional<std::string> keyName;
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

}  // namespace tandrix::testing_support
