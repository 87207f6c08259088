// ledger: where the key-use record is and what it holds; forget: one key's uses removed. And
// the check a job makes against the record before it runs.
#include <string>

#include "cli/cli.h"
#include "cli/key_use.h"
#include "cli/option_names.h"
#include "core/exit_status.h"
#include "core/shown_text.h"
#include "keys/key_messages.h"
#include "keys/key_use_record.h"
#include "platform/terminal.h"

namespace tandrix::cli {

namespace {

// An empty path means no record was set aside, and then nothing is printed.
void ReportSetAside(const std::string& path) {
    if (!path.empty())
        Line(KeyUseSetAsideText(path));
}

// The key file is fingerprinted before the question is put, so an unreadable file ends the command
// without asking. Until record.Forget runs, each way out leaves the record's entries as they were.
int Forget(const Arguments& parsed, KeyUseRecord& record) {
    const std::string* keyFile = parsed.Value(kKeyFileOption);
    if (keyFile == nullptr)
        return UsageError(kLedgerCommand,
                          std::string(kForgetAction) + " takes " + kKeyFileOption + " FILE");
    // Uses are looked up by this fingerprint and not by the file's name, so the key file must
    // still be readable for its uses to be forgotten.
    const std::optional<Digest128> key =
        FingerprintKeyFile(record.Secrets(), GivenPath(*keyFile).c_str());
    if (!key) {
        Line("\"" + *keyFile + "\" cannot be read; nothing was forgotten.");
        return kExitNoKey;
    }
    if (!parsed.Has(kYesOption)) {
        // With no terminal there is nobody to answer, so a script has to give --yes; the refusal
        // has the same status as a declined question.
        if (!platform::StandardInputIsTerminal()) {
            Line(std::string(kForgetKeyQuestion) + " (refused; --yes forgets it without asking)");
            return kExitNoKey;
        }
        if (!platform::ConfirmOnTerminal(ShownText(kForgetKeyQuestion).c_str())) {
            Line("Nothing was forgotten.");
            return kExitNoKey;
        }
    }
    // An empty optional is a failed write, while a count of 0 is still a success and prints
    // "forgotten", a tab and 0.
    const std::optional<std::size_t> removed = record.Forget(*key);
    if (!removed) {
        Line("The key-use record could not be written; nothing was forgotten.");
        return kExitOutputFailed;
    }
    Result("forgotten\t" + std::to_string(*removed));
    return kExitSuccess;
}

}  // namespace

// The check runs even with --allow-key-reuse, which lifts only the refusal, so a record set aside
// is reported whether or not the job may go on.
int GuardKeyUse(const RunState& run, const Arguments& parsed) {
    const KeyUseCheck check = CheckKeyUse(run);
    ReportSetAside(check.setAside);
    if (!IsKeyReuse(check) || parsed.Has(kAllowKeyReuseOption))
        return kExitSuccess;
    Line(KeyReuseQuestion(check.lastUse));
    return kExitNoKey;
}

int Ledger(const Arguments& parsed, const Console&) {
    // True only for the single word: "ledger forget extra" has two positionals, leaves this false
    // and meets the usage error below.
    const bool forget = parsed.positional.size() == 1 && parsed.positional[0] == kForgetAction;
    if (!parsed.positional.empty() && !forget)
        return UsageError(kLedgerCommand, std::string("give nothing, or ") + kForgetAction + " " +
                                              kKeyFileOption + " FILE");
    if (!forget && (parsed.Has(kKeyFileOption) || parsed.Has(kYesOption)))
        return UsageError(kLedgerCommand, std::string("only ") + kForgetAction + " takes " +
                                              kKeyFileOption + " and " + kYesOption);
    KeyUseRecord record;
    // Told before the test of Usable(), so that the user learns of the set-aside file even when
    // the command then stops.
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
