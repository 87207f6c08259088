/*
 * Builds the key tools' messages that depend on a value, such as a date, a path or a store level.
 * The functions put text together and neither show it nor touch a file, so what a message claims,
 * such as a record set aside, must already have happened. Paths go in as given.
 */
#include "keys/key_messages.h"

#include <ctime>

#include "keys/key_store.h"

namespace tandrix {

std::string KeyReuseQuestion(std::int64_t lastUse) {
    const std::time_t when = static_cast<std::time_t>(lastUse);
    // Stands when localtime cannot convert the time and returns null. A date with a four-digit
    // year takes 11 bytes with its terminator, so 32 leave room.
    char date[32] = "an earlier day";
    if (const std::tm* local = std::localtime(&when))
        std::strftime(date, sizeof date, "%Y-%m-%d", local);
    return std::string("This key already sealed another file on ") + date +
           ". A one-time key used for two files lets anyone who holds both sealed files read "
           "them. Seal with it anyway?";
}

std::string KeyUseSetAsideText(const std::string& path) {
    return "The key-use record could not be read; it was set aside as \"" + path +
           "\" and a new one was started.";
}

std::string RefusedLinkText(const platform::RefusedLink& link) {
    return "The output's path leads through \"" + link.path + "\", a link of another account (" +
           link.owner + ") in a folder others may write to: Tandrix does not write through it.";
}

std::string KeyFileWriteErrorText(const std::string& path) {
    return "File Write Error with \"" + path + "\". No new key file was made.";
}

std::string StoredKeyOutsideQuestion(const std::string& resolved) {
    return "This file names its key file \"" + resolved +
           "\", outside its folder. Use it as the key?";
}

std::string RingKeyOutsideQuestion(const std::string& name, const std::string& resolved) {
    return "The key ring entry \"" + name + "\" points to \"" + resolved +
           "\", outside its medium. Use it as the key?";
}

// A hole reads back as zero bytes, and XOR with zero changes nothing: 0x41 ^ 0x00 is still 0x41,
// so that part of a file would stay readable.
std::string PadHasHolesText(const std::string& path) {
    return "The Pad file \"" + path +
           "\" has holes (parts never written), which would be keys of zeros: it was not added to "
           "the KeyStore.";
}

std::string DamagedJournalText(const std::string& path) {
    return "A damaged KeyStore journal was set aside as \"" + path +
           "\": the KeyStore was not changed.";
}

// Null means no notice, so test the result before making a std::string of it. A level not named
// here also gives null.
const char* KeyStoreLevelNotice(std::uint32_t level) {
    if (level == kStoreNothing) {
        return "No Pad file found in KeyStore or in Tockwell data store. Tockwell is either "
               "not installed or not set up to make Pad files.";
    }
    if (level == kStorePadTooSmall) {
        return "No Pad file found in KeyStore and Tockwell Pad file is too small at the "
               "moment for usage.";
    }
    if (level == kStoreEmpty)
        return "KeyStore is empty";
    return nullptr;
}

}  // namespace tandrix
