// What engine/ is handed in the window's place: a job's record and a key selection, as
// tandrix-cli holds them for its run. A fixture holds one, fresh again for each case.
#pragma once

#include <memory>

#include "core/job_state.h"
#include "core/key_selection.h"
#include "support/process_state_fixture.h"

namespace tandrix::test {

struct JobRecord : JobState, KeySelection {};

class JobRecordHolder {
  public:
    JobRecord& Job() { return *record_; }
    // The next case of a table: the process's state and the record back to their defaults.
    void NextCase() {
        ResetForNextCase();
        record_ = std::make_unique<JobRecord>();
    }

  private:
    // Atomics make the record neither copyable nor movable, so a fresh one replaces it.
    std::unique_ptr<JobRecord> record_ = std::make_unique<JobRecord>();
};

}  // namespace tandrix::test
