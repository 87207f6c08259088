// Any bytes as the key-use record: parsing never crashes, a whole record reads back entry for
// entry, and opening the record in its folder keeps a whole one and sets a damaged one aside
// untouched, starting a new one that the next use enters.
//
// The first byte chooses: bit 0 makes the rest whole entries (the checks computed here, so
// that seeds need no hash), bit 1 then damages the byte the next word points at.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "keys/key_use_record.h"

namespace {

using tandrix::fuzzing::Check;
using tandrix::fuzzing::ReadBytes;
using tandrix::fuzzing::Reader;
using tandrix::fuzzing::WorkFolder;
using tandrix::fuzzing::WriteBytes;

// Set once in LLVMFuzzerInitialize to a static that lives until the process ends, so every input
// reuses the same folder and must clear it first.
WorkFolder* folder = nullptr;

bool Same(const tandrix::KeyUseEntry& a, const tandrix::KeyUseEntry& b) {
    return a.key == b.key && a.input == b.input && a.output == b.output && a.time == b.time;
}

// Builds the record's bytes from the input left after the mode byte. With bit 0 clear they are
// taken as they come, and bit 1 then has no effect.
std::vector<std::uint8_t> Record(Reader& reader, std::uint8_t mode) {
    const std::string_view rest = reader.Rest();
    if ((mode & 1) == 0)
        return std::vector<std::uint8_t>(rest.begin(), rest.end());
    const std::uint32_t damageAt = reader.Word();
    std::vector<std::uint8_t> bytes = tandrix::KeyUseRecordHeader();
    // An entry takes 56 raw bytes: three 16-byte fields, then 8 for the time. A shorter remainder
    // is dropped, so 120 bytes give two entries and leave 8 unused.
    for (std::string_view raw = reader.Rest(); raw.size() >= 56; raw.remove_prefix(56)) {
        tandrix::KeyUseEntry entry;
        std::memcpy(entry.key.data(), raw.data(), 16);
        std::memcpy(entry.input.data(), raw.data() + 16, 16);
        std::memcpy(entry.output.data(), raw.data() + 32, 16);
        std::memcpy(&entry.time, raw.data() + 48, 8);
        tandrix::AppendKeyUseEntry(entry, bytes);
    }
    // The modulo brings any word into range, header included: in a 100-byte record, 250 points at
    // byte 50. Flipping a bit always changes the byte, so the result is never the whole record
    // again.
    if ((mode & 2) != 0)
        bytes[damageAt % bytes.size()] ^= 0x01;
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static WorkFolder theFolder;
    folder = &theFolder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader reader(data, size);
    const std::uint8_t mode = reader.Byte();
    const std::vector<std::uint8_t> bytes = Record(reader, mode);

    const auto parsed = tandrix::ParseKeyUseRecord(bytes);
    // Only built records have a known outcome. With bit 0 clear the bytes may parse or not, and
    // the checks below follow whichever happened.
    if ((mode & 3) == 1)
        Check(parsed.has_value(), "a record as written reads back");
    if ((mode & 3) == 3)
        Check(!parsed.has_value(), "a damaged byte is found");
    if (parsed) {
        // Empty bytes may parse too, as a record without entries. They hold no header, so the
        // rebuilt copy must start without one to compare equal.
        std::vector<std::uint8_t> again =
            bytes.empty() ? std::vector<std::uint8_t>() : tandrix::KeyUseRecordHeader();
        for (const tandrix::KeyUseEntry& entry : *parsed) tandrix::AppendKeyUseEntry(entry, again);
        Check(again == bytes, "entries written again give the same bytes");
    }

    // Files left by the previous input would otherwise change what opening the record finds.
    folder->Clear();
    const std::string place = folder->File("tandrix");
    std::filesystem::create_directories(place);
    const std::string path = place + "/key-uses";
    WriteBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::size_t kept = 0;
    {
        // The inner scope destroys this object before the record is opened again, so the last
        // checks see what reached the disk.
        tandrix::KeyUseRecord record(place);
        Check(record.Usable(), "a record in a folder of the user's own is usable");
        if (parsed) {
            Check(record.SetAsidePath().empty(), "a whole record stays");
            Check(record.Entries().size() == parsed->size(), "every entry read");
            for (std::size_t i = 0; i < parsed->size(); ++i)
                Check(Same(record.Entries()[i], (*parsed)[i]), "entry as parsed");
            kept = parsed->size();
        } else {
            Check(!record.SetAsidePath().empty(), "a damaged record is set aside");
            const std::string aside = ReadBytes(record.SetAsidePath());
            // The sizes are compared first, so memcmp never reads past the end of a shorter file.
            Check(aside.size() == bytes.size() &&
                      std::memcmp(aside.data(), bytes.data(), bytes.size()) == 0,
                  "set aside untouched");
            Check(record.Entries().empty(), "a new record starts empty");
        }
        tandrix::KeyUseEntry entry;
        entry.key[0] = 1;
        Check(record.Append(entry), "the next use is entered");
    }
    tandrix::KeyUseRecord reopened(place);
    Check(reopened.SetAsidePath().empty(), "the record entered reads back whole");
    // Three parsed entries make four here; after a damaged record kept is still 0, so just the new
    // entry is expected.
    Check(reopened.Entries().size() == kept + 1, "one entry more");
    return 0;
}
