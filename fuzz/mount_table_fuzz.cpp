// The mount table and the sysfs values the drive discovery reads. Any table: each entry
// parsed, its fields escaped again (\040 for a blank and so on) into a line of its own, parses
// to the same entry; any field escaped decodes to itself. The same table over a made-up sysfs
// folder whose "removable" values are the fuzzer's: every drive found is a mount of the table
// at its file system's root, removable or optical, and no device gets two.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/drive_discovery.h"
#include "platform/drives.h"
#include "platform/mount_table.h"

namespace {

using platform::MountEntry;
using tandrix::fuzzing::Check;
using tandrix::fuzzing::Reader;
using tandrix::fuzzing::WorkFolder;
using tandrix::fuzzing::WriteBytes;

WorkFolder* folder = nullptr;

// The kernel's escape of a field: blanks, controls and backslashes as three octal digits.
std::string Escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= ' ' || c == '\\') {
            out += '\\';
            out += static_cast<char>('0' + (b >> 6));
            out += static_cast<char>('0' + ((b >> 3) & 7));
            out += static_cast<char>('0' + (b & 7));
        } else {
            out += c;
        }
    }
    return out;
}

bool Same(const MountEntry& a, const MountEntry& b) {
    return a.majorMinor == b.majorMinor && a.root == b.root && a.mountPoint == b.mountPoint &&
           a.fsType == b.fsType && a.source == b.source;
}

// A line of the table for the entry; one without a source ends at its type, as it was read.
std::string LineOf(const MountEntry& entry) {
    std::string line = "36 35 " + entry.majorMinor + " " + Escape(entry.root) + " " +
                       Escape(entry.mountPoint) + " rw,relatime shared:1 - " + entry.fsType;
    if (!entry.source.empty())
        line += " " + Escape(entry.source) + " rw";
    return line + "\n";
}

void CheckFields(std::string_view table) {
    for (const MountEntry& entry : platform::ParseMountTable(table)) {
        for (const std::string* field : {&entry.root, &entry.mountPoint, &entry.source})
            Check(platform::DecodeMountField(Escape(*field)) == *field, "decode(escape(f)) == f");
        const std::vector<MountEntry> again = platform::ParseMountTable(LineOf(entry));
        Check(again.size() == 1 && Same(again[0], entry), "an entry escaped parses the same");
    }
}

// A made-up sysfs folder: each of the table's device numbers that can be a file name is a
// block device there, with a "removable" value of the fuzzer's.
std::string MakeSysfs(const std::vector<MountEntry>& entries, Reader& in) {
    const std::string root = folder->File("sys");
    std::filesystem::create_directories(root + "/dev/block");
    int made = 0;
    for (const MountEntry& entry : entries) {
        const std::string& name = entry.majorMinor;
        if (made >= 4 || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos ||
            std::filesystem::exists(root + "/dev/block/" + name))
            continue;
        const std::uint8_t how = in.Byte();
        const std::string device =
            root + "/devices/" + ((how & 1) != 0 ? "sr" : "sd") + std::to_string(made++);
        WriteBytes(device + "/removable", in.Take(how >> 5));
        std::error_code ignored;
        std::filesystem::create_directory_symlink(device, root + "/dev/block/" + name, ignored);
    }
    return root;
}

void CheckDiscovery(std::string_view table, Reader in) {
    folder->Clear();
    const std::vector<MountEntry> entries = platform::ParseMountTable(table);
    const std::string sysfs = MakeSysfs(entries, in);
    std::set<std::string> devices;
    for (const MountEntry& entry : entries) devices.insert(entry.majorMinor);
    const std::vector<platform::DiscoveredDrive> drives =
        platform::DiscoverRemovableMedia(table, sysfs);
    Check(drives.size() <= devices.size(), "no device gets two drives");
    for (const platform::DiscoveredDrive& drive : drives) {
        Check(drive.type == platform::DRIVE_REMOVABLE || drive.type == platform::DRIVE_CDROM,
              "a drive is removable or optical");
        bool listed = false;
        for (const MountEntry& entry : entries)
            listed = listed || (entry.root == "/" && entry.mountPoint == drive.mountPoint);
        Check(listed, "a drive is a mount of the table at its file system's root");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static WorkFolder theFolder;
    folder = &theFolder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const std::size_t tableSize = in.Byte() | std::size_t{in.Byte()} << 8;
    const std::string_view table = in.Take(tableSize);
    CheckFields(table);
    CheckDiscovery(table, in);
    return 0;
}
