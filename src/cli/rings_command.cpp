// rings: the drives that carry a key ring, and each ring's entries with the key file each
// one selects, as the Drive source lists them; an entry that leads off its medium is marked.
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/json.h"
#include "cli/option_names.h"
#include "core/exit_status.h"
#include "core/key_selection.h"
#include "keys/key_place.h"
#include "keys/key_ring.h"

namespace tandrix::cli {

namespace {

struct RingEntry {
    std::string name;
    std::string keyFile;
    KeyPlace place;
};

struct Ring {
    char letter;
    std::vector<RingEntry> entries;
};

std::vector<Ring> ReadRings() {
    // The entry table is large for the stack.
    const auto table = std::make_unique<RingSelection>();
    KeySelection key;
    std::vector<Ring> rings;
    for (const char letter : FindKeyRingDrives()) {
        Ring& ring = rings.emplace_back(Ring{letter, {}});
        const KeyRingRead read = ReadKeyRingOn(*table, key, std::string(1, letter));
        for (std::size_t i = 0; i < SelectableRingEntries(read, *table); ++i) {
            SelectRingEntryAt(*table, key, static_cast<std::int32_t>(i));
            ring.entries.push_back(RingEntry{read.displayNames[i], std::string(key.keySpec.View()),
                                             PlaceOfRingKey(*table, key)});
        }
    }
    return rings;
}

bool Outside(const RingEntry& entry) {
    return entry.place.kind == KeyPlaceKind::kOutside;
}

// One line an entry: the name --ring takes, a tab, the key file it selects, and for a key
// file off the medium a tab and where it leads.
void PrintTable(const std::vector<Ring>& rings) {
    for (const Ring& ring : rings) {
        const std::string drive = std::string(1, ring.letter) + ":";
        if (ring.entries.empty())
            Result(drive);
        for (const RingEntry& entry : ring.entries) {
            std::vector<std::string> fields{drive + entry.name, entry.keyFile};
            if (Outside(entry))
                fields.push_back("outside its medium: " + entry.place.resolved);
            Result(fields);
        }
    }
}

void PrintJson(const std::vector<Ring>& rings) {
    std::string out = "{\"drives\":[";
    for (std::size_t r = 0; r < rings.size(); ++r) {
        out += r == 0 ? "" : ",";
        out += "{\"drive\":" + JsonString(std::string(1, rings[r].letter)) + ",\"entries\":[";
        for (std::size_t e = 0; e < rings[r].entries.size(); ++e) {
            const RingEntry& entry = rings[r].entries[e];
            out += e == 0 ? "" : ",";
            out += "{\"name\":" + JsonString(entry.name) +
                   ",\"keyFile\":" + JsonString(entry.keyFile) +
                   ",\"outside\":" + (Outside(entry) ? "true" : "false");
            if (Outside(entry))
                out += ",\"resolved\":" + JsonString(entry.place.resolved);
            out += "}";
        }
        out += "]}";
    }
    JsonResult(out + "]}");
}

}  // namespace

int Rings(const Arguments& parsed, const Console& console) {
    if (!parsed.positional.empty())
        return UsageError(kRingsCommand, "takes no arguments");
    const std::vector<Ring> rings = ReadRings();
    if (rings.empty())
        Note(console,
             "No drive carries a key ring (KeyRing.txt at the root of a removable or "
             "optical drive).");
    if (parsed.Has(kJsonOption)) {
        PrintJson(rings);
    } else {
        PrintTable(rings);
    }
    return kExitSuccess;
}

}  // namespace tandrix::cli
