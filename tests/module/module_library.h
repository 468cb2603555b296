// The module library loaded as the host loads it: by path, exports resolved by name, its
// errors taken as the host sees them. Include it after the module's headers: on Windows it
// brings windows.h, whose macros would replace the module's names.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <string>
#include <utility>

#include "erp/erp_fixture.h"
#include "module/exports.h"

namespace module_test {

// The module library loaded as the host loads it: by path, exports resolved by name.
struct LoadedModule {
    void* lib = nullptr;
    TDBSyncXE dbSync = nullptr;
    TSetEmpresa setEmpresa = nullptr;
    TLibExit libExit = nullptr;
};

#ifdef _WIN32
// Loads the DLL at `path` (lib is null when it cannot be loaded; see LoadError()).
inline LoadedModule LoadModule(const char* path) {
    LoadedModule m;
    HMODULE lib = ::LoadLibraryA(path);
    if (lib == nullptr) return m;
    m.lib = lib;
    // (Through void*: each export has its own calling convention.)
    auto find = [lib](const char* name) {
        return reinterpret_cast<void*>(::GetProcAddress(lib, name));
    };
    m.dbSync = reinterpret_cast<TDBSyncXE>(find("DBSyncXE"));
    m.setEmpresa = reinterpret_cast<TSetEmpresa>(find("SetEmpresa"));
    m.libExit = reinterpret_cast<TLibExit>(find("LibExit"));
    return m;
}
inline std::string LoadError() { return "LoadLibrary failed, error " + std::to_string(::GetLastError()); }
inline void UnloadModule(const LoadedModule& m) { ::FreeLibrary(static_cast<HMODULE>(m.lib)); }

// The message of the module's error raised by `f` as a host sees it, a structured
// exception (module/exports.h), or "" when it raises none. A vectored handler takes the
// message and continues execution, so the export returns at once, as a host written in
// any language may have it.
inline thread_local std::string* caughtHostError = nullptr;

inline LONG WINAPI TakeHostError(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if (r->ExceptionCode != ALCADAS_EXCEPTION_CODE || caughtHostError == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto* text = reinterpret_cast<const wchar_t*>(r->ExceptionInformation[0]);
    const int length = static_cast<int>(r->ExceptionInformation[1]);
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    caughtHostError->assign(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, caughtHostError->data(), n, nullptr, nullptr);
    return EXCEPTION_CONTINUE_EXECUTION;
}

template <typename F>
std::string HostError(F&& f) {
    std::string message;
    caughtHostError = &message;
    PVOID handler = ::AddVectoredExceptionHandler(1, TakeHostError);
    f();
    ::RemoveVectoredExceptionHandler(handler);
    caughtHostError = nullptr;
    return message;
}
#else
// Loads the library at `path` (lib is null when it cannot be loaded; see LoadError()).
inline LoadedModule LoadModule(const char* path) {
    LoadedModule m;
    m.lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (m.lib == nullptr) return m;
    m.dbSync = reinterpret_cast<TDBSyncXE>(dlsym(m.lib, "DBSyncXE"));
    m.setEmpresa = reinterpret_cast<TSetEmpresa>(dlsym(m.lib, "SetEmpresa"));
    m.libExit = reinterpret_cast<TLibExit>(dlsym(m.lib, "LibExit"));
    return m;
}
inline std::string LoadError() { return dlerror(); }
inline void UnloadModule(const LoadedModule& m) { dlclose(m.lib); }

// The message of the module's error raised by `f` as a host sees it (a C++ exception),
// or "" when it raises none.
template <typename F>
std::string HostError(F&& f) {
    return erp_test::ErrorOf(std::forward<F>(f));
}
#endif

}  // namespace module_test
