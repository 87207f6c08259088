// The texts of the key tools, shared by the window's prompts and the command-line program's
// stderr lines, so both say the same.
#pragma once

#include <cstdint>
#include <string>

#include "platform/link_trust.h"

namespace tandrix {

inline constexpr char kShortKeyText[] =
    "For optimum security Key file should be the same size or greater than the file to be "
    "EnCrypted";
inline constexpr char kKeyFileExistsText[] =
    "KeyFile.txt already exists in the output folder. Replace it?";

inline constexpr char kNoCryptoText[] =
    "Cannot create Keyfile. This is generally caused by a failure in initialising the Crypto "
    "routine.";
inline constexpr char kKeyNoMemoryText[] =
    "Cannot create Keyfile. There is not enough memory for a key of this size. Try closing a "
    "few programs and try again.";
inline constexpr char kKeyNoRandomText[] =
    "Cannot create Keyfile. The Crypto routine did not deliver random data.";
inline constexpr char kInputTooLargeForKeyText[] =
    "Cannot create Keyfile. The input file is 2 GB or larger, and a key file for it would be "
    "larger than a key can be. No key file was made.";

// The key-use record's texts: a key file about to seal another file, its captions, and a
// record that had to be set aside.
std::string KeyReuseQuestion(std::int64_t lastUse);
inline constexpr char kSealAnywayCaption[] = "Seal anyway";
inline constexpr char kKeyReuseCancelCaption[] = "Cancel";
std::string KeyUseSetAsideText(const std::string& path);
inline constexpr char kForgetKeyQuestion[] =
    "Forget every use of this key in the key-use record? It can then seal another file without a "
    "question.";

inline constexpr char kStoreCannotReadText[] =
    "The KeyStore could not be read. Nothing was taken from it.";
inline constexpr char kStoreCannotWriteText[] =
    "The KeyStore could not be written. Nothing was taken from it.";
inline constexpr char kMemoryErrorText[] =
    "Memory Allocation Error. Try closing a few programs and try again.";
inline constexpr char kStoreSetUpQuestion[] =
    "KeyStore is not set up yet. KeyStore allows you to easily use the output from Kestrin "
    "Computing key file makers, including Tockwell.";
inline constexpr char kStoreTooSmallQuestion[] =
    "The KeyStore data is too small for your file. If you use the KeyStore your file will not "
    "be as securely encrypted. Use anyway?";
inline constexpr char kStoreEnoughQuestion[] =
    "The KeyStore has enough data for your file. KeyFile will be generated and moved to the "
    "output directory.";

// The question before a key file that another party's file names outside its place is used
// (keys/key_place.h), and its answers.
inline constexpr char kUseOutsideKeyCaption[] = "Use it";
inline constexpr char kChooseAnotherKeyCaption[] = "Choose another";
// A container's stored key path, resolved, outside the container's folder.
std::string StoredKeyOutsideQuestion(const std::string& resolved);
// A key ring entry whose key file, resolved, is no regular file on the ring's medium.
std::string RingKeyOutsideQuestion(const std::string& name, const std::string& resolved);
// Why nothing was written where a link of another account leads: every writer's notice.
std::string RefusedLinkText(const platform::RefusedLink& link);

// A "KeyFile.txt" that could not be written.
std::string KeyFileWriteErrorText(const std::string& path);

// A pad file at path with holes, which the fill refused.
std::string PadHasHolesText(const std::string& path);

// A journal of the key store that failed its checks and was moved to path.
std::string DamagedJournalText(const std::string& path);

// The notice for a key store level that allows no key, or null.
const char* KeyStoreLevelNotice(std::uint32_t level);

}  // namespace tandrix
