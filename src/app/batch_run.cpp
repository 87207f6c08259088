/*
 * Carries out what the option pass decided: ApplyCommandLine ends the process with the job's
 * result or a refusal's status, or returns so that its caller can go on to the window. RunBatchJob
 * needs ApplyOptions to have filled the shared App() state first, since the key check, the job and
 * the failure report all work from it.
 */
#include <cstdio>
#include <string>

#include "app/option_pass.h"
#include "core/shown_text.h"
#include "engine/completion_report.h"
#include "engine/job.h"
#include "keys/key_messages.h"
#include "keys/key_use_record.h"
#include "platform/process.h"
#include "ui/app_state.h"

namespace tandrix {

// Whoever starts a batch run expects its job to run and cannot be asked: a key that sealed
// another file is only warned about.
void WarnOfKeyReuse() {
    const KeyUseCheck check = CheckKeyUse(App());
    // The two warnings are tested separately, so one run may print both, and neither stops the
    // job.
    if (!check.setAside.empty())
        std::fprintf(stderr, "%s\n", ShownText(KeyUseSetAsideText(check.setAside)).c_str());
    if (IsKeyReuse(check))
        std::fprintf(stderr, "%s\n", ShownText(KeyReuseQuestion(check.lastUse)).c_str());
    std::fflush(stderr);
}

int RunBatchJob() {
    WarnOfKeyReuse();
    RunJob(App(), App());
    AppState& app = App();
    // The job's outcome is taken from the shared state and becomes the exit status unchanged.
    const std::int32_t result = app.jobResult.load();
    if (result != kJobOk) {
        std::fprintf(stderr, "%s\n", ShownText(LastJobReport(App())).c_str());
        std::fflush(stderr);
    }
    return result;
}

void ApplyCommandLine() {
    const OptionPass pass = ApplyOptions();
    if (pass.next == OptionPass::Next::kRunBatch)
        platform::ExitProcess(static_cast<platform::UINT>(RunBatchJob()));
    if (pass.next == OptionPass::Next::kRefuse) {
        if (!pass.reason.empty())
            std::fprintf(stderr, "%s\n", ShownText(pass.reason).c_str());
        platform::ExitProcess(static_cast<platform::UINT>(pass.status));
    }
}

}  // namespace tandrix
