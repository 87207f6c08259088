// The type's MIME package in the user's shared MIME database: its name, its magic bytes and
// its extension's glob; none when the system's database has the package already.
#include <unistd.h>

#include "platform/desktop_integration_internal.h"
#include "platform/user_folders.h"

namespace platform::desktop {

namespace {

std::string XmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string MimePackage(const KnownType& type) {
    std::string xml;
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    xml += "  <mime-type type=\"" + XmlEscaped(type.mimeType) + "\">\n";
    xml += "    <comment>" + XmlEscaped(type.comment) + "</comment>\n";
    xml += "    <magic priority=\"50\">\n";
    xml += "      <match type=\"string\" offset=\"0\" value=\"" + XmlEscaped(type.magic) + "\"/>\n";
    xml += "    </magic>\n";
    // Globs match without regard to letter case unless told otherwise, so "*.TDX" matches.
    xml += "    <glob pattern=\"*" + XmlEscaped(type.extension) + "\"/>\n";
    xml += "  </mime-type>\n";
    xml += "</mime-info>\n";
    return xml;
}

}  // namespace

bool InstallMimePackage(const KnownType& type, const std::string& dataHome) {
    const std::string name = "/mime/packages/" + BaseName(type.desktopId) + ".xml";
    const std::string mimeFolder = dataHome + "/mime";
    bool systemPackage = false;
    for (const std::string& folder : user_folders::DataDirs())
        systemPackage = systemPackage || access((folder + name).c_str(), F_OK) == 0;
    // The installed package describes the type: a copy of the user's would outlive it.
    if (systemPackage) {
        if (unlink((dataHome + name).c_str()) == 0)
            RunHelper({"update-mime-database", mimeFolder});
        return true;
    }
    const Written packageWritten = WriteIfChanged(dataHome + name, MimePackage(type));
    if (packageWritten == Written::kWritten ||
        (packageWritten == Written::kUnchanged &&
         access((mimeFolder + "/mime.cache").c_str(), F_OK) != 0)) {
        RunHelper({"update-mime-database", mimeFolder});
    }
    return false;
}

}  // namespace platform::desktop
