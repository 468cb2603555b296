// What both search dialogs build and do alike: the toolbar, the search panel with its
// column list, operator list, word box and case rule, the two popup menus, the handlers
// those controls share, and the search steps the two dialogs run the same way.
//
// The dialogs keep their own members; the templates here fill and bind the members both
// declare under the same names (Panel_ToolBar, B_OK, ComboBox1, Word_Search, PopupMenu1,
// ...), so one piece of code serves both. User-interface thread only.
#pragma once

#include <string>

#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/ui/forms.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "search/search_clause.h"

namespace search {

// Where the search panel's controls sit; the dialogs differ only in these.
struct TMedidasPainel {
    int larguraColuna;     // ComboBox1 (the column list) starts at the panel's left
    int esquerdaOperador;  // ComboBox2
    int larguraOperador;
    int esquerdaPalavra;  // Word_Search
    int larguraPalavra;
    int esquerdaCaixa;  // the three case rule radio buttons
};

// The toolbar and search panel as CriaBarraEPainel makes them.
struct TBarraEPainel {
    ui::TPanel* Panel_ToolBar;
    ui::TToolBar* ToolBar2;
    ui::TSpeedButton* B_OK;
    ui::TSpeedButton* B_Cancela;
    ui::TToolButton* ToolButton1;
    ui::TSpeedButton* B_Localiza;
    ui::TSpeedButton* B_Tabela;
    ui::TPanel* Panel1;
    ui::TComboBox* ComboBox1;
    ui::TComboBox* ComboBox2;
    ui::TEdit* Word_Search;
    ui::TRadioButton* RadioMaiuscula;
    ui::TRadioButton* RadioMinuscula;
    ui::TRadioButton* RadioIdentico;
};

// The two popup menus as CriaMenus makes them.
struct TMenusPesquisa {
    ui::TPopupMenu* PopupMenu1;
    ui::TMenuItem* Pesquisar1;
    ui::TMenuItem* N1;
    ui::TMenuItem* OK1;
    ui::TMenuItem* Cancela1;
    ui::TPopupMenu* PopupMenu2;
    ui::TMenuItem* Localizar1;
};

// Makes the toolbar (OK, Cancela, a divider, Localizar disabled until a word is typed,
// the hidden Tabela) and below it the search panel, both aligned to the top of `form`
// and owned by it, in that order; the upper-case rule starts checked.
TBarraEPainel CriaBarraEPainel(ui::TForm* form, const TMedidasPainel& medidas);

// Makes the form's popup menu (Localizar on F3, OK on Enter, Cancela on Escape) and the
// word box's popup menu (Localizar on Enter), owned by `form`.
TMenusPesquisa CriaMenus(ui::TForm* form, ui::TEdit* Word_Search);

// Selects item `index` when it exists, otherwise leaves the list without a selection.
void SelecionaItem(ui::TComboBox* combo, int index);

// The case rule the radio buttons choose.
TCaixaPesquisa CaixaEscolhida(const ui::TRadioButton* RadioMaiuscula,
                              const ui::TRadioButton* RadioMinuscula);

// Ends a search over `dados`: nothing found leaves the dialog as it is; two or more rows
// leave the first one current and end the calling handler silently (sys::EAbort); exactly
// one row is the choice and `B_OK` is clicked.
void EscolheLinhaUnica(db::TDataSet& dados, ui::TSpeedButton* B_OK);

// The initial focus: the word box (its text selected) when the search panel is in use,
// the grid otherwise.
void FocoInicial(bool painelEmUso, ui::TEdit* Word_Search, ui::TWinControl* grade);

// Fills a dialog's toolbar and search panel members.
template <class Dialogo>
void MontaBarraEPainel(Dialogo* d, const TMedidasPainel& medidas) {
    const TBarraEPainel c = CriaBarraEPainel(d, medidas);
    d->Panel_ToolBar = c.Panel_ToolBar;
    d->ToolBar2 = c.ToolBar2;
    d->B_OK = c.B_OK;
    d->B_Cancela = c.B_Cancela;
    d->ToolButton1 = c.ToolButton1;
    d->B_Localiza = c.B_Localiza;
    d->B_Tabela = c.B_Tabela;
    d->Panel1 = c.Panel1;
    d->ComboBox1 = c.ComboBox1;
    d->ComboBox2 = c.ComboBox2;
    d->Word_Search = c.Word_Search;
    d->RadioMaiuscula = c.RadioMaiuscula;
    d->RadioMinuscula = c.RadioMinuscula;
    d->RadioIdentico = c.RadioIdentico;
}

// Fills a dialog's popup menu members (its Word_Search must exist).
template <class Dialogo>
void MontaMenus(Dialogo* d) {
    const TMenusPesquisa m = CriaMenus(d, d->Word_Search);
    d->PopupMenu1 = m.PopupMenu1;
    d->Pesquisar1 = m.Pesquisar1;
    d->N1 = m.N1;
    d->OK1 = m.OK1;
    d->Cancela1 = m.Cancela1;
    d->PopupMenu2 = m.PopupMenu2;
    d->Localizar1 = m.Localizar1;
}

// Binds the handlers of the toolbar, the menus and the word box.
template <class Dialogo>
void LigaEventosPesquisa(Dialogo* d) {
    d->B_OK->OnClick = ui::Bind(d, &Dialogo::B_OKClick);
    d->B_Cancela->OnClick = ui::Bind(d, &Dialogo::B_CancelaClick);
    d->B_Localiza->OnClick = ui::Bind(d, &Dialogo::B_LocalizaClick);
    d->Pesquisar1->OnClick = ui::Bind(d, &Dialogo::Pesquisar1Click);
    d->OK1->OnClick = ui::Bind(d, &Dialogo::OK1Click);
    d->Cancela1->OnClick = ui::Bind(d, &Dialogo::Cancela1Click);
    d->Localizar1->OnClick = ui::Bind(d, &Dialogo::Localizar1Click);
    d->Word_Search->OnChange = ui::Bind(d, &Dialogo::Word_SearchChange);
    d->Word_Search->OnKeyDown = ui::Bind(d, &Dialogo::Word_SearchKeyDown);
}

// Writes the search panel's filter into the text of `query` (the condition from the
// dialog's Predicado) and returns the value for the search parameter. The parameter is
// left for the caller to set, after any further lines it adds.
template <class Dialogo>
std::string EscreveFiltro(Dialogo* d, db::TQuery& query) {
    const TCaixaPesquisa caixa = CaixaEscolhida(d->RadioMaiuscula, d->RadioMinuscula);
    const std::string operador = d->ComboBox2->Text();
    const std::string valor = TextoCaixa(d->Word_Search->Text(), caixa);
    // The text is edited in place: an ORDER BY line after its marker stays.
    InsereFiltro(query.SQL, "WHERE " + ExpressaoColuna(d->ComboBox1->Text(), caixa) + " " +
                                d->Predicado(operador, valor));
    return ValorPredicado(operador, valor);
}

}  // namespace search
