// The server's AppID registration script, byte for byte as the module must
// carry it (resource REGISTRY 101, committed as server/DOZororaviv.rgs).
#pragma once

#include <string_view>

inline constexpr std::string_view kAppIdScript =
    "HKCR\r\n"
    "{\r\n"
    "\tNoRemove AppID\r\n"
    "\t{\r\n"
    "\t\t'%APPID%' = s 'DOZororaviv'\r\n"
    "\t\t'DOZororaviv.DLL'\r\n"
    "\t\t{\r\n"
    "\t\t\tval AppID = s '%APPID%'\r\n"
    "\t\t}\r\n"
    "\t}\r\n"
    "}\r\n";
