#include "engine/input_loader.h"

#include <string>
#include <string_view>

#include "core/app_state.h"
#include "core/host_path.h"
#include "core/text_rules.h"
#include "engine/container.h"
#include "platform/files.h"
#include "platform/window/dialog.h"
#include "ui/control_ids.h"
#include "ui/key_file_presenter.h"
#include "ui/main_window.h"
#include "ui/notices.h"

namespace tandrix {

namespace {

constexpr char kVersionErrorText[] =
    "Tandrix file version error. You need to use the same version of Tandrix that encrypted "
    "the file.";
constexpr char kUnusableNameText[] =
    "Tandrix file error. The file name stored in the file is not usable.";
constexpr char kTooShortText[] =
    "Tandrix file error. The file is shorter than its header, so it is damaged or incomplete.";
constexpr char kTooLargeText[] =
    "Tandrix file error. The file is 4 GB or larger, which is too large to DeCrypt.";

void ShowReadError(std::string_view path, platform::HWND window) {
    ShowNotice("File Read Error with \"" + std::string(path) + "\"", true, window);
}

// The stored name comes from outside: only its last part is used, split at either
// separator since containers also come from systems that use backslashes, so that a job can
// never write outside its output folder. Empty when nothing usable is left.
std::string_view UsableStoredName(std::string_view stored) {
    const std::size_t cut = stored.find_last_of("/\\");
    const std::string_view name = cut == std::string_view::npos ? stored : stored.substr(cut + 1);
    if (name == "." || name == "..")
        return {};
    return name;
}

platform::HANDLE OpenForReading(const std::string& path) {
    return platform::CreateFileA(path.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING,
                                 platform::FILE_ATTRIBUTE_NORMAL);
}

InputLoad LoadPlainFile(const std::string& path, platform::HWND window) {
    AppState& app = App();
    const platform::HANDLE file = OpenForReading(path);
    if (file == platform::INVALID_HANDLE_VALUE) {
        ShowReadError(path, window);
        return InputLoad::kShown;
    }
    platform::DWORD sizeHigh = 0;
    app.dataLength = platform::GetFileSize(file, &sizeHigh);
    platform::CloseHandle(file);
    if (sizeHigh != 0)
        return InputLoad::kTooLarge;
    if (app.dataLength == 0)
        return InputLoad::kEmpty;

    app.encrypting = 1;
    platform::SetDlgItemTextA(window, InputPathEdit, path.c_str());
    app.inputPath.Assign(path);
    platform::SetDlgItemTextA(window, DescriptionEdit, "");
    platform::CheckDlgButton(window, UseDescriptionCheck, platform::BST_UNCHECKED);
    app.useDescription = 0;
    app.inputLoaded = 1;
    app.nextDropIsKey = 1;

    app.outputDir.Assign(path);
    DirectoryPart(app.outputDir);
    platform::SetDlgItemTextA(window, OutputDirEdit, app.outputDir.c_str());
    return InputLoad::kLoaded;
}

InputLoad LoadContainer(const std::string& path, platform::HWND window) {
    AppState& app = App();
    app.inputPath.Assign(path);
    const platform::HANDLE file = OpenForReading(path);
    if (file == platform::INVALID_HANDLE_VALUE) {
        ShowReadError(path, window);
        return InputLoad::kShown;
    }
    app.outputDir.Assign(path);
    DirectoryPart(app.outputDir);
    platform::SetDlgItemTextA(window, OutputDirEdit, app.outputDir.c_str());

    ContainerHeader header;
    const HeaderRead read = ReadContainerHeader(file, header);
    platform::DWORD sizeHigh = 0;
    const platform::DWORD size = platform::GetFileSize(file, &sizeHigh);
    platform::CloseHandle(file);

    if (read == HeaderRead::kReadFailed) {
        ShowReadError(path, window);
        return InputLoad::kShown;
    }
    if (read == HeaderRead::kWrongMagic) {
        ShowNotice(kVersionErrorText, false, window);
        return InputLoad::kShown;
    }
    // A job decrypts the low 32 bits of the size less the header; both must make sense.
    if (sizeHigh != 0) {
        ShowNotice(kTooLargeText, false, window);
        return InputLoad::kShown;
    }
    if (size < header.length) {
        ShowNotice(kTooShortText, false, window);
        return InputLoad::kShown;
    }
    const std::string_view name = UsableStoredName(header.storedName.View());
    if (name.empty()) {
        ShowNotice(kUnusableNameText, false, window);
        return InputLoad::kShown;
    }

    app.sourceName.Assign(name);
    app.useDescription = header.descriptionFlag;
    // The description goes to the control only; the go command copies it into the state.
    platform::SetDlgItemTextA(window, DescriptionEdit,
                              header.descriptionFlag != 0 ? header.description.c_str() : "");
    app.headerLength = header.length;
    app.saveKeyName = header.keyNameFlag;
    if (header.keyNameFlag != 0) {
        app.keySpec.Assign(header.keyName.View());
        platform::SetDlgItemTextA(window, KeyFileEdit, app.keySpec.c_str());
    } else {
        platform::SetDlgItemTextA(window, KeyFileEdit, "");
    }
    app.createdTime = header.createdTime;
    app.accessedTime = header.accessedTime;
    app.writtenTime = header.writtenTime;
    app.attributes = header.attributes;

    // Still in the old mode: in XOR mode the key-size warning can appear here.
    const std::string keyPath(app.keySpec.View());
    LoadKeyFile(keyPath.c_str(), window);

    app.encrypting = 0;
    app.inputLoaded = 1;
    platform::CheckDlgButton(window, XorModeRadio, platform::BST_UNCHECKED);
    platform::CheckDlgButton(window, ClassicModeRadio, platform::BST_CHECKED);
    app.nextDropIsKey = 1;
    app.containerMode = 1;
    platform::SetDlgItemTextA(window, InputPathEdit, path.c_str());
    platform::CheckDlgButton(
        window, UseDescriptionCheck,
        app.useDescription != 0 ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    return InputLoad::kLoaded;
}

}  // namespace

InputLoad LoadInput(const char* path, platform::HWND window) {
    AppState& app = App();
    app.inputLoaded = 0;
    // A copy, since a caller may hand over one of the state's own fields.
    const std::string ownPath = HostPath(path != nullptr ? path : "");

    InputLoad outcome = InputLoad::kShown;
    if (ownPath.size() > PathText::kCapacity) {
        ShowPathTooLong(ownPath, window);
    } else if (LowerAscii(RightChars(ownPath, 4)) == ".tdx") {
        outcome = LoadContainer(ownPath, window);
    } else {
        outcome = LoadPlainFile(ownPath, window);
    }

    // Without a window there is no KeyFileEdit to take the key path from.
    if (app.keySource == kKeySourceFile && window != nullptr) {
        char keyPath[kPathText] = {};
        platform::GetDlgItemTextA(window, KeyFileEdit, keyPath, static_cast<int>(kPathText));
        app.keySpec.Assign(keyPath);
    }
    if (app.keySource != kKeySourceString) {
        const std::string keyPath(app.keySpec.View());
        LoadKeyFile(keyPath.c_str(), window);
    }
    UpdateControls(window);
    return outcome;
}

}  // namespace tandrix
