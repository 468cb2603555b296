// The toolbar strip of the module's own dialogs (copy, simulation and check, approver
// replacement): the dialog's font, a white strip on top with a small margin, the toolbar
// and a line below it, and buttons with their caption under the glyph in navy bold; and
// the plain pieces those dialogs build their panels and in-memory tables from.
#pragma once

#include "platform/db/dataset.h"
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

// An empty label, 16 pixels high, on `parent`, owned by `form`.
ui::TLabel* Rotulo(ui::TForm* form, ui::TWinControl* parent, const char* name, int left, int top,
                   int width);

// A push button, 25 pixels high, that takes the focus with Tab, on `parent`, owned by `form`.
ui::TButton* Botao(ui::TForm* form, ui::TWinControl* parent, const char* name, const char* caption,
                   int left, int top, int width);

// The definition of a field of an in-memory table.
db::TFieldDef Campo(const char* name, db::TFieldType type, int size = 0);

}  // namespace approval
