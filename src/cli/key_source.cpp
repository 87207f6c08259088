#include "cli/key_source.h"

#include <cctype>
#include <cstdlib>

#include "cli/option_names.h"
#include "cli/system_reason.h"
#include "core/exit_status.h"
#include "core/key_source.h"
#include "engine/input_loader.h"
#include "engine/job_messages.h"
#include "keys/key_file.h"
#include "keys/key_messages.h"
#include "keys/key_place.h"
#include "keys/key_ring.h"
#include "platform/terminal.h"

namespace tandrix::cli {

namespace {

// A key file the state now holds: measured, warned about as the window warns. One that a
// container or a key ring named that is no longer the file its place was found for counts as
// missing.
int TakeKeyFile(PreparedKeyFile prepared) {
    switch (prepared.check) {
        case KeyFileCheck::kUsable:
            break;
        case KeyFileCheck::kPathTooLong:
            Line(PathTooLongText(prepared.path));
            return kExitNoKey;
        case KeyFileCheck::kMissing:
            Line(WithReason("Key File Error with \"" + prepared.path + "\"",
                            ReasonPathCannotBeRead(prepared.path), ": it cannot be opened."));
            return kExitNoKey;
        case KeyFileCheck::kTooLarge:
            Line(kKeyTooLargeText);
            return kExitNoKey;
    }
    // The job opens the file again: the hold of the measurement ends here.
    prepared.file.Close();
    if (!KeysAJob(prepared)) {
        Line("Key File Error with \"" + prepared.path + "\": it is empty.");
        return kExitNoKey;
    }
    return kExitSuccess;
}

// --key-bytes: a count from 1 to the key file's length. Answers 0 or the status after saying
// why not.
int LimitKeyBytes(RunState& app, const std::string& given) {
    char* end = nullptr;
    const unsigned long long count = std::strtoull(given.c_str(), &end, 10);
    if (given.empty() || given[0] == '-' || *end != '\0' || count > 0xFFFFFFFFull) {
        Line(std::string(kKeyBytesOption) + " takes a number of bytes: \"" + given + "\"");
        return kExitNoWindow;
    }
    if (count == 0 || count > app.keyLength) {
        Line(std::string(kKeyBytesOption) + " takes 1 to the key file's " +
             std::to_string(app.keyLength) + " bytes: \"" + given + "\"");
        return kExitNoWindow;
    }
    LimitKeyLengthTo(app, static_cast<std::uint32_t>(count));
    return kExitSuccess;
}

// The short-key rule of a job run from the command line, once the key's length is final.
int MayUseKeyLength(const RunState& app, const Arguments& parsed, const Console& console) {
    if (!KeyRepeatsInJob(app.keyLength, app))
        return kExitSuccess;
    if (!parsed.Has("--accept-short-key")) {
        Line(std::string(kShortKeyText) + " (refused; --accept-short-key accepts it)");
        return kExitNoKey;
    }
    // The window's warning, where the window gives it.
    if (KeyIsShort(app.keyLength, KeyUseOf(app)))
        Note(console, kShortKeyText);
    return kExitSuccess;
}

// A key file that a container or a key ring names outside its place: refused, after the
// window's question, unless --accept-outside-key; taken, it is the resolved file. Answers
// whether keySpec holds a key file to take, which is then measured only as the placed file.
bool MayTakeOutsideKey(KeySelection& key, const std::string& question, const KeyPlace& place,
                       const Arguments& parsed, const Console& console) {
    if (place.kind == KeyPlaceKind::kOutside) {
        if (!parsed.Has("--accept-outside-key")) {
            Line(question + " (refused; --accept-outside-key accepts it)");
            return false;
        }
        Note(console, question + " (accepted)");
        if (!key.keySpec.Assign(place.resolved)) {
            Line(PathTooLongText(place.resolved));
            return false;
        }
    }
    RecordKeyPlace(key, place);
    return true;
}

int ReadKeyString(platform::SecretString& text, bool typedTwice, const Console& console) {
    bool matched = true;
    const bool read = typedTwice ? platform::ReadConfirmedSecretFromStandardInput(
                                       "Key string: ", "Again: ", text, matched)
                                 : platform::ReadSecretFromStandardInput("Key string: ", text);
    if (!read) {
        Line("The key string cannot be read from standard input.");
        return kExitNoKey;
    }
    if (!matched) {
        text.Wipe();
        Line("The key strings typed differ; nothing was done.");
        return kExitNoKey;
    }
    if (text.find('\0') != std::string::npos) {
        Line("The key string holds a zero byte, which no key string can hold.");
        return kExitNoKey;
    }
    // The window would use its built-in default key string for an empty one, which nobody
    // running a script means.
    if (text.empty()) {
        Line("The key string is empty.");
        return kExitNoKey;
    }
    if (text.size() > kKeyStringLimit) {
        Warning(console, "The key string is longer than the " + std::to_string(kKeyStringLimit) +
                             " characters a job keeps: only its first " +
                             std::to_string(kKeyStringLimit) +
                             " are used, as the window uses them.");
        text.resize(kKeyStringLimit);
    }
    return kExitSuccess;
}

int TakeKeyString(KeyChoice& choice, KeySource& source, const Console& console) {
    if (!choice.stringRead) {
        choice.stringRead = true;
        if (ReadKeyString(choice.keyString, choice.typedTwice, console) != kExitSuccess)
            choice.keyString.clear();
    }
    if (choice.keyString.empty())
        return kExitNoKey;
    source = KeySource::String(choice.keyString);
    return kExitSuccess;
}

// Selects the entry that given names and checks its place; source is then its key file.
int TakeRingEntry(RunState& app, KeySource& source, const std::string& given,
                  const Arguments& parsed, const Console& console) {
    const std::size_t colon = given.find(':');
    if (colon != 1 || !std::isalpha(static_cast<unsigned char>(given[0]))) {
        Line(std::string(kRingOption) +
             " takes DRIVE:NAME, a drive letter and an entry's display name: \"" + given + "\"");
        return kExitNoWindow;
    }
    const std::string letter(1,
                             static_cast<char>(std::toupper(static_cast<unsigned char>(given[0]))));
    const std::string name = given.substr(2);
    // Only the drives the Drive source offers: a KeyRing.txt on a fixed drive is no ring.
    if (FindKeyRingDrives().find(letter[0]) == std::string::npos) {
        Line("No key ring on drive " + letter +
             ": a key ring is a KeyRing.txt at the root of a removable or optical drive.");
        return kExitNoKey;
    }
    const std::int32_t entry = FindRingEntry(ReadKeyRingOn(app, app, letter), app, name);
    if (entry < 0) {
        Line("No key ring entry \"" + name + "\" on drive " + letter + ".");
        return kExitNoKey;
    }
    SelectRingEntryAt(app, app, entry);
    const KeyPlace place = PlaceOfRingKey(app, app);
    if (!MayTakeOutsideKey(app, RingKeyOutsideQuestion(name, place.resolved), place, parsed,
                           console)) {
        return kExitNoKey;
    }
    source = KeySource::RingEntry(app.keySpec.View());
    return kExitSuccess;
}

}  // namespace

int ChooseKey(const std::string& name, const Arguments& parsed, bool storedAllowed,
              KeyOption& kind) {
    kind = KeyOption::kNone;
    int chosen = 0;
    if (parsed.Has(kKeyFileOption)) {
        kind = KeyOption::kFile;
        ++chosen;
    }
    if (parsed.Has(kKeyStringOption)) {
        kind = KeyOption::kString;
        ++chosen;
    }
    if (parsed.Has(kRingOption)) {
        kind = KeyOption::kRing;
        ++chosen;
    }
    if (storedAllowed && parsed.Has("--stored-key")) {
        kind = KeyOption::kStored;
        ++chosen;
    }
    if (chosen > 1)
        return UsageError(name, "give one key source");
    return -1;
}

int TakeKey(RunState& app, KeyChoice& choice, const Arguments& parsed, const Console& console) {
    const KeyOption kind = choice.kind;
    if (kind == KeyOption::kString && parsed.Has(kKeyBytesOption)) {
        Line(std::string(kKeyBytesOption) +
             " takes the first bytes of a key file; a key string is used whole.");
        return kExitNoWindow;
    }
    // Each option names its source here; it becomes the key once, below.
    KeySource source;
    int status = kExitSuccess;
    switch (kind) {
        case KeyOption::kNone:
            Line("No key given: --key-file FILE, --key-string-stdin or --ring DRIVE:NAME.");
            return kExitNoKey;
        case KeyOption::kFile:
            source = KeySource::File(GivenPath(*parsed.Value(kKeyFileOption)));
            break;
        case KeyOption::kStored: {
            // The container's own key path is used only when asked, and then named.
            const KeyPlace place = PlaceOfStoredKey(app, app);
            if (!MayTakeOutsideKey(app, StoredKeyOutsideQuestion(place.resolved), place, parsed,
                                   console)) {
                return kExitNoKey;
            }
            Line("Using the key file stored in the container: \"" +
                 std::string(app.keySpec.View()) + "\"");
            source = KeySource::File(app.keySpec.View());
            break;
        }
        case KeyOption::kString:
            status = TakeKeyString(choice, source, console);
            break;
        case KeyOption::kRing:
            status = TakeRingEntry(app, source, *parsed.Value(kRingOption), parsed, console);
            break;
    }
    if (status != kExitSuccess)
        return status;
    UseKeySource(app, app, source);
    // A file named here is measured by its name; one a container or a ring named only as the
    // file its place was found for.
    if (kind == KeyOption::kFile) {
        status = TakeKeyFile(PrepareKeyFile(app, source.spec.c_str(), KeyUseOf(app)));
    } else if (source.kind != KeySource::Kind::kString) {
        status = TakeKeyFile(PreparePlacedKeyFile(app, KeyUseOf(app)));
    }
    if (status != kExitSuccess)
        return status;
    if (source.kind == KeySource::Kind::kString)
        return kExitSuccess;
    if (const std::string* bytes = parsed.Value(kKeyBytesOption)) {
        if (const int limited = LimitKeyBytes(app, *bytes); limited != kExitSuccess)
            return limited;
    }
    return MayUseKeyLength(app, parsed, console);
}

}  // namespace tandrix::cli
