// The exported entry points on Linux and other POSIX systems: the load steps run when
// the library is loaded (a constructor of the shared object), and errors leave the
// exports as C++ exceptions (sys::Exception and derived).
#include "module/exports.h"
#include "module/exports_internal.h"

namespace {

__attribute__((constructor)) void AoCarregar() {
    module::CarregaBiblioteca();
}

}  // namespace

void ALCADAS_REGISTER DBSyncXE(int32_t, int32_t, const char* settings) {
    module::SincronizaConexao(settings);
}

void ALCADAS_STDCALL SetEmpresa(double empresa) {
    module::MudaEmpresa(empresa);
}

void ALCADAS_REGISTER Ex_F_Alcadas_Compra(int32_t, bool modal) {
    module::AbreAlcadas(modal);
}

void LibExit() {
    module::LiberaBiblioteca();
}
