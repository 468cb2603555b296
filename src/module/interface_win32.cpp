// The Win32 renderer as the module's user interface: attached when a window is first
// shown, on the host's thread inside the export that shows it (never while the DLL is
// being loaded: nothing runs under the loader lock), and released by LibExit.
#include <memory>

#include "module/exports_internal.h"
#include "platform/ui/forms.h"
#include "platform/win32/renderer.h"

namespace module {
namespace {

std::unique_ptr<w32r::TWin32Renderer> Renderer;

}  // namespace

// Makes sure someone can present the module's windows: a user interface already attached
// (the renderer of an earlier call, or a test's scripted user) is used as it is;
// otherwise the Win32 renderer is attached.
void GaranteInterface() {
    if (ui::Application->UserInterface() != nullptr) return;
    Renderer = std::make_unique<w32r::TWin32Renderer>();
}

void LiberaInterface() {
    Renderer.reset();
}

}  // namespace module
