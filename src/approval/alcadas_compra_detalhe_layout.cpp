// The editor window's layout: the top panel, the two tabs with their grids, columns and
// buttons, the binding of the controls' handlers, and how the grids' cells are drawn.
#include <algorithm>
#include <string>

#include "approval/alcadas_codigos.h"
#include "approval/alcadas_compra.h"
#include "approval/alcadas_compra_detalhe.h"

namespace approval {

namespace {

// Builds the editor's controls in code, ties them to the datasets and paints the grid cells. The
// pages are built from two TLado records, one per tab: ConstroiPaginas fills in their names and
// datasets, and ConstroiAba adds the controls it creates to them. The column methods then fill the
// grids held there and store the columns in the window's members. LigaEventosControles comes last,
// because it dereferences those members. While the window runs, the draw handlers pass their own
// grid's columns to DesenhaCelula. The list window Lista_ supplies the main row and the styles, so
// it must be set before any of this runs.
ui::TLabel* NovoLabel(ui::TComponent* owner, ui::TWinControl* parent, const char* name,
                      const char* caption, int left, int top) {
    auto* l = new ui::TLabel(owner);
    l->SetName(name);
    l->SetParent(parent);
    l->SetCaption(caption);
    l->SetBounds(left, top, 120, 13);
    return l;
}

// The owner is the window, which lets FindComponent find the control by name, while the parent is
// the control it is shown in. The name has to be unique within the window for that reason.
ui::TPanel* NovoPainel(ui::TComponent* owner, ui::TWinControl* parent, const std::string& name,
                       ui::TAlign align, int size) {
    auto* p = new ui::TPanel(owner);
    p->SetName(name);
    p->SetParent(parent);
    p->SetAlign(align);
    // The one size argument is a height for panels docked at the top or bottom and a width for
    // those docked at a side. A panel that fills the remaining area takes no size, which is why
    // ConstroiAba can pass 0 for the rule area.
    if (align == ui::TAlign::alTop || align == ui::TAlign::alBottom)
        p->SetHeight(size);
    else if (align != ui::TAlign::alClient)
        p->SetWidth(size);
    p->SetBevelOuter(ui::TBevelCut::bvNone);
    p->SetCaption("");
    return p;
}

// Buttons are stacked by their top alone: with a height of 28, tops of 2, 32 and 62 leave 2 pixels
// between them. The left edge of 4 plus the width of 28 leaves 4 pixels on the right of the
// 36-pixel button panels.
ui::TSpeedButton* NovoBotao(ui::TComponent* owner, ui::TWinControl* parent, const std::string& name,
                            const char* hint, const char* glyph, int top) {
    auto* b = new ui::TSpeedButton(owner);
    b->SetName(name);
    b->SetParent(parent);
    b->SetBounds(4, top, 28, 28);
    b->SetHint(hint);
    b->SetShowHint(true);
    b->SetGlyph(ui::TGlyph{glyph, ""});
    b->SetFlat(true);
    return b;
}

// A grid with one banded view on `source`, set up as every grid of the editor.
ui::TcxGridDBBandedTableView* NovaGrade(ui::TComponent* owner, ui::TWinControl* parent,
                                        const std::string& nome, db::TDataSource* source,
                                        ui::TcxGrid*& grid, ui::TcxGridLevel*& level,
                                        TF_Alcadas_Compra* lista) {
    // The grid and its level go back through the reference parameters and the view is the return
    // value. All three names come from `nome`: "EstoqueValor" gives grd_EstoqueValor,
    // view_EstoqueValor and lvl_EstoqueValor. The column methods look the level up by that name,
    // and the view's name becomes the prefix of its columns' names.
    grid = new ui::TcxGrid(owner);
    grid->SetName("grd_" + nome);
    grid->SetParent(parent);
    grid->SetAlign(ui::TAlign::alClient);
    grid->SetTabStop(true);
    auto* v = new ui::TcxGridDBBandedTableView(owner);
    v->SetName("view_" + nome);
    v->SetDataSource(source);
    v->OptionsView.BandHeaders = false;
    v->OptionsView.ColumnAutoWidth = true;
    v->OptionsView.GroupByBox = false;
    v->OptionsView.Flat = true;
    // The grid itself neither inserts nor deletes rows; that is left to the buttons beside it,
    // whose handlers can check the row first. With CancelOnExit off, leaving the grid for one of
    // those buttons does not drop a row that was just inserted.
    v->OptionsData.Inserting = false;
    v->OptionsData.Deleting = false;
    v->OptionsData.CancelOnExit = false;
    v->OptionsBehavior.FocusCellOnTab = true;
    v->OptionsBehavior.GoToNextCellOnEnter = true;
    // The two row styles belong to the list window and are shared by the four grids. The odd style
    // does more than colour the rows: DesenhaCelula compares the brush with it to tell which kind
    // of row it is painting.
    v->Styles.ContentEven = lista->cxStyle3;
    v->Styles.ContentOdd = lista->cxStyle4;
    level = new ui::TcxGridLevel(owner);
    level->SetName("lvl_" + nome);
    level->SetGridView(v);
    grid->AddLevel(level);
    return v;
}

// The component name is the view's name followed by `campoNome`, so view_Estoque and "ALTERADO"
// give view_EstoqueALTERADO, the name FindComponent is later asked for. Name and field are
// separate arguments because the level columns are named NIVEL_1 and so on but show NOME_N1. A
// column is read-only unless the caller asks otherwise.
ui::TcxGridDBBandedColumn* Coluna(ui::TComponent* owner, ui::TcxGridDBBandedTableView* v,
                                  const std::string& campoNome, const char* caption,
                                  const char* campo, int largura, bool editavel = false) {
    auto* c = v->CreateColumn<ui::TcxGridDBBandedColumn>(owner, v->Name() + campoNome);
    c->SetCaption(caption);
    c->DataBinding.FieldName = campo;
    c->SetWidth(largura);
    c->HeaderAlignmentHorz = ui::TAlignment::taCenter;
    c->Options.Editing = editavel;
    return c;
}

// Hidden columns still load their field, so code can read a row's value through the grid, as
// DesenhaCelula does with ALTERADO. The field name serves as the column name too, which makes the
// column findable although nothing is returned here.
void ColunasOcultas(ui::TComponent* owner, ui::TcxGridDBBandedTableView* v,
                    std::initializer_list<const char*> campos) {
    for (const char* campo : campos) {
        auto* c = Coluna(owner, v, campo, "", campo, 64);
        c->SetVisible(false);
        // Keeps the column out of the grid's customization list as well, so the user cannot bring
        // an internal id or stamp into view.
        c->VisibleForCustomization = false;
    }
}

// The four level columns "Nível 1" to "Nível 4" on NOME_N1 to NOME_N4. Their own editor,
// used when the grid asks without a row, is a read-only button editor without action.
void ColunasNivel(ui::TComponent* owner, ui::TcxGridDBBandedTableView* v,
                  ui::TcxGridDBBandedColumn** colunas, ui::TcxStyle* cabecalho,
                  const ui::TcxGetPropertiesEvent& escolheEditor) {
    // Levels count from 1 and the array from 0, so level 1 lands in colunas[0] and level 4 in
    // colunas[3]. The caller's array must have room for four pointers.
    for (int n = 1; n <= 4; ++n) {
        const std::string d = std::to_string(n);
        auto* c = Coluna(owner, v, "NIVEL_" + d, ("Nível " + d).c_str(), ("NOME_N" + d).c_str(),
                         102, true);
        // With automatic column widths the grid shrinks columns to fit the window; this minimum
        // keeps a name and its button usable.
        c->MinWidth = 70;
        auto* p = c->SetPropertiesClass<ui::TcxButtonEditProperties>();
        // The column is editable so that its editor opens and the button can be clicked, while the
        // read-only editor stops a name from being typed in by hand.
        p->ReadOnly = true;
        p->Buttons[0].Glyph = ui::TGlyph{"search", ""};
        // A null header style is allowed and has a visible effect: DesenhaCelula tints only the
        // columns that have one. The rule grids pass cxStyle1, the band grids pass null.
        c->Styles.Header = cabecalho;
        // The editor is chosen again for each row the grid asks about, so two rows of the same
        // column can offer different editors.
        c->OnGetProperties = escolheEditor;
        colunas[n - 1] = c;
    }
}

}  // namespace

// Replaces the colour's lightness instead of scaling it: hue and saturation are kept, and the
// lightness read from the colour is discarded. System colours are resolved to RGB first, as the
// HLS conversion needs real components. The percentage is clamped to 0 to 100 and mapped to 0 to
// 255 in whole numbers, so 85 gives 21675 / 100 = 216 and 90 gives 229.
ui::TColor AjustaLuminosidade(ui::TColor Cor, int Percentual) {
    int h = 0, l = 0, s = 0;
    ui::ColorRGBToHLS(ui::ColorToRGB(Cor), h, l, s);
    Percentual = std::clamp(Percentual, 0, 100);
    l = Percentual * 255 / 100;
    return ui::ColorHLSToRGB(h, l, s);
}

// ---------------------------------------------------------------------------- window

void TF_Alcadas_Compra_Detalhe::ConstroiTopo() {
    pnlTopo = NovoPainel(this, this, "pnlTopo", ui::TAlign::alTop, 76);

    Label2 = NovoLabel(this, pnlTopo, "Label2", "E&mpresa", 16, 31);
    // Overrides the width of 120 that NovoLabel sets. The right-aligned text now ends at 16 + 45 =
    // 61, just before the combo at 68; at the old width the label would reach under the combo.
    Label2->SetWidth(45);
    Label2->SetAlignment(ui::TAlignment::taRightJustify);
    Label2->SetFontColor(ui::clBlack);

    Combo_Empresa = new ui::TDBLookupComboBox(this);
    Combo_Empresa->SetName("Combo_Empresa");
    Combo_Empresa->SetParent(pnlTopo);
    Combo_Empresa->SetBounds(68, 27, 373, 21);
    Combo_Empresa->SetTabStop(true);
    // Two sources are at work here. The chosen code is stored in CODIGO_EMPRESA of the list
    // window's current row, while the choices come from DSEmpresa, matched by KeyField and shown
    // by ListField. Picking a company therefore edits the main row that the list window also uses.
    Combo_Empresa->SetDataSource(&Lista_->dsMainTable);
    Combo_Empresa->SetDataField("CODIGO_EMPRESA");
    Combo_Empresa->SetListSource(&DSEmpresa);
    Combo_Empresa->KeyField = "CODIGO_EMPRESA";
    Combo_Empresa->ListField = "RAZAO_SOCIAL";
    // Makes the label's accelerator, Alt+M from "E&mpresa", move the focus to the combo. It has to
    // wait until the combo exists.
    Label2->SetFocusControl(Combo_Empresa);

    // The width of 348 holds the 340-pixel texts with 4 pixels on either side.
    pnlInformativo = NovoPainel(this, pnlTopo, "pnlInformativo", ui::TAlign::alRight, 348);

    lblTitUltimaAplicacao =
        NovoLabel(this, pnlInformativo, "lblTitUltimaAplicacao", "Última Aplicação", 4, 8);
    txtDescUltimaAplicacao = new ui::TDBText(this);
    txtDescUltimaAplicacao->SetName("txtDescUltimaAplicacao");
    txtDescUltimaAplicacao->SetParent(pnlInformativo);
    txtDescUltimaAplicacao->SetBounds(4, 23, 340, 14);
    // Both texts in this panel read the list window's main row, so they follow that dataset and
    // need no refresh of their own here.
    txtDescUltimaAplicacao->SetDataSource(&Lista_->dsMainTable);
    txtDescUltimaAplicacao->SetDataField("ULTIMA_ALTERACAO");
    txtDescUltimaAplicacao->SetFontStyle(ui::fsBold);
    txtDescUltimaAplicacao->SetFontColor(ui::clNavy);

    lblTitSituacao = NovoLabel(this, pnlInformativo, "lblTitSituacao", "Situação", 4, 42);
    txtDescSituacao = new ui::TDBText(this);
    txtDescSituacao->SetName("txtDescSituacao");
    txtDescSituacao->SetParent(pnlInformativo);
    txtDescSituacao->SetBounds(4, 57, 340, 14);
    txtDescSituacao->SetDataSource(&Lista_->dsMainTable);
    txtDescSituacao->SetDataField("situacao_descricao");
    txtDescSituacao->SetFontStyle(ui::fsBold);
    txtDescSituacao->SetFontColor(ui::clRed);
}

// The order inside matters: the TLado records get their names and datasets, ConstroiAba reads
// those and adds the controls, and only then can the controls be copied to the window's members
// and disabled.
void TF_Alcadas_Compra_Detalhe::ConstroiPaginas() {
    pgPrincipal = new ui::TPageControl(this);
    pgPrincipal->SetName("pgPrincipal");
    pgPrincipal->SetParent(this);
    pgPrincipal->SetAlign(ui::TAlign::alClient);
    pgPrincipal->SetFontStyle(ui::fsBold);
    tsEstoque = new ui::TTabSheet(this);
    tsEstoque->SetName("tsEstoque");
    tsEstoque->SetPageControl(pgPrincipal);
    tsEstoque->SetCaption(" Estoque ");
    tsAplicacaoDireta = new ui::TTabSheet(this);
    tsAplicacaoDireta->SetName("tsAplicacaoDireta");
    tsAplicacaoDireta->SetPageControl(pgPrincipal);
    tsAplicacaoDireta->SetCaption(" Aplicação Direta");
    pgPrincipal->SetActivePage(tsEstoque);

    // Nome is more than a label: ConstroiAba compares it with "Estoque" to choose data sources and
    // control names, and it ends up in the names FindComponent looks for. IdRegra is both a field
    // name and a parameter name, since the copy binds it as it stands and again with "new_" in
    // front. Changing either text means changing those uses too.
    estoque_.Nome = "Estoque";
    estoque_.IdRegra = "id_alcada_wf_grupo";
    estoque_.TabelaValor = "korva_ger.alcada_wf_grupo_valor";
    // The records point at the window's own datasets and do not own them.
    estoque_.Regra = &Q_Estoque;
    estoque_.Valor = &Q_EstoqueValor;
    aplicacaoDireta_.Nome = "AplicacaoDireta";
    aplicacaoDireta_.IdRegra = "id_alcada_wf_custo";
    aplicacaoDireta_.TabelaValor = "korva_ger.alcada_wf_custo_valor";
    aplicacaoDireta_.Regra = &Q_AplicacaoDireta;
    aplicacaoDireta_.Valor = &Q_AplicacaoDiretaValor;
    ConstroiAba(estoque_, tsEstoque);
    ConstroiAba(aplicacaoDireta_, tsAplicacaoDireta);
    // The pages' captions are bold; what the pages hold is not.
    for (ui::TTabSheet* aba : {tsEstoque, tsAplicacaoDireta}) {
        // The page's current font is taken and only its bold bit cleared, so face, size and colour
        // stay as they were. Setting it on the pages leaves the tab captions, drawn by the page
        // control, in bold.
        ui::TFont normal = aba->Font();
        normal.Style &= ~ui::fsBold;
        aba->SetFont(normal);
    }

    // These members are second pointers to controls the records already hold, not new controls.
    // They can be copied only after ConstroiAba has run, and LigaEventosControles uses them to
    // attach the handlers.
    btnAdicionaEstoque = estoque_.BtnAdiciona;
    btnExcluiEstoque = estoque_.BtnExclui;
    btnCopiarEstoque = estoque_.BtnCopiar;
    btnAdicionaValor = estoque_.BtnAdicionaValor;
    btnExcluiValor = estoque_.BtnExcluiValor;
    lblTitAlcadaPorValor = estoque_.TituloValor;
    btnAdicionaAplicacaoDireta = aplicacaoDireta_.BtnAdiciona;
    btnExcluiAplicacaoDireta = aplicacaoDireta_.BtnExclui;
    btnCopiarAplicacaoDireta = aplicacaoDireta_.BtnCopiar;
    btnAdicionaValorAplicacaoDireta = aplicacaoDireta_.BtnAdicionaValor;
    btnExcluiValorAplicacaoDireta = aplicacaoDireta_.BtnExcluiValor;
    lblTitAlcadaPorValorAplicacaoDireta = aplicacaoDireta_.TituloValor;
    // Until a rule set is shown nothing can be deleted or banded.
    for (TLado* lado : {&estoque_, &aplicacaoDireta_}) {
        // The rule's add and copy buttons stay enabled. A click on copy without a rule row does no
        // harm, because CopiaRegra returns at once when TemLinha is false.
        lado->BtnExclui->SetEnabled(false);
        lado->BtnAdicionaValor->SetEnabled(false);
        lado->BtnExcluiValor->SetEnabled(false);
        lado->GradeValor->SetEnabled(false);
        lado->TituloValor->SetEnabled(false);
    }
}

// One tab: the rule area (grid, and its three buttons on the right) above the value-band
// area (caption bar, grid, and its two buttons on the right), 176 pixels high.
void TF_Alcadas_Compra_Detalhe::ConstroiAba(TLado& lado, ui::TTabSheet* aba) {
    const std::string n = lado.Nome;
    // Passing a tab's record with any other name selects the direct-application sources and names.
    const bool estoque = n == "Estoque";
    auto* areaValor = NovoPainel(this, aba, "pnlValor" + n, ui::TAlign::alBottom, 176);
    auto* barra = NovoPainel(this, areaValor, "pnlTitValor" + n, ui::TAlign::alTop, 22);
    // The band controls of the stock tab carry no suffix, unlike the rule buttons, which take the
    // tab's name. Their names are therefore written out for both tabs instead of being composed.
    lado.TituloValor = NovoLabel(
        this, barra, estoque ? "lblTitAlcadaPorValor" : "lblTitAlcadaPorValorAplicacaoDireta",
        "Alçadas por Valor:", 6, 5);
    lado.TituloValor->SetFontStyle(ui::fsBold);
    auto* botoesValor = NovoPainel(this, areaValor, "pnlBotoesValor" + n, ui::TAlign::alRight, 36);
    lado.BtnAdicionaValor = NovoBotao(
        this, botoesValor, estoque ? "btnAdicionaValor" : "btnAdicionaValorAplicacaoDireta",
        "Adicionar registro", "add", 2);
    lado.BtnExcluiValor =
        NovoBotao(this, botoesValor, estoque ? "btnExcluiValor" : "btnExcluiValorAplicacaoDireta",
                  "Excluir registro", "remove", 32);
    // The grids' levels are found by name ("lvl_" and the grid's name) when needed.
    ui::TcxGridLevel* lvl = nullptr;
    // The view is returned, while the grid goes straight into the record. The level is received in
    // a local variable that the rule grid's call below overwrites, so the column methods have to
    // fetch it by name.
    lado.ViewValor = NovaGrade(this, areaValor, n + "Valor",
                               estoque ? &DS_EstoqueValor : &DS_AplicacaoDiretaValor,
                               lado.GradeValor, lvl, Lista_);

    // Takes whatever height the 176-pixel band area at the bottom leaves, so resizing the window
    // changes the rule grid and not the band grid.
    auto* areaRegra = NovoPainel(this, aba, "pnlRegra" + n, ui::TAlign::alClient, 0);
    auto* botoes = NovoPainel(this, areaRegra, "pnlBotoes" + n, ui::TAlign::alRight, 36);
    lado.BtnAdiciona = NovoBotao(this, botoes, "btnAdiciona" + n, "Adicionar registro", "add", 2);
    lado.BtnExclui = NovoBotao(this, botoes, "btnExclui" + n, "Excluir registro", "remove", 32);
    lado.BtnCopiar = NovoBotao(this, botoes, "btnCopiar" + n,
                               "Criar nova regra com base na selecionda", "copy", 62);
    lado.ViewRegra = NovaGrade(this, areaRegra, n, estoque ? &DS_Estoque : &DS_AplicacaoDireta,
                               lado.GradeRegra, lvl, Lista_);
}

// ---------------------------------------------------------------------------- columns

// Stock rules.
void TF_Alcadas_Compra_Detalhe::ConstroiColunasEstoque() {
    // Needs the view and grid that ConstroiAba put in the record; with a null view the first
    // Coluna call would fail.
    auto* v = view_Estoque = estoque_.ViewRegra;
    grd_Estoque = estoque_.GradeRegra;
    // The cast does not check the type, so the text must match exactly what NovaGrade composed:
    // "lvl_" and the tab's name.
    lvl_Estoque = static_cast<ui::TcxGridLevel*>(FindComponent("lvl_Estoque"));
    view_EstoqueID_ALCADA_WF_GRUPO =
        Coluna(this, v, "ID_ALCADA_WF_GRUPO", "Regra #", "ID_ALCADA_WF_GRUPO", 52);
    view_EstoqueCODIGO_FAMILIA = Coluna(this, v, "CODIGO_FAMILIA", "Família", "CODIGO_FAMILIA", 47);
    view_EstoqueCODIGO_FAMILIA->SetSortOrder(ui::TcxDataSortOrder::soAscending);
    view_EstoqueFAMILIA_DESCRICAO =
        Coluna(this, v, "FAMILIA_DESCRICAO", "Descrição", "FAMILIA_DESCRICAO", 127);
    view_EstoqueCODIGO_GRUPO = Coluna(this, v, "CODIGO_GRUPO", "Grupo", "CODIGO_GRUPO", 38);
    view_EstoqueCODIGO_GRUPO->SetSortOrder(ui::TcxDataSortOrder::soAscending);
    view_EstoqueGRUPO_DESCRICAO =
        Coluna(this, v, "GRUPO_DESCRICAO", "Descrição", "GRUPO_DESCRICAO", 152);
    ui::TcxGridDBBandedColumn* niveis[4];
    // The shared method writes the window's members through references, and the levels into a
    // local array whose four entries are then copied to their own members.
    ColunasFinaisRegra(v, 217, view_EstoqueALCADA_VALOR, niveis, view_EstoqueULTIMA_ALTERACAO,
                       view_EstoqueALTERADO);
    view_EstoqueNIVEL_1 = niveis[0];
    view_EstoqueNIVEL_2 = niveis[1];
    view_EstoqueNIVEL_3 = niveis[2];
    view_EstoqueNIVEL_4 = niveis[3];
}

// Direct-application rules, and the check box "Alçada Valor" of both rule grids.
void TF_Alcadas_Compra_Detalhe::ConstroiColunasAplicacaoDireta() {
    // Has to run after ConstroiColunasEstoque: the loop at the end also sets up
    // view_EstoqueALCADA_VALOR, which that method creates.
    auto* v = view_AplicacaoDireta = aplicacaoDireta_.ViewRegra;
    grd_AplicacaoDireta = aplicacaoDireta_.GradeRegra;
    lvl_AplicacaoDireta = static_cast<ui::TcxGridLevel*>(FindComponent("lvl_AplicacaoDireta"));
    view_AplicacaoDiretaID_ALCADA_WF_CUSTO =
        Coluna(this, v, "ID_ALCADA_WF_CUSTO", "Regra #", "ID_ALCADA_WF_CUSTO", 65);
    view_AplicacaoDiretaCODIGO_OBJETO_CUSTO =
        Coluna(this, v, "CODIGO_OBJETO_CUSTO", "Código Objeto Custo", "CODIGO_OBJETO_CUSTO", 108);
    view_AplicacaoDiretaOBJETO_CUSTO_DESCRICAO =
        Coluna(this, v, "OBJETO_CUSTO_DESCRICAO", "Descrição", "OBJETO_CUSTO_DESCRICAO", 207);
    view_AplicacaoDiretaOBJETO_CUSTO_DESCRICAO->SetSortOrder(ui::TcxDataSortOrder::soAscending);
    ui::TcxGridDBBandedColumn* niveis[4];
    ColunasFinaisRegra(v, 228, view_AplicacaoDiretaALCADA_VALOR, niveis,
                       view_AplicacaoDiretaULTIMA_ALTERACAO, view_AplicacaoDiretaALTERADO);
    view_AplicacaoDiretaNIVEL_1 = niveis[0];
    view_AplicacaoDiretaNIVEL_2 = niveis[1];
    view_AplicacaoDiretaNIVEL_3 = niveis[2];
    view_AplicacaoDiretaNIVEL_4 = niveis[3];
    // The check box "Alçada Valor" of both rule grids: ticked is 1, and the value goes to
    // the row as soon as the box is clicked.
    for (auto* c : {view_EstoqueALCADA_VALOR, view_AplicacaoDiretaALCADA_VALOR}) {
        // Gives the column its own check box properties. LigaEventosControles later puts a change
        // handler on Properties(), so this must come first or the handler would sit on properties
        // that are replaced.
        auto* p = c->SetPropertiesClass<ui::TcxCheckBoxProperties>();
        p->ValueChecked = sys::Variant(int64_t{kComAlcadaValor});
        p->ValueUnchecked = sys::Variant(int64_t{kSemAlcadaValor});
        p->ImmediatePost = true;
        p->Alignment = ui::TAlignment::taCenter;
        // Besides styling the header, this makes DesenhaCelula tint the column's cells, like those
        // of the level columns.
        c->Styles.Header = Lista_->cxStyle1;
    }
}

// The band grids of both tabs.
void TF_Alcadas_Compra_Detalhe::ConstroiColunasValores() {
    // One array serves both tabs. The stock columns must be copied to their members before the
    // second ColunasValor call overwrites the four entries.
    ui::TcxGridDBBandedColumn* niveis[4];
    view_EstoqueValor = estoque_.ViewValor;
    grd_EstoqueValor = estoque_.GradeValor;
    lvl_EstoqueValor = static_cast<ui::TcxGridLevel*>(FindComponent("lvl_EstoqueValor"));
    ColunasValor(estoque_, "ID_ALCADA_WF_GRUPO", "ID_ALCADA_WF_GRUPO_VALOR",
                 view_EstoqueValorALCADA_VALOR, niveis, view_EstoqueValorULTIMA_ALTERACAO,
                 view_EstoqueValorALTERADO);
    view_EstoqueValorNIVEL_1 = niveis[0];
    view_EstoqueValorNIVEL_2 = niveis[1];
    view_EstoqueValorNIVEL_3 = niveis[2];
    view_EstoqueValorNIVEL_4 = niveis[3];

    view_AplicacaoDiretaValor = aplicacaoDireta_.ViewValor;
    grd_AplicacaoDiretaValor = aplicacaoDireta_.GradeValor;
    lvl_AplicacaoDiretaValor =
        static_cast<ui::TcxGridLevel*>(FindComponent("lvl_AplicacaoDiretaValor"));
    ColunasValor(aplicacaoDireta_, "ID_ALCADA_WF_CUSTO", "ID_ALCADA_WF_CUSTO_VALOR",
                 view_AplicacaoDiretaValorALCADA_VALOR, niveis,
                 view_AplicacaoDiretaValorULTIMA_ALTERACAO, view_AplicacaoDiretaValorALTERADO);
    view_AplicacaoDiretaValorNIVEL_1 = niveis[0];
    view_AplicacaoDiretaValorNIVEL_2 = niveis[1];
    view_AplicacaoDiretaValorNIVEL_3 = niveis[2];
    view_AplicacaoDiretaValorNIVEL_4 = niveis[3];
}

// The columns both rule grids end with: the check box, the four levels, the last change,
// and the hidden rule-set id, stamps and change mark.
void TF_Alcadas_Compra_Detalhe::ColunasFinaisRegra(ui::TcxGridDBBandedTableView* v,
                                                   int larguraAlterado,
                                                   ui::TcxGridDBBandedColumn*& valor,
                                                   ui::TcxGridDBBandedColumn** niveis,
                                                   ui::TcxGridDBBandedColumn*& ultima,
                                                   ui::TcxGridDBBandedColumn*& alterado) {
    // Besides the level columns, this is the only column of the rule grids that accepts input; the
    // others keep Coluna's read-only default.
    valor = Coluna(this, v, "ALCADA_VALOR", "Alçada Valor", "ALCADA_VALOR", 70, true);
    ColunasNivel(this, v, niveis, Lista_->cxStyle1, EscolheEditorNivel());
    ultima =
        Coluna(this, v, "ULTIMA_ALTERACAO", "Alterado em", "ULTIMA_ALTERACAO", larguraAlterado);
    ColunasOcultas(this, v,
                   {"ID_ALCADA_WF", "DATA_CRIACAO", "USUARIO_CRIACAO", "DATA_ALTERACAO",
                    "USUARIO_ALTERACAO", "ALTERADO"});
    // ColunasOcultas returns nothing, so the change mark is fetched by its composed name.
    // "ALTERADO" has to stay in the list above, otherwise the pointer is null and DesenhaCelula
    // fails when it asks for its index.
    alterado = static_cast<ui::TcxGridDBBandedColumn*>(FindComponent(v->Name() + "ALTERADO"));
}

// Value bands of both tabs: amount, levels, last change, hidden ids and stamps.
void TF_Alcadas_Compra_Detalhe::ColunasValor(const TLado& lado, const char* idRegra,
                                             const char* idValor, ui::TcxGridDBBandedColumn*& valor,
                                             ui::TcxGridDBBandedColumn** niveis,
                                             ui::TcxGridDBBandedColumn*& ultima,
                                             ui::TcxGridDBBandedColumn*& alterado) {
    auto* v = lado.ViewValor;
    valor = Coluna(this, v, "ALCADA_VALOR", "Alçada até R$", "ALCADA_VALOR", 110, true);
    auto* p = valor->SetPropertiesClass<ui::TcxCurrencyEditProperties>();
    // The part before the semicolon formats positive amounts and the part after it negative ones;
    // the comma asks for thousands separators. With Brazilian regional settings 1234.5 is shown as
    // 1.234,50 and its negative as -1.234,50.
    p->DisplayFormat = ",0.00;-,0.00";
    // Bands are listed from the lowest limit to the highest, whatever order they were entered in.
    valor->SetSortOrder(ui::TcxDataSortOrder::soAscending);
    // Without a header style the band grids' level cells keep the plain row colours.
    ColunasNivel(this, v, niveis, nullptr, EscolheEditorNivel());
    ultima = Coluna(this, v, "ULTIMA_ALTERACAO", "Alterado em", "ULTIMA_ALTERACAO", 190);
    ColunasOcultas(this, v,
                   {idValor, idRegra, "DATA_CRIACAO", "USUARIO_CRIACAO", "DATA_ALTERACAO",
                    "USUARIO_ALTERACAO", "ALTERADO"});
    alterado = static_cast<ui::TcxGridDBBandedColumn*>(FindComponent(v->Name() + "ALTERADO"));
}

// The buttons, check boxes and grids, bound to their handlers by name.
void TF_Alcadas_Compra_Detalhe::LigaEventosControles() {
    // Each lambda captures the window and calls a member, so the controls must not raise events
    // after the window is gone. Every control and column used here must already exist, because the
    // pointers are dereferenced without a test.
    btnAdicionaEstoque->OnClick = [this](ui::TObject* s) { btnAdicionaEstoqueClick(s); };
    btnAdicionaAplicacaoDireta->OnClick = [this](ui::TObject* s) {
        btnAdicionaAplicacaoDiretaClick(s);
    };
    btnExcluiEstoque->OnClick = [this](ui::TObject* s) { btnExcluiEstoqueClick(s); };
    btnExcluiAplicacaoDireta->OnClick = [this](ui::TObject* s) {
        btnExcluiAplicacaoDiretaClick(s);
    };
    btnAdicionaValor->OnClick = [this](ui::TObject* s) { btnAdicionaValorClick(s); };
    btnAdicionaValorAplicacaoDireta->OnClick = [this](ui::TObject* s) {
        btnAdicionaValorAplicacaoDiretaClick(s);
    };
    btnExcluiValor->OnClick = [this](ui::TObject* s) { btnExcluiValorClick(s); };
    btnExcluiValorAplicacaoDireta->OnClick = [this](ui::TObject* s) {
        btnExcluiValorAplicacaoDiretaClick(s);
    };
    btnCopiarEstoque->OnClick = [this](ui::TObject* s) { btnCopiarEstoqueClick(s); };
    btnCopiarAplicacaoDireta->OnClick = [this](ui::TObject* s) {
        btnCopiarAplicacaoDiretaClick(s);
    };
    // The handler belongs to the column's properties object, not to the column. Giving the column
    // another properties class afterwards would lose it.
    view_EstoqueALCADA_VALOR->Properties()->OnEditValueChanged = [this](ui::TObject* s) {
        view_EstoqueALCADA_VALORPropertiesEditValueChanged(s);
    };
    view_AplicacaoDiretaALCADA_VALOR->Properties()->OnEditValueChanged = [this](ui::TObject* s) {
        view_AplicacaoDiretaALCADA_VALORPropertiesEditValueChanged(s);
    };
    using Desenho = ui::TcxGridTableDataCellViewInfo;
    // The last argument is the grid's "done" flag, passed on by reference. The draw handlers leave
    // it alone, so the grid goes on to draw the cell's text itself.
    view_Estoque->OnCustomDrawCell = [this](ui::TcxCustomGridTableView* v, ui::TcxCanvas* c,
                                            Desenho* i,
                                            bool& d) { view_EstoqueCustomDrawCell(v, c, i, d); };
    view_EstoqueValor->OnCustomDrawCell = [this](ui::TcxCustomGridTableView* v, ui::TcxCanvas* c,
                                                 Desenho* i, bool& d) {
        view_EstoqueValorCustomDrawCell(v, c, i, d);
    };
    view_AplicacaoDireta->OnCustomDrawCell = [this](ui::TcxCustomGridTableView* v, ui::TcxCanvas* c,
                                                    Desenho* i, bool& d) {
        view_AplicacaoDiretaCustomDrawCell(v, c, i, d);
    };
    view_AplicacaoDiretaValor->OnCustomDrawCell = [this](ui::TcxCustomGridTableView* v,
                                                         ui::TcxCanvas* c, Desenho* i, bool& d) {
        view_AplicacaoDiretaValorCustomDrawCell(v, c, i, d);
    };
    // The click handlers get the clicked cell, the button and the shift state, and a "handled"
    // flag by reference, so what a handler sets there reaches the grid.
    view_Estoque->OnCellClick = [this](ui::TcxCustomGridTableView* v, Desenho* i, int b,
                                       ui::TShiftState s,
                                       bool& h) { view_EstoqueCellClick(v, i, b, s, h); };
    view_EstoqueValor->OnCellClick = [this](ui::TcxCustomGridTableView* v, Desenho* i, int b,
                                            ui::TShiftState s,
                                            bool& h) { view_EstoqueValorCellClick(v, i, b, s, h); };
    view_AplicacaoDireta->OnCellClick = [this](ui::TcxCustomGridTableView* v, Desenho* i, int b,
                                               ui::TShiftState s, bool& h) {
        view_AplicacaoDiretaCellClick(v, i, b, s, h);
    };
    view_AplicacaoDiretaValor->OnCellClick = [this](ui::TcxCustomGridTableView* v, Desenho* i,
                                                    int b, ui::TShiftState s, bool& h) {
        view_AplicacaoDiretaValorCellClick(v, i, b, s, h);
    };
}

// ---------------------------------------------------------------------------- drawing

void TF_Alcadas_Compra_Detalhe::DesenhaCelula(ui::TcxCustomGridTableView* view,
                                              ui::TcxCanvas* canvas,
                                              ui::TcxGridTableDataCellViewInfo* info,
                                              ui::TcxGridColumn* alterado,
                                              ui::TcxGridColumn* ultimaAlteracao) {
    // Each cell starts from the normal text colour, so red can come only from the test that
    // follows. The method prepares the canvas and fills the background; the text is drawn
    // afterwards by the grid with these colours.
    canvas->Font.Color = ui::clWindowText;
    // Only the last-change cell turns red, and only when the row's hidden change mark equals
    // kAlterado. The mark is compared as display text, so giving that column a display format
    // would break the match.
    if (info->Item == ultimaAlteracao &&
        info->GridRecord->DisplayTexts(alterado->Index()) == std::to_string(kAlterado))
        canvas->Font.Color = ui::clRed;
    // Either style may be missing. A column without a header style, or a view without an odd-row
    // style, keeps the brush the grid chose.
    const ui::TcxStyle* impar = view->Styles.ContentOdd.get();
    const ui::TcxStyle* cabecalho = info->Item->Styles.Header.get();
    if (impar != nullptr && cabecalho != nullptr) {
        // The row's kind is read from the brush, so this must happen before the brush is changed.
        // Both colours are resolved to RGB, so a system colour and its plain value compare as
        // equal. Rows in the odd colour get lightness 85 (216 of 255) and the rest 90 (229), which
        // keeps the striping visible in the tinted columns.
        const bool linhaImpar = ui::ColorToRGB(canvas->Brush.Color) == ui::ColorToRGB(impar->Color);
        canvas->Brush.Color = AjustaLuminosidade(cabecalho->Color, linhaImpar ? 85 : 90);
    }
    canvas->FillRect(info->Bounds);
}

// Each handler must pass the columns of its own grid, because DesenhaCelula uses the mark column's
// index on the record being drawn, and another grid's index could point to a different field.
void TF_Alcadas_Compra_Detalhe::view_EstoqueCustomDrawCell(
    ui::TcxCustomGridTableView* Sender, ui::TcxCanvas* ACanvas,
    ui::TcxGridTableDataCellViewInfo* AViewInfo, bool&) {
    DesenhaCelula(Sender, ACanvas, AViewInfo, view_EstoqueALTERADO, view_EstoqueULTIMA_ALTERACAO);
}
void TF_Alcadas_Compra_Detalhe::view_EstoqueValorCustomDrawCell(
    ui::TcxCustomGridTableView* Sender, ui::TcxCanvas* ACanvas,
    ui::TcxGridTableDataCellViewInfo* AViewInfo, bool&) {
    DesenhaCelula(Sender, ACanvas, AViewInfo, view_EstoqueValorALTERADO,
                  view_EstoqueValorULTIMA_ALTERACAO);
}
void TF_Alcadas_Compra_Detalhe::view_AplicacaoDiretaCustomDrawCell(
    ui::TcxCustomGridTableView* Sender, ui::TcxCanvas* ACanvas,
    ui::TcxGridTableDataCellViewInfo* AViewInfo, bool&) {
    DesenhaCelula(Sender, ACanvas, AViewInfo, view_AplicacaoDiretaALTERADO,
                  view_AplicacaoDiretaULTIMA_ALTERACAO);
}
// In the band grids no column has a header style, so the red last-change text is the only visible
// difference DesenhaCelula makes to the usual colours.
void TF_Alcadas_Compra_Detalhe::view_AplicacaoDiretaValorCustomDrawCell(
    ui::TcxCustomGridTableView* Sender, ui::TcxCanvas* ACanvas,
    ui::TcxGridTableDataCellViewInfo* AViewInfo, bool&) {
    DesenhaCelula(Sender, ACanvas, AViewInfo, view_AplicacaoDiretaValorALTERADO,
                  view_AplicacaoDiretaValorULTIMA_ALTERACAO);
}

}  // namespace approval
