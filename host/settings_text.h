// The settings text a host hands to the module: the lines given as arguments first (the
// first occurrence of a key wins; empty ones left out), then the settings file's own. It is
// built in one buffer of its final size, so that no copy of the password is left in a
// freed one.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

inline std::string JoinSettings(std::string_view company, std::string_view user,
                                std::string_view server, std::string_view password,
                                std::string_view file) {
    const std::pair<const char*, std::string_view> lines[] = {
        {"DEFAULT COMPANY=", company},
        {"USER NAME=", user},
        {"SERVER NAME=", server},
        {"PASSWORD=", password},
    };
    size_t size = file.size();
    for (const auto& [key, value] : lines) size += std::strlen(key) + value.size() + 2;
    std::string settings;
    settings.reserve(size);
    for (const auto& [key, value] : lines)
        if (!value.empty()) settings.append(key).append(value).append("\r\n");
    settings += file;
    return settings;
}
