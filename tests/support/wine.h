// Whether the test program runs under Wine rather than Windows itself: a few properties
// (access lists, names too long) cannot be proved under Wine, whose file system is the
// Unix one underneath; those tests skip there and run on Windows.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace testsupport {

inline bool UnderWine() {
#ifdef _WIN32
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace testsupport
