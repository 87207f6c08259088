// The main window's file services: does a file open, which file, which folder.
#pragma once

#include "platform/types.h"

namespace tandrix {

// The filter both file choices offer: all files, then containers.
inline constexpr char kFileFilter[] = "All Files\0*.*\0Tandrix Files\0*.Tdx\0";
// Room ChooseFile and ChooseFolder write into.
inline constexpr int kChoiceBuffer = 600;

// 1 when the path opens for reading or for writing, else 0. A file another program holds
// open counts as absent.
int FileExists(const char* path);

// The open-file dialogs' titles, which say what each is for.
inline constexpr char kChooseInputTitle[] = "Choose the file to EnCrypt or DeCrypt";
inline constexpr char kChooseKeyFileTitle[] = "Choose the key file";

// Runs the open-file dialog titled title from the path in buffer (or the documents folder
// when that path does not open). 1 when the user chose a file, whose full path is then in
// buffer. Every call shares one request, so the next dialog starts with the filter the user
// picked last.
int ChooseFile(platform::HWND window, char* buffer, const char* filter, const char* title);

// Runs the folder browser, starting in the folder out names. 1 and the folder's path in out
// when the user chose one, else 0 and out unchanged. A chosen path too long for out is
// refused with a notice, as a file's is by ChooseFile.
int ChooseFolder(platform::HWND window, char* out);

// Forgets what earlier file dialogs left in the shared request, as at the process's start.
void ResetFileDialogs();

}  // namespace tandrix
