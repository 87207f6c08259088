/*
 * Builds each path notice in two forms, one with the path shortened for a prompt and one with it
 * whole for writing out, and ForHere picks between them. Where a text function from the engine or
 * the keys code fits both, it is called twice with different paths.
 */
#include "ui/notice_texts.h"

#include "core/text_rules.h"
#include "platform/window/dialog.h"
#include "ui/app_state.h"

namespace tandrix {

namespace {

constexpr std::string_view kCut = "...";

// The start of the character that the byte at index belongs to (UTF-8).
std::size_t CharacterStart(std::string_view text, std::size_t index) {
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx. An index on the second
    // byte of C3 A9 steps back to C3; an index at the end of the text is returned as it is.
    while (index > 0 && index < text.size() &&
           (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) {
        --index;
    }
    return index;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

// Taken from the field's capacity, so the number in the messages follows a change of that size.
std::string Limit() {
    return FormatDecimal(static_cast<std::uint32_t>(PathText::kCapacity));
}

}  // namespace

std::string ShortenedPath(std::string_view path) {
    if (path.size() <= kShownPathLength)
        return std::string(path);
    // The end names the file, so it gets the larger part.
    const std::size_t keep = kShownPathLength - kCut.size();
    // Of the 57 bytes left beside the dots, 19 go to the start and 38 to the end. A plain ASCII
    // path of 100 bytes keeps bytes 0 to 18 and those from 62 on, 60 in all with the dots. Both
    // cuts move back to a character's start, so other text can have a shorter head and a longer
    // tail.
    const std::size_t head = CharacterStart(path, keep / 3);
    const std::size_t tail = CharacterStart(path, path.size() - (keep - keep / 3));
    std::string shown(path.substr(0, head));
    shown += kCut;
    shown += path.substr(tail);
    return shown;
}

// The reference points into this notice, so it must not outlive it; a temporary notice lasts just
// to the end of the full expression.
const std::string& PathNotice::ForHere() const {
    return platform::WindowSystemAvailable() ? shown : written;
}

PathNotice PathTooLongNotice(std::string_view path) {
    return {"File Path Error. The path is longer than " + Limit() +
                " characters: " + Quoted(ShortenedPath(path)),
            PathTooLongText(path)};
}

PathNotice KeyFileNotWrittenNotice(std::string_view path) {
    return {"File Write Error. No new key file was made: " + Quoted(ShortenedPath(path)),
            KeyFileWriteErrorText(std::string(path))};
}

PathNotice RefusedLinkNotice(const platform::RefusedLink& link) {
    // The screen form gets a fresh link with the same owner, and the caller's link keeps its whole
    // path.
    return {RefusedLinkText({ShortenedPath(link.path), link.owner}), RefusedLinkText(link)};
}

PathNotice KeyStoreWaitingNotice(std::string_view folder) {
    return {
        "The KeyStore is left as it is: a key file taken from it waits for its folder, "
        "which cannot be reached: " +
            Quoted(ShortenedPath(folder)),
        KeyStoreWaitingText(std::string(folder))};
}

PathNotice DamagedJournalNotice(std::string_view path) {
    return {"The KeyStore was not changed: a damaged journal is set aside as " +
                Quoted(ShortenedPath(path)),
            DamagedJournalText(std::string(path))};
}

PathNotice PadHasHolesNotice(std::string_view path) {
    return {PadHasHolesText(ShortenedPath(path)), PadHasHolesText(std::string(path))};
}

std::string ArgumentTooLongNotice(int n) {
    return "Argument " + FormatDecimal(static_cast<std::uint32_t>(n)) +
           " of the command line is longer than " + Limit() +
           " characters. It and the arguments after it are ignored.";
}

}  // namespace tandrix
