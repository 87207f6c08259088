// The journal's text: written, checksummed, and read back only when whole.

#include <utility>

#include "keys/key_store_journal_internal.h"

namespace tandrix::store::journal_internal {

namespace {

// The title is matched whole, number and newline included, so a text headed by any other title is
// refused by Parse and LoadJournal sets its file aside.
constexpr char kJournalTitle[] = "tandrix key store journal 3\n";

std::uint64_t TextChecksum(const std::string& text) {
    return Checksum(0, reinterpret_cast<const BYTE*>(text.data()), text.size());
}

// Filled from the last digit backwards and padded with zeros to 16 characters: 0x1f gives
// "000000000000001f". The fixed width lets Parse compare the check line as text, without decoding
// it.
std::string Hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[value & 15];
        value >>= 4;
    }
    return out;
}

// The length stands before the text, so a path may itself hold spaces or newlines: "abc" under
// "pad" gives "pad 3 abc", and an empty text gives a length of 0.
void AddText(std::string& out, const char* name, const std::string& text) {
    out += name;
    out += ' ';
    out += std::to_string(text.size());
    out += ' ';
    out += text;
    out += '\n';
}

// The order matters: a journal that is tail-copied or giving back is staged too, so the narrower
// phases are tested first. Tested later, they would be written as "staged" and lost.
const char* PhaseOf(const Journal& journal) {
    if (journal.givingBack)
        return "giving-back";
    if (journal.tailCopied)
        return "tail-copied";
    if (journal.staged)
        return "staged";
    return journal.flushed ? "flushed" : "intent";
}

class Reader {
  public:
    explicit Reader(std::string text) : text_(std::move(text)) {}

    // Moves on only when the text matches, so Parse can try one alternative after another at the
    // same place.
    bool Line(std::string_view expected) {
        if (text_.compare(at_, expected.size(), expected) != 0)
            return false;
        at_ += expected.size();
        return true;
    }
    // A failure may leave the position past the name; Parse gives up then, so nothing is read from
    // there.
    bool Number(std::string_view name, std::uint64_t& value) {
        return Line(name) && Line(" ") && Value('\n', value);
    }
    // Digits up to the end character, which is passed.
    bool Value(char endsWith, std::uint64_t& value) {
        const std::size_t end = text_.find(endsWith, at_);
        if (end == std::string::npos || !Digits(at_, end, value))
            return false;
        at_ = end + 1;
        return true;
    }
    bool Text(std::string_view name, std::string& value) {
        if (!Line(name) || !Line(" "))
            return false;
        const std::size_t space = text_.find(' ', at_);
        std::uint64_t length = 0;
        if (space == std::string::npos || !Digits(at_, space, length))
            return false;
        // Compared by subtraction, so a huge length cannot wrap the index. In "pad 3 abc" and its
        // newline the space is at 5 of 10 bytes: 3 is below 5, and the byte at 9 must be the
        // newline.
        if (length >= text_.size() - space || text_[space + 1 + length] != '\n')
            return false;
        value = text_.substr(space + 1, length);
        at_ = space + 2 + length;
        return true;
    }
    std::size_t At() const { return at_; }

  private:
    // At most 19 digits: no number that fits 64 bits is longer, and none wraps.
    bool Digits(std::size_t from, std::size_t to, std::uint64_t& value) const {
        if (from >= to || to - from > 19)
            return false;
        // Leading zeros pass here ("007" gives 7), but Serialise writes the number without them,
        // so Parse's last comparison refuses such a text.
        value = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (text_[i] < '0' || text_[i] > '9')
                return false;
            value = value * 10 + static_cast<std::uint64_t>(text_[i] - '0');
        }
        return true;
    }

    // A copy of the text given to Parse, so an offset from At() is valid in both.
    std::string text_;
    std::size_t at_ = 0;
};

}  // namespace

