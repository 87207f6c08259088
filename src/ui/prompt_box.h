// The system's only message box: a message and two buttons, answering 1 or 2.
#pragma once

#include "platform/types.h"

namespace tandrix {

// An empty caption2 leaves the box with the first button alone.
// about, when given, is read by screen readers after the message (the file the box concerns).
int ShowPrompt(const char* text, const char* caption1, const char* caption2, bool smallText,
               platform::HWND owner, const char* about = nullptr);

// A message with "OK" and "Open ReadMe"; the second opens the help.
void ShowPromptWithHelp(const char* text, platform::HWND owner);

// Opens ReadMe.htm beside the program with the user's program for it; when no program could
// show it, a box owned by owner says so and where it is.
void OpenHelp(platform::HWND owner);

}  // namespace tandrix
