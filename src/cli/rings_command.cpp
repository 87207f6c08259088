// rings: the drives that carry a key ring, and each ring's entries with the key file each
// one selects, as the Drive source lists them.
#include <string>

#include "cli/cli.h"
#include "core/app_state.h"
#include "core/exit_status.h"
#include "keys/key_ring.h"

namespace tandrix::cli {

int Rings(const Words& words) {
    Arguments parsed;
    Console console;
    if (const int status = ParseSubcommand("rings", words, {}, parsed, console); status >= 0)
        return status;
    if (!parsed.positional.empty())
        return UsageError("rings", "takes no arguments");
    AppState& app = App();
    const std::string letters = FindKeyRingDrives();
    if (letters.empty())
        Note(console,
             "No drive carries a key ring (KeyRing.txt at the root of a removable or "
             "optical drive).");
    for (const char letter : letters) {
        const KeyRingRead read = ReadKeyRingOn(std::string(1, letter));
        const std::size_t entries = static_cast<std::size_t>(app.ringCount);
        if (read.displayNames.empty() || entries == 0) {
            Result(std::string(1, letter) + ":");
            continue;
        }
        for (std::size_t i = 0; i < read.displayNames.size() && i < entries; ++i) {
            app.ringSelection = static_cast<std::int32_t>(i);
            SelectRingEntry();
            // One line an entry: the name --ring takes, a tab, the key file it selects.
            Result({std::string(1, letter) + ":" + read.displayNames[i],
                    std::string(app.keySpec.View())});
        }
    }
    return kExitSuccess;
}

}  // namespace tandrix::cli
