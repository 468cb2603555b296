/* The module's exported entry points, with C linkage and their exact names; readable by
 * C and C++ hosts alike.
 *
 * On 32-bit x86 the host calls `DBSyncXE` and `Ex_F_Alcadas_Compra` with the register
 * convention (first three arguments in EAX, EDX, ECX) and `SetEmpresa` with stdcall; on
 * other architectures the natural calling convention is used. No export returns a
 * result.
 *
 * Errors (the database's or the module's message):
 * - Linux: they leave the export as C++ exceptions (`sys::Exception` and derived).
 * - Windows: a C++ exception cannot cross into a host built with another compiler, so
 *   nothing but a structured exception leaves an export: every error is raised with
 *   RaiseException, code ALCADAS_EXCEPTION_CODE, flags 0, and ALCADAS_EXCEPTION_PARAMETERS
 *   parameters (ExceptionInformation):
 *     [0] the message as UTF-16 text (const wchar_t*, zero-terminated)
 *     [1] its length in UTF-16 code units
 *     [2] the message in the ANSI code page (const char*, zero-terminated)
 *     [3] its length in bytes
 *   The texts belong to the module and stay valid until the next export is called on the
 *   same thread. The module has cleaned up before raising: a handler that unwinds (try /
 *   except, __except) and one that continues execution (a vectored handler returning
 *   EXCEPTION_CONTINUE_EXECUTION) both leave it in order; when execution continues the
 *   export returns to the host at once. */
#ifndef ALCADAS_MODULE_EXPORTS_H
#define ALCADAS_MODULE_EXPORTS_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdbool.h>
#include <stdint.h>
#endif

#if defined(__i386__)
#define ALCADAS_REGISTER __attribute__((regparm(3)))
#define ALCADAS_STDCALL __attribute__((stdcall))
#else
#define ALCADAS_REGISTER
#define ALCADAS_STDCALL
#endif

#ifdef __cplusplus
#define ALCADAS_C extern "C"
#else
#define ALCADAS_C
#endif
#if defined(_WIN32)
/* The DLL exports exactly the four names of M48813_QT31957.def, undecorated. */
#define ALCADAS_EXPORT ALCADAS_C
#else
#define ALCADAS_EXPORT ALCADAS_C __attribute__((visibility("default")))
#endif

/* The structured exception of an error on Windows ('ALC', customer bit, severity error). */
#define ALCADAS_EXCEPTION_CODE 0xE0414C43u
#define ALCADAS_EXCEPTION_PARAMETERS 4

/* Stores the host's connection settings (8-bit text, KEY=value lines) in the main
 * connection and opens it. The first two arguments are ignored. */
ALCADAS_EXPORT void ALCADAS_REGISTER DBSyncXE(int32_t ignorado1, int32_t ignorado2,
                                              const char* settings);
/* Sets the company of the database session. */
ALCADAS_EXPORT void ALCADAS_STDCALL SetEmpresa(double empresa);
/* Creates and shows a rule-set list window; `modal` true shows it modally (after the
 * server clock check) and destroys it before returning. */
ALCADAS_EXPORT void ALCADAS_REGISTER Ex_F_Alcadas_Compra(int32_t ignorado, bool modal);
/* Destroys the module-wide instances and shuts the user-interface components down. */
ALCADAS_EXPORT void LibExit(void);

/* Types of the exports, for hosts that resolve them by name. */
typedef void ALCADAS_REGISTER (*TDBSyncXE)(int32_t, int32_t, const char*);
typedef void ALCADAS_STDCALL (*TSetEmpresa)(double);
typedef void ALCADAS_REGISTER (*TEx_F_Alcadas_Compra)(int32_t, bool);
typedef void (*TLibExit)(void);

#endif
