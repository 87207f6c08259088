#include "ui/drop_handler.h"

#include "core/text_rules.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/input_presenter.h"
#include "ui/job_control.h"
#include "ui/key_file_presenter.h"
#include "ui/main_window.h"

namespace tandrix {

std::string FirstDroppedPath(platform::HDROP drop) {
    // Taken whole: a path cut to fit would name another file, so the loaders see the real
    // one and refuse it when it is too long.
    const platform::UINT length = platform::DragQueryFileA(drop, 0, nullptr, 0);
    std::string path(length + 1, '\0');
    const platform::UINT copied = platform::DragQueryFileA(drop, 0, path.data(), length + 1);
    path.resize(copied);
    return path;
}

void HandleDroppedPath(platform::HWND window, const std::string& path) {
    AppState& app = App();
    if (FindText(1, path, ".") == 0) {
        if (app.inputLoaded == 1)
            platform::SetDlgItemTextA(window, OutputDirEdit, path.c_str());
        return;
    }
    // While a job is active a dropped file waits as the next input: the job's end makes the
    // next drop an input anyway, and a key file loaded now would change the running job's key.
    if (JobActive()) {
        HoldInputForLater(window, path);
        return;
    }
    if (app.nextDropIsKey == 0) {
        LoadInput(path.c_str(), window);
        if (app.inputLoaded == 1)
            app.nextDropIsKey = 1;
        return;
    }
    LoadKeyFile(path.c_str(), window);
    app.keySource = kKeySourceFile;
    platform::CheckDlgButton(window, DriveKeyRadio, platform::BST_UNCHECKED);
    platform::CheckDlgButton(window, StringKeyRadio, platform::BST_UNCHECKED);
    platform::CheckDlgButton(window, FileKeyRadio, platform::BST_CHECKED);
    UpdateControls(window);
    app.nextDropIsKey = 0;
}

}  // namespace tandrix
