// ledger: where the key-use record is and what it holds; forget: one key's uses removed. And
// the check a job makes against the record before it runs.
#include <string>

#include "cli/cli.h"
#include "cli/key_use.h"
#include "core/exit_status.h"
#include "core/shown_text.h"
#include "keys/key_messages.h"
#include "keys/key_use_record.h"
#include "platform/terminal.h"

namespace tandrix::cli {

namespace {

void ReportSetAside(const std::string& path) {
    if (!path.empty())
        Line(KeyUseSetAsideText(path));
}

int Forget(const Arguments& parsed, KeyUseRecord& record) {
    const std::string* keyFile = parsed.Value("--key-file");
    if (keyFile == nullptr)
        return UsageError("ledger", "forget takes --key-file FILE");
    const std::optional<Digest128> key =
        FingerprintKeyFile(record.Secrets(), GivenPath(*keyFile).c_str());
    if (!key) {
        Line("\"" + *keyFile + "\" cannot be read; nothing was forgotten.");
        return kExitNoKey;
    }
    if (!parsed.Has("--yes")) {
        if (!platform::StandardInputIsTerminal()) {
            Line(std::string(kForgetKeyQuestion) + " (refused; --yes forgets it without asking)");
            return kExitNoKey;
        }
        if (!platform::ConfirmOnTerminal(ShownText(kForgetKeyQuestion).c_str())) {
            Line("Nothing was forgotten.");
            return kExitNoKey;
        }
    }
    const std::optional<std::size_t> removed = record.Forget(*key);
    if (!removed) {
        Line("The key-use record could not be written; nothing was forgotten.");
        return kExitOutputFailed;
    }
    Result("forgotten\t" + std::to_string(*removed));
    return kExitSuccess;
}

}  // namespace

int GuardKeyUse(const RunState& run, const Arguments& parsed) {
    const KeyUseCheck check = CheckKeyUse(run, run);
    ReportSetAside(check.setAside);
    if (!IsKeyReuse(check) || parsed.Has("--allow-key-reuse"))
        return kExitSuccess;
    Line(KeyReuseQuestion(check.lastUse));
    return kExitNoKey;
}

int Ledger(const Arguments& parsed, const Console&) {
    const bool forget = parsed.positional.size() == 1 && parsed.positional[0] == "forget";
    if (!parsed.positional.empty() && !forget)
        return UsageError("ledger", "give nothing, or forget --key-file FILE");
    if (!forget && (parsed.Has("--key-file") || parsed.Has("--yes")))
        return UsageError("ledger", "only forget takes --key-file and --yes");
    KeyUseRecord record;
    ReportSetAside(record.SetAsidePath());
    if (!record.Usable()) {
        Line("The key-use record in \"" + KeyUseFolder() + "\" cannot be opened.");
        return kExitOutputFailed;
    }
    if (forget)
        return Forget(parsed, record);
    Result("record\t" + record.RecordPath());
    Result("keys\t" + std::to_string(record.KeyCount()));
    return kExitSuccess;
}

}  // namespace tandrix::cli