// Each byte is XORed in before the multiplication, which wraps modulo 2^64, so the order of bytes
// counts. Changing a constant would make journals already on the disk fail their check.
std::uint64_t Checksum(std::uint64_t seed, const BYTE* bytes, std::uint64_t count) {
    std::uint64_t hash = 1469598103934665603ull ^ seed;
    for (std::uint64_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// The text, ending in a line with the checksum of all before it.
std::string Serialise(const Journal& journal) {
    std::string out = kJournalTitle;
    out += journal.kind == Journal::Kind::kTake ? "take\n" : "fill\n";
    out += std::string("phase ") + PhaseOf(journal) + "\n";
    out += "store " + std::to_string(journal.storeSize) + "\n";
    out += "length " + std::to_string(journal.length) + "\n";
    // Only a take whose cut discards bytes says so, as journals of takes that discard none did.
    if (journal.discard != 0)
        out += "discard " + std::to_string(journal.discard) + " total " +
               std::to_string(journal.discardedTotal) + "\n";
    // All seven texts are written even when empty, in the order Parse reads them; a change here
    // needs the same change there.
    AddText(out, "temporary", journal.temporary);
    AddText(out, "target", journal.target);
    AddText(out, "pad", journal.pad);
    AddText(out, "volume", journal.volume);
    AddText(out, "volume-path", journal.volumePath);
    AddText(out, "mount", journal.mountPoint);
    AddText(out, "fstype", journal.fsType);
    // Only a take names a key file that may or may not replace one.
    if (journal.kind == Journal::Kind::kTake)
        out += journal.replace ? "replace 1\n" : "replace 0\n";
    // The sum is taken before this line is appended, so it covers everything up to the newline
    // before "check ".
    out += "check " + Hex(TextChecksum(out)) + "\n";
    return out;
}

// The journal the text describes; nothing for a text that is not one whole journal whose
// checksum matches.
std::optional<Journal> Parse(const std::string& text) {
    Journal journal;
    Reader reader(text);
    if (!reader.Line(kJournalTitle))
        return std::nullopt;
    if (reader.Line("take\n"))
        journal.kind = Journal::Kind::kTake;
    else if (reader.Line("fill\n"))
        journal.kind = Journal::Kind::kFill;
    else
        return std::nullopt;
    const bool take = journal.kind == Journal::Kind::kTake;
    if (reader.Line("phase staged\n")) {
        // On a fill the flag stays false, so PhaseOf would write "intent" and the final comparison
        // fails.
        journal.staged = take;
    } else if (reader.Line("phase tail-copied\n")) {
        journal.staged = take;
        journal.tailCopied = take;
    } else if (reader.Line("phase giving-back\n")) {
        // Only a staged key can go back.
        journal.staged = take;
        journal.givingBack = take;
    } else if (reader.Line("phase flushed\n")) {
        journal.flushed = !take;
    } else if (!reader.Line("phase intent\n")) {
        return std::nullopt;
    }
    if (!reader.Number("store", journal.storeSize) || !reader.Number("length", journal.length))
        return std::nullopt;
    // The line may be absent: the position then stays put for "temporary". A written discard of 0
    // is refused at the end, since Serialise leaves that line out.
    if (reader.Line("discard ") && (!reader.Value(' ', journal.discard) || !reader.Line("total ") ||
                                    !reader.Value('\n', journal.discardedTotal)))
        return std::nullopt;
    if (!reader.Text("temporary", journal.temporary) || !reader.Text("target", journal.target) ||
        !reader.Text("pad", journal.pad) || !reader.Text("volume", journal.volume) ||
        !reader.Text("volume-path", journal.volumePath) ||
        !reader.Text("mount", journal.mountPoint) || !reader.Text("fstype", journal.fsType))
        return std::nullopt;
    // A fill has no such line and keeps 1; a take must state 0 or 1.
    std::uint64_t replace = 1;
    if (take && (!reader.Number("replace", replace) || replace > 1))
        return std::nullopt;
    journal.replace = replace == 1;
    // Where the check line begins, and so the end of what the checksum covers.
    const std::size_t body = reader.At();
    // The comparison runs to the end of the text, so a cut checksum or extra bytes after it fail
    // too.
    if (!reader.Line("check ") || text.compare(reader.At(), std::string::npos,
                                               Hex(TextChecksum(text.substr(0, body))) + "\n") != 0)
        return std::nullopt;
    // A phase that does not belong to the kind (a fill "staged") fails the round trip.
    if (Serialise(journal) != text)
        return std::nullopt;
    return journal;
}

}  // namespace tandrix::store::journal_internal
