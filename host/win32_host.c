/* A Windows host written in C, for checking the DLL as the ERP calls it: it loads the
 * module with LoadLibrary, looks the four exports up by their undecorated names, and
 * calls them with the module's calling conventions spelled out in machine code, as a
 * host built with another compiler would: DBSyncXE and Ex_F_Alcadas_Compra with their
 * arguments in EAX, EDX and ECX, SetEmpresa with stdcall (the 8-byte double on the stack,
 * removed by the module). It checks that every call gives the stack back as the
 * convention says, and catches the module's structured exception with a vectored
 * handler, which reads the message (UTF-16 and ANSI) and lets execution continue.
 *
 *   win32_host DLL SETTINGS_FILE [COMPANY] [--window]
 *
 * Reads the settings text (bytes as they are, in the ANSI code page) from SETTINGS_FILE,
 * calls DBSyncXE, then SetEmpresa(COMPANY) when given, Ex_F_Alcadas_Compra(0, false)
 * with --window, and LibExit. A window shown without modality lives in the host's
 * message loop: with --window the host runs its loop, prints "window TITLE" (UTF-8) for
 * each window of the module on the screen, asks each to close (WM_CLOSE, as its close
 * box does), runs the loop until none is left and prints "closed". Prints one line per
 * call: "ok NAME" or
 * "error NAME code=0xXXXXXXXX utf16=TEXT ansi=TEXT" (TEXT as UTF-8), and stops at the
 * first error. Exit status: 0 all calls succeeded, 1 an export raised the module's
 * exception, 2 anything else (a missing export, a broken convention, a foreign
 * exception, bad usage). */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "module/exports.h"

/* What the vectored handler saw of the last exception of the module. */
static volatile LONG raised = 0;
static DWORD raisedCode = 0;
static char raisedUtf16[4096];
static char raisedAnsi[4096];

static void Utf16ToUtf8(const wchar_t* text, size_t length, char* out, size_t size) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, out, (int)size - 1, NULL, NULL);
    out[n > 0 ? n : 0] = '\0';
}

static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (r->ExceptionCode != ALCADAS_EXCEPTION_CODE) return EXCEPTION_CONTINUE_SEARCH;
    raisedCode = r->ExceptionCode;
    raisedUtf16[0] = raisedAnsi[0] = '\0';
    if (r->NumberParameters == ALCADAS_EXCEPTION_PARAMETERS) {
        const wchar_t* wide = (const wchar_t*)r->ExceptionInformation[0];
        const char* ansi = (const char*)r->ExceptionInformation[2];
        size_t ansiLength = (size_t)r->ExceptionInformation[3];
        wchar_t buffer[4096];
        int n;
        Utf16ToUtf8(wide, (size_t)r->ExceptionInformation[1], raisedUtf16, sizeof raisedUtf16);
        /* The ANSI text back through the ANSI code page, to show it as UTF-8. */
        n = MultiByteToWideChar(CP_ACP, 0, ansi, (int)ansiLength, buffer, 4095);
        Utf16ToUtf8(buffer, n > 0 ? (size_t)n : 0, raisedAnsi, sizeof raisedAnsi);
        if (strlen(ansi) != ansiLength || wcslen(wide) != (size_t)r->ExceptionInformation[1])
            strcpy(raisedAnsi, "<length does not match the zero-terminated text>");
    }
    InterlockedExchange(&raised, 1);
    return EXCEPTION_CONTINUE_EXECUTION;
}

/* Delivers the thread's messages for `ms` milliseconds, as a host's message loop does. */
static void RunLoop(DWORD ms) {
    DWORD start = GetTickCount();
    MSG m;
    do {
        while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Sleep(10);
    } while (GetTickCount() - start < ms);
}

static BOOL CALLBACK ListWindow(HWND w, LPARAM lp) {
    HWND* found = (HWND*)lp;
    int i;
    if (!IsWindowVisible(w)) return TRUE;
    for (i = 0; i < 15 && found[i] != NULL; ++i) {
    }
    if (i < 15) found[i] = w;
    return TRUE;
}

/* The visible top-level windows of this thread (at most 15, then NULL). */
static void VisibleWindows(HWND* found) {
    memset(found, 0, 16 * sizeof(HWND));
    EnumThreadWindows(GetCurrentThreadId(), ListWindow, (LPARAM)found);
}

