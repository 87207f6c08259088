// The job as the main window sees it: its start with the overwrite question, the timer that
// follows it, the report and the return to idle.
//
// At most one job runs at a time. From its start until the window is back to idle the job
// is active: a second start is refused, the go button stays disabled, and an input chosen or
// dropped meanwhile is only held, to be loaded once the report has been answered, so that
// nothing on the window thread touches a field the job thread still uses.
#pragma once

#include <string>

#include "platform/window/dialog.h"

namespace tandrix {

inline constexpr platform::UINT_PTR kJobTimer = 1;
inline constexpr platform::UINT kJobTimerPeriod = 500;

// Command 1.
void StartJob(platform::HWND window);
// WM_TIMER.
void OnJobTimer(platform::HWND window, platform::UINT_PTR timerId);

// From a job's start until the return to idle after its report.
bool JobActive();
// While the job's thread has not finished.
bool JobThreadRunning();
void SetJobActive(bool active);
void SetJobThreadRunning(bool running);
// An input chosen or dropped while a job is active: shown in the input field and loaded
// after the report. A later one replaces an earlier one.
void HoldInputForLater(platform::HWND window, const std::string& path);

// The window's job state as at the process's start; for each opening of the window.
void ResetJobControl();

}  // namespace tandrix
