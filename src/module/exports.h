// The module's exported entry points, with C linkage and their exact names.
//
// On 32-bit x86 the host calls `DBSyncXE` and `Ex_F_Alcadas_Compra` with the register
// convention (first three arguments in EAX, EDX, ECX) and `SetEmpresa` with stdcall; on
// other architectures the natural calling convention is used. No export returns a
// result; errors propagate to the host as C++ exceptions (`sys::Exception` and derived,
// whose message is the database's or the module's text).
#pragma once

#include <cstdint>

#if defined(__i386__)
#define ALCADAS_REGISTER __attribute__((regparm(3)))
#define ALCADAS_STDCALL __attribute__((stdcall))
#else
#define ALCADAS_REGISTER
#define ALCADAS_STDCALL
#endif

#define ALCADAS_EXPORT extern "C" __attribute__((visibility("default")))

// Stores the host's connection settings (8-bit text, KEY=value lines) in the main
// connection and opens it. The first two arguments are ignored.
ALCADAS_EXPORT void ALCADAS_REGISTER DBSyncXE(int32_t ignorado1, int32_t ignorado2,
                                              const char* settings);
// Sets the company of the database session.
ALCADAS_EXPORT void ALCADAS_STDCALL SetEmpresa(double empresa);
// Creates and shows a rule-set list window; `modal` true shows it modally (after the
// server clock check) and destroys it before returning.
ALCADAS_EXPORT void ALCADAS_REGISTER Ex_F_Alcadas_Compra(int32_t ignorado, bool modal);
// Destroys the module-wide instances and shuts the user-interface components down.
ALCADAS_EXPORT void LibExit();

// Types of the exports, for hosts that resolve them by name.
using TDBSyncXE = void ALCADAS_REGISTER (*)(int32_t, int32_t, const char*);
using TSetEmpresa = void ALCADAS_STDCALL (*)(double);
using TEx_F_Alcadas_Compra = void ALCADAS_REGISTER (*)(int32_t, bool);
using TLibExit = void (*)();
