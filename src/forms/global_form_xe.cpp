/*
 * Builds the common frame of the framework's windows and supplies the helpers derived windows use
 * to fill its toolbar. Every control is owned by the form and placed in a parent made just before
 * it, so the order of construction matters. Key presses reach the form first, where Enter is
 * turned into a move between fields or grid columns. Two further routines work on a dataset's
 * fields alone and touch nothing in the window.
 */
#include "forms/global_form_xe.h"

#include "platform/ui/dbctrls.h"

namespace forms {

TCF_Global_FormXE::TCF_Global_FormXE(ui::TComponent* AOwner) : ui::TForm(AOwner) {
    SetName("CF_Global_FormXE");
    SetCaption("<Inserir um Título>");
    SetBorderStyle(ui::TFormBorderStyle::bsSingle);
    SetPosition(ui::TPosition::poScreenCenter);
    SetClientSize(615, 335);
    SetColor(ui::clBtnFace);
    ui::TFont font;
    font.Name = "MS Sans Serif";
    // By the VCL convention a negative height measures the characters without internal leading; 11
    // pixels at 96 dpi is about 8 points.
    font.SetHeight(-11);
    font.Color = ui::clBlack;
    SetFont(font);
    // Lets the form see each key before the focused control does; without it FormKeyPress could
    // not take Enter away from an edit field.
    SetKeyPreview(true);

    Panel_ToolBar = new ui::TPanel(this);
    Panel_ToolBar->SetName("Panel_ToolBar");
    Panel_ToolBar->SetParent(this);
    Panel_ToolBar->SetAlign(ui::TAlign::alTop);
    Panel_ToolBar->SetHeight(37);
    Panel_ToolBar->SetColor(ui::clWhite);
    Panel_ToolBar->SetBevelOuter(ui::TBevelCut::bvNone);

    Panel_TopToolBar = new ui::TPanel(this);
    Panel_TopToolBar->SetName("Panel_TopToolBar");
    Panel_TopToolBar->SetParent(Panel_ToolBar);
    Panel_TopToolBar->SetAlign(ui::TAlign::alTop);
    Panel_TopToolBar->SetHeight(5);
    Panel_TopToolBar->SetColor(ui::clWhite);
    Panel_TopToolBar->SetBevelOuter(ui::TBevelCut::bvNone);

    Bevel_Panel = new ui::TBevel(this);
    Bevel_Panel->SetName("Bevel_Panel");
    Bevel_Panel->SetParent(Panel_ToolBar);
    Bevel_Panel->SetAlign(ui::TAlign::alBottom);
    Bevel_Panel->SetHeight(3);
    Bevel_Panel->SetShape(ui::TBevelShape::bsBottomLine);

    ToolBar1 = new ui::TToolBar(this);
    ToolBar1->SetName("ToolBar1");
    ToolBar1->SetParent(Panel_ToolBar);
    ToolBar1->SetAlign(ui::TAlign::alTop);
    ToolBar1->SetHeight(30);
    ToolBar1->SetColor(ui::clWhite);
    ToolBar1->SetButtonSize(70, 26);
    ToolBar1->Flat = false;
    ToolBar1->ShowCaptions = true;

    Panel_Separator_1 = new ui::TPanel(this);
    Panel_Separator_1->SetName("Panel_Separator_1");
    Panel_Separator_1->SetParent(ToolBar1);
    Panel_Separator_1->SetBounds(0, 0, 1, 26);
    Panel_Separator_1->SetColor(ui::clWhite);
    Panel_Separator_1->SetBevelOuter(ui::TBevelCut::bvNone);

    Template_Separator1 = AddToolSeparator("Template_Separator1", 4);

    OnKeyPress = [this](ui::TObject* s, wchar_t& k) { FormKeyPress(s, k); };
}

// ToolBar1 must exist before this is called. The form owns the button, so callers keep the pointer
// but never delete it.
ui::TSpeedButton* TCF_Global_FormXE::AddToolButton(const std::string& name,
                                                   const std::string& caption,
                                                   const std::string& hint, bool showHint,
                                                   const std::string& glyph, int width) {
    auto* b = new ui::TSpeedButton(this);
    b->SetName(name);
    b->SetParent(ToolBar1);
    // Each tool starts at 0,0; only width and height matter, as the toolbar arranges its children.
    b->SetBounds(0, 0, width, 26);
    b->SetCaption(caption);
    b->SetHint(hint);
    b->SetShowHint(showHint);
    b->SetFlat(true);
    b->SetLayout(ui::TButtonLayout::blGlyphTop);
    b->SetGlyph(ui::TGlyph{glyph, {}});
    // The glyph is treated as two images side by side, the second one for the disabled state.
    b->NumGlyphs = 2;
    b->SetFontName("MS Sans Serif");
    b->SetFontColor(ui::clNavy);
    b->SetFontStyle(ui::fsBold);
    return b;
}

ui::TToolButton* TCF_Global_FormXE::AddToolSeparator(const std::string& name, int width) {
    auto* s = new ui::TToolButton(this);
    s->SetName(name);
    s->SetParent(ToolBar1);
    s->SetStyle(ui::TToolButtonStyle::tbsSeparator);
    s->SetWidth(width);
    return s;
}

// With no active control the cast gives null, and Enter takes the field path below.
void TCF_Global_FormXE::FormKeyPress(ui::TObject*, wchar_t& Key) {
    if (Key != 13) return;
    if (auto* grid = dynamic_cast<ui::TDBGrid*>(ActiveControl())) {
        // The grid still receives the Enter after its selected column moved.
        if (grid->SelectedIndex() < grid->ColumnCount() - 1)
            grid->SetSelectedIndex(grid->SelectedIndex() + 1);
        else
            grid->SetSelectedIndex(0);
        return;
    }
    // Key is a reference, so zeroing it consumes the Enter before the focus moves.
    Key = 0;
    SelectNext(true);
}

// The fields must already exist, since a dataset without fields is left untouched. A key that
// matches no field is ignored without an error, and case counts: "codigo" does not match "CODIGO".
void TCF_Global_FormXE::SetFlagKey(db::TDataSet* DataSet, const std::vector<std::string>& Keys) {
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        db::TField& f = DataSet->Fields(i);
        bool isKey = false;
        for (const std::string& k : Keys) isKey = isKey || f.FieldName() == k;
        if (isKey)
            f.ProviderFlags = db::TProviderFlags{db::pfInUpdate, db::pfInWhere, db::pfInKey};
        else
            f.ProviderFlags >> db::pfInWhere;
    }
}

// Overwrites whatever SetFlagKey gave the same fields, so the call made last decides.
void TCF_Global_FormXE::SetFlagField(db::TDataSet* DataSet, const std::vector<std::string>& Field,
                                     db::TProviderFlags Flags) {
    for (const std::string& name : Field) {
        db::TField& f = DataSet->FieldByName(name);
        f.ProviderFlags = Flags;
        // A field that is not required may be left blank when the record is posted.
        f.Required = false;
    }
}

}  // namespace forms
