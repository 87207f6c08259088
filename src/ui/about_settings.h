// The about box's settings. They are fixed when the program is built; a build for another
// support desk changes them here.
#pragma once

namespace tandrix {

// A plain mail address: shown in the about box and the recipient of its mail link.
inline constexpr const char* supportMailAddress = "support@tandrix.example";
// A web address: shown in the about box and opened by its "Go to Site" button.
inline constexpr const char* siteAddress = "https://tandrix.example/";

}  // namespace tandrix
