#include "system/shell_association.h"

#include <cstdint>

#include "core/directories.h"
#include "platform/registry.h"
#include "system/desktop_type.h"

namespace tandrix {

namespace {

struct AssociationStep {
    platform::HKEY root;
    const char* subKey;
    const char* valueName;  // null for the key's default value
    enum Data { kVerb, kClass, kApplication, kCommand, kIcon } data;
};

// The order is the order of writing. The application's own verb goes directly under
// Software of the machine root, not under Software\Classes. "Tandrix.exe" is only a key's
// name here: the program's file is "tandrix".
const AssociationStep kSteps[] = {
    {platform::HKEY_CLASSES_ROOT, "Applications\\Tandrix.exe\\shell", nullptr,
     AssociationStep::kVerb},
    {platform::HKEY_LOCAL_MACHINE, "Software\\Applications\\Tandrix.exe\\shell\\DeTandrix\\Command",
     nullptr, AssociationStep::kCommand},
    {platform::HKEY_CLASSES_ROOT, "Applications\\Tandrix.exe\\shell\\DeTandrix\\Command", nullptr,
     AssociationStep::kCommand},
    {platform::HKEY_CLASSES_ROOT, ".tdx", nullptr, AssociationStep::kClass},
    {platform::HKEY_CLASSES_ROOT, "Tandrix\\shell\\DeTandrix\\Command", nullptr,
     AssociationStep::kCommand},
    {platform::HKEY_CURRENT_USER,
     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.tdx", "Application",
     AssociationStep::kApplication},
    {platform::HKEY_CLASSES_ROOT, "Tandrix\\DefaultIcon", nullptr, AssociationStep::kIcon},
    {platform::HKEY_CLASSES_ROOT, "Applications\\Tandrix.exe\\DefaultIcon", nullptr,
     AssociationStep::kIcon},
};

std::string ProgramPath(const ProgramPlace& program) {
    const std::string_view name =
        program.name.empty() ? std::string_view(kProgramFileName) : program.name;
    return std::string(program.dir) + std::string(name);
}

}  // namespace

std::string AssociationCommandText(const ProgramPlace& program) {
    // Built by appending: GCC 12's optimiser reports a false overlap (-Wrestrict) for a
    // literal put in front of a temporary string.
    std::string text = "\"";
    text += ProgramPath(program);
    text += "\" \"%1\"";
    return text;
}

std::string AssociationIconText(const ProgramPlace& program) {
    return ProgramPath(program) + ",2";
}

void RegisterShellAssociation(const ProgramPlace& program) {
    DescribeTypesToDesktop();
    const std::string command = AssociationCommandText(program);
    const std::string icon = AssociationIconText(program);
    for (const AssociationStep& step : kSteps) {
        std::string text;
        switch (step.data) {
            case AssociationStep::kVerb:
                text = "DeTandrix";
                break;
            case AssociationStep::kClass:
                text = "Tandrix";
                break;
            case AssociationStep::kApplication:
                text = "Tandrix.exe";
                break;
            case AssociationStep::kCommand:
                text = command;
                break;
            case AssociationStep::kIcon:
                text = icon;
                break;
        }
        platform::HKEY key = nullptr;
        if (platform::RegCreateKeyExA(step.root, step.subKey, 0, nullptr,
                                      platform::REG_OPTION_NON_VOLATILE, platform::KEY_ALL_ACCESS,
                                      nullptr, &key, nullptr) != platform::ERROR_SUCCESS) {
            continue;
        }
        // The length is the plain character count, without the terminating zero.
        platform::RegSetValueExA(key, step.valueName, 0, platform::REG_SZ,
                                 reinterpret_cast<const platform::BYTE*>(text.c_str()),
                                 static_cast<std::uint32_t>(text.size()));
        platform::RegCloseKey(key);
    }
}

}  // namespace tandrix
