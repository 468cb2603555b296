// The Win32 renderer as the scripted user's presenter, in a file of its own: <windows.h>
// defines macros (GetRValue, RGB, MessageBox) that would rewrite the model's names in the
// tests.
#include "approval_fixture.h"
#include "platform/win32/renderer.h"

namespace approval_test {

Apresentacao ApresentaWin32() {
    auto* r = new w32r::TWin32Renderer();
    Apresentacao a;
    a.renderer =
        std::shared_ptr<void>(r, [](void* p) { delete static_cast<w32r::TWin32Renderer*>(p); });
    a.presenter = std::make_unique<ui::TPresentedBy<w32r::TWin32Renderer>>(*r);
    return a;
}

}  // namespace approval_test
