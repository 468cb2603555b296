/*
 * Shows which approvers a purchase would need and which problems the approval rules have. When the
 * window opens, the stored rules are read, the editor's unsaved rows are laid over them, and the
 * employees and check results are derived from that merged set; simulation, problem list and CSV
 * export then share this one snapshot. A simulation needs a valid amount and a chosen purchase,
 * and compares the snapshot's routes with those of the workflow applied in the ERP, which is read
 * again on each run. Results reach the grids through in-memory tables reloaded as a whole.
 */
#include "approval/alcadas_compra_simulacao.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "approval/alcadas_compra.h"
#include "approval/alcadas_compra_detalhe.h"
#include "approval/barra_dialogo.h"
#include "module/global_library.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "rules/authority_matrix.h"
#include "search/search_dialogs.h"

namespace approval {

namespace {

using sys::Variant;

constexpr const char* kMsgValorVazio = "Informe o valor da compra.";
constexpr const char* kMsgValorInvalido =
    "Valor inválido: digite um número, como 1.500,00 (vírgula antes dos centavos).";
constexpr const char* kMsgValorNegativo = "O valor da compra não pode ser negativo.";
constexpr const char* kMsgValorCasas = "Informe o valor com no máximo duas casas decimais.";
constexpr const char* kMsgEscolhaCompra =
    "Escolha a família e o grupo ou o objeto de custo da compra.";

// An empty string is not a number here, which is how LeValorCompra turns down ",50" (no whole
// part) and "1500," (no decimals).
bool SoDigitos(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::string Apara(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    // A blank string has to leave here, because substr with a start of npos would throw.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The whole part with '.' between thousands ("1.500.000") or without any; "" when bad.
std::string ParteInteira(const std::string& s) {
    // Without any dot, the text only has to be digits, of whatever length; LeValorCompra limits
    // the length later.
    if (s.find('.') == std::string::npos) return SoDigitos(s) ? s : std::string();
    std::string digits;
    size_t start = 0;
    bool first = true;
    while (true) {
        const size_t dot = s.find('.', start);
        const std::string group = s.substr(start, dot == std::string::npos ? dot : dot - start);
        // The first group may have one to three digits and the later ones exactly three.
        // "1.500.000" gives "1500000", while "1500.000" and "1.50" give an empty result.
        if (!SoDigitos(group) || (first ? group.size() > 3 : group.size() != 3)) return {};
        digits += group;
        first = false;
        if (dot == std::string::npos) return digits;
        start = dot + 1;
    }
}


// Null becomes an empty string, so an unset level and an empty one look alike to the rules.
std::string Texto(const Variant& v) {
    return v.IsNull() ? std::string() : v.AsString();
}

// Null becomes 0. The value passes through a double, so fractions are cut off and whole numbers
// are exact up to 2^53.
int64_t Inteiro(const Variant& v) {
    return v.IsNull() ? 0 : static_cast<int64_t>(v.AsFloat());
}

// Every row of `d` as the user sees it, as values of `campos`: the stored rows, the row
// being edited with what was typed into it, and a row being inserted.
std::vector<std::vector<Variant>> LinhasVisiveis(const db::TDataSet& d,
                                                 const std::vector<const char*>& campos) {
    std::vector<std::vector<Variant>> out;
    // A dataset that is not open contributes no rows, so overlaying it changes nothing.
    if (!d.Active()) return out;
    std::vector<int> idx;
    // Field positions are looked up once by name, and each output row then follows the order of
    // `campos`, whatever the order in the query.
    for (const char* c : campos) idx.push_back(d.FieldByName(c).Index());
    // RecNo counts from 1 and RowValue from 0, hence the minus one.
    const int atual = d.RecNo() - 1;
    auto valores = [&](auto valor) {
        std::vector<Variant> row;
        for (int i : idx) row.push_back(valor(i));
        out.push_back(std::move(row));
    };
    for (int r = 0; r < d.RecordCount(); ++r) {
        // What was typed but not posted is in the field buffer, so the row under edit is read
        // through Fields while the others come from the stored rows.
        if (r == atual && d.State() == db::dsEdit)
            valores([&](int i) { return d.Fields(i).Value(); });
        else
            valores([&](int i) { return d.RowValue(r, i); });
    }
    // The row being inserted is added after the stored ones, wherever the cursor stands in the
    // grid.
    if (d.State() == db::dsInsert) valores([&](int i) { return d.Fields(i).Value(); });
    return out;
}

// Takes four consecutive columns starting at `first`, so the row must hold at least first + 4
// values.
rules::Approvers Niveis(const std::vector<Variant>& row, size_t first) {
    rules::Approvers a;
    for (size_t i = 0; i < 4; ++i) a[i] = Texto(row[first + i]);
    return a;
}

// The id counts only together with the kind, as stock and direct rules may share numbers. The
// pointer goes into set.rules and becomes invalid once a rule is appended, so callers look it up
// again for each row.
rules::Rule* AchaRegra(rules::RuleSet& set, rules::Kind kind, int64_t id) {
    for (rules::Rule& r : set.rules)
        if (r.kind == kind && r.id == id) return &r;
    return nullptr;
}

// Puts the editor's rows of one kind into `set`: rules by id, with the bands of the rule
// the editor shows.
void Sobrepoe(rules::RuleSet& set, rules::Kind kind, const db::TDataSet& regras,
              const std::vector<const char*>& camposRegra, const db::TDataSet& faixas,
              const std::vector<const char*>& camposFaixa) {
    // Rows are read by position, so the field lists given by SobrepoeEditor must keep this order:
    // id, then family and group or the cost object, the split flag, four levels, and the names.
    const bool estoque = kind == rules::Kind::Stock;
    for (const auto& row : LinhasVisiveis(regras, camposRegra)) {
        const int64_t id = Inteiro(row[0]);
        rules::Rule* r = AchaRegra(set, kind, id);
        // A rule id not yet in the set belongs to a row that was not among the stored rules, so a
        // rule is appended for it. An id that is still null reads as 0.
        if (r == nullptr) {
            set.rules.emplace_back();
            r = &set.rules.back();
            r->kind = kind;
            r->id = id;
        }
        // `c` walks the columns. For stock, the flag is at 3, the levels at 4 to 7 and the names
        // at 8 and 9; for direct rules, the flag is at 2, the levels at 3 to 6 and the name at 7.
        size_t c = 1;
        if (estoque) {
            r->family = Inteiro(row[c++]);
            r->group = Inteiro(row[c++]);
        } else {
            r->costObject = Inteiro(row[c++]);
        }
        // A rule is split into value bands only when ALCADA_VALOR is exactly 1; null reads as 0
        // and so means not split.
        r->split = Inteiro(row[c++]) == 1;
        r->levels = Niveis(row, c);
        c += 4;
        if (estoque) {
            r->familyName = Texto(row[c++]);
            r->groupName = Texto(row[c++]);
        } else {
            r->costObjectName = Texto(row[c++]);
        }
    }
    // Bands come after the rules, so that bands of a rule appended just above find their owner.
    for (const auto& row : LinhasVisiveis(faixas, camposFaixa)) {
        rules::Rule* r = AchaRegra(set, kind, Inteiro(row[1]));
        // A band whose rule is not in the set is skipped, since there is nothing to attach it to.
        if (r == nullptr) continue;
        rules::Band b;
        b.id = Inteiro(row[0]);
        // A null amount leaves the band's amount at its default, so a band without a value is not
        // mistaken for one whose value is zero.
        if (!row[2].IsNull()) b.amount = row[2].AsFloat();
        b.levels = Niveis(row, 3);
        // A band with a known id replaces the stored one in place, and any other is appended.
        // Bands the editor does not show stay as they were read.
        bool trocada = false;
        for (rules::Band& existente : r->bands)
            if (existente.id == b.id) {
                existente = b;
                trocada = true;
            }
        if (!trocada) r->bands.push_back(std::move(b));
    }
}



// A read-only grid over `source`, filling `parent`.
ui::TcxGridDBBandedTableView* Grade(ui::TForm* form, ui::TWinControl* parent,
                                    const std::string& nome, db::TDataSource* source,
                                    ui::TcxGrid*& grid, ui::TcxGridLevel*& level) {
    // The form owns the grid, view and level, so nobody deletes them by hand. The view is the
    // return value, while the grid and level come back through the reference parameters.
    grid = new ui::TcxGrid(form);
    grid->SetName("grd_" + nome);
    grid->SetParent(parent);
    grid->SetAlign(ui::TAlign::alClient);
    grid->SetTabStop(true);
    auto* v = new ui::TcxGridDBBandedTableView(form);
    v->SetName("view_" + nome);
    v->SetDataSource(source);
    v->OptionsView.BandHeaders = false;
    v->OptionsView.ColumnAutoWidth = true;
    v->OptionsView.GroupByBox = false;
    v->OptionsData.Inserting = false;
    v->OptionsData.Deleting = false;
    v->OptionsData.Editing = false;
    level = new ui::TcxGridLevel(form);
    level->SetName("lvl_" + nome);
    level->SetGridView(v);
    grid->AddLevel(level);
    return v;
}

ui::TcxGridDBBandedColumn* Coluna(ui::TForm* form, ui::TcxGridDBBandedTableView* v,
                                  const char* campo, const char* caption, int largura) {
    // The component name joins the view's name and the field, such as "view_RotaNIVEL". The field
    // name must match one defined in the memory table behind the view.
    auto* c = v->CreateColumn<ui::TcxGridDBBandedColumn>(form, v->Name() + campo);
    c->SetCaption(caption);
    c->DataBinding.FieldName = campo;
    c->SetWidth(largura);
    c->HeaderAlignmentHorz = ui::TAlignment::taCenter;
    c->Options.Editing = false;
    return c;
}

// A light red behind the levels where the two routes differ, errors in dark red and
// warnings in brown: readable on the grid's white and grey rows.
const ui::TColor kFundoDiferente = ui::RGB(255, 214, 214);
const ui::TColor kCorErro = ui::RGB(176, 0, 0);
const ui::TColor kCorAviso = ui::RGB(140, 80, 0);

}  // namespace

// ------------------------------------------------------------------ amount

TValorCompra LeValorCompra(const std::string& texto) {
    // Turns typed text into cents, or into an error message with no amount. "R$ 1.500,00" loses
    // its prefix, splits at the comma into "1.500" and "00", and becomes 1500 * 100 + 0 = 150000.
    std::string s = Apara(texto);
    if (s.empty()) return {std::nullopt, kMsgValorVazio};
    bool negativo = false;
    // The sign is removed before the currency prefix, so "-R$ 5" is recognised as negative, while
    // "R$ -5" fails as an invalid number.
    if (s[0] == '-') {
        negativo = true;
        s = Apara(s.substr(1));
    }
    if (s.rfind("R$", 0) == 0) s = Apara(s.substr(2));
    std::string inteira, decimais;
    // A comma always marks the decimals, so any dots before it must separate thousands. A second
    // comma ends up in the decimals and fails the digit test.
    const size_t virgula = s.find(',');
    if (virgula != std::string::npos) {
        inteira = ParteInteira(s.substr(0, virgula));
        decimais = s.substr(virgula + 1);
        if (inteira.empty() || !SoDigitos(decimais)) return {std::nullopt, kMsgValorInvalido};
    } else {
        const size_t ponto = s.rfind('.');
        const size_t depois = ponto == std::string::npos ? 0 : s.size() - ponto - 1;
        // Without a comma, a single dot followed by one or two digits is a decimal point, and any
        // other dot separates thousands. So "1.50" is one and a half, "1.500" is fifteen hundred,
        // and "1500.500" is refused because its first group is too long.
        if (ponto != std::string::npos && s.find('.') == ponto && (depois == 1 || depois == 2)) {
            // "1500.5": a decimal point, as many keyboards type it.
            inteira = SoDigitos(s.substr(0, ponto)) ? s.substr(0, ponto) : std::string();
            decimais = s.substr(ponto + 1);
            if (inteira.empty() || !SoDigitos(decimais)) return {std::nullopt, kMsgValorInvalido};
        } else {
            inteira = ParteInteira(s);
            if (inteira.empty()) return {std::nullopt, kMsgValorInvalido};
        }
    }
    // Only the comma form can get here with more than two decimals. "1,555" is refused rather than
    // rounded.
    if (decimais.size() > 2) return {std::nullopt, kMsgValorCasas};
    // Thirteen digits keep the amount in cents below 10^15, so neither std::stoll nor the
    // multiplication can overflow 64 bits. Leading zeros count towards the limit.
    if (inteira.size() > 13) return {std::nullopt, kMsgValorInvalido};
    while (decimais.size() < 2) decimais += '0';
    // The decimals have been padded to two digits by now, so "1500,5" gives 150000 + 50 = 150050
    // and not 150005.
    const rules::Cents centavos = std::stoll(inteira) * 100 + std::stoll(decimais);
    // Negative zero is accepted as zero. The sign is judged only here, so malformed negative text
    // gets the message about the number instead.
    if (negativo && centavos != 0) return {std::nullopt, kMsgValorNegativo};
    return {centavos, {}};
}

// ------------------------------------------------------------------ memory table

void TTabelaMemoria::Carrega(std::vector<std::vector<sys::Variant>> rows) {
    // The rows must be in place before Open, because opening is what runs InternalOpen. Closing
    // first makes an already open table take the new rows.
    rows_ = std::move(rows);
    Close();
    Open();
}

void TTabelaMemoria::InternalOpen() {
    // Fields are defined before any row is added. Each row passed to Carrega must follow their
    // order and hold no more values than there are fields, as the copy below does not check.
    DefineFields(defs_);
    for (const auto& r : rows_) {
        sys::Variant* to = AddRow();
        for (size_t i = 0; i < r.size(); ++i) to[i] = r[i];
    }
}

// ------------------------------------------------------------------ window

TF_Alcadas_Compra_Simulacao::TF_Alcadas_Compra_Simulacao(TF_Alcadas_Compra* Lista,
                                                         TF_Alcadas_Compra_Detalhe* Editor,
                                                         bool PodeEditar)
    : ui::TForm(Lista),
      tblRota({Campo("NIVEL", db::ftInteger), Campo("ATUAL", db::ftString, 600),
               Campo("APLICADO", db::ftString, 600), Campo("DIFERENTE", db::ftString, 3)}),
      dsRota(&tblRota),
      tblProblemas({Campo("GRAVIDADE", db::ftString, 5), Campo("LINHA", db::ftString, 200),
                    Campo("PROBLEMA", db::ftString, 300)}),
      dsProblemas(&tblProblemas),
      tblCobertura({Campo("TIPO", db::ftString, 20), Campo("CODIGO", db::ftString, 20),
                    Campo("DESCRICAO", db::ftString, 200)}),
      dsCobertura(&tblCobertura),
      Lista_(Lista),
      Editor_(Editor),
      PodeEditar_(PodeEditar) {
    SetName("F_Alcadas_Compra_Simulacao");
    SetCaption("Alçadas de Compras Suprimentos - Simulação e Verificação");
    SetBorderIcons(ui::biSystemMenu | ui::biMaximize);
    SetPosition(ui::TPosition::poScreenCenter);
    SetClientSize(1220, 600);
    // Key preview lets the form see Enter before the focused control does, which FormKeyPress
    // depends on.
    SetKeyPreview(true);
    const TBarraDialogo barra = MontaBarraDialogo(this);
    Panel_ToolBar = barra.Painel;
    ToolBar1 = barra.Barra;
    btnExporta = BotaoBarra(this, ToolBar1, "btnExporta", "E&xporta",
                            "Exportar a matriz de alçadas para um arquivo CSV", "print");
    B_Sair = BotaoBarra(this, ToolBar1, "B_Sair", "&Sair", "Fechar a janela", "exit");

    auto* pnlRegras = new ui::TPanel(this);
    pnlRegras->SetName("pnlRegras");
    pnlRegras->SetParent(this);
    pnlRegras->SetAlign(ui::TAlign::alTop);
    pnlRegras->SetHeight(30);
    pnlRegras->SetBevelOuter(ui::TBevelCut::bvNone);
    pnlRegras->SetCaption("");
    lblRegras = Rotulo(this, pnlRegras, "lblRegras", 10, 8, 1200);
    lblRegras->SetFontStyle(ui::fsBold);
    lblRegras->SetFontColor(ui::clNavy);

    pgPrincipal = new ui::TPageControl(this);
    pgPrincipal->SetName("pgPrincipal");
    pgPrincipal->SetParent(this);
    pgPrincipal->SetAlign(ui::TAlign::alClient);
    tsSimulacao = new ui::TTabSheet(this);
    tsSimulacao->SetName("tsSimulacao");
    tsSimulacao->SetCaption(" Si&mulação ");
    tsSimulacao->SetPageControl(pgPrincipal);
    tsVerificacao = new ui::TTabSheet(this);
    tsVerificacao->SetName("tsVerificacao");
    tsVerificacao->SetCaption(" &Verificação ");
    tsVerificacao->SetPageControl(pgPrincipal);

    // ---- simulation tab: the purchase on top, the two routes below.
    auto* pnlCompra = new ui::TPanel(this);
    pnlCompra->SetName("pnlCompra");
    pnlCompra->SetParent(tsSimulacao);
    pnlCompra->SetAlign(ui::TAlign::alTop);
    pnlCompra->SetHeight(170);
    pnlCompra->SetBevelOuter(ui::TBevelCut::bvNone);
    pnlCompra->SetCaption("");

    gbCompra = new ui::TGroupBox(this);
    gbCompra->SetName("gbCompra");
    gbCompra->SetParent(pnlCompra);
    gbCompra->SetBounds(8, 6, 1196, 106);
    gbCompra->SetCaption(" Compra ");
    btnFamiliaGrupo = Botao(this, gbCompra, "btnFamiliaGrupo", "&Família e Grupo...", 12, 22, 150);
    btnObjetoCusto = Botao(this, gbCompra, "btnObjetoCusto", "&Objeto de Custo...", 170, 22, 150);
    lblCompra = Rotulo(this, gbCompra, "lblCompra", 332, 27, 810);
    lblCompra->SetCaption(kMsgEscolhaCompra);
    lblValor = Rotulo(this, gbCompra, "lblValor", 12, 62, 70);
    lblValor->SetCaption("V&alor (R$)");
    edtValor = new ui::TEdit(this);
    edtValor->SetName("edtValor");
    edtValor->SetParent(gbCompra);
    edtValor->SetBounds(86, 58, 130, 22);
    edtValor->SetTabStop(true);
    edtValor->MaxLength = 20;
    // The accelerator belongs to the label, and this link sends it on to the amount box.
    lblValor->SetFocusControl(edtValor);
    btnSimular = Botao(this, gbCompra, "btnSimular", "Si&mular", 226, 57, 94);
    lblErroValor = Rotulo(this, gbCompra, "lblErroValor", 332, 62, 810);
    lblErroValor->SetFontColor(kCorErro);
    lblErroValor->SetFontStyle(ui::fsBold);

    // These two labels describe the routes in words; the grid below them lists the approvers level
    // by level.
    lblAtual = Rotulo(this, pnlCompra, "lblAtual", 12, 120, 1190);
    lblAplicado = Rotulo(this, pnlCompra, "lblAplicado", 12, 142, 1190);

    view_Rota = Grade(this, tsSimulacao, "Rota", &dsRota, grd_Rota, lvl_Rota);
    view_RotaNIVEL = Coluna(this, view_Rota, "NIVEL", "Nível", 44);
    view_RotaATUAL = Coluna(this, view_Rota, "ATUAL", "Regras atuais (com alterações)", 450);
    view_RotaAPLICADO = Coluna(this, view_Rota, "APLICADO", "Workflow aplicado no ERP", 450);
    // The column is kept as a member because view_RotaCustomDrawCell needs its index to tell which
    // rows to mark.
    view_RotaDIFERENTE = Coluna(this, view_Rota, "DIFERENTE", "Diferente", 64);
    // The marking of differing levels stays visible while the user works in the fields.
    view_Rota->OptionsSelection.HideSelection = true;

    // ---- check tab: the summary on top, the problems, the uncovered list on demand.
    auto* pnlResumo = new ui::TPanel(this);
    pnlResumo->SetName("pnlResumo");
    pnlResumo->SetParent(tsVerificacao);
    pnlResumo->SetAlign(ui::TAlign::alTop);
    pnlResumo->SetHeight(64);
    pnlResumo->SetBevelOuter(ui::TBevelCut::bvNone);
    pnlResumo->SetCaption("");
    lblResumo = Rotulo(this, pnlResumo, "lblResumo", 12, 10, 1150);
    lblResumo->SetFontStyle(ui::fsBold);
    lblCobertura = Rotulo(this, pnlResumo, "lblCobertura", 12, 38, 940);
    btnListaCobertura =
        Botao(this, pnlResumo, "btnListaCobertura", "&Listar sem regra", 1010, 33, 190);

    pnlCobertura = new ui::TPanel(this);
    pnlCobertura->SetName("pnlCobertura");
    pnlCobertura->SetParent(tsVerificacao);
    pnlCobertura->SetAlign(ui::TAlign::alBottom);
    pnlCobertura->SetHeight(150);
    pnlCobertura->SetBevelOuter(ui::TBevelCut::bvNone);
    pnlCobertura->SetCaption("");
    // The list of uncovered items starts hidden, in step with the button's initial caption "Listar
    // sem regra". btnListaCoberturaClick changes both together.
    pnlCobertura->SetVisible(false);
    view_Cobertura =
        Grade(this, pnlCobertura, "Cobertura", &dsCobertura, grd_Cobertura, lvl_Cobertura);
    Coluna(this, view_Cobertura, "TIPO", "Sem regra", 140);
    Coluna(this, view_Cobertura, "CODIGO", "Código", 90);
    Coluna(this, view_Cobertura, "DESCRICAO", "Descrição", 600);

    view_Problemas =
        Grade(this, tsVerificacao, "Problemas", &dsProblemas, grd_Problemas, lvl_Problemas);
    // view_ProblemasCustomDrawCell reads this column's text to choose the row's colour.
    view_ProblemasGRAVIDADE = Coluna(this, view_Problemas, "GRAVIDADE", "Tipo", 44);
    view_ProblemasLINHA = Coluna(this, view_Problemas, "LINHA", "Linha", 470);
    view_ProblemasPROBLEMA = Coluna(this, view_Problemas, "PROBLEMA", "Problema", 700);

    pgPrincipal->SetActivePage(tsSimulacao);
    SetActiveControl(btnFamiliaGrupo);

    // Handlers, bound by name.
    OnShow = [this](ui::TObject* s) { FormShow(s); };
    OnKeyPress = [this](ui::TObject* s, wchar_t& k) { FormKeyPress(s, k); };
    btnFamiliaGrupo->OnClick = [this](ui::TObject* s) { btnFamiliaGrupoClick(s); };
    btnObjetoCusto->OnClick = [this](ui::TObject* s) { btnObjetoCustoClick(s); };
    btnSimular->OnClick = [this](ui::TObject* s) { btnSimularClick(s); };
    edtValor->OnChange = [this](ui::TObject* s) { edtValorChange(s); };
    btnExporta->OnClick = [this](ui::TObject* s) { btnExportaClick(s); };
    btnListaCobertura->OnClick = [this](ui::TObject* s) { btnListaCoberturaClick(s); };
    B_Sair->OnClick = [this](ui::TObject* s) { B_SairClick(s); };
    view_Problemas->OnDblClick = [this](ui::TObject* s) { view_ProblemasDblClick(s); };
    view_Rota->OnCustomDrawCell = [this](ui::TcxCustomGridTableView* v, ui::TcxCanvas* c,
                                         ui::TcxGridTableDataCellViewInfo* i,
                                         bool& d) { view_RotaCustomDrawCell(v, c, i, d); };
    view_Problemas->OnCustomDrawCell = [this](ui::TcxCustomGridTableView* v, ui::TcxCanvas* c,
                                              ui::TcxGridTableDataCellViewInfo* i, bool& d) {
        view_ProblemasCustomDrawCell(v, c, i, d);
    };
}

TF_Alcadas_Compra_Simulacao::~TF_Alcadas_Compra_Simulacao() = default;

// Wraps database access in a function that the rules code can call without knowing the query
// classes. The returned function captures nothing from the form. Each call opens its own query on
// the shared connection and copies the rows out, so the result outlives the query.
rules::RunQuery TF_Alcadas_Compra_Simulacao::Consulta() const {
    return [](const std::string& sql, const rules::QueryBinds& binds) {
        db::TQuery q(&module::Global_Library->DBXConnection);
        q.SQL.SetText(sql);
        for (const auto& [name, value] : binds) {
            db::TParam& p = q.ParamByName(name);
            // Numeric binds are passed as floating point, so whole-number ids are exact up to
            // 2^53; everything else is bound as text.
            if (value.IsNumeric())
                p.SetAsFloat(value.AsFloat());
            else
                p.SetAsString(value.AsString());
        }
        q.Open();
        rules::QueryRows rows;
        rows.reserve(static_cast<size_t>(q.RecordCount()));
        for (int r = 0; r < q.RecordCount(); ++r) {
            std::vector<Variant> row;
            // RowValue reads by row and column, so the copy does not move the query's cursor.
            for (int c = 0; c < q.FieldCount(); ++c) row.push_back(q.RowValue(r, c));
            rows.push_back(std::move(row));
        }
        return rows;
    };
}

// ------------------------------------------------------------------ reading and checking

void TF_Alcadas_Compra_Simulacao::FormShow(ui::TObject*) {
    // LeRegras must come first because MostraVerificacao displays the check result it stores.
    // LimpaRota then leaves the simulation tab without a route.
    LeRegras();
    MostraVerificacao();
    LimpaRota();
}

void TF_Alcadas_Compra_Simulacao::LeRegras() {
    // The rule set shown is that of the list's current record, so the cursor of the list must
    // already be on the right company.
    db::TQuery& lista = Lista_->MainTable;
    const int64_t id = Inteiro(lista.FieldByName("id_alcada_wf").Value());
    const rules::RunQuery consulta = Consulta();
    regras_ = rules::ReadRuleSet(consulta, id);
    regras_.company = Inteiro(lista.FieldByName("codigo_empresa").Value());
    empresaNome_ = Texto(lista.FieldByName("razao_social").Value());
    // The overlay has to happen before the employees are read and the check runs. Otherwise
    // approvers and bands not yet saved would be missing from both.
    SobrepoeEditor();
    funcionarios_ = rules::ReadEmployees(consulta, rules::UserNames(regras_));
    verificacao_ = rules::Check(regras_, funcionarios_, rules::ReadFamilyGroups(consulta),
                                rules::ReadCostObjects(consulta));
    std::string titulo = "Empresa " + std::to_string(regras_.company);
    if (!empresaNome_.empty()) titulo += " - " + empresaNome_;
    // The title tells the user whether the results include pending edits or reflect the stored
    // rules alone.
    titulo += Editor_ != nullptr ? "  (regras em edição, com as alterações ainda não gravadas)"
                                 : "  (regras gravadas)";
    lblRegras->SetCaption(titulo);
}

void TF_Alcadas_Compra_Simulacao::SobrepoeEditor() {
    // Without an editor, the rules stay exactly as stored.
    if (Editor_ == nullptr) return;
    // Both band lists start with the band's own id followed by the id of its rule. Sobrepoe uses
    // the second to find the owner, so the two must not change places.
    Sobrepoe(regras_, rules::Kind::Stock, Editor_->Q_Estoque,
             {"ID_ALCADA_WF_GRUPO", "CODIGO_FAMILIA", "CODIGO_GRUPO", "ALCADA_VALOR", "NIVEL_1",
              "NIVEL_2", "NIVEL_3", "NIVEL_4", "FAMILIA_DESCRICAO", "GRUPO_DESCRICAO"},
             Editor_->Q_EstoqueValor,
             {"ID_ALCADA_WF_GRUPO_VALOR", "ID_ALCADA_WF_GRUPO", "ALCADA_VALOR", "NIVEL_1",
              "NIVEL_2", "NIVEL_3", "NIVEL_4"});
    Sobrepoe(regras_, rules::Kind::Direct, Editor_->Q_AplicacaoDireta,
             {"ID_ALCADA_WF_CUSTO", "CODIGO_OBJETO_CUSTO", "ALCADA_VALOR", "NIVEL_1", "NIVEL_2",
              "NIVEL_3", "NIVEL_4", "OBJETO_CUSTO_DESCRICAO"},
             Editor_->Q_AplicacaoDiretaValor,
             {"ID_ALCADA_WF_CUSTO_VALOR", "ID_ALCADA_WF_CUSTO", "ALCADA_VALOR", "NIVEL_1",
              "NIVEL_2", "NIVEL_3", "NIVEL_4"});
}

void TF_Alcadas_Compra_Simulacao::MostraVerificacao() {
    const int erros = verificacao_.Errors(), avisos = verificacao_.Warnings();
    if (erros == 0 && avisos == 0)
        lblResumo->SetCaption("Nenhum problema encontrado nas regras.");
    else
        lblResumo->SetCaption(
            std::to_string(erros) + (erros == 1 ? " erro" : " erros") + " e " +
            std::to_string(avisos) + (avisos == 1 ? " aviso" : " avisos") +
            (PodeEditar_ ? ". Clique duas vezes num problema para corrigi-lo." : "."));
    // A single error turns the summary red; with warnings alone it stays navy.
    lblResumo->SetFontColor(erros > 0 ? kCorErro : ui::clNavy);
    const size_t pares = verificacao_.uncoveredPairs.size();
    const size_t objetos = verificacao_.uncoveredCostObjects.size();
    lblCobertura->SetCaption("Cobertura: " + std::to_string(pares) +
                             (pares == 1 ? " par família/grupo" : " pares família/grupo") + " e " +
                             std::to_string(objetos) +
                             (objetos == 1 ? " objeto de custo" : " objetos de custo") +
                             " sem regra.");
    btnListaCobertura->SetEnabled(pares + objetos > 0);

    std::vector<std::vector<Variant>> linhas;
    // Rows are loaded in the order of verificacao_.problems, and view_ProblemasDblClick uses the
    // record number as an index into that list. Filtering or reordering here would open the wrong
    // rule.
    for (const rules::Problem& p : verificacao_.problems)
        linhas.push_back(
            {Variant(rules::SeverityText(p.severity)), Variant(p.row), Variant(p.message)});
    tblProblemas.Carrega(std::move(linhas));

    std::vector<std::vector<Variant>> semRegra;
    // Family/group pairs and cost objects share one table; the first column tells them apart.
    // Family 12 with group 3 gets the code "12/3".
    for (const rules::FamilyGroup& fg : verificacao_.uncoveredPairs)
        semRegra.push_back({Variant("Família/Grupo"),
                            Variant(std::to_string(fg.family) + "/" + std::to_string(fg.group)),
                            Variant(fg.familyName + " / " + fg.groupName)});
    for (const rules::CostObject& co : verificacao_.uncoveredCostObjects)
        semRegra.push_back(
            {Variant("Objeto de Custo"), Variant(std::to_string(co.code)), Variant(co.name)});
    tblCobertura.Carrega(std::move(semRegra));
}

void TF_Alcadas_Compra_Simulacao::btnListaCoberturaClick(ui::TObject*) {
    // The panel's own visibility is the only state, so the caption is derived from it each time.
    const bool mostrar = !pnlCobertura->Visible();
    pnlCobertura->SetVisible(mostrar);
    btnListaCobertura->SetCaption(mostrar ? "&Ocultar lista" : "&Listar sem regra");
}

void TF_Alcadas_Compra_Simulacao::view_ProblemasDblClick(ui::TObject*) {
    // A user without edit permission, or an empty problem list, gets no reaction to the double
    // click.
    if (!PodeEditar_ || tblProblemas.IsEmpty()) return;
    // Record numbers start at 1, so the third problem is index 2. The range check covers a table
    // without a current record.
    const int linha = tblProblemas.RecNo() - 1;
    if (linha < 0 || linha >= static_cast<int>(verificacao_.problems.size())) return;
    const rules::Problem& p = verificacao_.problems[static_cast<size_t>(linha)];
    // The kind and ids are copied out before the window closes, leaving the opener enough to
    // locate the row. The mrOk result sets this exit apart from B_SairClick, which returns
    // mrCancel.
    linhaParaEditar_ = TLinhaRegra{p.kind, p.ruleId, p.bandId};
    SetModalResult(ui::mrOk);
}

// ------------------------------------------------------------------ simulation

void TF_Alcadas_Compra_Simulacao::EscolheCompra(const rules::Purchase& compra,
                                                const std::string& descricao) {
    // Both search buttons end here. The displayed route belongs to the previous purchase, so it is
    // cleared, and the label loses the red that btnSimularClick gives it when no purchase was
    // chosen.
    compra_ = compra;
    lblCompra->SetCaption(descricao);
    lblCompra->SetFontColor(ui::clWindowText);
    LimpaRota();
    // The amount is the next thing needed, and Enter there runs the simulation.
    if (edtValor->CanFocus()) edtValor->SetFocus();
}

void TF_Alcadas_Compra_Simulacao::btnFamiliaGrupoClick(ui::TObject*) {
    search::TF_PesquisaGlobalXEReport* pesquisa = search::F_PesquisaGlobalXEReport;
    // The result is read by position: 0 and 1 are the family's code and name, 2 and 3 the group's.
    // A change to the select list must be carried into the lines below.
    pesquisa->parametrosPesquisa.Sql =
        "select f.codigo_familia \"Família\", f.nome \"Descrição Família\", g.codigo_grupo "
        "\"Grupo\", g.nome \"Descrição Grupo\" from KORVA_MAT.FAMILIA F, KORVA_MAT.GRUPO G "
        "where f.codigo_familia = g.codigo_familia order by f.codigo_familia, g.codigo_grupo";
    pesquisa->parametrosPesquisa.utilizaMultiplasSelecao = false;
    std::unique_ptr<search::TStringList> escolha = pesquisa->Open();
    // A cancelled search keeps the purchase chosen earlier, along with its route.
    if (!escolha || escolha->size() < 4) return;
    rules::Purchase p;
    p.kind = rules::Kind::Stock;
    p.family = std::stoll((*escolha)[0]);
    p.group = std::stoll((*escolha)[2]);
    EscolheCompra(p, "Estoque: família " + (*escolha)[0] + " (" + (*escolha)[1] + "), grupo " +
                         (*escolha)[2] + " (" + (*escolha)[3] + ")");
}

void TF_Alcadas_Compra_Simulacao::btnObjetoCustoClick(ui::TObject*) {
    search::TF_PesquisaGlobalXEReport* pesquisa = search::F_PesquisaGlobalXEReport;
    // The code must stay in the first column and the description in the second, as they are read
    // by position after the search.
    pesquisa->parametrosPesquisa.Sql =
        "SELECT o.codigo_objeto_custo \"Código\", o.descricao \"Descrição\" FROM "
        "KORVA_GER.objeto_custo o order by o.descricao";
    pesquisa->parametrosPesquisa.utilizaMultiplasSelecao = false;
    std::unique_ptr<search::TStringList> escolha = pesquisa->Open();
    if (!escolha || escolha->size() < 2) return;
    rules::Purchase p;
    // The kind decides which fields of the purchase carry the choice: the cost object here, family
    // and group for stock.
    p.kind = rules::Kind::Direct;
    p.costObject = std::stoll((*escolha)[0]);
    EscolheCompra(
        p, "Aplicação direta: objeto de custo " + (*escolha)[0] + " (" + (*escolha)[1] + ")");
}

void TF_Alcadas_Compra_Simulacao::edtValorChange(ui::TObject*) {
    // Only the error message goes away while typing.
    lblErroValor->SetCaption("");
}

void TF_Alcadas_Compra_Simulacao::LimpaRota() {
    lblAtual->SetCaption("");
    lblAplicado->SetCaption("");
    // Loading no rows reopens the table empty, so the grid stays bound to an open dataset.
    tblRota.Carrega({});
}

// Gives "name (username)" for a cell. The map from LeRegras covers the users named in the rules,
// but the ERP's workflow may name others; those are read one at a time and added to the map, so
// the next lookup needs no query.
std::string TF_Alcadas_Compra_Simulacao::Aprovador(const std::string& usuario) {
    if (usuario.empty()) return "";
    auto it = funcionarios_.find(usuario);
    if (it == funcionarios_.end()) {
        const rules::Employees lidos = rules::ReadEmployees(Consulta(), {usuario});
        it = lidos.empty() ? funcionarios_.end() : funcionarios_.insert(*lidos.begin()).first;
    }
    // A username with no employee record is still shown, marked as such, so the level does not
    // look empty.
    if (it == funcionarios_.end()) return usuario + " (usuário sem funcionário)";
    return it->second.name + " (" + usuario + ")";
}

namespace {

// What one route says: "faixa "Até R$ 5.000,00"" and the like; `curta` for one of several
// routes on one line.
std::string DescreveUmaRota(const rules::Route& r, bool curta = false) {
    switch (r.outcome) {
        case rules::Outcome::NoRule:
            return "nenhuma regra cobre esta compra";
        case rules::Outcome::NoBand:
            if (curta)
                return "nenhuma faixa cobre o valor (a maior vai até R$ " +
                       rules::Reais(r.to.value_or(0)) + ")";
            return "nenhuma faixa de valor cobre esta compra (a maior faixa vai até R$ " +
                   rules::Reais(r.to.value_or(0)) + ")";
        case rules::Outcome::Found:
            break;
    }
    std::string s = "faixa \"" + rules::DescribeStretch(r.stretch) + "\"";
    // A band can cover the amount and yet name nobody, which the text says outright, because the
    // grid would then have no row for that side.
    if (rules::ApproverCount(r.stretch.levels) == 0) s += ", sem nenhum aprovador";
    return s;
}

// "Regras atuais: faixa "Até R$ 5.000,00"." and the like, for one side. Where several rules
// govern the purchase (a database that holds duplicates), each is listed by its number,
// and the text says that the ERP enforces all of them.
std::string DescreveRota(const char* lado, const std::vector<rules::Route>& rotas,
                         bool semWorkflow) {
    std::string s = std::string(lado) + ": ";
    // No applied workflow is a different case from a workflow in which no rule matches, so it is
    // tested before the empty list.
    if (semWorkflow) return s + "nenhum workflow de alçadas aplicado para esta empresa.";
    if (rotas.empty()) return s + DescreveUmaRota(rules::Route{}) + ".";
    if (rotas.size() == 1) return s + DescreveUmaRota(rotas.front()) + ".";
    s += std::to_string(rotas.size()) + " regras cobrem esta compra; o ERP exige todas: ";
    // With two routes the text reads "2 regras cobrem esta compra; o ERP exige todas: regra 1,
    // ...; regra 2, ...". The numbers are positions in the list starting at 1, not database ids.
    for (size_t i = 0; i < rotas.size(); ++i)
        s += (i ? "; " : "") + std::string("regra ") + std::to_string(i + 1) + ", " +
             DescreveUmaRota(rotas[i], true);
    return s + ".";
}

}  // namespace

void TF_Alcadas_Compra_Simulacao::btnSimularClick(ui::TObject*) {
    // The amount is checked before the purchase, so if both are missing the user hears about the
    // amount first.
    const TValorCompra valor = LeValorCompra(edtValor->Text());
    if (!valor.Centavos) {
        lblErroValor->SetCaption(valor.Erro);
        // A refused amount also clears the old route, which would otherwise appear to answer the
        // new text.
        LimpaRota();
        if (edtValor->CanFocus()) edtValor->SetFocus();
        edtValor->SelectAll();
        return;
    }
    lblErroValor->SetCaption("");
    // No purchase has been chosen yet: the prompt already in lblCompra turns red instead of a
    // dialog opening, and EscolheCompra restores its colour.
    if (!compra_) {
        lblCompra->SetFontColor(kCorErro);
        if (btnFamiliaGrupo->CanFocus()) btnFamiliaGrupo->SetFocus();
        return;
    }
    // The current side uses the snapshot taken when the window opened, pending edits included. The
    // ERP side is queried on every click, so a workflow applied in the meantime is picked up.
    const std::vector<rules::Route> atual = rules::FindRoutes(regras_, *compra_, *valor.Centavos);
    const rules::RunQuery consulta = Consulta();
    const rules::AppliedWorkflow aplicado = rules::ReadAppliedWorkflow(consulta, regras_.company);
    const std::vector<rules::Route> doErp =
        aplicado.applied
            ? rules::RoutesThrough(rules::ReadAppliedStretches(consulta, regras_.company, *compra_),
                                   *valor.Centavos)
            : std::vector<rules::Route>{};
    lblAtual->SetCaption(DescreveRota("Regras atuais", atual, false));
    lblAplicado->SetCaption(DescreveRota("Workflow aplicado no ERP", doErp, !aplicado.applied));

    // One row per approver level; where several rules govern the purchase, a cell names
    // the level's approver under each of them ("regra 1: ...; regra 2: ...").
    const size_t regras = std::max(atual.size(), doErp.size());
    auto celula = [&](const std::vector<rules::Route>& rotas, size_t nivel) {
        std::string texto;
        bool algum = false;
        for (size_t i = 0; i < rotas.size(); ++i) {
            const rules::Route& r = rotas[i];
            // A route that found no band has no approver to offer, so its levels are treated as
            // empty.
            const std::string usuario =
                r.outcome == rules::Outcome::Found ? r.stretch.levels[nivel] : std::string();
            // Remembers whether any route names someone at this level. Without it, a level empty
            // under two rules would give "regra 1: -; regra 2: -" and the row could not be
            // skipped.
            algum = algum || !usuario.empty();
            if (regras == 1) {
                texto = Aprovador(usuario);
                continue;
            }
            texto += (i ? "; " : "") + std::string("regra ") + std::to_string(i + 1) + ": " +
                     (usuario.empty() ? std::string("-") : Aprovador(usuario));
        }
        return algum ? texto : std::string();
    };
    std::vector<std::vector<Variant>> linhas;
    for (size_t n = 0; n < 4; ++n) {
        const std::string a = celula(atual, n);
        const std::string b = celula(doErp, n);
        // A level that neither side uses gets no row, so with approvers at levels 1 and 3 only,
        // the grid shows just those two numbers.
        if (a.empty() && b.empty()) continue;
        // The comparison is made on the finished text, which includes the usernames, so two people
        // with the same name still count as different. "Sim" is the exact value
        // view_RotaCustomDrawCell looks for.
        linhas.push_back({Variant(static_cast<int64_t>(n + 1)), Variant(a), Variant(b),
                          Variant(a != b ? "Sim" : "")});
    }
    tblRota.Carrega(std::move(linhas));
}

void TF_Alcadas_Compra_Simulacao::view_RotaCustomDrawCell(
    ui::TcxCustomGridTableView*, ui::TcxCanvas* ACanvas,
    ui::TcxGridTableDataCellViewInfo* AViewInfo, bool&) {
    // The test reads the DIFERENTE cell of the row, whichever cell is being drawn, so the whole
    // row is marked.
    if (AViewInfo->GridRecord->DisplayTexts(view_RotaDIFERENTE->Index()) == "Sim") {
        ACanvas->Brush.Color = kFundoDiferente;
        ACanvas->Font.Color = kCorErro;
    }
    // The fill comes after the brush is set, since it paints with the current brush colour.
    ACanvas->FillRect(AViewInfo->Bounds);
}

void TF_Alcadas_Compra_Simulacao::view_ProblemasCustomDrawCell(
    ui::TcxCustomGridTableView*, ui::TcxCanvas* ACanvas,
    ui::TcxGridTableDataCellViewInfo* AViewInfo, bool&) {
    const std::string gravidade =
        AViewInfo->GridRecord->DisplayTexts(view_ProblemasGRAVIDADE->Index());
    // The grid's text comes from SeverityText too, so comparing with the same function keeps
    // working if the wording changes. Anything that is not an error is drawn as a warning.
    ACanvas->Font.Color =
        gravidade == rules::SeverityText(rules::Severity::Error) ? kCorErro : kCorAviso;
    ACanvas->FillRect(AViewInfo->Bounds);
}

// ------------------------------------------------------------------ export, keys, leaving

void TF_Alcadas_Compra_Simulacao::btnExportaClick(ui::TObject*) {
    ui::TSaveDialog dialogo;
    dialogo.Title = "Exportar matriz de alçadas";
    dialogo.Filter = "Arquivos CSV (*.csv)";
    dialogo.DefaultExt = "csv";
    dialogo.FileName = "alcadas_empresa_" + std::to_string(regras_.company) + ".csv";
    if (!dialogo.Execute()) return;
    // The export uses the snapshot, so with an open editor the file contains changes that have not
    // been saved. Names added by Aprovador during simulations are in the same employee map.
    const std::string csv = rules::AuthorityMatrixCsv(regras_, empresaNome_, funcionarios_);
    // Binary mode writes the line endings just as the CSV text has them, and truncation replaces
    // an existing file completely.
    std::ofstream out(dialogo.FileName, std::ios::binary | std::ios::trunc);
    if (out) out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
    // Closing before the last test matters: buffered data may only reach the disk here, and a
    // failed flush sets the stream's error state. The single check below thus covers opening,
    // writing and closing.
    if (out) out.close();
    if (!out)
        throw sys::Exception("Não foi possível gravar o arquivo " + dialogo.FileName + ": " +
                             std::strerror(errno));
    ui::MessageDlg("Matriz de alçadas exportada para " + dialogo.FileName + ".",
                   ui::TMsgDlgType::mtInformation, ui::mbOK);
}

void TF_Alcadas_Compra_Simulacao::FormKeyPress(ui::TObject*, wchar_t& Key) {
    // Enter in the amount simulates; elsewhere it moves on, as in the module's dialogs.
    if (Key != 13) return;
    // Zeroing the key consumes Enter, so the focused control does not handle it as well.
    Key = 0;
    // The simulation starts directly from the amount box, without moving focus to the button
    // first.
    if (ActiveControl() == edtValor) {
        btnSimularClick(edtValor);
        return;
    }
    SelectNext(true);
}

void TF_Alcadas_Compra_Simulacao::B_SairClick(ui::TObject*) {
    SetModalResult(ui::mrCancel);
}

}  // namespace approval
