// The exported entry points of the Windows DLL.
//
// Load steps: Windows runs a DLL's initialisation under the loader lock, where nothing
// may create windows or threads or load libraries. So the DLL has no DllMain of its own
// and the load steps (session object, search dialogs, date pattern, in that order) run
// once, on the host's thread, at the start of the first export the host calls, before
// that export's own steps. Nothing the host can observe happens in between: the load
// steps do no database work, and the host's first call is DBSyncXE (or LibExit).
//
// Errors: each export runs its steps inside a barrier that catches every C++ exception,
// keeps the message, and only then, with nothing of the module left on the stack to
// clean up, raises the structured exception that exports.h describes. Nothing else
// leaves an export.
#include <windows.h>

#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "module/exports.h"
#include "module/exports_internal.h"
#include "platform/base/exceptions.h"

namespace {

// Whether the load steps have run. Every export is called on the host's user-interface
// thread; the lock only keeps a host that breaks that rule from running them twice.
std::mutex cargaMutex;
bool carregada = false;

// The texts of the last error raised on this thread (exports.h: valid until the next
// export call on the thread).
thread_local std::wstring erroUtf16;
thread_local std::string erroAnsi;

void GuardaMensagem(const std::string& utf8) {
    erroUtf16.clear();
    erroAnsi.clear();
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        nullptr, 0);
    erroUtf16.resize(static_cast<size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                          erroUtf16.data(), n);
    const int m = ::WideCharToMultiByte(CP_ACP, 0, erroUtf16.data(),
                                        static_cast<int>(erroUtf16.size()), nullptr, 0, nullptr,
                                        nullptr);
    erroAnsi.resize(static_cast<size_t>(m));
    ::WideCharToMultiByte(CP_ACP, 0, erroUtf16.data(), static_cast<int>(erroUtf16.size()),
                          erroAnsi.data(), m, nullptr, nullptr);
}

// Runs the load steps (once) and then `passos`; true when they succeeded, otherwise the
// message is kept for Levanta.
template <typename F>
bool Executa(F&& passos) noexcept {
    try {
        {
            std::lock_guard<std::mutex> g(cargaMutex);
            if (!carregada) {
                module::CarregaBiblioteca();
                carregada = true;
            }
        }
        passos();
        return true;
    } catch (const sys::Exception& e) {
        GuardaMensagem(e.Message());
    } catch (const std::bad_alloc&) {
        GuardaMensagem("Memória insuficiente.");
    } catch (const std::exception& e) {
        GuardaMensagem(e.what());
    } catch (...) {
        GuardaMensagem("Erro desconhecido no módulo.");
    }
    return false;
}

// Raises the kept message to the host.
void Levanta() {
    const ULONG_PTR parametros[ALCADAS_EXCEPTION_PARAMETERS] = {
        reinterpret_cast<ULONG_PTR>(erroUtf16.c_str()), erroUtf16.size(),
        reinterpret_cast<ULONG_PTR>(erroAnsi.c_str()), erroAnsi.size()};
    ::RaiseException(ALCADAS_EXCEPTION_CODE, 0, ALCADAS_EXCEPTION_PARAMETERS, parametros);
}

}  // namespace

void ALCADAS_REGISTER DBSyncXE(int32_t, int32_t, const char* settings) {
    if (!Executa([settings] { module::SincronizaConexao(settings); })) Levanta();
}

void ALCADAS_STDCALL SetEmpresa(double empresa) {
    if (!Executa([empresa] { module::MudaEmpresa(empresa); })) Levanta();
}

void ALCADAS_REGISTER Ex_F_Alcadas_Compra(int32_t, bool modal) {
    if (!Executa([modal] { module::AbreAlcadas(modal); })) Levanta();
}

void LibExit() {
    if (!Executa([] { module::LiberaBiblioteca(); })) Levanta();
}
