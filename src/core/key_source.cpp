#include "core/key_source.h"

#include "core/job_state.h"
#include "core/key_selection.h"

namespace tandrix {

bool UseKeySource(JobState& job, KeySelection& key, const KeySource& source) {
    const bool fits = key.keySpec.Assign(std::string_view(source.spec));
    // The job takes the text keySpec holds, so a cut key is the same cut key to both.
    const std::string_view kept = key.keySpec.View();
    job.key = KeySource{source.kind, platform::SecretString(kept.data(), kept.size())};
    return fits;
}

}  // namespace tandrix
