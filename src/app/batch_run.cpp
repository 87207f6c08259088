#include <cstdio>
#include <string>

#include "app/option_pass.h"
#include "core/shown_text.h"
#include "engine/completion_report.h"
#include "engine/job.h"
#include "platform/process.h"
#include "ui/app_state.h"

namespace tandrix {

int RunBatchJob() {
    RunJob(App(), App());
    AppState& app = App();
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
