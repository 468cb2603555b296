// The toolbar strip of the module's own dialogs (copy, simulation and check): the dialog's
// font, a white strip on top with a small margin, the toolbar and a line below it, and
// buttons with their caption under the glyph in navy bold.
#pragma once

#include "platform/ui/forms.h"
#include "platform/ui/stdctrls.h"

namespace approval {

struct TBarraDialogo {
    ui::TPanel* Painel = nullptr;  // the strip, aligned to the top of the form
    ui::TBevel* Linha = nullptr;   // its bottom line
    ui::TPanel* Margem = nullptr;  // the margin above the toolbar
    ui::TToolBar* Barra = nullptr;
};

// Sets the dialog's font and builds the strip (components named Panel_ToolBar,
// Bevel_Panel, Panel_TopToolBar and ToolBar1), owned by `form`.
TBarraDialogo MontaBarraDialogo(ui::TForm* form);

// A speed button on `bar`, owned by `form`.
ui::TSpeedButton* BotaoBarra(ui::TForm* form, ui::TToolBar* bar, const char* name,
                             const char* caption, const char* hint, const char* glyph);

}  // namespace approval
