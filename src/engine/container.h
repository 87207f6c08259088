// The ".tdx" container: writing its header into a file and reading it from one.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/job_state.h"
#include "core/key_selection.h"
#include "core/text.h"
#include "engine/container_header.h"
#include "platform/file.h"
#include "platform/types.h"

namespace tandrix {

// Whether a key file path fits the key-name field whole (299 characters and the zero). A
// longer one is left out of the container rather than cut, since a cut path would name
// another file when the container is loaded.
bool KeyNameFits(std::string_view keySpec);

// The length of the header WriteContainerHeader writes for these fields: 336, plus 300
// with a description, plus 300 with a key name that fits its field.
std::uint32_t SealedHeaderLength(std::uint32_t useDescription, std::uint32_t saveKeyName,
                                 std::string_view keySpec);

// Whether dataLength bytes behind a header of headerLength stay below 4 GiB: a larger
// container is refused when it is loaded, so it could never be opened.
bool ContainerFits(std::uint64_t dataLength, std::uint32_t headerLength);

// Whether the input job holds, sealed with its description and key's name, makes a container
// that can be opened.
bool SealedInputFits(const JobState& job, const KeySelection& key);

// Writes the header at the output's current position (its start) from job and key; false when
// a write failed. The output's own times go into job's createdTime, accessedTime and
// writtenTime.
bool WriteContainerHeader(platform::File& output, JobState& job, const KeySelection& key);

// What a header is written from, for a caller that works on its own copy of the state (a
// job thread, while the window may change the state record).
struct ContainerFields {
    std::string_view sourceName;
    std::uint32_t useDescription = 0;
    std::string_view description;
    std::uint32_t saveKeyName = 0;
    std::string_view keySpec;
    std::uint32_t attributes = 0;
    // Set by the writer: the output's own times, as stored.
    platform::FILETIME createdTime;
    platform::FILETIME accessedTime;
    platform::FILETIME writtenTime;
    // Set by the writer: the bytes it wrote, in order.
    std::vector<std::byte> written;
};
bool WriteContainerHeader(platform::File& output, ContainerFields& fields);

enum class HeaderRead {
    kOk,          // every field was read; a short file leaves the missing ones zero or empty
    kWrongMagic,  // the first eight bytes are not the magic (or the file is shorter)
    kReadFailed,  // a read reported an error
};

// Reads the header fields in order from the file's current position (its start).
HeaderRead ReadContainerHeader(platform::File& input, ContainerHeader& header);

}  // namespace tandrix
