// The host application stand-in on Windows (erp_host.exe): loads the module DLL by path,
// resolves its four exports by name and calls them in the host's order: connection
// settings, company changes, the window, release; the same options as the Linux host.
//
// The settings text reaches the module in the ANSI code page, as the ERP passes it: the
// settings file's bytes as they are, and the values of --server, --user and --company
// converted from the command line's Unicode text. The password is never taken from the
// command line: it comes from the settings file, the environment variable
// ALCADAS_PASSWORD, or standard input (--password-stdin), and is wiped once the module
// has it.
//
// Errors leave the module's exports as its structured exception (module/exports.h); the
// host catches it (a vectored handler that lets the export return), shows its message
// and ends with exit code 1.
// With --non-modal the host runs its message loop until the module's last window closes.
// With --picture FILE the host opens the window as usual, saves a picture (PNG) of the
// first window shown, and closes each window the module shows, so that the program ends
// by itself (for machines where nobody looks at the display).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "module/exports.h"
#include "platform/base/secret.h"
#include "platform/win32/common.h"
#include "settings_text.h"

#include <shellapi.h>

namespace {

std::string Ansi(const std::string& utf8) {
    const std::wstring w = w32r::Wide(utf8);
    const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// What the handler saw of the module's last structured exception.
bool raised = false;
std::wstring raisedMessage;

LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (r->ExceptionCode != ALCADAS_EXCEPTION_CODE) return EXCEPTION_CONTINUE_SEARCH;
    raised = true;
    raisedMessage.clear();
    if (r->NumberParameters == ALCADAS_EXCEPTION_PARAMETERS)
        raisedMessage.assign(reinterpret_cast<const wchar_t*>(r->ExceptionInformation[0]),
                             static_cast<size_t>(r->ExceptionInformation[1]));
    // The module has cleaned up: the export returns to the host at once.
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Calls an export; true when it raised the module's exception (its message is shown).
template <typename F>
bool Raised(F&& call) {
    raised = false;
    call();
    if (!raised) return false;
    std::cerr << w32r::Utf8(raisedMessage) << "\n";
    return true;
}

template <typename F>
F Resolve(HMODULE lib, const char* name) {
    auto* sym = reinterpret_cast<void*>(GetProcAddress(lib, name));
    if (sym == nullptr) throw std::runtime_error(std::string("export not found: ") + name);
    return reinterpret_cast<F>(sym);
}

BOOL CALLBACK CollectVisible(HWND w, LPARAM lp) {
    if (IsWindowVisible(w)) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
    return TRUE;
}

// The windows of the module on the screen (visible top-level windows of this thread).
std::vector<HWND> VisibleWindows() {
    std::vector<HWND> found;
    EnumThreadWindows(GetCurrentThreadId(), CollectVisible, reinterpret_cast<LPARAM>(&found));
    return found;
}

// --picture: a timer of the thread, which the module's modal loop runs, photographs the
// first window the module shows and closes each one through its close box.
std::wstring picturePath;
bool pictureTaken = false, pictureSaved = false;

void CALLBACK PictureTimer(HWND, UINT, UINT_PTR, DWORD) {
    for (HWND w : VisibleWindows()) {
        if (!IsWindowEnabled(w)) continue;  // waiting for a modal window above it
        if (!pictureTaken) {
            pictureTaken = true;
            pictureSaved = w32r::SaveWindowPicture(w, picturePath);
        }
        PostMessageW(w, WM_CLOSE, 0, 0);
    }
}

void DeclareDpiAwareness() {
    using SetContextFn = BOOL(WINAPI*)(void*);
    const auto setContext = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (setContext == nullptr || !setContext(reinterpret_cast<void*>(-4))) SetProcessDPIAware();
}

// The command line's options.
struct Options {
    std::string library, settingsFile, server, user, company, picture;
    bool passwordStdin = false, nonModal = false, noWindow = false;
    std::vector<double> companyChanges;
};

// The settings text as the ERP passes it, in the ANSI code page: lines given as arguments
// first (the first occurrence of a key wins), then the settings file's. The text is built
// in one buffer of its final size, so that no copy of the password is left in a freed one.
std::string SettingsText(const Options& o) {
    sys::Secret password;
    if (o.passwordStdin) {
        sys::ReadSecretLine(0, password);
    } else if (const DWORD n = GetEnvironmentVariableW(L"ALCADAS_PASSWORD", nullptr, 0); n > 0) {
        std::wstring env(n, L'\0');
        GetEnvironmentVariableW(L"ALCADAS_PASSWORD", env.data(), n);
        env.resize(n - 1);
        std::string ansi = Ansi(w32r::Utf8(env));
        password = sys::Secret(std::string_view(ansi));
        sys::Wipe(ansi);
        SecureZeroMemory(env.data(), env.size() * sizeof(wchar_t));
        SetEnvironmentVariableW(L"ALCADAS_PASSWORD", nullptr);
    }
    sys::Secret file;
    if (!o.settingsFile.empty() && sys::ReadSecretFile(o.settingsFile, size_t{1} << 24, file) != 0)
        throw std::runtime_error("cannot read settings file " + o.settingsFile);
    return JoinSettings(Ansi(o.company), Ansi(o.user), Ansi(o.server), password.View(),
                        file.View());
}

// Opens the window as asked; false when the module raised its exception.
bool OpenWindow(const Options& o, TEx_F_Alcadas_Compra abre) {
    if (!o.picture.empty()) {
        picturePath = w32r::Wide(o.picture);
        const UINT_PTR timer = SetTimer(nullptr, 0, 200, PictureTimer);
        const bool opened = !Raised([&] { abre(0, true); });
        KillTimer(nullptr, timer);
        if (opened && !pictureSaved)
            throw std::runtime_error("host: cannot save a picture of the window to " + o.picture);
        return opened;
    }
    if (Raised([&] { abre(0, !o.nonModal); })) return false;
    // A window shown without modality lives on in the host's message loop until no window
    // of the module is on the screen (closing a module window hides it).
    if (o.nonModal) {
        const UINT_PTR timer = SetTimer(nullptr, 0, 250, nullptr);
        MSG m;
        while (!VisibleWindows().empty() && GetMessageW(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        KillTimer(nullptr, timer);
    }
    return true;
}

// Calls the exports in the host's order; the exit code.
int RunModule(HMODULE lib, const Options& o, std::string& settings) {
    int rc = 0;
    TLibExit libExit = nullptr;
    try {
        auto dbSync = Resolve<TDBSyncXE>(lib, "DBSyncXE");
        auto setEmpresa = Resolve<TSetEmpresa>(lib, "SetEmpresa");
        auto abre = Resolve<TEx_F_Alcadas_Compra>(lib, "Ex_F_Alcadas_Compra");
        libExit = Resolve<TLibExit>(lib, "LibExit");
        const bool failed = Raised([&] { dbSync(0, 0, settings.c_str()); });
        sys::Wipe(settings);
        bool ok = !failed;
        for (double c : o.companyChanges)
            if (ok && Raised([&] { setEmpresa(c); })) ok = false;
        if (ok && !o.noWindow) ok = OpenWindow(o, abre);
        if (!ok) rc = 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        rc = 1;
    }
    sys::Wipe(settings);
    if (libExit != nullptr && Raised([&] { libExit(); })) rc = 1;
    return rc;
}

}  // namespace

int main() {
    // The command line as Unicode text, handed to the option parser as UTF-8.
    int argc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = argc - 1; i > 0; --i) args.push_back(w32r::Utf8(wargv[i]));
    LocalFree(wargv);

    CLI::App app{"Host application: loads the purchase-approval module and opens its window"};
    Options o;
    app.add_option("--library", o.library, "path of the module library")->required();
    app.add_option("--settings", o.settingsFile, "file of KEY=value connection settings");
    app.add_option("--server", o.server, "SERVER NAME (database locator)");
    app.add_option("--user", o.user, "USER NAME");
    app.add_option("--company", o.company, "DEFAULT COMPANY");
    app.add_flag("--password-stdin", o.passwordStdin, "read the password from standard input");
    app.add_option("--set-company", o.companyChanges, "company changes to make after connecting");
    app.add_flag("--non-modal", o.nonModal, "show the window without modality");
    app.add_flag("--no-window", o.noWindow, "connect and release without opening the window");
    app.add_option("--picture", o.picture,
                   "save a picture of the window (PNG) once it is shown, then close it");
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    DeclareDpiAwareness();

    std::string settings;
    try {
        settings = SettingsText(o);
    } catch (const std::exception& e) {
        std::cerr << "host: " << e.what() << "\n";
        return 2;
    }
    HMODULE lib = LoadLibraryW(w32r::Wide(o.library).c_str());
    if (lib == nullptr) {
        sys::Wipe(settings);
        std::cerr << "host: cannot load " << o.library << " (error " << GetLastError() << ")\n";
        return 2;
    }
    PVOID handler = AddVectoredExceptionHandler(1, Handler);
    const int rc = RunModule(lib, o, settings);
    RemoveVectoredExceptionHandler(handler);
    FreeLibrary(lib);
    return rc;
}
