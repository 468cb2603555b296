// Setting environment variables from tests, the same way on every system (on Windows both
// copies: the C runtime's, which the module reads, and the system's, which child
// processes inherit).
#pragma once

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testsupport {

#ifdef _WIN32
inline std::wstring WideFromUtf8(const std::string& s) {
    if (s.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}
#endif

// Sets `name` to UTF-8 text `value` (not empty: Windows takes an empty value for unset).
inline void SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
    ::_wputenv_s(WideFromUtf8(name).c_str(), WideFromUtf8(value).c_str());
    ::SetEnvironmentVariableW(WideFromUtf8(name).c_str(), WideFromUtf8(value).c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

// Removes `name` from the environment.
inline void UnsetEnv(const std::string& name) {
#ifdef _WIN32
    ::_wputenv_s(WideFromUtf8(name).c_str(), L"");
    ::SetEnvironmentVariableW(WideFromUtf8(name).c_str(), nullptr);
#else
    ::unsetenv(name.c_str());
#endif
}

}  // namespace testsupport
