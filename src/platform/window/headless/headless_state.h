// What the headless driver and backend share: queued dialog answers and what was seen.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/headless/driver.h"

namespace platform::headless {

struct FileAnswer {
    bool cancel = false;
    std::string path;
    DWORD filterIndex = 0;
};
struct FolderAnswer {
    bool cancel = false;
    std::string path;
};

struct DriverState {
    std::mutex mutex;
    std::deque<FileAnswer> fileAnswers;
    std::deque<FolderAnswer> folderAnswers;
    std::vector<FileDialogSeen> fileDialogsSeen;
    std::vector<FolderDialogSeen> folderDialogsSeen;
    std::vector<std::string> shellOpened;
    bool shellOpensFail = false;
};

DriverState& State();

}  // namespace platform::headless
