#include "approval/barra_dialogo.h"

namespace approval {

ui::TSpeedButton* BotaoBarra(ui::TForm* form, ui::TToolBar* bar, const char* name,
                             const char* caption, const char* hint, const char* glyph) {
    auto* b = new ui::TSpeedButton(form);
    b->SetName(name);
    b->SetParent(bar);
    b->SetBounds(0, 0, 65, 26);
    b->SetCaption(caption);
    b->SetHint(hint);
    b->SetShowHint(true);
    b->SetFlat(true);
    b->SetLayout(ui::TButtonLayout::blGlyphTop);
    b->SetGlyph(ui::TGlyph{glyph, {}});
    b->NumGlyphs = 2;
    b->SetFontColor(ui::clNavy);
    b->SetFontStyle(ui::fsBold);
    return b;
}

}  // namespace approval
