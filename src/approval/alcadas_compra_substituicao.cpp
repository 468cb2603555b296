/*
 * Replaces one approver by another in the levels of the purchase approval rules, after a preview
 * in which the user ticks the rows to change. Choosing either approver or a scope leads to
 * AtualizaPrevia, which asks the shared rules for the affected cells and copies them to an
 * in-memory table behind the grid. The cells in previa_ and the rows of tblPrevia run in parallel
 * by index: ticks are made in the table and LeMarcas brings them back to the cells before anything
 * is counted or applied. Applying hands previa_ and the database callbacks of BaseSubstituicao to
 * the shared rules, and closes the window with mrOk.
 */
#include "approval/alcadas_compra_substituicao.h"

#include <memory>

#include "approval/alcadas_compra.h"
#include "approval/barra_dialogo.h"
#include "module/global_library.h"
#include "platform/ui/dialogs.h"
#include "search/search_dialogs.h"

namespace approval {

namespace {

using sys::Variant;

constexpr const char* kNenhumEscolhido = "(nenhum escolhido)";
constexpr const char* kEscolhaAmbos =
    "Escolha o aprovador a substituir e o novo aprovador para ver o que será alterado.";

// Every user name that some rule or band names, with the employee's name and situation when
// there is an employee: the approver to replace may have left (dismissed, or removed).
// Nothing here may read "ativo": the search dialog would take it for an activity column.
std::string SqlAprovadoresEmUso() {
    // Four tables with levels 1 to 4 give 16 selects. The first one finds the text still empty and
    // so gets no " union " before it. A plain union, not "union all", drops repeated names, so an
    // approver used in many bands is listed once.
    std::string niveis;
    for (const char* tabela : {"korva_ger.alcada_wf_grupo", "korva_ger.alcada_wf_grupo_valor",
                               "korva_ger.alcada_wf_custo", "korva_ger.alcada_wf_custo_valor"})
        for (int n = 1; n <= 4; ++n)
            niveis += std::string(niveis.empty() ? "" : " union ") + "select nivel_" +
                      std::to_string(n) + " username from " + tabela;
    // The outer join on f.username(+) keeps names that have no employee. The case must test the
    // null username first, otherwise those names would fall into the else and read 'Desligado'.
    // The user name has to stay the first column, because btnAprovadorAtualClick takes it by
    // position.
    return "select n.username \"Usuário\", nvl(f.nome, '(sem funcionário)') \"Nome\", "
           "case when f.username is null then 'Sem funcionário' when f.situacao = 'A' then "
           "'Em atividade' else 'Desligado' end \"Situação\" from (" +
           niveis +
           ") n, korva_rh.funcionario f where n.username is not null and f.username(+) = "
           "n.username order by 2";
}

// The employees who may approve, as the editor offers them.
constexpr const char* kSqlFuncionariosAtivos =
    "select id_entidade \"ID\", nome \"Nome\", username \"Username\"   from korva_rh.funcionario "
    "where situacao = 'A' and username is not null order by 2";




// Sets no caption: the text of the narrow option depends on the list's current row, so the
// constructor fills both in afterwards.
ui::TRadioButton* Opcao(ui::TForm* form, ui::TWinControl* parent, const char* name, int left,
                        int top, int width) {
    auto* r = new ui::TRadioButton(form);
    r->SetName(name);
    r->SetParent(parent);
    r->SetBounds(left, top, width, 20);
    r->SetTabStop(true);
    return r;
}

}  // namespace

// Adapts the module's shared connection to the callbacks that the replacement rules work with. The
// lambdas hold a plain pointer to that connection, so the result must not outlive Global_Library.
// A new object for each call is enough, since it carries no state of its own: begin, execute,
// commit and rollback reach the same connection and therefore the same transaction.
rules::ReplacementDatabase BaseSubstituicao() {
    db::TConnection* c = &module::Global_Library->DBXConnection;
    rules::ReplacementDatabase d;
    d.query = [c](const std::string& sql, const rules::QueryBinds& binds) {
        std::unique_ptr<db::Statement> st = c->GetSession().Prepare(sql);
        for (const auto& [name, value] : binds) st->Bind(name, value);
        st->Execute();
        rules::QueryRows rows;
        const int n = st->ColumnCount();
        while (st->Step()) {
            // The row must have room for the statement's column count before ColumnValues writes
            // through the bare pointer. Each turn makes a new vector, because the previous one was
            // moved into the result; the rows are thus complete in memory before the statement is
            // reset.
            std::vector<Variant> row(static_cast<size_t>(n));
            st->ColumnValues(row.data());
            rows.push_back(std::move(row));
        }
        st->Reset();
        return rows;
    };
    d.execute = [c](const std::string& sql, const rules::QueryBinds& binds) {
        return c->ExecSQL(sql, binds);
    };
    d.begin = [c] { c->StartTransaction(); };
    d.commit = [c] { c->Commit(); };
    // Without an open transaction this does nothing, so it may be called even if begin failed or
    // the transaction has already ended.
    d.rollback = [c] {
        if (c->InTransaction()) c->Rollback();
    };
    return d;
}

namespace {

// Warnings in brown, as the check window shows them; rows that may never be applied greyed.
const ui::TColor kCorAviso = ui::RGB(140, 80, 0);
const ui::TColor kCorBloqueada = ui::RGB(128, 128, 128);
const ui::TColor kCorErro = ui::RGB(176, 0, 0);

}  // namespace

// Builds the controls, takes the scope from the list's current row and binds the handlers last, so
// that checking a radio button here cannot start a preview while the window is half built. The
// field definitions of tblPrevia fix the order of the values in the rows that AtualizaPrevia
// loads: a field added or moved here must be added or moved there too.
TF_Alcadas_Compra_Substituicao::TF_Alcadas_Compra_Substituicao(TF_Alcadas_Compra* Lista)
    : ui::TForm(Lista),
      tblPrevia({Campo("MARCADO", db::ftInteger), Campo("EMPRESA", db::ftInteger),
                 Campo("ABA", db::ftString, 20), Campo("REGRA", db::ftString, 200),
                 Campo("FAIXA", db::ftString, 60), Campo("NIVEL", db::ftInteger),
                 Campo("ANTES", db::ftString, 120), Campo("DEPOIS", db::ftString, 120),
                 Campo("AVISO", db::ftString, 200)}),
      dsPrevia(&tblPrevia),
      Lista_(Lista) {
    SetName("F_Alcadas_Compra_Substituicao");
    SetCaption("Alçadas de Compras Suprimentos - Substituir aprovador");
    SetBorderIcons(ui::biSystemMenu | ui::biMaximize);
    SetPosition(ui::TPosition::poScreenCenter);
    // As wide as fits a 1920-pixel screen at 150% with its frame.
    SetClientSize(1240, 600);
    const TBarraDialogo barra = MontaBarraDialogo(this);
    Panel_ToolBar = barra.Painel;
    ToolBar1 = barra.Barra;
    btnAplicarSubstituicao =
        BotaoBarra(this, ToolBar1, "btnAplicarSubstituicao", "A&plicar substituição",
                   "Grava as substituições marcadas, todas de uma vez", "apply");
    btnAplicarSubstituicao->SetWidth(150);
    B_Sair = BotaoBarra(this, ToolBar1, "B_Sair", "&Sair", "Fechar a janela", "exit");

    auto* pnlEscolha = new ui::TPanel(this);
    pnlEscolha->SetName("pnlEscolha");
    pnlEscolha->SetParent(this);
    pnlEscolha->SetAlign(ui::TAlign::alTop);
    // Holds the group box, which ends at 6 + 88 = 94, and the summary line that starts at 102. The
    // grid is aligned to the client area and gets the height that remains.
    pnlEscolha->SetHeight(126);
    pnlEscolha->SetBevelOuter(ui::TBevelCut::bvNone);
    pnlEscolha->SetCaption("");

    gbSubstituicao = new ui::TGroupBox(this);
    gbSubstituicao->SetName("gbSubstituicao");
    gbSubstituicao->SetParent(pnlEscolha);
    // Leaves 8 pixels on both sides of the 1240-pixel client width (8 + 1224 + 8). The summary
    // label does the same with 12 (12 + 1216 + 12), so a new window width means changing these
    // too.
    gbSubstituicao->SetBounds(8, 6, 1224, 88);
    gbSubstituicao->SetCaption(" Substituição ");
    btnAprovadorAtual =
        Botao(this, gbSubstituicao, "btnAprovadorAtual", "Aprovador a&tual...", 12, 20, 160);
    lblAprovadorAtual = Rotulo(this, gbSubstituicao, "lblAprovadorAtual", 184, 25, 440);
    btnNovoAprovador =
        Botao(this, gbSubstituicao, "btnNovoAprovador", "&Novo aprovador...", 12, 52, 160);
    lblNovoAprovador = Rotulo(this, gbSubstituicao, "lblNovoAprovador", 184, 57, 440);
    for (ui::TLabel* l : {lblAprovadorAtual, lblNovoAprovador}) {
        l->SetCaption(kNenhumEscolhido);
        l->SetFontStyle(ui::fsBold);
    }
    rbAlcadaAtual = Opcao(this, gbSubstituicao, "rbAlcadaAtual", 640, 22, 570);
    rbTodasAlcadas = Opcao(this, gbSubstituicao, "rbTodasAlcadas", 640, 54, 570);
    rbTodasAlcadas->SetCaption("Todas as alçadas das empresas &permitidas ao usuário");
    rbAlcadaAtual->SetChecked(true);
    lblResumo = Rotulo(this, pnlEscolha, "lblResumo", 12, 102, 1216);
    lblResumo->SetFontStyle(ui::fsBold);

    grd_Previa = new ui::TcxGrid(this);
    grd_Previa->SetName("grd_Previa");
    grd_Previa->SetParent(this);
    grd_Previa->SetAlign(ui::TAlign::alClient);
    grd_Previa->SetTabStop(true);
    view_Previa = new ui::TcxGridDBBandedTableView(this);
    view_Previa->SetName("view_Previa");
    view_Previa->SetDataSource(&dsPrevia);
    view_Previa->OptionsView.BandHeaders = false;
    view_Previa->OptionsView.ColumnAutoWidth = true;
    view_Previa->OptionsView.GroupByBox = false;
    view_Previa->OptionsData.Inserting = false;
    view_Previa->OptionsData.Deleting = false;
    // Editing has to be on for the view so that the tick can be changed; the columns are each
    // created with editing off and only MARCADO turns it on again.
    view_Previa->OptionsData.Editing = true;
    lvl_Previa = new ui::TcxGridLevel(this);
    lvl_Previa->SetName("lvl_Previa");
    lvl_Previa->SetGridView(view_Previa);
    grd_Previa->AddLevel(lvl_Previa);
    // The field name serves both as the binding to tblPrevia and as the end of the component's
    // name, so it must match a field definition exactly.
    auto coluna = [this](const char* campo, const char* caption, int largura) {
        auto* c = view_Previa->CreateColumn<ui::TcxGridDBBandedColumn>(
            this, std::string("view_Previa") + campo);
        c->SetCaption(caption);
        c->DataBinding.FieldName = campo;
        c->SetWidth(largura);
        c->HeaderAlignmentHorz = ui::TAlignment::taCenter;
        c->Options.Editing = false;
        return c;
    };
    view_PreviaMARCADO = coluna("MARCADO", "Substituir", 72);
    view_PreviaMARCADO->Options.Editing = true;
    auto* marca = view_PreviaMARCADO->SetPropertiesClass<ui::TcxCheckBoxProperties>();
    marca->ValueChecked = Variant(int64_t{1});
    marca->ValueUnchecked = Variant(int64_t{0});
    // Sends a tick to the table as soon as it is clicked, not when the user leaves the cell, so
    // the summary and the apply button follow at once.
    marca->ImmediatePost = true;
    // A second, read-only check box for the rows that must not be ticked. One object serves all
    // such rows; the window owns it and the grid only receives its address. Its checked and
    // unchecked values must equal those of the normal editor, or the same 0 or 1 would be shown
    // differently.
    marcaBloqueada_ = std::make_unique<ui::TcxCheckBoxProperties>();
    marcaBloqueada_->ValueChecked = marca->ValueChecked;
    marcaBloqueada_->ValueUnchecked = marca->ValueUnchecked;
    marcaBloqueada_->ReadOnly = true;
    view_PreviaEMPRESA = coluna("EMPRESA", "Empresa", 68);
    view_PreviaABA = coluna("ABA", "Aba", 100);
    view_PreviaREGRA = coluna("REGRA", "Família e Grupo / Objeto de Custo", 240);
    view_PreviaFAIXA = coluna("FAIXA", "Faixa", 115);
    view_PreviaNIVEL = coluna("NIVEL", "Nível", 45);
    view_PreviaANTES = coluna("ANTES", "Antes", 215);
    view_PreviaDEPOIS = coluna("DEPOIS", "Depois", 215);
    view_PreviaAVISO = coluna("AVISO", "Aviso", 230);

    // The narrow scope: the list's current rule set.
    db::TQuery& lista = Lista_->MainTable;
    // The row is read once, here: the narrow scope stays on this rule set for the life of the
    // window. With no current row the option is disabled and the wide scope takes its place.
    if (lista.Active() && !lista.IsEmpty()) {
        alcada_ = static_cast<int64_t>(lista.FieldByName("id_alcada_wf").AsFloat());
        rbAlcadaAtual->SetCaption(
            "Somente a alçada da &empresa " +
            std::to_string(static_cast<int64_t>(lista.FieldByName("codigo_empresa").AsFloat())) +
            " - " + lista.FieldByName("razao_social").AsString());
    } else {
        rbAlcadaAtual->SetCaption("Somente a alçada selecionada na lista");
        rbAlcadaAtual->SetEnabled(false);
        rbTodasAlcadas->SetChecked(true);
    }
    SetActiveControl(btnAprovadorAtual);

    // Handlers, bound by name.
    OnShow = [this](ui::TObject* s) { FormShow(s); };
    btnAprovadorAtual->OnClick = [this](ui::TObject* s) { btnAprovadorAtualClick(s); };
    btnNovoAprovador->OnClick = [this](ui::TObject* s) { btnNovoAprovadorClick(s); };
    rbAlcadaAtual->OnClick = [this](ui::TObject* s) { rbEscopoClick(s); };
    rbTodasAlcadas->OnClick = [this](ui::TObject* s) { rbEscopoClick(s); };
    btnAplicarSubstituicao->OnClick = [this](ui::TObject* s) { btnAplicarSubstituicaoClick(s); };
    B_Sair->OnClick = [this](ui::TObject* s) { B_SairClick(s); };
    marca->OnEditValueChanged = [this](ui::TObject* s) {
        view_PreviaMARCADOPropertiesEditValueChanged(s);
    };
    view_PreviaMARCADO->OnGetProperties = [this](ui::TcxGridColumn* c, ui::TcxCustomGridRecord* r,
                                                 ui::TcxCustomEditProperties*& p) {
        view_PreviaMARCADOGetProperties(c, r, p);
    };
    view_Previa->OnCustomDrawCell = [this](ui::TcxCustomGridTableView* v, ui::TcxCanvas* c,
                                           ui::TcxGridTableDataCellViewInfo* i,
                                           bool& d) { view_PreviaCustomDrawCell(v, c, i, d); };
}

// Members are destroyed before the base form, which owns the columns. A column asking for its
// editor during that time would reach marcaBloqueada_ after it was freed, so the handler is
// removed while the members still exist.
TF_Alcadas_Compra_Substituicao::~TF_Alcadas_Compra_Substituicao() {
    // The grid's columns may still ask for the blocked editor while they go.
    view_PreviaMARCADO->OnGetProperties = nullptr;
}

void TF_Alcadas_Compra_Substituicao::FormShow(ui::TObject*) {
    AtualizaPrevia();
}

// ------------------------------------------------------------------ choices

void TF_Alcadas_Compra_Substituicao::btnAprovadorAtualClick(ui::TObject*) {
    search::TF_PesquisaGlobalXEReport* pesquisa = search::F_PesquisaGlobalXEReport;
    pesquisa->parametrosPesquisa.Sql = SqlAprovadoresEmUso();
    pesquisa->parametrosPesquisa.utilizaMultiplasSelecao = false;
    std::unique_ptr<search::TStringList> escolha = pesquisa->Open();
    // No answer, or one with too few columns, keeps the earlier choice and its preview.
    if (!escolha || escolha->size() < 2) return;
    de_ = (*escolha)[0];
    // The employee is read again instead of being taken from the chosen row, whose name and
    // situation are display texts such as '(sem funcionário)'. A name without an employee gets a
    // blank record. Only one name is asked for, so the first entry is the one wanted.
    const rules::Employees e = rules::ReadEmployees(BaseSubstituicao().query, {de_});
    funcionarioDe_ = e.empty() ? rules::Employee{} : e.begin()->second;
    lblAprovadorAtual->SetCaption(rules::ApproverText(de_, funcionarioDe_));
    AtualizaPrevia();
}

void TF_Alcadas_Compra_Substituicao::btnNovoAprovadorClick(ui::TObject*) {
    search::TF_PesquisaGlobalXEReport* pesquisa = search::F_PesquisaGlobalXEReport;
    pesquisa->parametrosPesquisa.Sql = kSqlFuncionariosAtivos;
    pesquisa->parametrosPesquisa.utilizaMultiplasSelecao = false;
    std::unique_ptr<search::TStringList> escolha = pesquisa->Open();
    // Columns are taken by position from kSqlFuncionariosAtivos: 0 is the id, 1 the name, 2 the
    // user name. Changing that select's order changes what is stored here.
    if (!escolha || escolha->size() < 3) return;
    para_ = (*escolha)[2];
    // No second read is needed: the select returns only employees with situation 'A', so that
    // value is known.
    funcionarioPara_ = rules::Employee{(*escolha)[1], "A"};
    lblNovoAprovador->SetCaption(rules::ApproverText(para_, funcionarioPara_));
    AtualizaPrevia();
}

// Sets both approvers from code with one employee read and one preview, where the two buttons
// would take two of each. Either name may be empty: its label then shows that none is chosen, and
// the preview stays empty.
void TF_Alcadas_Compra_Substituicao::EscolheAprovadores(const std::string& de,
                                                        const std::string& para) {
    de_ = de;
    para_ = para;
    const rules::Employees e = rules::ReadEmployees(BaseSubstituicao().query, {de_, para_});
    auto achado = [&](const std::string& u) {
        const auto it = e.find(u);
        return it == e.end() ? rules::Employee{} : it->second;
    };
    funcionarioDe_ = achado(de_);
    funcionarioPara_ = achado(para_);
    lblAprovadorAtual->SetCaption(de_.empty() ? kNenhumEscolhido
                                              : rules::ApproverText(de_, funcionarioDe_));
    lblNovoAprovador->SetCaption(para_.empty() ? kNenhumEscolhido
                                               : rules::ApproverText(para_, funcionarioPara_));
    AtualizaPrevia();
}

void TF_Alcadas_Compra_Substituicao::rbEscopoClick(ui::TObject*) {
    AtualizaPrevia();
}

// ------------------------------------------------------------------ preview

void TF_Alcadas_Compra_Substituicao::AtualizaPrevia() {
    // Starts from an empty preview, so an incomplete choice or a failed read never leaves rows of
    // an earlier request on screen. This also means that ticks changed by the user are lost on
    // each refresh, including a change of scope.
    previa_ = rules::ReplacementPreview{};
    std::string erro;
    if (!de_.empty() && !para_.empty()) {
        rules::ReplacementRequest pedido;
        pedido.from = de_;
        pedido.to = para_;
        // The narrow scope needs the option and a known rule set; anything else asks for the
        // companies as a whole.
        if (rbAlcadaAtual->Checked() && alcada_ != 0) {
            pedido.scope = rules::ReplacementScope::RuleSet;
            pedido.ruleSet = alcada_;
        } else {
            pedido.scope = rules::ReplacementScope::AllCompanies;
        }
        try {
            previa_ = rules::PreviewReplacement(BaseSubstituicao().query, pedido);
        } catch (const sys::Exception& e) {
            previa_ = rules::ReplacementPreview{};
            erro = e.Message();
        }
    }
    const std::string antes = rules::ApproverText(previa_.request.from, previa_.fromEmployee);
    const std::string depois = rules::ApproverText(previa_.request.to, previa_.toEmployee);
    std::vector<std::vector<Variant>> linhas;
    linhas.reserve(previa_.cells.size());
    // One row per cell in the same order, which is what lets Celula and LeMarcas go from a record
    // index to its cell. Skipping or reordering a cell here would put ticks and colours on the
    // wrong level.
    for (const rules::ReplacementCell& c : previa_.cells)
        linhas.push_back({Variant(int64_t{c.selected ? 1 : 0}), Variant(c.company),
                          Variant(rules::CellTab(c)), Variant(rules::CellRow(c)),
                          Variant(rules::CellBand(c)), Variant(int64_t{c.level}), Variant(antes),
                          Variant(depois), Variant(rules::CellWarningText(c))});
    tblPrevia.Carrega(std::move(linhas));
    AtualizaResumo();
    // Must come after AtualizaResumo, which sets the caption and colour itself. With the preview
    // emptied by the error, it would otherwise say that no level has the approver, though the read
    // failed.
    if (!erro.empty()) {
        lblResumo->SetCaption(erro);
        lblResumo->SetFontColor(kCorErro);
    }
}

// Finds the cell behind a grid record, or null when the index is outside the preview: with 3
// cells, 0 to 2 are found while -1 and 3 give null. The pointer is good only until the next
// AtualizaPrevia replaces the cells.
const rules::ReplacementCell* TF_Alcadas_Compra_Substituicao::Celula(int recordIndex) const {
    if (recordIndex < 0 || recordIndex >= static_cast<int>(previa_.cells.size())) return nullptr;
    return &previa_.cells[static_cast<size_t>(recordIndex)];
}

void TF_Alcadas_Compra_Substituicao::LeMarcas() {
    if (!tblPrevia.Active()) return;
    // Posts a tick still being edited, so the last click counts too.
    tblPrevia.CheckBrowseMode();
    const int marcado = tblPrevia.FieldByName("MARCADO").Index();
    // Rows beyond the cells are ignored, and a null mark counts as not ticked.
    for (int r = 0; r < tblPrevia.RecordCount(); ++r)
        if (r < static_cast<int>(previa_.cells.size()))
            previa_.cells[static_cast<size_t>(r)].selected =
                !tblPrevia.RowValue(r, marcado).IsNull() &&
                tblPrevia.RowValue(r, marcado).AsInteger() == 1;
}

// Reads the ticks first, so the caller gets the selection as it stands in the grid and not as it
// was when the preview was loaded.
const rules::ReplacementPreview& TF_Alcadas_Compra_Substituicao::Previa() {
    LeMarcas();
    return previa_;
}

void TF_Alcadas_Compra_Substituicao::AtualizaResumo() {
    LeMarcas();
    const size_t aplicar = previa_.ToApply();
    lblResumo->SetFontColor(ui::clNavy);
    if (de_.empty() || para_.empty()) {
        lblResumo->SetCaption(kEscolhaAmbos);
    } else if (previa_.cells.empty()) {
        lblResumo->SetCaption("Nenhum nível de aprovação " +
                              std::string(rbAlcadaAtual->Checked() && alcada_ != 0
                                              ? "desta alçada"
                                              : "das alçadas das empresas permitidas") +
                              " tem o aprovador a substituir.");
    } else {
        const size_t alcadas = previa_.RuleSetsToApply().size();
        // What is not applied stays as it is. With 4 cells, 3 of them to apply in one rule set,
        // the text reads "3 níveis serão substituídos em 1 alçada; 1 nível fica como está (marque
        // os avisos que quiser incluir)."
        const size_t fora = previa_.cells.size() - aplicar;
        std::string s = std::to_string(aplicar) +
                        (aplicar == 1 ? " nível será substituído" : " níveis serão substituídos") +
                        " em " + std::to_string(alcadas) + (alcadas == 1 ? " alçada" : " alçadas");
        if (fora > 0)
            s += "; " + std::to_string(fora) +
                 (fora == 1 ? " nível fica como está" : " níveis ficam como estão") +
                 " (marque os avisos que quiser incluir)";
        lblResumo->SetCaption(s + ".");
    }
    btnAplicarSubstituicao->SetEnabled(aplicar > 0);
}

void TF_Alcadas_Compra_Substituicao::view_PreviaMARCADOPropertiesEditValueChanged(ui::TObject*) {
    // Only recounts. Calling AtualizaPrevia here would read the database again and undo the tick
    // just made.
    AtualizaResumo();
}

void TF_Alcadas_Compra_Substituicao::view_PreviaMARCADOGetProperties(
    ui::TcxGridColumn*, ui::TcxCustomGridRecord* ARecord,
    ui::TcxCustomEditProperties*& AProperties) {
    // Without a record or a cell behind it, AProperties is left alone and the column's normal
    // editor is used.
    const rules::ReplacementCell* c = ARecord ? Celula(ARecord->RecordIndex) : nullptr;
    // A rule set the user may not change is never written: its tick cannot be set.
    if (c && c->warning == rules::CellWarning::NoPermission) AProperties = marcaBloqueada_.get();
}

void TF_Alcadas_Compra_Substituicao::view_PreviaCustomDrawCell(
    ui::TcxCustomGridTableView*, ui::TcxCanvas* ACanvas,
    ui::TcxGridTableDataCellViewInfo* AViewInfo, bool&) {
    // Only the font colour is chosen here, from the cell's warning; other warnings keep the grid's
    // own colour. The last parameter is not set, so the grid still draws the text itself, in this
    // colour.
    if (const rules::ReplacementCell* c = Celula(AViewInfo->GridRecord->RecordIndex)) {
        if (c->warning == rules::CellWarning::NoPermission)
            ACanvas->Font.Color = kCorBloqueada;
        else if (c->warning == rules::CellWarning::Duplicate)
            ACanvas->Font.Color = kCorAviso;
    }
    ACanvas->FillRect(AViewInfo->Bounds);
}

// ------------------------------------------------------------------ applying, leaving

void TF_Alcadas_Compra_Substituicao::btnAplicarSubstituicaoClick(ui::TObject*) {
    // The ticks are read before counting, so the numbers in the question are those of the cells
    // that are then passed on to be applied.
    LeMarcas();
    const size_t aplicar = previa_.ToApply();
    const size_t alcadas = previa_.RuleSetsToApply().size();
    if (aplicar == 0) return;
    if (ui::MessageDlg("Confirma a substituição de " + std::to_string(aplicar) +
                           (aplicar == 1 ? " nível de aprovação" : " níveis de aprovação") +
                           " em " + std::to_string(alcadas) +
                           (alcadas == 1 ? " alçada?" : " alçadas?"),
                       ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) != ui::mrYes)
        return;
    rules::ReplacementResult feito;
    try {
        // The transaction is left to ApplyReplacement, which receives begin, commit and rollback
        // among the callbacks; this window calls none of them itself. On an exception the window
        // stays open with a new preview, and the user has to go through the ticks again before
        // another try.
        feito = rules::ApplyReplacement(BaseSubstituicao(), previa_);
    } catch (const sys::Exception& e) {
        ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtWarning, ui::mbOK);
        // The rows changed under the preview: show them as they are now.
        AtualizaPrevia();
        return;
    }
    ui::MessageDlg(rules::DescribeResult(feito), ui::TMsgDlgType::mtInformation, ui::mbOK);
    // Reached only when ApplyReplacement returned without an exception, so the caller can tell an
    // applied replacement from leaving through B_Sair, which gives mrCancel.
    SetModalResult(ui::mrOk);
}

void TF_Alcadas_Compra_Substituicao::B_SairClick(ui::TObject*) {
    SetModalResult(ui::mrCancel);
}

}  // namespace approval
