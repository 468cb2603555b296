/*
 * A modal dialog that runs a SELECT given by the caller, lets the user filter and sort the rows,
 * and returns one column of the chosen row. Rows go from query through dspMain and cdsMain to the
 * grid. Open builds the statement and shows the form; while it is shown, the search button and the
 * column titles rewrite query.SQL and reopen the datasets. Each opening runs cdsMainAfterOpen,
 * which hides ROWID again. Menus and double clicks go through the buttons, so each action has one
 * path.
 */
#include "search/pesquisa_global_xe.h"

#include "module/global_library.h"
#include "platform/base/exceptions.h"
#include "search/search_clause.h"
#include "search/search_layout.h"

namespace search {

namespace {

// Compares in upper case, so "rowid" and "RowId" match too.
bool EhRowid(const std::string& nome) {
    return TextoCaixa(nome, TCaixaPesquisa::Maiusculas) == "ROWID";
}

}  // namespace

// The library may not exist yet when the form is created; the query then starts without a
// connection and Open sets it.
TF_PesquisaGlobalXE::TF_PesquisaGlobalXE(ui::TComponent* AOwner)
    : ui::TForm(AOwner),
      query(module::Global_Library ? &module::Global_Library->DBXConnection : nullptr),
      dspMain(&query),
      cdsMain(&dspMain),
      DataSource1(&cdsMain) {
    SetName("F_PesquisaGlobalXE");
    SetCaption("Pesquisa ");
    SetClientSize(506, 360);
    SetPosition(ui::TPosition::poDesigned);
    SetLeft(192);
    SetTop(114);
    ui::TFont font;
    font.Name = "MS Sans Serif";
    font.SetHeight(-11);
    font.Color = ui::clBlack;
    SetFont(font);
    query.Name = "query";
    dspMain.Name = "dspMain";
    cdsMain.Name = "cdsMain";
    DataSource1.Name = "DataSource1";

    // ---- toolbar and search panel
    MontaBarraEPainel(this, TMedidasPainel{130, 144, 86, 236, 152, 396});

    // ---- grid
    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->SetName("DBGrid1");
    DBGrid1->SetParent(this);
    DBGrid1->SetAlign(ui::TAlign::alClient);
    DBGrid1->SetTabStop(true);
    DBGrid1->SetReadOnly(true);
    DBGrid1->Options = ui::dgTitles | ui::dgIndicator | ui::dgColumnResize | ui::dgColLines |
                       ui::dgRowLines | ui::dgTabs | ui::dgTitleClick | ui::dgTitleHotTrack;
    DBGrid1->SetDataSource(&DataSource1);

    // ---- menus
    MontaMenus(this);
    DBGrid1->SetPopupMenu(PopupMenu1);

    // ---- handlers
    OnShow = ui::Bind(this, &TF_PesquisaGlobalXE::FormShow);
    LigaEventosPesquisa(this);
    DBGrid1->OnDblClick = ui::Bind(this, &TF_PesquisaGlobalXE::DBGrid1DblClick);
    DBGrid1->OnTitleClick = ui::Bind(this, &TF_PesquisaGlobalXE::DBGrid1TitleClick);
    cdsMain.AfterOpen = ui::Bind(this, &TF_PesquisaGlobalXE::cdsMainAfterOpen);

    SetActiveControl(Word_Search);
}

// The event is detached first so that it cannot reach a form being destroyed, and the grid lets go
// of the data source before the datasets close.
TF_PesquisaGlobalXE::~TF_PesquisaGlobalXE() {
    cdsMain.AfterOpen = nullptr;
    DBGrid1->SetDataSource(nullptr);
    cdsMain.Close();
    query.Close();
}

// Positions are counted from 1, and ResultField and DefaultField both count a ROWID column.
// Returns an empty Variant unless the dialog ends with mrOk. Throws when ResultField is outside
// the columns of the result.
sys::Variant TF_PesquisaGlobalXE::Open(const std::string& SQL, int ResultField, int DefaultField,
                                       int DefaultOperator, pgStyle Style,
                                       const std::string& OrderField) {
    // 1. The statement inside the marker lines, with the initial order.
    cdsMain.Close();
    if (module::Global_Library) query.SetConnection(&module::Global_Library->DBXConnection);
    query.SQL.Clear();
    // Wrapping the caller's statement as a subselect lets a WHERE and an ORDER BY be added outside
    // it, even if it has a WHERE of its own.
    query.SQL.Add("SELECT * FROM (");
    query.SQL.Add(SQL);
    query.SQL.Add(")");
    query.SQL.Add(kMarcaWhere);
    query.SQL.Add(kMarcaOrderBy);
    if (!Trim(OrderField).empty()) query.SQL.Add("ORDER BY " + NomeEntreAspas(Trim(OrderField)));

    // 2.
    cdsMain.Open();

    if (Style == pgWordSearch) {
        // 3. Search columns: every column but ROWID; the default position counts it.
        B_Localiza->SetVisible(true);
        Panel1->SetVisible(true);
        Pesquisar1->SetEnabled(true);
        ComboBox1->ClearItems();
        int posRowid = -1;
        // ROWID goes into the list at first so that item positions match DefaultField; it is taken
        // out once the default has been selected.
        for (int i = 0; i < cdsMain.FieldCount(); ++i) {
            ComboBox1->AddItem(cdsMain.Fields(i).FieldName());
            if (EhRowid(cdsMain.Fields(i).FieldName())) posRowid = i;
        }
        SelecionaItem(ComboBox1, DefaultField - 1);
        if (posRowid >= 0) {
            // The name is kept because deleting an item shifts the positions. For ROWID, CODIGO,
            // NOME and DefaultField 3, NOME is selected at index 2 and found again at index 1. If
            // ROWID was the default, -1 is passed instead.
            const std::string escolhido = ComboBox1->Text();
            const bool rowidEscolhido = ComboBox1->ItemIndex() == posRowid;
            ComboBox1->DeleteItem(posRowid);
            // The chosen item keeps its selection after the ROWID item goes.
            SelecionaItem(ComboBox1, rowidEscolhido ? -1 : ComboBox1->IndexOf(escolhido));
        }
        SelecionaItem(ComboBox2, DefaultOperator - 1);
        // FormShow reads Tag to choose where the focus starts, so it must be set before ShowModal.
        Tag = 1;
    } else {
        // 4. Only the grid; F3 does nothing.
        B_Localiza->SetVisible(false);
        Panel1->SetVisible(false);
        Pesquisar1->SetEnabled(false);
        Tag = 0;
    }

    // 5.
    sys::Variant resultado;
    try {
        if (ShowModal() == ui::mrOk && cdsMain.Active()) {
            if (ResultField < 1 || ResultField > cdsMain.FieldCount())
                throw sys::Exception("A coluna de resultado " + std::to_string(ResultField) +
                                     " não existe na consulta de pesquisa.");
            // The value is read while the dataset is still open and on the chosen row; the dataset
            // is closed after that.
            resultado = cdsMain.Fields(ResultField - 1).Value();
        }
    } catch (...) {
        // Closes the dataset before passing the exception on, so a failed call does not leave it
        // open.
        cdsMain.Close();
        throw;
    }

    // 6.
    cdsMain.Close();
    return resultado;
}

std::string TF_PesquisaGlobalXE::Predicado(const std::string& operador, const std::string& valor) {
    (void)valor;  // the value travels as the parameter's value (ValorPredicado)
    return CondicaoPredicado(operador);
}

void TF_PesquisaGlobalXE::cdsMainAfterOpen(db::TDataSet& DataSet) {
    // ROWID is hidden but stays in the dataset, so it can still be the result column.
    for (int i = 0; i < DataSet.FieldCount(); ++i)
        if (EhRowid(DataSet.Fields(i).FieldName())) DataSet.Fields(i).Visible = false;
    // The grid made its columns when the dataset opened, before this event. Numbers
    // line up on the right.
    for (int i = 0; i < DBGrid1->ColumnCount(); ++i) {
        ui::TColumn* c = DBGrid1->Columns(i);
        if (EhRowid(c->FieldName)) c->Visible = false;
        // A column may have no field, hence the null test before asking whether it is numeric.
        if (db::TField* f = c->Field(); f && f->IsNumeric())
            c->Alignment = ui::TAlignment::taRightJustify;
    }
    DBGrid1->Changed(ui::TProp::Data);
}

void TF_PesquisaGlobalXE::FormShow(ui::TObject*) {
    // Starts in the search box for a word search and in the grid otherwise, where the search panel
    // is hidden.
    FocoInicial(Tag == 1, Word_Search, DBGrid1);
}

void TF_PesquisaGlobalXE::B_LocalizaClick(ui::TObject*) {
    {
        ui::TWaitCursor wait;
        // The filter must be written first: it puts the condition into the SQL and returns the
        // value for the parameter set next.
        const std::string valorParametro = EscreveFiltro(this, query);
        query.ParamByName(kParametroPesquisa).SetAsString(valorParametro);
        // Both datasets are closed so that reopening runs the changed statement instead of showing
        // the rows already loaded.
        cdsMain.Close();
        query.Close();
        cdsMain.Open();
    }
    EscolheLinhaUnica(cdsMain, B_OK);
}

// Sorts by changing the ORDER BY and running the query again. No parameter is set here, so sorting
// a filtered list relies on the value given by the last search.
void TF_PesquisaGlobalXE::DBGrid1TitleClick(ui::TColumn* Column) {
    ui::TWaitCursor wait;
    InsereOrdem(query.SQL, Column->FieldName);
    cdsMain.Close();
    query.Close();
    cdsMain.Open();
}

void TF_PesquisaGlobalXE::B_OKClick(ui::TObject*) {
    // Ends ShowModal with mrOk, the one result for which Open reads a value.
    SetModalResult(ui::mrOk);
}
void TF_PesquisaGlobalXE::B_CancelaClick(ui::TObject*) {
    SetModalResult(ui::mrCancel);
}
void TF_PesquisaGlobalXE::B_SairClick(ui::TObject*) {
    // Closes without setting mrOk, so Open returns an empty Variant.
    Close();
}
void TF_PesquisaGlobalXE::B_SairClick2(ui::TObject*) {
    Close();
}
void TF_PesquisaGlobalXE::Pesquisar1Click(ui::TObject*) {
    B_Localiza->Click();
}
void TF_PesquisaGlobalXE::OK1Click(ui::TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobalXE::Cancela1Click(ui::TObject*) {
    B_Cancela->Click();
}
void TF_PesquisaGlobalXE::DBGrid1DblClick(ui::TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobalXE::DBGrid3D1DblClick(ui::TObject*) {
    B_OK->Click();
}

void TF_PesquisaGlobalXE::Localizar1Click(ui::TObject*) {
    B_Localiza->Click();
    // The search may have ended the dialog, so the grid gets the focus only if it can take it.
    if (DBGrid1->CanFocus()) DBGrid1->SetFocus();
}

void TF_PesquisaGlobalXE::Word_SearchChange(ui::TObject*) {
    // An empty search text disables the button.
    B_Localiza->SetEnabled(!Word_Search->Text().empty());
}

void TF_PesquisaGlobalXE::Word_SearchKeyDown(ui::TObject*, ui::WORD& Key, ui::TShiftState) {
    if (Key == ui::VK_RETURN) B_Localiza->Click();
}

}  // namespace search
