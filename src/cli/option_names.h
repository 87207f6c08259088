// The names of the commands and options that the command table declares and that run bodies
// name in their messages: each is spelt here once, so that a message cannot name an option
// the table no longer has.
#pragma once

namespace tandrix::cli {

inline constexpr char kSealCommand[] = "seal";
inline constexpr char kOpenCommand[] = "open";
inline constexpr char kXorCommand[] = "xor";
inline constexpr char kAnalyseCommand[] = "analyse";
inline constexpr char kGenerateCommand[] = "generate";
inline constexpr char kKeyStoreCommand[] = "keystore";
inline constexpr char kRingsCommand[] = "rings";
inline constexpr char kLedgerCommand[] = "ledger";
inline constexpr char kForgetAction[] = "forget";

inline constexpr char kKeyFileOption[] = "--key-file";
inline constexpr char kKeyStringOption[] = "--key-string-stdin";
inline constexpr char kRingOption[] = "--ring";
inline constexpr char kKeyBytesOption[] = "--key-bytes";
inline constexpr char kStoreKeyNameOption[] = "--store-key-name";
inline constexpr char kNameOption[] = "--name";
inline constexpr char kOutputOption[] = "--output";
inline constexpr char kForOption[] = "--for";
inline constexpr char kForceOption[] = "--force";
inline constexpr char kThreadsOption[] = "--threads";
inline constexpr char kJsonOption[] = "--json";
inline constexpr char kYesOption[] = "--yes";
inline constexpr char kAcceptSmallStoreOption[] = "--accept-small-store";
inline constexpr char kAllowKeyReuseOption[] = "--allow-key-reuse";

}  // namespace tandrix::cli
