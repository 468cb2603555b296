/*
 * Builds the controls that both search dialogs have in common and holds the small steps they run
 * alike. The two builders create everything with the form as owner and hand back plain pointers,
 * from which a dialog fills its own members. The word box must exist before the menus, since one
 * of them is attached to it. No handler is bound here, so the buttons and menu items have no
 * action until the dialog binds its own. The other functions work on the controls and dataset they
 * are given and keep no state.
 */
#include "search/search_layout.h"

#include "platform/base/exceptions.h"

namespace search {

namespace {

// `form` owns the button while `bar` is the parent that shows it. The width of 70 matches the
// bar's button size; a caller that needs more sets it afterwards, as B_Localiza does with 76.
ui::TSpeedButton* BotaoBarra(ui::TForm* form, ui::TToolBar* bar, const char* name,
                             const char* caption, const char* glyph) {
    auto* b = new ui::TSpeedButton(form);
    b->SetName(name);
    b->SetParent(bar);
    b->SetBounds(0, 0, 70, 26);
    b->SetCaption(caption);
    b->SetFlat(true);
    b->SetLayout(ui::TButtonLayout::blGlyphTop);
    b->SetGlyph(ui::TGlyph{glyph, {}});
    b->SetFontColor(ui::clNavy);
    b->SetFontStyle(ui::fsBold);
    return b;
}

}  // namespace

TBarraEPainel CriaBarraEPainel(ui::TForm* form, const TMedidasPainel& medidas) {
    TBarraEPainel c{};

    // ---- toolbar
    c.Panel_ToolBar = new ui::TPanel(form);
    c.Panel_ToolBar->SetName("Panel_ToolBar");
    c.Panel_ToolBar->SetParent(form);
    c.Panel_ToolBar->SetAlign(ui::TAlign::alTop);
    c.Panel_ToolBar->SetHeight(34);
    c.Panel_ToolBar->SetColor(ui::clWhite);
    c.Panel_ToolBar->SetBevelOuter(ui::TBevelCut::bvNone);
    c.ToolBar2 = new ui::TToolBar(form);
    c.ToolBar2->SetName("ToolBar2");
    c.ToolBar2->SetParent(c.Panel_ToolBar);
    c.ToolBar2->SetAlign(ui::TAlign::alClient);
    c.ToolBar2->SetColor(ui::clWhite);
    c.ToolBar2->SetButtonSize(70, 30);
    c.ToolBar2->Flat = true;
    c.ToolBar2->ShowCaptions = true;
    c.B_OK = BotaoBarra(form, c.ToolBar2, "B_OK", "&OK", "ok");
    c.B_Cancela = BotaoBarra(form, c.ToolBar2, "B_Cancela", "&Cancela", "cancel");
    c.ToolButton1 = new ui::TToolButton(form);
    c.ToolButton1->SetName("ToolButton1");
    c.ToolButton1->SetParent(c.ToolBar2);
    c.ToolButton1->SetStyle(ui::TToolButtonStyle::tbsDivider);
    c.ToolButton1->SetWidth(8);
    c.B_Localiza = BotaoBarra(form, c.ToolBar2, "B_Localiza", "&Localizar", "find");
    c.B_Localiza->SetWidth(76);
    c.B_Localiza->SetHint("Localiza um registro");
    c.B_Localiza->SetShowHint(true);
    c.B_Localiza->SetEnabled(false);
    c.B_Tabela = BotaoBarra(form, c.ToolBar2, "B_Tabela", "&Tabela", "search");
    c.B_Tabela->SetVisible(false);

    // ---- search panel
    c.Panel1 = new ui::TPanel(form);
    c.Panel1->SetName("Panel1");
    c.Panel1->SetParent(form);
    c.Panel1->SetAlign(ui::TAlign::alTop);
    c.Panel1->SetHeight(64);
    c.Panel1->SetBevelOuter(ui::TBevelCut::bvNone);
    c.ComboBox1 = new ui::TComboBox(form);
    c.ComboBox1->SetName("ComboBox1");
    c.ComboBox1->SetParent(c.Panel1);
    // A pick-only list: its text is later used as the column name, and that of ComboBox2 as the
    // operator, for which CondicaoPredicado raises on unknown text.
    c.ComboBox1->Style = ui::TComboBoxStyle::csDropDownList;
    c.ComboBox1->SetBounds(8, 8, medidas.larguraColuna, 21);
    c.ComboBox1->SetTabStop(true);
    c.ComboBox2 = new ui::TComboBox(form);
    c.ComboBox2->SetName("ComboBox2");
    c.ComboBox2->SetParent(c.Panel1);
    c.ComboBox2->Style = ui::TComboBoxStyle::csDropDownList;
    c.ComboBox2->SetBounds(medidas.esquerdaOperador, 8, medidas.larguraOperador, 21);
    c.ComboBox2->SetTabStop(true);
    c.ComboBox2->SetItems(OperadoresPesquisa());
    c.Word_Search = new ui::TEdit(form);
    c.Word_Search->SetName("Word_Search");
    c.Word_Search->SetParent(c.Panel1);
    c.Word_Search->SetBounds(medidas.esquerdaPalavra, 8, medidas.larguraPalavra, 21);
    c.Word_Search->SetTabStop(true);
    c.RadioMaiuscula = new ui::TRadioButton(form);
    c.RadioMaiuscula->SetName("RadioMaiuscula");
    c.RadioMaiuscula->SetParent(c.Panel1);
    c.RadioMaiuscula->SetCaption("&Maiúsculas");
    // The three buttons are 17 high and start at 4, 23 and 42, so 2 remain between them and the
    // last ends at 59, inside the panel's 64.
    c.RadioMaiuscula->SetBounds(medidas.esquerdaCaixa, 4, 100, 17);
    c.RadioMaiuscula->SetTabStop(true);
    c.RadioMinuscula = new ui::TRadioButton(form);
    c.RadioMinuscula->SetName("RadioMinuscula");
    c.RadioMinuscula->SetParent(c.Panel1);
    // The accelerator is N because M already belongs to RadioMaiuscula.
    c.RadioMinuscula->SetCaption("Mi&núsculas");
    c.RadioMinuscula->SetBounds(medidas.esquerdaCaixa, 23, 100, 17);
    c.RadioIdentico = new ui::TRadioButton(form);
    c.RadioIdentico->SetName("RadioIdentico");
    c.RadioIdentico->SetParent(c.Panel1);
    c.RadioIdentico->SetCaption("&Idêntico");
    c.RadioIdentico->SetBounds(medidas.esquerdaCaixa, 42, 100, 17);
    c.RadioMaiuscula->SetChecked(true);
    return c;
}

TMenusPesquisa CriaMenus(ui::TForm* form, ui::TEdit* Word_Search) {
    TMenusPesquisa m{};
    m.PopupMenu1 = new ui::TPopupMenu(form);
    m.PopupMenu1->SetName("PopupMenu1");
    m.Pesquisar1 =
        m.PopupMenu1->AddItem(form, "Pesquisar1", "&Localizar", ui::ShortCut(ui::VK_F3, 0));
    m.N1 = m.PopupMenu1->AddItem(form, "N1", "-");
    m.OK1 = m.PopupMenu1->AddItem(form, "OK1", "OK", ui::ShortCut(ui::VK_RETURN, 0));
    m.Cancela1 = m.PopupMenu1->AddItem(form, "Cancela1", "Cancela", ui::ShortCut(ui::VK_ESCAPE, 0));
    form->SetPopupMenu(m.PopupMenu1);
    m.PopupMenu2 = new ui::TPopupMenu(form);
    m.PopupMenu2->SetName("PopupMenu2");
    // Enter is also the shortcut of OK1. The word box has its own menu so that Enter there
    // searches, while in the form's menu it accepts.
    m.Localizar1 =
        m.PopupMenu2->AddItem(form, "Localizar1", "Localizar", ui::ShortCut(ui::VK_RETURN, 0));
    Word_Search->SetPopupMenu(m.PopupMenu2);
    return m;
}

// The nine operators accept 0 to 8. An empty list accepts no index and ends at -1.
void SelecionaItem(ui::TComboBox* combo, int index) {
    if (index >= 0 && index < static_cast<int>(combo->Items().size()))
        combo->SetItemIndex(index);
    else
        combo->SetItemIndex(-1);
}

TCaixaPesquisa CaixaEscolhida(const ui::TRadioButton* RadioMaiuscula,
                              const ui::TRadioButton* RadioMinuscula) {
    if (RadioMaiuscula->Checked()) return TCaixaPesquisa::Maiusculas;
    if (RadioMinuscula->Checked()) return TCaixaPesquisa::Minusculas;
    // Also the answer when none of the buttons is checked.
    return TCaixaPesquisa::Identico;
}

void EscolheLinhaUnica(db::TDataSet& dados, ui::TSpeedButton* B_OK) {
    if (dados.IsEmpty()) return;
    // Stepping once past the first row tells one row from several without counting them: after a
    // single row Next reaches the end. With more rows the exception also skips whatever the caller
    // has after this call.
    dados.First();
    dados.Next();
    if (!dados.Eof()) {
        dados.First();
        throw sys::EAbort();
    }
    B_OK->Click();
}

void FocoInicial(bool painelEmUso, ui::TEdit* Word_Search, ui::TWinControl* grade) {
    if (painelEmUso) {
        Word_Search->SetFocus();
        Word_Search->SelectAll();
    } else {
        grade->SetFocus();
    }
}

}  // namespace search
