// The key file as the window shows it: selecting one, writing a generated key, the key-size
// field. Each call asks keys/key_file.h and turns what it reports into prompts and controls.
#pragma once

#include <cstdint>
#include <string>

#include "keys/key_file.h"
#include "platform/types.h"
#include "ui/app_state.h"

namespace tandrix {

// window is the main window, or null in the batch run.
void LoadKeyFile(const char* path, platform::HWND window);
// Measures the key chosen last (keySpec) again: one that a container or a key ring named is
// kept only while its name still leads to the file its place was found for; one the user
// chose is measured as it now is.
void MeasureChosenKeyFile(platform::HWND window);
// Answers whether the new key file was written and selected; a failure is shown, and no key
// is selected afterwards.
bool WriteKeyFile(platform::HWND window, const void* bytes, std::uint32_t count);
// Shows what writing a key file came to and selects the new one. Answers the write's result;
// kSourceFailed and kNoMemory are the caller's to tell.
KeyFileWrite ShowWrittenKeyFile(platform::HWND window, const WrittenKeyFile& written);
// The output folder the window shows, whole, or outputDir without a window.
std::string ShownOutputFolder(platform::HWND window);
// Where a key file cut from the key store goes: the output folder the window shows becomes
// outputDir, and the folder is made. Empty (after saying so) when the path does not fit.
std::string PrepareKeyFileTarget(platform::HWND window);
// Shows that the key file at path could not be written, and selects no key.
void ShowKeyFileNotWritten(const std::string& path, platform::HWND window);
// The same for a key file refused since its path leads through a link of another account.
void ShowKeyFileLinkRefused(const platform::RefusedLink& link, platform::HWND window);
void LimitKeyLength(platform::HWND window);

// A "KeyFile.txt" in the output folder may be the only key to something already encrypted,
// so before one is replaced the user is asked. Answers true when the key file may be written
// (there is none, or the user chose to replace it).
bool MayWriteKeyFile(platform::HWND window);
// Where WriteKeyFile puts the key file: "KeyFile.txt" in the folder OutputDirEdit shows, or
// in outputDir without a window. Empty when that path does not fit its field.
std::string KeyFileTarget(platform::HWND window);

}  // namespace tandrix
