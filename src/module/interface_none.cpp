// The module's user interface where the build has no renderer (the Windows build, until
// its Win32 renderer exists): windows can be shown only to a user interface that is
// already attached (a test's scripted user). Otherwise opening the window fails with a
// clear error raised to the host, before any window or database work; nothing is shown
// and the call does not pretend to have succeeded.
#include "module/exports_internal.h"
#include "platform/base/exceptions.h"
#include "platform/ui/forms.h"

namespace module {

void GaranteInterface() {
    if (ui::Application->UserInterface() != nullptr) return;
    throw sys::Exception(
        "A janela não pode ser mostrada: esta versão do módulo ainda não tem a interface de "
        "janelas do Windows.");
}

void LiberaInterface() {}

}  // namespace module