/* Shows what the module put on the screen, then closes it through its close boxes. */
static int CloseWindows(void) {
    HWND found[16];
    wchar_t title[512];
    char text[1024];
    int i, rounds;
    RunLoop(500);
    VisibleWindows(found);
    if (found[0] == NULL) {
        printf("no-window\n");
        return 2;
    }
    for (i = 0; found[i] != NULL; ++i) {
        GetWindowTextW(found[i], title, 512);
        Utf16ToUtf8(title, wcslen(title), text, sizeof text);
        printf("window %s\n", text);
        PostMessageW(found[i], WM_CLOSE, 0, 0);
    }
    for (rounds = 0; rounds < 100; ++rounds) {
        RunLoop(50);
        VisibleWindows(found);
        if (found[0] == NULL) {
            printf("closed\n");
            return 0;
        }
    }
    printf("still-open\n");
    return 2;
}

/* Calls `fn` with EAX, EDX and ECX loaded and nothing on the stack; false when the stack
 * pointer is not the same afterwards. EBX, ESI, EDI and EBP are the callee's to keep. */
static int CallRegister(void* fn, uint32_t eax, uint32_t edx, uint32_t ecx) {
    uint32_t before, after;
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "call *%%ebx\n\t"
        "movl %%esp, %%edi\n\t"
        "movl %%esi, %%esp\n\t"
        : "=&S"(before), "=&D"(after), "+a"(eax), "+d"(edx), "+c"(ecx)
        : "b"(fn)
        : "memory", "cc");
    return before == after;
}

/* Calls `fn` with stdcall and one double argument; false when the callee did not remove
 * the argument's 8 bytes from the stack. */
static int CallStdcallDouble(void* fn, double value) {
    uint32_t parts[2];
    uint32_t before, eax = 0, edx = 0, ecx = 0;
    uint32_t ebx = (uint32_t)(uintptr_t)parts;
    uint32_t edi = (uint32_t)(uintptr_t)fn;
    memcpy(parts, &value, sizeof parts);
    /* The high half first: arguments go right to left, the low half ends at the top. */
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "pushl 4(%%ebx)\n\t"
        "pushl (%%ebx)\n\t"
        "call *%%edi\n\t"
        "movl %%esp, %%ebx\n\t"
        "movl %%esi, %%esp\n\t"
        : "=&S"(before), "+b"(ebx), "+a"(eax), "+d"(edx), "+c"(ecx), "+D"(edi)
        :
        : "memory", "cc");
    return before == ebx;
}

static int Report(const char* name, int conventionKept) {
    if (!conventionKept) {
        printf("broken-convention %s\n", name);
        return 2;
    }
    if (raised) {
        printf("error %s code=0x%08lX utf16=%s ansi=%s\n", name, (unsigned long)raisedCode,
               raisedUtf16, raisedAnsi);
        raised = 0;
        return 1;
    }
    printf("ok %s\n", name);
    return 0;
}

int main(int argc, char** argv) {
    const char* names[] = {"DBSyncXE", "SetEmpresa", "Ex_F_Alcadas_Compra", "LibExit"};
    void* fns[4];
    HMODULE module;
    FILE* f;
    char settings[65536];
    size_t n;
    int i, rc, window = 0;
    const char* company = NULL;
    for (i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--window") == 0)
            window = 1;
        else
            company = argv[i];
    }
    if (argc < 3) {
        fprintf(stderr, "usage: win32_host DLL SETTINGS_FILE [COMPANY] [--window]\n");
        return 2;
    }
    f = fopen(argv[2], "rb");
    if (f == NULL) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    n = fread(settings, 1, sizeof settings - 1, f);
    fclose(f);
    settings[n] = '\0';

    module = LoadLibraryA(argv[1]);
    if (module == NULL) {
        fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    for (i = 0; i < 4; ++i) {
        fns[i] = (void*)GetProcAddress(module, names[i]);
        if (fns[i] == NULL) {
            printf("missing-export %s\n", names[i]);
            return 2;
        }
    }
    AddVectoredExceptionHandler(1, Handler);

    rc = Report("DBSyncXE", CallRegister(fns[0], 0x11111111u, 0x22222222u, (uint32_t)(uintptr_t)settings));
    SecureZeroMemory(settings, sizeof settings);
    if (rc == 0 && company != NULL)
        rc = Report("SetEmpresa", CallStdcallDouble(fns[1], strtod(company, NULL)));
    if (rc == 0 && window) {
        rc = Report("Ex_F_Alcadas_Compra", CallRegister(fns[2], 0, 0, 0));
        if (rc == 0) rc = CloseWindows();
    }
    {
        /* LibExit has no arguments: any convention calls it. */
        int libExit = Report("LibExit", CallRegister(fns[3], 0, 0, 0));
        if (rc == 0) rc = libExit;
    }
    FreeLibrary(module);
    return rc;
}
