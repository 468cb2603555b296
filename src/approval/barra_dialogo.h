// The toolbar buttons of the module's own dialogs (copy, simulation and check): caption
// under the glyph, navy bold text, flat, 65 x 26.
#pragma once

#include "platform/ui/forms.h"
#include "platform/ui/stdctrls.h"

namespace approval {

// A speed button on `bar`, owned by `form`.
ui::TSpeedButton* BotaoBarra(ui::TForm* form, ui::TToolBar* bar, const char* name,
                             const char* caption, const char* hint, const char* glyph);

}  // namespace approval
