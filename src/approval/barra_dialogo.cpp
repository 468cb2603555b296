/*
 * Gives dialogs a common look through small factory functions: one makes the white toolbar strip,
 * the others a toolbar button, a label, a push button or a field definition. A dialog calls
 * MontaBarraDialogo first and passes the Barra it returns to BotaoBarra. Controls are created with
 * the form as owner and get their visual parent separately, so the form frees them and callers
 * keep plain pointers. No click handler is attached here; the caller does that.
 */
#include "approval/barra_dialogo.h"

namespace approval {

TBarraDialogo MontaBarraDialogo(ui::TForm* form) {
    ui::TFont font;
    font.Name = "Tahoma";
    font.SetHeight(-11);
    font.Color = ui::clBlack;
    form->SetFont(font);

    TBarraDialogo b;
    b.Painel = new ui::TPanel(form);
    b.Painel->SetName("Panel_ToolBar");
    b.Painel->SetParent(form);
    b.Painel->SetAlign(ui::TAlign::alTop);
    b.Painel->SetHeight(37);
    b.Painel->SetColor(ui::clWhite);
    b.Painel->SetBevelOuter(ui::TBevelCut::bvNone);

    b.Linha = new ui::TBevel(form);
    b.Linha->SetName("Bevel_Panel");
    b.Linha->SetParent(b.Painel);
    b.Linha->SetAlign(ui::TAlign::alBottom);
    b.Linha->SetHeight(3);
    b.Linha->SetShape(ui::TBevelShape::bsBottomLine);

    // The margin and the toolbar are both aligned to the top of the strip, where they take 5 and
    // 30 pixels of its height.
    b.Margem = new ui::TPanel(form);
    b.Margem->SetName("Panel_TopToolBar");
    b.Margem->SetParent(b.Painel);
    b.Margem->SetAlign(ui::TAlign::alTop);
    b.Margem->SetHeight(5);
    b.Margem->SetColor(ui::clWhite);
    b.Margem->SetBevelOuter(ui::TBevelCut::bvNone);

    b.Barra = new ui::TToolBar(form);
    b.Barra->SetName("ToolBar1");
    b.Barra->SetParent(b.Painel);
    b.Barra->SetAlign(ui::TAlign::alTop);
    b.Barra->SetHeight(30);
    b.Barra->SetColor(ui::clWhite);
    b.Barra->SetButtonSize(70, 26);
    b.Barra->Flat = true;
    b.Barra->ShowCaptions = true;
    return b;
}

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
    // The glyph image holds two pictures side by side, for the enabled and the disabled button.
    b->NumGlyphs = 2;
    b->SetFontColor(ui::clNavy);
    b->SetFontStyle(ui::fsBold);
    return b;
}

ui::TLabel* Rotulo(ui::TForm* form, ui::TWinControl* parent, const char* name, int left, int top,
                   int width) {
    auto* l = new ui::TLabel(form);
    l->SetName(name);
    l->SetParent(parent);
    l->SetBounds(left, top, width, 16);
    // Cleared explicitly, so the label shows nothing until the dialog writes to it.
    l->SetCaption("");
    return l;
}

ui::TButton* Botao(ui::TForm* form, ui::TWinControl* parent, const char* name, const char* caption,
                   int left, int top, int width) {
    auto* b = new ui::TButton(form);
    b->SetName(name);
    b->SetParent(parent);
    b->SetCaption(caption);
    b->SetBounds(left, top, width, 25);
    b->SetTabStop(true);
    return b;
}

db::TFieldDef Campo(const char* name, db::TFieldType type, int size) {
    db::TFieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    return d;
}

}  // namespace approval
