// A take's journal as the take writes it: the key staged in folder beside KeyFile.txt, under
// a temporary name of the take's own form.
#pragma once

#include <cstdint>
#include <string>

#include "keys/key_store_journal.h"

namespace tandrix::test {

inline store::Journal StagedTakeJournal(const std::string& folder, std::uint64_t storeSize,
                                        std::uint64_t length) {
    store::Journal journal;
    journal.kind = store::Journal::Kind::kTake;
    journal.staged = true;
    journal.storeSize = storeSize;
    journal.length = length;
    journal.temporary = folder + "/.tandrix-take-abcde12345.tmp";
    journal.target = folder + "/KeyFile.txt";
    return journal;
}

}  // namespace tandrix::test
