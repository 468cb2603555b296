/*
 * Builds a search dialog in code, runs it modally over one query and turns the accepted rows into
 * a flat list of texts. `Open` guards `Executa`, which wraps the caller's statement, opens it once
 * to map its columns onto the fixed grid columns, then blocks in `ShowModal`. The show handler
 * runs the first search, and each later search goes through `B_LocalizaClick`, which rebuilds the
 * text and reopens `Query`. Ticks live in the SEL field of the cached rows, so they must be read
 * before `Query` closes. `parametrosPesquisa` holds the request for one call, and the visibility
 * of `pnlAtivo` tells searching and drawing whether an active flag exists.
 */
#include "search/pesquisa_global_xe_report.h"

#include <algorithm>

#include "module/global_library.h"
#include "platform/base/exceptions.h"
#include "platform/ui/dialogs.h"
#include "search/search_clause.h"
#include "search/search_layout.h"

namespace search {

namespace {

// Must equal the number of columns the constructor pushes into `columns_`; another data column
// means changing this, `kUltimaColunaDados`, the constructor's array and its loop count together.
constexpr int kColunasGrade = 11;      // check column, nine data columns, grdAtivo
constexpr int kUltimaColunaDados = 9;  // grid columns 1..9 are the data columns
const ui::TColor kCorSelecao = ui::RGB(10, 36, 106);
const ui::TColor kCorLinhaImpar = ui::RGB(215, 215, 215);

// Column names and the statement's text are compared in upper case, so a column `Ativo` matches
// ATIVO and `Sel` matches SEL.
std::string Upper(const std::string& s) {
    return TextoCaixa(s, TCaixaPesquisa::Maiusculas);
}

// Reads an integer position from a parameter variant; a value that is not a number
// gives 0 (no selection).
int Posicao(const sys::Variant& v) {
    try {
        return static_cast<int>(v.AsInteger());
    } catch (const sys::Exception&) {
        return 0;
    }
}

}  // namespace

// The session object may be absent here: the query then starts without a connection and
// `MontaConsultaBase` sets one later. `DataSource1` takes the address of `Query`, so `Query` has
// to stay declared before it in the class.
TF_PesquisaGlobalXEReport::TF_PesquisaGlobalXEReport(ui::TComponent* AOwner)
    : ui::TForm(AOwner),
      Query(module::Global_Library ? &module::Global_Library->DBXConnection : nullptr),
      DataSource1(&Query) {
    SetName("F_PesquisaGlobalXEReport");
    SetCaption("Pesquisa ");
    SetClientSize(584, 419);
    SetPosition(ui::TPosition::poDesktopCenter);
    SetBorderStyle(ui::TFormBorderStyle::bsSizeable);
    ui::TFont font;
    font.Name = "MS Sans Serif";
    font.SetHeight(-11);
    font.Color = ui::clBlack;
    SetFont(font);
    Query.Name = "Query";
    DataSource1.Name = "DataSource1";
    // Ticking rows edits the cache only; nothing is ever written to the database.
    Query.SetCachedUpdates(true);

    // ---- toolbar and search panel
    MontaBarraEPainel(this, TMedidasPainel{150, 164, 90, 260, 200, 474});
    // The active-flag filter sits in the search panel, below the column list.
    pnlAtivo = new ui::TPanel(this);
    pnlAtivo->SetName("pnlAtivo");
    // `MontaBarraEPainel` has to run first, since it is what sets `Panel1`.
    pnlAtivo->SetParent(Panel1);
    pnlAtivo->SetBounds(8, 36, 180, 22);
    pnlAtivo->SetBevelOuter(ui::TBevelCut::bvNone);
    chkAtivos = new ui::TCheckBox(this);
    chkAtivos->SetName("chkAtivos");
    chkAtivos->SetParent(pnlAtivo);
    chkAtivos->SetCaption("Ativos");
    chkAtivos->SetBounds(0, 3, 70, 17);
    chkAtivos->SetTabStop(true);
    // Ticked before `OnClick` is bound further down, so building the form starts no search.
    chkAtivos->SetChecked(true);
    chkInativos = new ui::TCheckBox(this);
    chkInativos->SetName("chkInativos");
    chkInativos->SetParent(pnlAtivo);
    chkInativos->SetCaption("Inativos");
    chkInativos->SetBounds(80, 3, 80, 17);
    chkInativos->SetTabStop(true);

    // ---- selection buttons
    pnlMultiplasSelecao = new ui::TPanel(this);
    pnlMultiplasSelecao->SetName("pnlMultiplasSelecao");
    pnlMultiplasSelecao->SetParent(this);
    pnlMultiplasSelecao->SetAlign(ui::TAlign::alBottom);
    pnlMultiplasSelecao->SetHeight(32);
    pnlMultiplasSelecao->SetBevelOuter(ui::TBevelCut::bvNone);
    auto selectionButton = [&](const char* name, const char* hint, const char* glyph, int left) {
        auto* b = new ui::TcxButton(this);
        b->SetName(name);
        b->SetParent(pnlMultiplasSelecao);
        b->SetBounds(left, 3, 28, 26);
        b->SetHint(hint);
        b->SetShowHint(true);
        b->SetGlyph(ui::TGlyph{glyph, {}});
        b->Flat = true;
        return b;
    };
    b_SelecionarTodos = selectionButton("b_SelecionarTodos", "Selecionar Todos", "check-all", 8);
    b_DesmarcarTodos = selectionButton("b_DesmarcarTodos", "Desmarcar Todos", "uncheck-all", 40);
    b_InverterSelecao = selectionButton("b_InverterSelecao", "Inverter Seleção", "invert", 72);

    // ---- grid
    cxStyleRepository1 = new ui::TcxStyleRepository(this);
    cxStyleRepository1->SetName("cxStyleRepository1");
    cxStyleLinhaPar = cxStyleRepository1->CreateStyle(this, "cxStyleLinhaPar");
    cxStyleLinhaImpar = cxStyleRepository1->CreateStyle(this, "cxStyleLinhaImpar", kCorLinhaImpar);
    cxGrid1 = new ui::TcxGrid(this);
    cxGrid1->SetName("cxGrid1");
    cxGrid1->SetParent(this);
    cxGrid1->SetAlign(ui::TAlign::alClient);
    cxGrid1->SetTabStop(true);
    cxGrid1DBTableView1 = new ui::TcxGridDBTableView(this);
    cxGrid1DBTableView1->SetName("cxGrid1DBTableView1");
    cxGrid1DBTableView1->OptionsView.GroupByBox = false;
    cxGrid1DBTableView1->OptionsData.Inserting = false;
    cxGrid1DBTableView1->OptionsData.Deleting = false;
    cxGrid1DBTableView1->Styles.ContentEven = cxStyleLinhaPar;
    cxGrid1DBTableView1->Styles.ContentOdd = cxStyleLinhaImpar;
    cxGrid1Level1 = new ui::TcxGridLevel(this);
    cxGrid1Level1->SetName("cxGrid1Level1");
    cxGrid1Level1->SetGridView(cxGrid1DBTableView1);
    cxGrid1->AddLevel(cxGrid1Level1);
    cxGrid1DBTableView1->SetDataSource(&DataSource1);

    // The order of creation fixes the positions in `columns_`: 0 for the check column, 1 to 9 for
    // data, 10 for `grdAtivo`. `Executa` finds columns by these positions alone.
    grdColunSelecionado = cxGrid1DBTableView1->CreateColumn(this, "grdColunSelecionado");
    auto* check = grdColunSelecionado->SetPropertiesClass<ui::TcxCheckBoxProperties>();
    // Ticking a row writes 1 into SEL and unticking writes 0, the same values `MarcaTodos` writes
    // and `Executa` looks for.
    check->ValueChecked = sys::Variant("1");
    check->ValueUnchecked = sys::Variant("0");
    grdColunSelecionado->SetWidth(41);
    columns_.push_back(grdColunSelecionado);
    ui::TcxGridDBColumn** dataColumns[] = {
        &cxGrid1DBTableView1Column2, &cxGrid1DBTableView1Column3, &cxGrid1DBTableView1Column4,
        &cxGrid1DBTableView1Column5, &cxGrid1DBTableView1Column6, &cxGrid1DBTableView1Column7,
        &cxGrid1DBTableView1Column8, &cxGrid1DBTableView1Column9, &cxGrid1DBTableView1Column10};
    // The number in the name is one more than the position: `cxGrid1DBTableView1Column2` is
    // `columns_[1]` and `cxGrid1DBTableView1Column10` is `columns_[9]`. Editing is off here, which
    // leaves the check column as the one the user can change.
    for (int i = 0; i < 9; ++i) {
        auto* c = cxGrid1DBTableView1->CreateColumn(
            this, "cxGrid1DBTableView1Column" + std::to_string(i + 2));
        c->Options.Editing = false;
        c->HeaderAlignmentHorz = ui::TAlignment::taCenter;
        *dataColumns[i] = c;
        columns_.push_back(c);
    }
    cxGrid1DBTableView1Column2->MinWidth = 50;
    // Serves even while hidden: the cell drawing reads the row's active flag through this column.
    // It is shown only when a statement has enough columns to reach position 10.
    grdAtivo = cxGrid1DBTableView1->CreateColumn(this, "grdAtivo");
    grdAtivo->Options.Editing = false;
    grdAtivo->HeaderAlignmentHorz = ui::TAlignment::taCenter;
    grdAtivo->SetVisible(false);
    columns_.push_back(grdAtivo);

    // ---- menus
    MontaMenus(this);

    // ---- handlers
    OnCreate = ui::Bind(this, &TF_PesquisaGlobalXEReport::FormCreate);
    OnShow = ui::Bind(this, &TF_PesquisaGlobalXEReport::FormShow);
    OnCloseQuery = ui::Bind(this, &TF_PesquisaGlobalXEReport::FormCloseQuery);
    LigaEventosPesquisa(this);
    chkAtivos->OnClick = ui::Bind(this, &TF_PesquisaGlobalXEReport::chkAtivosClick);
    chkInativos->OnClick = ui::Bind(this, &TF_PesquisaGlobalXEReport::chkInativosClick);
    cxGrid1DBTableView1->OnDblClick =
        ui::Bind(this, &TF_PesquisaGlobalXEReport::cxGrid1DBTableView1DblClick);
    cxGrid1DBTableView1->OnCustomDrawCell =
        ui::Bind(this, &TF_PesquisaGlobalXEReport::cxGrid1DBTableView1CustomDrawCell);
    b_SelecionarTodos->OnClick = ui::Bind(this, &TF_PesquisaGlobalXEReport::b_SelecionarTodosClick);
    b_DesmarcarTodos->OnClick = ui::Bind(this, &TF_PesquisaGlobalXEReport::b_DesmarcarTodosClick);
    b_InverterSelecao->OnClick = ui::Bind(this, &TF_PesquisaGlobalXEReport::b_InverterSelecaoClick);

    SetActiveControl(Word_Search);
}

// `Query` and `DataSource1` are members, so they are destroyed before the base form frees the
// components it owns; a view still bound at that point would refer to a dead data source.
TF_PesquisaGlobalXEReport::~TF_PesquisaGlobalXEReport() {
    // The grid and the data source go before the query they show.
    cxGrid1DBTableView1->SetDataSource(nullptr);
    Query.Close();
}

// ------------------------------------------------------------------------ parameters

void TF_PesquisaGlobalXEReport::LimpaParametros() {
    parametrosPesquisa = TParametrosPesquisa{};
}

void TF_PesquisaGlobalXEReport::FormCreate(ui::TObject*) {
    LimpaParametros();
}

void TF_PesquisaGlobalXEReport::FormCloseQuery(ui::TObject*, bool& CanClose) {
    // On OK the reset is left to `Executa`, which does it after reading the rows; every other way
    // of closing resets here.
    if (ModalResult() != ui::mrOk) LimpaParametros();
    CanClose = true;
}

// ------------------------------------------------------------------------------ Open

void TF_PesquisaGlobalXEReport::MontaConsultaBase(bool abrir) {
    // Closed first because the connection and the text are about to change. This also drops the
    // cached ticks, so each search starts from the SEL values the statement itself gives.
    Query.Close();
    if (module::Global_Library) Query.SetConnection(&module::Global_Library->DBXConnection);
    Query.SQL.Clear();
    // The caller's statement becomes a derived table T, as in SELECT T.* FROM ( SELECT A, B FROM X
    // ) T. Conditions added later can then name its result columns, whatever joins or conditions
    // it has inside.
    Query.SQL.Add("SELECT T.*  FROM (");
    Query.SQL.Add(parametrosPesquisa.Sql);
    Query.SQL.Add(") T ");
    // When `abrir` is true the text runs with both marker lines still in it, so the markers must
    // be acceptable to the database as they stand.
    Query.SQL.Add(kMarcaWhere);
    Query.SQL.Add(kMarcaOrderBy);
    if (abrir) Query.Open();
}

std::unique_ptr<TStringList> TF_PesquisaGlobalXEReport::Open() {
    try {
        // A failure inside `Executa` skips its own reset and close, so both are done in the
        // handler; the bare `throw` then passes on the same exception with its type and message.
        return Executa();
    } catch (...) {
        LimpaParametros();
        Query.Close();
        throw;
    }
}

std::unique_ptr<TStringList> TF_PesquisaGlobalXEReport::Executa() {
    // `p` refers to the member itself, so it reads as defaults once the parameters are reset.
    // `multipla` is a copy because the mode is still needed after the dialog closes.
    TParametrosPesquisa& p = parametrosPesquisa;
    const bool multipla = p.utilizaMultiplasSelecao;

    // 1. Selection column and buttons only in multiple-selection mode.
    pnlMultiplasSelecao->SetVisible(multipla);
    grdColunSelecionado->SetVisible(multipla);
    // grdAtivo is hidden unless this statement's columns reach it (a previous call with
    // ten or eleven columns may have shown it).
    grdAtivo->SetVisible(false);

    // 2. The active filter: named by the caller, or found in the statement's text.
    if (p.nomeCampoAtivo.empty() && Upper(p.Sql).find("ATIVO") != std::string::npos)
        p.nomeCampoAtivo = "ATIVO";
    // From here on the panel's visibility stands for "this statement has an active flag";
    // `B_LocalizaClick` and the cell drawing test it instead of the parameter.
    pnlAtivo->SetVisible(!p.nomeCampoAtivo.empty());
    grdAtivo->DataBinding.FieldName = pnlAtivo->Visible() ? p.nomeCampoAtivo : std::string();

    // 3. The base query, opened to learn its columns.
    MontaConsultaBase(true);
    const int colunas = Query.FieldCount();
    // Single-selection mode leaves the check column unused, so it has one place less: 11 columns
    // pass in multiple mode but fail in single mode. The check also keeps the unchecked indexing
    // of `columns_` below within its bounds.
    const int limite = multipla ? kColunasGrade : kColunasGrade - 1;
    if (colunas > limite)
        throw sys::Exception("A consulta de pesquisa tem " + std::to_string(colunas) +
                             " colunas; a grade mostra no máximo " + std::to_string(limite) + ".");

    // 4.
    B_Localiza->SetVisible(true);
    Panel1->SetVisible(true);
    Pesquisar1->SetEnabled(true);

    // 5. Search columns and grid columns.
    cxGrid1DBTableView1->BeginUpdate();
    ComboBox1->ClearItems();
    int posAtivo = -1, posSel = -1;
    for (int i = 0; i < colunas; ++i) {
        const std::string& nome = Query.Fields(i).FieldName();
        ComboBox1->AddItem(nome);
        if (Upper(nome) == p.nomeCampoAtivo) posAtivo = i;
        // In multiple mode field 0 (SEL) lands on the check column; in single mode everything
        // shifts right by one, so field 0 goes to `columns_[1]` and field 9 to `columns_[10]`,
        // which is `grdAtivo`.
        ui::TcxGridDBColumn* c = columns_[static_cast<size_t>(multipla ? i : i + 1)];
        c->DataBinding.FieldName = nome;
        c->SetCaption(nome);
        // Numbers line up on the right, as everywhere in the module's grids.
        if (c != grdColunSelecionado)
            c->Properties()->Alignment = Query.Fields(i).IsNumeric()
                                             ? ui::TAlignment::taRightJustify
                                             : ui::TAlignment::taLeftJustify;
        c->SetVisible(true);
        if (multipla && Upper(nome) == "SEL") posSel = i;
    }

    // 6. The active-flag column is not a search column; unused data columns are hidden.
    if (posAtivo >= 0) ComboBox1->DeleteItem(posAtivo);
    // Counted after the flag's item is gone but while SEL is still listed. With SEL, CODIGO, NOME,
    // ATIVO in multiple mode `itens` is 3, so hiding starts at position 3, the ATIVO column.
    // Removing SEL earlier would give 2 and hide NOME as well.
    const int itens = static_cast<int>(ComboBox1->Items().size());
    for (int i = multipla ? itens : itens + 1; i <= kUltimaColunaDados; ++i) {
        columns_[static_cast<size_t>(i)]->SetVisible(false);
        // Only positions beyond the statement's columns lose their field, which may be left from
        // an earlier call; the hidden flag column keeps its binding.
        if (i >= (multipla ? colunas : colunas + 1))
            columns_[static_cast<size_t>(i)]->DataBinding.FieldName.clear();
    }
    // The loop above never reaches position 0 in single mode, so a SEL binding left by an earlier
    // multiple-mode call is cleared here.
    if (!multipla) grdColunSelecionado->DataBinding.FieldName.clear();

    // 7.
    if (multipla) grdColunSelecionado->SetCaption("");

    // 8.
    cxGrid1DBTableView1->OptionsView.ColumnAutoWidth = true;
    cxGrid1DBTableView1->EndUpdate();
    // Comes after `EndUpdate`, so the widths are fitted to the finished layout, with the base
    // query still open.
    cxGrid1DBTableView1->ApplyBestFit();

    // 9. The selection column is not a search column either (its item moved up by one
    // when the active-flag item before it was removed).
    if (posSel >= 0)
        ComboBox1->DeleteItem(posAtivo >= 0 && posAtivo < posSel ? posSel - 1 : posSel);

    // 10.
    SelecionaItem(ComboBox1, Posicao(p.DefaultField) - 1);
    // Both positions are 1-based and count the lists as the user sees them, so they are applied
    // after the removals. With SEL, CODIGO, NOME, ATIVO a `DefaultField` of 2 becomes index 1,
    // NOME; a 0 becomes -1 and selects nothing.
    SelecionaItem(ComboBox2, Posicao(p.DefaultOperator) - 1);

    // 11. The show handler runs the first search.
    Tag = 1;
    // Blocks until the dialog closes. `FormShow`, the searches and `FormCloseQuery` all run inside
    // this call, so on a cancel the parameters are already reset when it returns.
    const int resultado = ShowModal();

    // 12.
    std::unique_ptr<TStringList> lista;
    if (resultado == ui::mrOk) {
        // Ends an edit still pending on the current row, so that a tick just made counts in the
        // walk below.
        if (Query.Active()) Query.CheckBrowseMode();
        auto valores = [&](TStringList& out) {
            for (int i = 0; i < Query.FieldCount(); ++i) out.push_back(Query.Fields(i).AsString());
        };
        if (!multipla) {
            // Accepting an empty grid chooses nothing: the caller gets no list.
            if (Query.Active() && !Query.IsEmpty()) {
                // The list holds every field of the current row in statement order, the active
                // flag included.
                lista = std::make_unique<TStringList>();
                valores(*lista);
            }
        } else {
            // Created before the rows are looked at, so accepting in this mode gives a list even
            // with nothing chosen; an empty list means accepted without a row, null means
            // cancelled.
            lista = std::make_unique<TStringList>();
            if (Query.Active() && !Query.IsEmpty()) {
                // Keeps the grid from following the walk through the rows. It must be undone on
                // both the normal and the failing path.
                Query.DisableControls();
                try {
                    Query.First();
                    // A lone row is taken whether ticked or not. With several rows only the ticked
                    // ones count, one after another: two ticked rows of four columns give eight
                    // texts, each group starting with its SEL value.
                    if (Query.RecordCount() == 1) {
                        valores(*lista);
                    } else {
                        // Looked up once; the field object gives the value of whichever row is
                        // current as `Next` moves on.
                        db::TField& sel = Query.FieldByName("SEL");
                        for (; !Query.Eof(); Query.Next())
                            if (!sel.IsNull() && sel.AsFloat() == 1) valores(*lista);
                    }
                } catch (...) {
                    Query.EnableControls();
                    throw;
                }
                Query.EnableControls();
            }
        }
        LimpaParametros();
    }

    // 13.
    Query.Close();
    return lista;
}

std::string TF_PesquisaGlobalXEReport::Predicado(const std::string& operador,
                                                 const std::string& valor) {
    (void)valor;  // the value travels as the parameter's value (ValorPredicado)
    return CondicaoPredicado(operador);
}

// ---------------------------------------------------------------------------- search

void TF_PesquisaGlobalXEReport::B_LocalizaClick(ui::TObject*) {
    const bool filtroAtivo = pnlAtivo->Visible();
    // Checked before the query is touched, so the rows already in the grid stay as they were.
    if (filtroAtivo && !chkAtivos->Checked() && !chkInativos->Checked()) {
        ui::MessageDlg("Informe uma das situações, \"Ativo\" ou \"Inativo\" !",
                       ui::TMsgDlgType::mtInformation, ui::mbOK);
        return;
    }
    // The columns are known from Open: the text is rebuilt without running the
    // unfiltered statement again.
    MontaConsultaBase(false);
    {
        ui::TWaitCursor wait;
        const std::string valorParametro = EscreveFiltro(this, Query);
        if (filtroAtivo) {
            const std::string& campo = parametrosPesquisa.nomeCampoAtivo;
            // The condition is added as the last line, so the text `EscreveFiltro` leaves must end
            // where an AND can follow. With one box ticked a row whose flag is null matches
            // neither 1 nor 0 and is not found; with both ticked there is no condition on the flag
            // and it appears.
            if (chkAtivos->Checked() && !chkInativos->Checked())
                Query.SQL.Add(" AND " + campo + " = 1 ");
            else if (chkInativos->Checked() && !chkAtivos->Checked())
                Query.SQL.Add(" AND " + campo + " = 0 ");
            else
                Query.SQL.Add("");
        }
        // Set on every search, so the text must name this parameter even when the search word is
        // empty.
        Query.ParamByName(kParametroPesquisa).SetAsString(valorParametro);
        Query.Open();
    }
    // Placed outside the block so that the wait cursor has ended before the result is acted on.
    EscolheLinhaUnica(Query, B_OK);
}

void TF_PesquisaGlobalXEReport::FormShow(ui::TObject*) {
    // Errors of the first search are shown and the dialog stays open; the silent abort
    // of a search with several rows ends this handler.
    try {
        FocoInicial(Tag == 1, Word_Search, cxGrid1);
        // The boxes are reset without a search each; the one search below uses them.
        auto ativosClick = std::move(chkAtivos->OnClick);
        auto inativosClick = std::move(chkInativos->OnClick);
        // The same form can be opened again with the boxes as the user last left them, so each
        // opening goes back to active rows only. The handlers are returned to the boxes before the
        // search.
        chkInativos->SetChecked(false);
        chkAtivos->SetChecked(true);
        chkAtivos->OnClick = std::move(ativosClick);
        chkInativos->OnClick = std::move(inativosClick);
        B_LocalizaClick(B_Localiza);
    } catch (...) {
        ui::Application->HandleException(this);
    }
}

// --------------------------------------------------------------------------- buttons

void TF_PesquisaGlobalXEReport::B_OKClick(ui::TObject*) {
    SetModalResult(ui::mrOk);
}
void TF_PesquisaGlobalXEReport::B_CancelaClick(ui::TObject*) {
    SetModalResult(ui::mrCancel);
}
void TF_PesquisaGlobalXEReport::B_SairClick(ui::TObject*) {
    // Does not set `mrOk`, so `Executa` treats it as a cancel and `Open` returns null.
    Close();
}
void TF_PesquisaGlobalXEReport::B_SairClick2(ui::TObject*) {
    Close();
}
void TF_PesquisaGlobalXEReport::Pesquisar1Click(ui::TObject*) {
    B_Localiza->Click();
}
void TF_PesquisaGlobalXEReport::OK1Click(ui::TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobalXEReport::Cancela1Click(ui::TObject*) {
    B_Cancela->Click();
}
void TF_PesquisaGlobalXEReport::DBGrid3D1DblClick(ui::TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobalXEReport::DBGrid1DblClick(ui::TObject*) {
    B_OK->Click();
}

void TF_PesquisaGlobalXEReport::Localizar1Click(ui::TObject*) {
    B_Localiza->Click();
    if (cxGrid1->CanFocus()) cxGrid1->SetFocus();
}

void TF_PesquisaGlobalXEReport::Word_SearchChange(ui::TObject*) {
    // Governs the button only: the first search and the two check boxes call `B_LocalizaClick`
    // directly and so also run with an empty word.
    B_Localiza->SetEnabled(!Word_Search->Text().empty());
}

void TF_PesquisaGlobalXEReport::Word_SearchKeyDown(ui::TObject*, ui::WORD& Key, ui::TShiftState) {
    if (Key == ui::VK_RETURN) B_Localiza->Click();
}

void TF_PesquisaGlobalXEReport::chkAtivosClick(ui::TObject*) {
    B_LocalizaClick(B_Localiza);
}
void TF_PesquisaGlobalXEReport::chkInativosClick(ui::TObject*) {
    B_LocalizaClick(B_Localiza);
}

void TF_PesquisaGlobalXEReport::cxGrid1DBTableView1DblClick(ui::TObject*) {
    // A double click on an empty grid does nothing, whereas the OK button still accepts the
    // dialog.
    if (cxGrid1DBTableView1->RowCount() == 0) return;
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        // The row must be ticked before OK, or `Executa` would leave it out when there are several
        // rows. Rows ticked earlier stay ticked and are returned with it.
        Query.Edit();
        Query.FieldByName("SEL").SetAsInteger(1);
        Query.Post();
    }
    B_OK->Click();
}

void TF_PesquisaGlobalXEReport::cxGrid1DBTableView1CustomDrawCell(
    ui::TcxCustomGridTableView*, ui::TcxCanvas* ACanvas,
    ui::TcxGridTableDataCellViewInfo* AViewInfo, bool&) {
    // Selection comes first, so a selected inactive row is white on the selection colour and not
    // red. Only colours are set; the last argument stays untouched and the grid goes on to draw
    // the cell.
    if (AViewInfo->Selected) {
        ACanvas->Brush.Color = kCorSelecao;
        ACanvas->Font.Color = ui::clWhite;
    } else if (pnlAtivo->Visible() && AViewInfo->GridRecord &&
               AViewInfo->GridRecord->DisplayTexts(grdAtivo->Index()) != "1") {
        // Compares the displayed text, so anything other than exactly "1", a blank flag included,
        // counts as inactive.
        ACanvas->Font.Color = ui::clRed;
    } else {
        ACanvas->Font.Color = ui::clBlack;
    }
}

// ------------------------------------------------------------------ selection buttons

void TF_PesquisaGlobalXEReport::MarcaTodos(int (*novo)(int atual)) {
    ui::TcxCustomGridTableView* view = cxGrid1DBTableView1;
    // The rows come from the view, so an inactive query is opened before they are counted.
    if (!Query.Active()) Query.Open();
    if (view->RowCount() == 0) return;
    const int atual = view->FocusedRowIndex();
    Query.DisableControls();
    try {
        const int linhas = view->RowCount();
        for (int i = 0; i < linhas; ++i) {
            // Focusing a row makes it the query's current record, which is the one the edit below
            // changes. The user's own focused row was saved above and is restored after the loop.
            view->SetFocusedRowIndex(i);
            db::TField& sel = Query.FieldByName("SEL");
            // A null SEL counts as 0, so inverting ticks it: 1, null, 0 becomes 0, 1, 1.
            const int valor = sel.IsNull() ? 0 : static_cast<int>(sel.AsInteger());
            Query.Edit();
            sel.SetAsInteger(novo(valor));
            Query.Post();
        }
        // With no focused row before, a saved index of -1 becomes 0 and the first row gets the
        // focus.
        view->SetFocusedRowIndex(std::max(atual, 0));
    } catch (...) {
        Query.EnableControls();
        throw;
    }
    Query.EnableControls();
}

void TF_PesquisaGlobalXEReport::b_SelecionarTodosClick(ui::TObject*) {
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // `MarcaTodos` takes.
    MarcaTodos([](int) { return 1; });
}

void TF_PesquisaGlobalXEReport::b_DesmarcarTodosClick(ui::TObject*) {
    MarcaTodos([](int) { return 0; });
}

void TF_PesquisaGlobalXEReport::b_InverterSelecaoClick(ui::TObject*) {
    // Any value other than 0 becomes 0, so a SEL of 2, which `Executa` does not count as ticked,
    // is also set to 0.
    MarcaTodos([](int v) { return v == 0 ? 1 : 0; });
}

}  // namespace search
