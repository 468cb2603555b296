#include "approval/alcadas_compra_detalhe.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "approval/alcadas_codigos.h"
#include "approval/alcadas_compra.h"
#include "module/global_library.h"
#include "module/utilitarios.h"
#include "platform/base/date_format.h"
#include "platform/ui/dialogs.h"
#include "search/search_dialogs.h"

namespace approval {

TF_Alcadas_Compra_Detalhe* F_Alcadas_Compra_Detalhe = nullptr;

namespace {

constexpr const char* kMsgSalvarEContinuar =
    "Há alterações não salvas, deseja salvar e continuar adicionando um novo registro?";
constexpr const char* kMsgExisteValorExcluir =
    "Existem registros de alçadas de valores relacionados. Você precisa eliminá-los antes de "
    "excluir o registro.";
constexpr const char* kMsgExisteValorDesmarcar =
    "Existem registros de alçadas de valores relacionados. Você precisa eliminá-los antes de "
    "desmarcar esta opção.";
constexpr const char* kMsgConfirmaExclusao = "Confirma a exclusão do registro?";
constexpr const char* kMsgValorNaoInformado = "O valor da Alçada não foi informado!";
constexpr const char* kMsgSairSemSalvar =
    "Há alterações realizadas que não foram salvas, deseja realmente sair sem salvá-las?";
constexpr const char* kMsgDesvincular = "Desvincluar o Funcionário da alçada nesse nível?";

// Columns that a row query reads from other tables or computes: never written.
const std::vector<std::string> kNuncaGravadosEstoque = {
    "FAMILIA_DESCRICAO", "GRUPO_DESCRICAO", "ULTIMA_ALTERACAO", "NOME_N1",
    "NOME_N2",           "NOME_N3",         "NOME_N4"};
const std::vector<std::string> kNuncaGravadosAplicacaoDireta = {
    "OBJETO_CUSTO_DESCRICAO", "ULTIMA_ALTERACAO", "NOME_N1", "NOME_N2", "NOME_N3", "NOME_N4"};
const std::vector<std::string> kNuncaGravadosValor = {"ULTIMA_ALTERACAO", "NOME_N1", "NOME_N2",
                                                      "NOME_N3", "NOME_N4"};

bool EmEdicao(const db::TDataSet& d) {
    return d.State() == db::dsEdit || d.State() == db::dsInsert;
}

bool TemLinha(const db::TDataSet& d) {
    return d.Active() && !d.IsEmpty();
}

std::string Apara(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Adds lines to the text of a statement.
void Linhas(db::TQuery& q, std::initializer_list<const char*> linhas) {
    for (const char* l : linhas) q.SQL.Add(l);
}
void Linhas(db::TQuery& q, const std::vector<const char*>& linhas) {
    for (const char* l : linhas) q.SQL.Add(l);
}

// Lines the four row queries share: the stamps, the four levels, the last-change text
// with the change mark and the approvers' names, the employee table once per level, and
// the outer joins that find each approver by user name.
const std::vector<const char*> kCarimbos = {"       a.data_criacao,", "       a.usuario_criacao,",
                                            "       a.data_alteracao,",
                                            "       a.usuario_alteracao,"};
const std::vector<const char*> kNiveis = {"       a.nivel_1,", "       a.nivel_2,",
                                          "       a.nivel_3,", "       a.nivel_4,"};
const std::vector<const char*> kUltimaAlteracaoENomes = {
    "       to_char(nvl(a.data_alteracao, a.data_criacao), 'DD/MM/YYYY HH24:mi') || ' - ' || "
    "nvl(a.usuario_alteracao, a.usuario_criacao) ultima_alteracao,",
    "       nvl(a.alterado,0) alterado,",
    "       n1.nome nome_n1,",
    "       n2.nome nome_n2,",
    "       n3.nome nome_n3,",
    "       n4.nome nome_n4"};
const std::vector<const char*> kFuncionarios = {
    "       korva_rh.funcionario n1,", "       korva_rh.funcionario n2,",
    "       korva_rh.funcionario n3,", "       korva_rh.funcionario n4"};
const std::vector<const char*> kJuncoesNiveis = {
    " where n4.username(+)   = a.nivel_4", "   and n3.username(+)   = a.nivel_3",
    "   and n2.username(+)   = a.nivel_2", "   and n1.username(+)   = a.nivel_1"};

ui::TLabel* NovoLabel(ui::TComponent* owner, ui::TWinControl* parent, const char* name,
                      const char* caption, int left, int top) {
    auto* l = new ui::TLabel(owner);
    l->SetName(name);
    l->SetParent(parent);
    l->SetCaption(caption);
    l->SetBounds(left, top, 120, 13);
    return l;
}

ui::TPanel* NovoPainel(ui::TComponent* owner, ui::TWinControl* parent, const std::string& name,
                       ui::TAlign align, int size) {
    auto* p = new ui::TPanel(owner);
    p->SetName(name);
    p->SetParent(parent);
    p->SetAlign(align);
    if (align == ui::TAlign::alTop || align == ui::TAlign::alBottom)
        p->SetHeight(size);
    else if (align != ui::TAlign::alClient)
        p->SetWidth(size);
    p->SetBevelOuter(ui::TBevelCut::bvNone);
    p->SetCaption("");
    return p;
}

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
    v->OptionsData.Inserting = false;
    v->OptionsData.Deleting = false;
    v->OptionsData.CancelOnExit = false;
    v->OptionsBehavior.FocusCellOnTab = true;
    v->OptionsBehavior.GoToNextCellOnEnter = true;
    v->Styles.ContentEven = lista->cxStyle3;
    v->Styles.ContentOdd = lista->cxStyle4;
    level = new ui::TcxGridLevel(owner);
    level->SetName("lvl_" + nome);
    level->SetGridView(v);
    grid->AddLevel(level);
    return v;
}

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

void ColunasOcultas(ui::TComponent* owner, ui::TcxGridDBBandedTableView* v,
                    std::initializer_list<const char*> campos) {
    for (const char* campo : campos) {
        auto* c = Coluna(owner, v, campo, "", campo, 64);
        c->SetVisible(false);
        c->VisibleForCustomization = false;
    }
}

// The four level columns "Nível 1" to "Nível 4" on NOME_N1 to NOME_N4. Their own editor,
// used when the grid asks without a row, is a read-only button editor without action.
void ColunasNivel(ui::TComponent* owner, ui::TcxGridDBBandedTableView* v,
                  ui::TcxGridDBBandedColumn** colunas, ui::TcxStyle* cabecalho,
                  const ui::TcxGetPropertiesEvent& escolheEditor) {
    for (int n = 1; n <= 4; ++n) {
        const std::string d = std::to_string(n);
        auto* c = Coluna(owner, v, "NIVEL_" + d, ("Nível " + d).c_str(), ("NOME_N" + d).c_str(),
                         102, true);
        c->MinWidth = 70;
        auto* p = c->SetPropertiesClass<ui::TcxButtonEditProperties>();
        p->ReadOnly = true;
        p->Buttons[0].Glyph = ui::TGlyph{"search", ""};
        c->Styles.Header = cabecalho;
        c->OnGetProperties = escolheEditor;
        colunas[n - 1] = c;
    }
}

}  // namespace

ui::TColor AjustaLuminosidade(ui::TColor Cor, int Percentual) {
    int h = 0, l = 0, s = 0;
    ui::ColorRGBToHLS(ui::ColorToRGB(Cor), h, l, s);
    Percentual = std::clamp(Percentual, 0, 100);
    l = Percentual * 255 / 100;
    return ui::ColorHLSToRGB(h, l, s);
}

// ---------------------------------------------------------------------------- window

TF_Alcadas_Compra_Detalhe::TF_Alcadas_Compra_Detalhe(TF_Alcadas_Compra* Lista)
    : TCF_DetailGridXE(Lista),
      qryEmpresa(&module::Global_Library->DBXConnection),
      DSEmpresa(&qryEmpresa),
      Q_Estoque(&module::Global_Library->DBXConnection),
      DS_Estoque(&Q_Estoque),
      Q_EstoqueValor(&module::Global_Library->DBXConnection),
      DS_EstoqueValor(&Q_EstoqueValor),
      Q_AplicacaoDireta(&module::Global_Library->DBXConnection),
      DS_AplicacaoDireta(&Q_AplicacaoDireta),
      Q_AplicacaoDiretaValor(&module::Global_Library->DBXConnection),
      DS_AplicacaoDiretaValor(&Q_AplicacaoDiretaValor),
      Lista_(Lista) {
    SetName("F_Alcadas_Compra_Detalhe");
    SetCaption("Alçadas de Compras Suprimentos Detalhes");
    SetClientSize(1153, 758);
    SetBorderIcons(ui::biSystemMenu | ui::biMinimize | ui::biMaximize);
    Template_Separator1->SetVisible(false);
    Template_Separator2->SetVisible(false);
    // The context menu's last entries: simulate and check the rule set as edited now.
    N2 = Detail_PopupMenu->AddItem(this, "N2", "-");
    Simular1 = Detail_PopupMenu->AddItem(this, "Simular1", "Si&mular e verificar...");

    // ---- queries
    qryEmpresa.Name = "qryEmpresa";
    DSEmpresa.Name = "DSEmpresa";
    Linhas(
        qryEmpresa,
        {"select * from(", "select codigo_empresa,",
         "       '('||to_char(codigo_empresa,'09')||') '||razao_social razao_social,",
         "       cgc cnpj", "from korva_fis.empresa",
         "where KORVA.PERMISSAO_EMPRESA(EMPRESA.CODIGO_EMPRESA)=1", ") emp order by razao_social"});
    Q_Estoque.Name = "Q_Estoque";
    DS_Estoque.Name = "DS_Estoque";
    Linhas(Q_Estoque, {"select a.id_alcada_wf_grupo,", "       a.id_alcada_wf,"});
    Linhas(Q_Estoque, kCarimbos);
    Linhas(Q_Estoque,
           {"       a.codigo_familia,", "       a.codigo_grupo,", "       a.alcada_valor,"});
    Linhas(Q_Estoque, kNiveis);
    Linhas(Q_Estoque, {"       f.nome familia_descricao,", "       g.nome grupo_descricao,"});
    Linhas(Q_Estoque, kUltimaAlteracaoENomes);
    Linhas(Q_Estoque, {"  from korva_ger.alcada_wf_grupo a,", "       KORVA_MAT.FAMILIA f,",
                       "       KORVA_MAT.GRUPO g,"});
    Linhas(Q_Estoque, kFuncionarios);
    Linhas(Q_Estoque, kJuncoesNiveis);
    Linhas(
        Q_Estoque,
        {"   and f.codigo_familia = g.codigo_familia", "   and g.codigo_familia = a.codigo_familia",
         "   and g.codigo_grupo   = a.codigo_grupo", "   and a.id_alcada_wf   = :id_alcada_wf",
         "order by        a.codigo_familia,", "       a.codigo_grupo"});
    Q_EstoqueValor.Name = "Q_EstoqueValor";
    DS_EstoqueValor.Name = "DS_EstoqueValor";
    Linhas(Q_EstoqueValor, {"select a.id_alcada_wf_grupo_valor,", "       a.id_alcada_wf_grupo,"});
    Linhas(Q_EstoqueValor, kCarimbos);
    Linhas(Q_EstoqueValor, {"       a.alcada_valor,"});
    Linhas(Q_EstoqueValor, kNiveis);
    Linhas(Q_EstoqueValor, kUltimaAlteracaoENomes);
    Linhas(Q_EstoqueValor, {"  from korva_ger.alcada_wf_grupo_valor a,"});
    Linhas(Q_EstoqueValor, kFuncionarios);
    Linhas(Q_EstoqueValor, kJuncoesNiveis);
    Linhas(Q_EstoqueValor, {"   and a.id_alcada_wf_grupo = :id_alcada_wf_grupo "});
    Q_AplicacaoDireta.Name = "Q_AplicacaoDireta";
    DS_AplicacaoDireta.Name = "DS_AplicacaoDireta";
    Linhas(Q_AplicacaoDireta, {"select a.id_alcada_wf_custo,", "       a.id_alcada_wf,"});
    Linhas(Q_AplicacaoDireta, kCarimbos);
    Linhas(Q_AplicacaoDireta, {"       a.codigo_objeto_custo,", "       a.alcada_valor,"});
    Linhas(Q_AplicacaoDireta, kNiveis);
    Linhas(Q_AplicacaoDireta, {"       o.descricao objeto_custo_descricao,"});
    Linhas(Q_AplicacaoDireta, kUltimaAlteracaoENomes);
    Linhas(Q_AplicacaoDireta,
           {"  from korva_ger.alcada_wf_custo a,", "       korva_ger.objeto_custo o,"});
    Linhas(Q_AplicacaoDireta, kFuncionarios);
    Linhas(Q_AplicacaoDireta, kJuncoesNiveis);
    Linhas(Q_AplicacaoDireta, {"   and o.codigo_objeto_custo = a.codigo_objeto_custo",
                               "   and a.id_alcada_wf   = :id_alcada_wf", "order by o.descricao"});
    Q_AplicacaoDiretaValor.Name = "Q_AplicacaoDiretaValor";
    DS_AplicacaoDiretaValor.Name = "DS_AplicacaoDiretaValor";
    Linhas(Q_AplicacaoDiretaValor,
           {"select a.id_alcada_wf_custo_valor,", "       a.id_alcada_wf_custo,"});
    Linhas(Q_AplicacaoDiretaValor, kCarimbos);
    Linhas(Q_AplicacaoDiretaValor, {"       a.alcada_valor,"});
    Linhas(Q_AplicacaoDiretaValor, kNiveis);
    Linhas(Q_AplicacaoDiretaValor, kUltimaAlteracaoENomes);
    Linhas(Q_AplicacaoDiretaValor, {"  from korva_ger.alcada_wf_custo_valor a,"});
    Linhas(Q_AplicacaoDiretaValor, kFuncionarios);
    Linhas(Q_AplicacaoDiretaValor, kJuncoesNiveis);
    Linhas(Q_AplicacaoDiretaValor, {"   and a.id_alcada_wf_custo = :id_alcada_wf_custo "});
    for (db::TQuery* q : ConsultasDeLinhas()) q->SetCachedUpdates(true);
    Q_Estoque.UpdateTableName = "KORVA_GER.ALCADA_WF_GRUPO";
    Q_EstoqueValor.UpdateTableName = "KORVA_GER.ALCADA_WF_GRUPO_VALOR";
    Q_AplicacaoDireta.UpdateTableName = "KORVA_GER.ALCADA_WF_CUSTO";
    Q_AplicacaoDiretaValor.UpdateTableName = "KORVA_GER.ALCADA_WF_CUSTO_VALOR";
    // Each row query has one parameter, a floating-point number.
    Q_Estoque.ParamByName("id_alcada_wf").SetDataType(db::ftFloat);
    Q_EstoqueValor.ParamByName("id_alcada_wf_grupo").SetDataType(db::ftFloat);
    Q_AplicacaoDireta.ParamByName("id_alcada_wf").SetDataType(db::ftFloat);
    Q_AplicacaoDiretaValor.ParamByName("id_alcada_wf_custo").SetDataType(db::ftFloat);

    // ---- top panel
    pnlTopo = NovoPainel(this, this, "pnlTopo", ui::TAlign::alTop, 76);

    Label2 = NovoLabel(this, pnlTopo, "Label2", "E&mpresa", 16, 31);
    Label2->SetWidth(45);
    Label2->SetAlignment(ui::TAlignment::taRightJustify);
    Label2->SetFontColor(ui::clBlack);

    Combo_Empresa = new ui::TDBLookupComboBox(this);
    Combo_Empresa->SetName("Combo_Empresa");
    Combo_Empresa->SetParent(pnlTopo);
    Combo_Empresa->SetBounds(68, 27, 373, 21);
    Combo_Empresa->SetTabStop(true);
    Combo_Empresa->SetDataSource(&Lista->dsMainTable);
    Combo_Empresa->SetDataField("CODIGO_EMPRESA");
    Combo_Empresa->SetListSource(&DSEmpresa);
    Combo_Empresa->KeyField = "CODIGO_EMPRESA";
    Combo_Empresa->ListField = "RAZAO_SOCIAL";
    Label2->SetFocusControl(Combo_Empresa);

    pnlInformativo = NovoPainel(this, pnlTopo, "pnlInformativo", ui::TAlign::alRight, 348);

    lblTitUltimaAplicacao =
        NovoLabel(this, pnlInformativo, "lblTitUltimaAplicacao", "Última Aplicação", 4, 8);
    txtDescUltimaAplicacao = new ui::TDBText(this);
    txtDescUltimaAplicacao->SetName("txtDescUltimaAplicacao");
    txtDescUltimaAplicacao->SetParent(pnlInformativo);
    txtDescUltimaAplicacao->SetBounds(4, 23, 340, 14);
    txtDescUltimaAplicacao->SetDataSource(&Lista->dsMainTable);
    txtDescUltimaAplicacao->SetDataField("ULTIMA_ALTERACAO");
    txtDescUltimaAplicacao->SetFontStyle(ui::fsBold);
    txtDescUltimaAplicacao->SetFontColor(ui::clNavy);

    lblTitSituacao = NovoLabel(this, pnlInformativo, "lblTitSituacao", "Situação", 4, 42);
    txtDescSituacao = new ui::TDBText(this);
    txtDescSituacao->SetName("txtDescSituacao");
    txtDescSituacao->SetParent(pnlInformativo);
    txtDescSituacao->SetBounds(4, 57, 340, 14);
    txtDescSituacao->SetDataSource(&Lista->dsMainTable);
    txtDescSituacao->SetDataField("situacao_descricao");
    txtDescSituacao->SetFontStyle(ui::fsBold);
    txtDescSituacao->SetFontColor(ui::clRed);

    // ---- level editors
    cxEditRepository1 = new ui::TcxEditRepository(this);
    cxEditRepository1->SetName("cxEditRepository1");
    cxEditRepository1ButtonItem1 =
        cxEditRepository1->CreateButtonItem(this, "cxEditRepository1ButtonItem1");
    cxEditRepository1ButtonItem2 =
        cxEditRepository1->CreateButtonItem(this, "cxEditRepository1ButtonItem2");
    {
        ui::TcxButtonEditProperties* p = cxEditRepository1ButtonItem1->Properties();
        p->ReadOnly = true;
        p->Buttons[0] = ui::TcxEditButton{"Localizar Funcionário", "", {"search", ""}, true, true};
        p->OnButtonClick = [this](ui::TObject* s, int b) {
            cxEditRepository1ButtonItem1PropertiesButtonClick(s, b);
        };
    }
    {
        ui::TcxButtonEditProperties* p = cxEditRepository1ButtonItem2->Properties();
        p->ReadOnly = false;
        p->Buttons[0] =
            ui::TcxEditButton{"Denvincular Funcionário", "", {"unlink", ""}, true, true};
        p->OnButtonClick = [this](ui::TObject* s, int b) {
            cxEditRepository1ButtonItem2PropertiesButtonClick(s, b);
        };
    }

    // ---- pages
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

    estoque_.Nome = "Estoque";
    estoque_.IdRegra = "id_alcada_wf_grupo";
    estoque_.TabelaValor = "korva_ger.alcada_wf_grupo_valor";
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
        ui::TFont normal = aba->Font();
        normal.Style &= ~ui::fsBold;
        aba->SetFont(normal);
    }

    const ui::TcxGetPropertiesEvent escolheEditor =
        [this](ui::TcxGridColumn* c, ui::TcxCustomGridRecord* r, ui::TcxCustomEditProperties*& p) {
            view_NivelGetProperties(c, r, p);
        };

    // The columns both rule grids end with: the check box, the four levels, the last
    // change, and the hidden rule-set id, stamps and change mark.
    auto colunasRegra = [&](ui::TcxGridDBBandedTableView* v, int larguraAlterado,
                            ui::TcxGridDBBandedColumn*& valor, ui::TcxGridDBBandedColumn** niveis,
                            ui::TcxGridDBBandedColumn*& ultima,
                            ui::TcxGridDBBandedColumn*& alterado) {
        valor = Coluna(this, v, "ALCADA_VALOR", "Alçada Valor", "ALCADA_VALOR", 70, true);
        ColunasNivel(this, v, niveis, Lista->cxStyle1, escolheEditor);
        ultima =
            Coluna(this, v, "ULTIMA_ALTERACAO", "Alterado em", "ULTIMA_ALTERACAO", larguraAlterado);
        ColunasOcultas(this, v,
                       {"ID_ALCADA_WF", "DATA_CRIACAO", "USUARIO_CRIACAO", "DATA_ALTERACAO",
                        "USUARIO_ALTERACAO", "ALTERADO"});
        alterado = static_cast<ui::TcxGridDBBandedColumn*>(FindComponent(v->Name() + "ALTERADO"));
    };
    // Stock rules.
    {
        auto* v = view_Estoque = estoque_.ViewRegra;
        grd_Estoque = estoque_.GradeRegra;
        lvl_Estoque = static_cast<ui::TcxGridLevel*>(FindComponent("lvl_Estoque"));
        view_EstoqueID_ALCADA_WF_GRUPO =
            Coluna(this, v, "ID_ALCADA_WF_GRUPO", "Regra #", "ID_ALCADA_WF_GRUPO", 52);
        view_EstoqueCODIGO_FAMILIA =
            Coluna(this, v, "CODIGO_FAMILIA", "Família", "CODIGO_FAMILIA", 47);
        view_EstoqueCODIGO_FAMILIA->SetSortOrder(ui::TcxDataSortOrder::soAscending);
        view_EstoqueFAMILIA_DESCRICAO =
            Coluna(this, v, "FAMILIA_DESCRICAO", "Descrição", "FAMILIA_DESCRICAO", 127);
        view_EstoqueCODIGO_GRUPO = Coluna(this, v, "CODIGO_GRUPO", "Grupo", "CODIGO_GRUPO", 38);
        view_EstoqueCODIGO_GRUPO->SetSortOrder(ui::TcxDataSortOrder::soAscending);
        view_EstoqueGRUPO_DESCRICAO =
            Coluna(this, v, "GRUPO_DESCRICAO", "Descrição", "GRUPO_DESCRICAO", 152);
        ui::TcxGridDBBandedColumn* niveis[4];
        colunasRegra(v, 217, view_EstoqueALCADA_VALOR, niveis, view_EstoqueULTIMA_ALTERACAO,
                     view_EstoqueALTERADO);
        view_EstoqueNIVEL_1 = niveis[0];
        view_EstoqueNIVEL_2 = niveis[1];
        view_EstoqueNIVEL_3 = niveis[2];
        view_EstoqueNIVEL_4 = niveis[3];
    }
    // Direct-application rules.
    {
        auto* v = view_AplicacaoDireta = aplicacaoDireta_.ViewRegra;
        grd_AplicacaoDireta = aplicacaoDireta_.GradeRegra;
        lvl_AplicacaoDireta = static_cast<ui::TcxGridLevel*>(FindComponent("lvl_AplicacaoDireta"));
        view_AplicacaoDiretaID_ALCADA_WF_CUSTO =
            Coluna(this, v, "ID_ALCADA_WF_CUSTO", "Regra #", "ID_ALCADA_WF_CUSTO", 65);
        view_AplicacaoDiretaCODIGO_OBJETO_CUSTO = Coluna(
            this, v, "CODIGO_OBJETO_CUSTO", "Código Objeto Custo", "CODIGO_OBJETO_CUSTO", 108);
        view_AplicacaoDiretaOBJETO_CUSTO_DESCRICAO =
            Coluna(this, v, "OBJETO_CUSTO_DESCRICAO", "Descrição", "OBJETO_CUSTO_DESCRICAO", 207);
        view_AplicacaoDiretaOBJETO_CUSTO_DESCRICAO->SetSortOrder(ui::TcxDataSortOrder::soAscending);
        ui::TcxGridDBBandedColumn* niveis[4];
        colunasRegra(v, 228, view_AplicacaoDiretaALCADA_VALOR, niveis,
                     view_AplicacaoDiretaULTIMA_ALTERACAO, view_AplicacaoDiretaALTERADO);
        view_AplicacaoDiretaNIVEL_1 = niveis[0];
        view_AplicacaoDiretaNIVEL_2 = niveis[1];
        view_AplicacaoDiretaNIVEL_3 = niveis[2];
        view_AplicacaoDiretaNIVEL_4 = niveis[3];
    }
    // The check box "Alçada Valor" of both rule grids: ticked is 1, and the value goes to
    // the row as soon as the box is clicked.
    for (auto* c : {view_EstoqueALCADA_VALOR, view_AplicacaoDiretaALCADA_VALOR}) {
        auto* p = c->SetPropertiesClass<ui::TcxCheckBoxProperties>();
        p->ValueChecked = sys::Variant(int64_t{kComAlcadaValor});
        p->ValueUnchecked = sys::Variant(int64_t{kSemAlcadaValor});
        p->ImmediatePost = true;
        p->Alignment = ui::TAlignment::taCenter;
        c->Styles.Header = Lista->cxStyle1;
    }
    // Value bands of both tabs: amount, levels, last change, hidden ids and stamps.
    auto colunasValor = [&](TLado& lado, const char* idRegra, const char* idValor,
                            ui::TcxGridDBBandedColumn*& valor, ui::TcxGridDBBandedColumn** niveis,
                            ui::TcxGridDBBandedColumn*& ultima,
                            ui::TcxGridDBBandedColumn*& alterado) {
        auto* v = lado.ViewValor;
        valor = Coluna(this, v, "ALCADA_VALOR", "Alçada até R$", "ALCADA_VALOR", 110, true);
        auto* p = valor->SetPropertiesClass<ui::TcxCurrencyEditProperties>();
        p->DisplayFormat = ",0.00;-,0.00";
        valor->SetSortOrder(ui::TcxDataSortOrder::soAscending);
        ColunasNivel(this, v, niveis, nullptr, escolheEditor);
        ultima = Coluna(this, v, "ULTIMA_ALTERACAO", "Alterado em", "ULTIMA_ALTERACAO", 190);
        ColunasOcultas(this, v,
                       {idValor, idRegra, "DATA_CRIACAO", "USUARIO_CRIACAO", "DATA_ALTERACAO",
                        "USUARIO_ALTERACAO", "ALTERADO"});
        alterado = static_cast<ui::TcxGridDBBandedColumn*>(FindComponent(v->Name() + "ALTERADO"));
    };
    {
        ui::TcxGridDBBandedColumn* niveis[4];
        view_EstoqueValor = estoque_.ViewValor;
        grd_EstoqueValor = estoque_.GradeValor;
        lvl_EstoqueValor = static_cast<ui::TcxGridLevel*>(FindComponent("lvl_EstoqueValor"));
        colunasValor(estoque_, "ID_ALCADA_WF_GRUPO", "ID_ALCADA_WF_GRUPO_VALOR",
                     view_EstoqueValorALCADA_VALOR, niveis, view_EstoqueValorULTIMA_ALTERACAO,
                     view_EstoqueValorALTERADO);
        view_EstoqueValorNIVEL_1 = niveis[0];
        view_EstoqueValorNIVEL_2 = niveis[1];
        view_EstoqueValorNIVEL_3 = niveis[2];
        view_EstoqueValorNIVEL_4 = niveis[3];
    }
    {
        ui::TcxGridDBBandedColumn* niveis[4];
        view_AplicacaoDiretaValor = aplicacaoDireta_.ViewValor;
        grd_AplicacaoDiretaValor = aplicacaoDireta_.GradeValor;
        lvl_AplicacaoDiretaValor =
            static_cast<ui::TcxGridLevel*>(FindComponent("lvl_AplicacaoDiretaValor"));
        colunasValor(aplicacaoDireta_, "ID_ALCADA_WF_CUSTO", "ID_ALCADA_WF_CUSTO_VALOR",
                     view_AplicacaoDiretaValorALCADA_VALOR, niveis,
                     view_AplicacaoDiretaValorULTIMA_ALTERACAO, view_AplicacaoDiretaValorALTERADO);
        view_AplicacaoDiretaValorNIVEL_1 = niveis[0];
        view_AplicacaoDiretaValorNIVEL_2 = niveis[1];
        view_AplicacaoDiretaValorNIVEL_3 = niveis[2];
        view_AplicacaoDiretaValorNIVEL_4 = niveis[3];
    }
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
        lado->BtnExclui->SetEnabled(false);
        lado->BtnAdicionaValor->SetEnabled(false);
        lado->BtnExcluiValor->SetEnabled(false);
        lado->GradeValor->SetEnabled(false);
        lado->TituloValor->SetEnabled(false);
    }

    // ---- handlers, bound by name
    OnShow = [this](ui::TObject* s) { FormShow(s); };
    Simular1->OnClick = [this](ui::TObject* s) { Simular1Click(s); };
    OnClose = [this](ui::TObject* s, ui::TCloseAction& a) { FormClose(s, a); };
    OnKeyPress = [this](ui::TObject* s, wchar_t& k) { FormKeyPress(s, k); };
    B_Grava->OnClick = [this](ui::TObject* s) { B_GravaClick(s); };
    B_Novo->OnClick = [this](ui::TObject* s) { B_NovoClick(s); };
    // The detail form's create and activate handlers are not attached: the editor has no
    // read-only mode.

    Q_Estoque.BeforeOpen = [this](db::TDataSet& d) { Q_EstoqueBeforeOpen(d); };
    Q_Estoque.AfterOpen = [this](db::TDataSet& d) { Q_EstoqueAfterOpen(d); };
    Q_Estoque.OnNewRecord = [this](db::TDataSet& d) { Q_EstoqueNewRecord(d); };
    Q_Estoque.BeforePost = [this](db::TDataSet& d) { Q_EstoqueBeforePost(d); };
    Q_Estoque.AfterPost = [this](db::TDataSet& d) { Q_EstoqueAfterPost(d); };
    Q_Estoque.AfterInsert = [this](db::TDataSet& d) { Q_EstoqueAfterInsert(d); };
    Q_Estoque.AfterDelete = [this](db::TDataSet& d) { Q_EstoqueAfterDelete(d); };
    Q_Estoque.AfterCancel = [this](db::TDataSet& d) { Q_EstoqueAfterCancel(d); };
    Q_Estoque.BeforeScroll = [this](db::TDataSet& d) { Q_EstoqueBeforeScroll(d); };
    Q_Estoque.AfterScroll = [this](db::TDataSet& d) { Q_EstoqueAfterScroll(d); };
    Q_EstoqueValor.BeforeOpen = [this](db::TDataSet& d) { Q_EstoqueValorBeforeOpen(d); };
    Q_EstoqueValor.AfterOpen = [this](db::TDataSet& d) { Q_EstoqueValorAfterOpen(d); };
    Q_EstoqueValor.OnNewRecord = [this](db::TDataSet& d) { Q_EstoqueValorNewRecord(d); };
    Q_EstoqueValor.BeforePost = [this](db::TDataSet& d) { Q_EstoqueValorBeforePost(d); };
    Q_EstoqueValor.AfterPost = [this](db::TDataSet& d) { Q_EstoqueValorAfterPost(d); };
    Q_EstoqueValor.AfterInsert = [this](db::TDataSet& d) { Q_EstoqueValorAfterInsert(d); };
    Q_EstoqueValor.AfterDelete = [this](db::TDataSet& d) { Q_EstoqueValorAfterDelete(d); };
    Q_EstoqueValor.AfterCancel = [this](db::TDataSet& d) { Q_EstoqueValorAfterCancel(d); };
    Q_AplicacaoDireta.BeforeOpen = [this](db::TDataSet& d) { Q_AplicacaoDiretaBeforeOpen(d); };
    Q_AplicacaoDireta.AfterOpen = [this](db::TDataSet& d) { Q_AplicacaoDiretaAfterOpen(d); };
    Q_AplicacaoDireta.OnNewRecord = [this](db::TDataSet& d) { Q_AplicacaoDiretaNewRecord(d); };
    Q_AplicacaoDireta.BeforePost = [this](db::TDataSet& d) { Q_AplicacaoDiretaBeforePost(d); };
    Q_AplicacaoDireta.AfterPost = [this](db::TDataSet& d) { Q_AplicacaoDiretaAfterPost(d); };
    Q_AplicacaoDireta.AfterInsert = [this](db::TDataSet& d) { Q_AplicacaoDiretaAfterInsert(d); };
    Q_AplicacaoDireta.AfterDelete = [this](db::TDataSet& d) { Q_AplicacaoDiretaAfterDelete(d); };
    Q_AplicacaoDireta.AfterCancel = [this](db::TDataSet& d) { Q_AplicacaoDiretaAfterCancel(d); };
    Q_AplicacaoDireta.BeforeScroll = [this](db::TDataSet& d) { Q_AplicacaoDiretaBeforeScroll(d); };
    Q_AplicacaoDireta.AfterScroll = [this](db::TDataSet& d) { Q_AplicacaoDiretaAfterScroll(d); };
    Q_AplicacaoDiretaValor.BeforeOpen = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorBeforeOpen(d);
    };
    Q_AplicacaoDiretaValor.AfterOpen = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorAfterOpen(d);
    };
    Q_AplicacaoDiretaValor.OnNewRecord = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorNewRecord(d);
    };
    Q_AplicacaoDiretaValor.BeforePost = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorBeforePost(d);
    };
    Q_AplicacaoDiretaValor.AfterPost = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorAfterPost(d);
    };
    Q_AplicacaoDiretaValor.AfterInsert = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorAfterInsert(d);
    };
    Q_AplicacaoDiretaValor.AfterDelete = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorAfterDelete(d);
    };
    Q_AplicacaoDiretaValor.AfterCancel = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorAfterCancel(d);
    };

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
    view_EstoqueALCADA_VALOR->Properties()->OnEditValueChanged = [this](ui::TObject* s) {
        view_EstoqueALCADA_VALORPropertiesEditValueChanged(s);
    };
    view_AplicacaoDiretaALCADA_VALOR->Properties()->OnEditValueChanged = [this](ui::TObject* s) {
        view_AplicacaoDiretaALCADA_VALORPropertiesEditValueChanged(s);
    };
    using Desenho = ui::TcxGridTableDataCellViewInfo;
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

    F_Alcadas_Compra_Detalhe = this;
}

TF_Alcadas_Compra_Detalhe::~TF_Alcadas_Compra_Detalhe() {
    if (F_Alcadas_Compra_Detalhe == this) F_Alcadas_Compra_Detalhe = nullptr;
    // The queries go before the grids that show them; no event may run meanwhile.
    for (db::TQuery* q :
         {&Q_EstoqueValor, &Q_AplicacaoDiretaValor, &Q_Estoque, &Q_AplicacaoDireta, &qryEmpresa}) {
        q->BeforeOpen = nullptr;
        q->AfterOpen = nullptr;
        q->BeforeScroll = nullptr;
        q->AfterScroll = nullptr;
        q->Close();
    }
}

// One tab: the rule area (grid, and its three buttons on the right) above the value-band
// area (caption bar, grid, and its two buttons on the right), 176 pixels high.
void TF_Alcadas_Compra_Detalhe::ConstroiAba(TLado& lado, ui::TTabSheet* aba) {
    const std::string n = lado.Nome;
    const bool estoque = n == "Estoque";
    auto* areaValor = NovoPainel(this, aba, "pnlValor" + n, ui::TAlign::alBottom, 176);
    auto* barra = NovoPainel(this, areaValor, "pnlTitValor" + n, ui::TAlign::alTop, 22);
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
    ui::TcxGridLevel* nivel = nullptr;
    lado.ViewValor = NovaGrade(this, areaValor, n + "Valor",
                               estoque ? &DS_EstoqueValor : &DS_AplicacaoDiretaValor,
                               lado.GradeValor, nivel, Lista_);

    auto* areaRegra = NovoPainel(this, aba, "pnlRegra" + n, ui::TAlign::alClient, 0);
    auto* botoes = NovoPainel(this, areaRegra, "pnlBotoes" + n, ui::TAlign::alRight, 36);
    lado.BtnAdiciona = NovoBotao(this, botoes, "btnAdiciona" + n, "Adicionar registro", "add", 2);
    lado.BtnExclui = NovoBotao(this, botoes, "btnExclui" + n, "Excluir registro", "remove", 32);
    lado.BtnCopiar = NovoBotao(this, botoes, "btnCopiar" + n,
                               "Criar nova regra com base na selecionda", "copy", 62);
    lado.ViewRegra = NovaGrade(this, areaRegra, n, estoque ? &DS_Estoque : &DS_AplicacaoDireta,
                               lado.GradeRegra, nivel, Lista_);
}

// ---------------------------------------------------------------------------- operations

void TF_Alcadas_Compra_Detalhe::AplicaAlteracoes(db::TQuery& Query) {
    if (!Query.Active()) return;
    db::TConnection& c = *Query.Connection();
    if (!c.InTransaction()) c.StartTransaction();
    try {
        // Posting runs the after-post event, which comes back here, finds this
        // transaction open, writes the row and commits; what follows then finds nothing.
        if (EmEdicao(Query)) Query.Post();
        if (Query.ApplyUpdates(-1) > 0) throw sys::Exception(forms::FirstApplyError(Query));
        if (c.InTransaction()) c.Commit();
    } catch (...) {
        if (c.InTransaction()) c.Rollback();
        if (Query.Active() && !EmEdicao(Query) && !Query.IsEmpty()) Query.Edit();
        throw;
    }
    Query.CommitUpdates();
}

void TF_Alcadas_Compra_Detalhe::MarcaAlteracaoPendente() {
    db::TQuery& t = *MainTable;
    if (!EmEdicao(t)) t.Edit();
    t.FieldByName("usuario_alteracao").SetAsString(module::UsuarioAtual());
    t.FieldByName("data_alteracao").SetAsDateTime(module::DataHoraServidor());
    t.FieldByName("situacao").SetAsInteger(kSituacaoPendente);
    // The description is a computed column of the list; show the new state at once.
    t.FieldByName("situacao_descricao").SetAsString(kDescricaoPendente);
    txtDescSituacao->SetFontColor(ui::clRed);
}

void TF_Alcadas_Compra_Detalhe::AtualizaPainelValorEstoque() {
    AtualizaPainelValor(estoque_);
}

void TF_Alcadas_Compra_Detalhe::AtualizaPainelValorAplicacaoDireta() {
    AtualizaPainelValor(aplicacaoDireta_);
}

void TF_Alcadas_Compra_Detalhe::AtualizaPainelValor(const TLado& lado) {
    const bool comValor = TemLinha(*lado.Regra) &&
                          lado.Regra->FieldByName("ALCADA_VALOR").AsInteger() == kComAlcadaValor;
    // A band still being typed is written (or refused) before its grid is reloaded.
    PostaValorPendente(lado);
    ui::TcxGridDBBandedTableView* v = lado.ViewValor;
    v->BeginUpdate();
    for (const char* campo : {"ALCADA_VALOR", "NOME_N1", "NOME_N2", "NOME_N3", "NOME_N4"})
        v->GetColumnByFieldName(campo)->Styles.Header = comValor ? Lista_->cxStyle1 : nullptr;
    v->EndUpdate();
    lado.BtnAdicionaValor->SetEnabled(comValor);
    lado.BtnExcluiValor->SetEnabled(comValor && TemLinha(*lado.Valor));
    lado.GradeValor->SetEnabled(comValor);
    lado.TituloValor->SetEnabled(comValor);
    lado.Valor->Close();
    if (comValor) lado.Valor->Open();
}

void TF_Alcadas_Compra_Detalhe::PostaValorPendente(const TLado& lado) {
    if (lado.Valor->Active() && EmEdicao(*lado.Valor)) lado.Valor->Post();
}

// ---------------------------------------------------------------------------- row events

void TF_Alcadas_Compra_Detalhe::AtualizaBotaoExclui(const db::TDataSet& query,
                                                    ui::TSpeedButton* botao) {
    // A row being inserted counts as a current row.
    botao->SetEnabled(query.Active() && (!query.IsEmpty() || query.State() == db::dsInsert));
}

void TF_Alcadas_Compra_Detalhe::MarcaChave(db::TQuery& query, const char* chave,
                                           const std::vector<std::string>& nuncaGravados) {
    SetFlagKey(&query, {chave});
    SetFlagField(&query, nuncaGravados, db::TProviderFlags{});
}

std::array<db::TQuery*, 4> TF_Alcadas_Compra_Detalhe::ConsultasDeLinhas() {
    return {&Q_Estoque, &Q_EstoqueValor, &Q_AplicacaoDireta, &Q_AplicacaoDiretaValor};
}

void TF_Alcadas_Compra_Detalhe::NovaLinha(db::TDataSet& linha, const char* id,
                                          const char* sequencia) {
    linha.FieldByName(id).SetAsFloat(module::ProximoSequencial(sequencia));
    linha.FieldByName("alterado").SetAsInteger(kAlterado);
    linha.FieldByName("ultima_alteracao")
        .SetAsString(sys::FormatDateTime("dd/mm/yyyy hh:mm", module::DataHoraServidor()) + " - " +
                     module::UsuarioAtual());
}

void TF_Alcadas_Compra_Detalhe::CarimbaLinha(db::TDataSet& linha) {
    linha.FieldByName("usuario_criacao").SetAsString(module::UsuarioAtual());
    linha.FieldByName("data_criacao").SetAsDateTime(module::DataHoraServidor());
    linha.FieldByName("alterado").SetAsInteger(kAlterado);
}

void TF_Alcadas_Compra_Detalhe::Q_EstoqueBeforeOpen(db::TDataSet&) {
    Q_Estoque.ParamByName("id_alcada_wf")
        .SetAsFloat(MainTable->FieldByName("id_alcada_wf").AsFloat());
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaBeforeOpen(db::TDataSet&) {
    Q_AplicacaoDireta.ParamByName("id_alcada_wf")
        .SetAsFloat(MainTable->FieldByName("id_alcada_wf").AsFloat());
}
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorBeforeOpen(db::TDataSet&) {
    Q_EstoqueValor.ParamByName("id_alcada_wf_grupo")
        .SetAsFloat(Q_Estoque.FieldByName("id_alcada_wf_grupo").AsFloat());
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorBeforeOpen(db::TDataSet&) {
    Q_AplicacaoDiretaValor.ParamByName("id_alcada_wf_custo")
        .SetAsFloat(Q_AplicacaoDireta.FieldByName("id_alcada_wf_custo").AsFloat());
}

void TF_Alcadas_Compra_Detalhe::Q_EstoqueAfterOpen(db::TDataSet&) {
    MarcaChave(Q_Estoque, "ID_ALCADA_WF_GRUPO", kNuncaGravadosEstoque);
    AtualizaBotaoExclui(Q_Estoque, btnExcluiEstoque);
    AtualizaPainelValorEstoque();
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaAfterOpen(db::TDataSet&) {
    MarcaChave(Q_AplicacaoDireta, "ID_ALCADA_WF_CUSTO", kNuncaGravadosAplicacaoDireta);
    AtualizaBotaoExclui(Q_AplicacaoDireta, btnExcluiAplicacaoDireta);
    AtualizaPainelValorAplicacaoDireta();
}
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorAfterOpen(db::TDataSet&) {
    MarcaChave(Q_EstoqueValor, "ID_ALCADA_WF_GRUPO_VALOR", kNuncaGravadosValor);
    AtualizaBotaoExclui(Q_EstoqueValor, btnExcluiValor);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorAfterOpen(db::TDataSet&) {
    MarcaChave(Q_AplicacaoDiretaValor, "ID_ALCADA_WF_CUSTO_VALOR", kNuncaGravadosValor);
    AtualizaBotaoExclui(Q_AplicacaoDiretaValor, btnExcluiValorAplicacaoDireta);
}

void TF_Alcadas_Compra_Detalhe::Q_EstoqueNewRecord(db::TDataSet& DataSet) {
    DataSet.FieldByName("id_alcada_wf")
        .SetAsFloat(MainTable->FieldByName("id_alcada_wf").AsFloat());
    NovaLinha(DataSet, "id_alcada_wf_grupo", kSeqRegraEstoque);
    DataSet.FieldByName("alcada_valor").SetAsInteger(kSemAlcadaValor);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaNewRecord(db::TDataSet& DataSet) {
    DataSet.FieldByName("id_alcada_wf")
        .SetAsFloat(MainTable->FieldByName("id_alcada_wf").AsFloat());
    NovaLinha(DataSet, "id_alcada_wf_custo", kSeqRegraAplicacaoDireta);
    DataSet.FieldByName("alcada_valor").SetAsInteger(kSemAlcadaValor);
}
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorNewRecord(db::TDataSet& DataSet) {
    DataSet.FieldByName("id_alcada_wf_grupo")
        .SetAsFloat(Q_Estoque.FieldByName("id_alcada_wf_grupo").AsFloat());
    NovaLinha(DataSet, "id_alcada_wf_grupo_valor", kSeqValorEstoque);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorNewRecord(db::TDataSet& DataSet) {
    DataSet.FieldByName("id_alcada_wf_custo")
        .SetAsFloat(Q_AplicacaoDireta.FieldByName("id_alcada_wf_custo").AsFloat());
    NovaLinha(DataSet, "id_alcada_wf_custo_valor", kSeqValorAplicacaoDireta);
}

void TF_Alcadas_Compra_Detalhe::Q_EstoqueBeforePost(db::TDataSet& DataSet) {
    // A band of this rule still being typed is written first, so that no later reload of
    // the band grid drops it; a refused band keeps the rule from being posted too.
    PostaValorPendente(estoque_);
    CarimbaLinha(DataSet);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaBeforePost(db::TDataSet& DataSet) {
    PostaValorPendente(aplicacaoDireta_);
    CarimbaLinha(DataSet);
}

// A band needs an amount greater than zero: otherwise the user is told, the amount cell
// gets the focus, and the post is refused with the row still open as typed.
static void ConfereValor(db::TDataSet& DataSet, ui::TcxGrid* grade,
                         ui::TcxGridDBBandedTableView* view, ui::TcxGridColumn* coluna) {
    const db::TField& valor = DataSet.FieldByName("ALCADA_VALOR");
    if (!valor.IsNull() && valor.AsFloat() > 0) return;
    ui::MessageDlg(kMsgValorNaoInformado, ui::TMsgDlgType::mtWarning, ui::mbOK);
    if (grade->CanFocus()) {
        grade->SetFocus();
        view->BeginUpdate();
        view->SetFocusedColumn(coluna);
        view->EndUpdate();
    }
    throw sys::EAbort();
}

void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorBeforePost(db::TDataSet& DataSet) {
    CarimbaLinha(DataSet);
    ConfereValor(DataSet, grd_EstoqueValor, view_EstoqueValor, view_EstoqueValorALCADA_VALOR);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorBeforePost(db::TDataSet& DataSet) {
    CarimbaLinha(DataSet);
    ConfereValor(DataSet, grd_AplicacaoDiretaValor, view_AplicacaoDiretaValor,
                 view_AplicacaoDiretaValorALCADA_VALOR);
}

void TF_Alcadas_Compra_Detalhe::Q_EstoqueAfterPost(db::TDataSet&) {
    MarcaAlteracaoPendente();
    AtualizaPainelValorEstoque();
    AplicaAlteracoes(Q_Estoque);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaAfterPost(db::TDataSet&) {
    MarcaAlteracaoPendente();
    AtualizaPainelValorAplicacaoDireta();
    AplicaAlteracoes(Q_AplicacaoDireta);
}
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorAfterPost(db::TDataSet&) {
    MarcaAlteracaoPendente();
    AplicaAlteracoes(Q_EstoqueValor);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorAfterPost(db::TDataSet&) {
    MarcaAlteracaoPendente();
    AplicaAlteracoes(Q_AplicacaoDiretaValor);
}

void TF_Alcadas_Compra_Detalhe::Q_EstoqueAfterInsert(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiEstoque);
}
void TF_Alcadas_Compra_Detalhe::Q_EstoqueAfterDelete(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiEstoque);
}
void TF_Alcadas_Compra_Detalhe::Q_EstoqueAfterCancel(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiEstoque);
}
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorAfterInsert(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiValor);
}
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorAfterDelete(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiValor);
}
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorAfterCancel(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiValor);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaAfterInsert(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiAplicacaoDireta);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaAfterDelete(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiAplicacaoDireta);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaAfterCancel(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiAplicacaoDireta);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorAfterInsert(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiValorAplicacaoDireta);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorAfterDelete(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiValorAplicacaoDireta);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorAfterCancel(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiValorAplicacaoDireta);
}

// Leaving a rule first writes the band being typed under it (a refused band keeps the
// rule where it is), so that the band grid's reload for the next rule loses nothing.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueBeforeScroll(db::TDataSet&) {
    PostaValorPendente(estoque_);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaBeforeScroll(db::TDataSet&) {
    PostaValorPendente(aplicacaoDireta_);
}
void TF_Alcadas_Compra_Detalhe::Q_EstoqueAfterScroll(db::TDataSet&) {
    AtualizaPainelValorEstoque();
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaAfterScroll(db::TDataSet&) {
    AtualizaPainelValorAplicacaoDireta();
}

// ---------------------------------------------------------------------------- window events

void TF_Alcadas_Compra_Detalhe::FormShow(ui::TObject* Sender) {
    pgPrincipal->SetActivePage(tsEstoque);
    TCF_DetailGridXE::FormShow(Sender);
    qryEmpresa.Close();
    qryEmpresa.Open();
    Q_AplicacaoDireta.Close();
    Q_AplicacaoDireta.Open();
    Q_AplicacaoDireta.First();
    Q_Estoque.Close();
    Q_Estoque.Open();
    Q_Estoque.First();
    if (grd_Estoque->CanFocus()) FocusControl(grd_Estoque);
    view_Estoque->BeginUpdate();
    view_Estoque->SetFocusedColumn(view_EstoqueID_ALCADA_WF_GRUPO);
    view_Estoque->EndUpdate();
    vNivelView = nullptr;
    vQuery = nullptr;
    if (linhaAoAbrir_) {
        const TLinhaRegra linha = *linhaAoAbrir_;
        linhaAoAbrir_.reset();
        PosicionaLinha(linha);
    }
}

void TF_Alcadas_Compra_Detalhe::GuardaPosicao() {
    linhaNaPerda_.reset();
    const bool estoque = pgPrincipal->ActivePage() != tsAplicacaoDireta;
    const TLado& lado = estoque ? estoque_ : aplicacaoDireta_;
    if (!lado.Regra->Active() || lado.Regra->IsEmpty()) return;
    TLinhaRegra linha;
    linha.Tipo = estoque ? rules::Kind::Stock : rules::Kind::Direct;
    linha.IdRegra = lado.Regra->FieldByName(lado.IdRegra).AsInteger();
    const std::string idFaixa = std::string(lado.IdRegra) + "_valor";
    if (lado.Valor->Active() && !lado.Valor->IsEmpty())
        linha.IdFaixa = lado.Valor->FieldByName(idFaixa).AsInteger();
    linhaNaPerda_ = linha;
}

void TF_Alcadas_Compra_Detalhe::RelerAposReconexao() {
    const std::optional<TLinhaRegra> linha = linhaNaPerda_;
    linhaNaPerda_.reset();
    for (db::TQuery* q : {&qryEmpresa, &Q_AplicacaoDireta, &Q_Estoque}) {
        q->Close();
        q->Open();
    }
    vNivelView = nullptr;
    vQuery = nullptr;
    if (linha) PosicionaLinha(*linha);
}

void TF_Alcadas_Compra_Detalhe::MostraLinhaAoAbrir(const TLinhaRegra& Linha) {
    linhaAoAbrir_ = Linha;
}

void TF_Alcadas_Compra_Detalhe::PosicionaLinha(const TLinhaRegra& Linha) {
    const bool estoque = Linha.Tipo == rules::Kind::Stock;
    const TLado& lado = estoque ? estoque_ : aplicacaoDireta_;
    pgPrincipal->SetActivePage(estoque ? tsEstoque : tsAplicacaoDireta);
    if (!lado.Regra->Locate(lado.IdRegra, sys::Variant(Linha.IdRegra))) return;
    ui::TcxGrid* grade = lado.GradeRegra;
    if (Linha.IdFaixa != 0 && lado.Valor->Active() &&
        lado.Valor->Locate(std::string(lado.IdRegra) + "_valor", sys::Variant(Linha.IdFaixa)))
        grade = lado.GradeValor;
    if (grade->CanFocus()) FocusControl(grade);
}

void TF_Alcadas_Compra_Detalhe::Simular1Click(ui::TObject*) {
    std::optional<TLinhaRegra> linha;
    {
        // The editor is open on the rule set: a problem chosen there is a row to go to.
        auto janela = std::make_unique<TF_Alcadas_Compra_Simulacao>(Lista_, this, true);
        janela->ShowModal();
        linha = janela->LinhaParaEditar();
    }
    if (linha) PosicionaLinha(*linha);
}

void TF_Alcadas_Compra_Detalhe::FormClose(ui::TObject*, ui::TCloseAction& Action) {
    // Every row still open is posted, and so written. A refused row keeps the window open
    // (its message was shown); a write the database refused is shown and stays pending,
    // so the question below lets the user leave without it or stay.
    for (db::TQuery* q : ConsultasDeLinhas()) {
        if (!q->Active() || !EmEdicao(*q)) continue;
        try {
            q->Post();
        } catch (const sys::EAbort&) {
            throw;
        } catch (...) {
            ui::Application->HandleException(this);
        }
    }
    int pendentes = 0;
    for (db::TQuery* q : ConsultasDeLinhas())
        if (q->Active()) pendentes += q->ChangeCount();
    if (pendentes == 0) return;
    if (ui::MessageDlg(kMsgSairSemSalvar, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) !=
        ui::mrYes) {
        Action = ui::TCloseAction::caNone;
        return;
    }
    MarcaAlteracaoPendente();
    if (MainTable != nullptr && EmEdicao(*MainTable)) MainTable->Post();
}

void TF_Alcadas_Compra_Detalhe::B_NovoClick(ui::TObject* Sender) {
    // The grids are reloaded for the next rule set: rows still open are written first.
    for (db::TQuery* q : ConsultasDeLinhas())
        if (q->Active() && EmEdicao(*q)) q->Post();
    TCF_DetailGridXE::B_NovoClick(Sender);
}

void TF_Alcadas_Compra_Detalhe::FormKeyPress(ui::TObject*, wchar_t&) {
    // Enter is left to the focused control: in the grids it moves to the next cell.
}

void TF_Alcadas_Compra_Detalhe::B_GravaClick(ui::TObject* Sender) {
    try {
        AplicaAlteracoes(Q_EstoqueValor);
        AplicaAlteracoes(Q_AplicacaoDiretaValor);
        AplicaAlteracoes(Q_Estoque);
        AplicaAlteracoes(Q_AplicacaoDireta);
        MarcaAlteracaoPendente();
        TCF_DetailGridXE::B_GravaClick(Sender);
    } catch (const sys::EAbort&) {
        // A refused post has already told the user why; the window stays open. Any
        // other failure (a write the database refused) reaches the user with its text.
    }
}

// ---------------------------------------------------------------------------- rules

// A new rule set exists only in the list's row until it is saved: it is written before
// its first rule, so that no rule points at a rule set that is not in the database.
void TF_Alcadas_Compra_Detalhe::GaranteAlcadaGravada() {
    if (MainTable == nullptr || MainTable->State() != db::dsInsert) return;
    Grava();
    Altera();
}

bool TF_Alcadas_Compra_Detalhe::AplicaPendentesAntesDeAdicionar(db::TQuery& query) {
    if (EmEdicao(query)) query.Post();
    if (!query.UpdatesPending()) return true;
    if (ui::MessageDlg(kMsgSalvarEContinuar, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) !=
        ui::mrYes)
        return false;
    AplicaAlteracoes(query);
    return true;
}

void TF_Alcadas_Compra_Detalhe::AdicionaRegra(const TLado& lado, const std::string& sql,
                                              const char* const* campos, int nCampos) {
    db::TQuery& q = *lado.Regra;
    if (!AplicaPendentesAntesDeAdicionar(q)) return;
    search::TF_PesquisaGlobalXEReport* pesquisa = search::F_PesquisaGlobalXEReport;
    pesquisa->parametrosPesquisa.Sql = sql;
    pesquisa->parametrosPesquisa.utilizaMultiplasSelecao = false;
    std::unique_ptr<search::TStringList> escolha = pesquisa->Open();
    if (!escolha) return;
    if (static_cast<int>(escolha->size()) < nCampos)
        throw sys::Exception("A pesquisa não devolveu as colunas esperadas.");
    GaranteAlcadaGravada();
    q.Append();
    for (int i = 0; i < nCampos; ++i)
        q.FieldByName(campos[i]).SetAsString((*escolha)[static_cast<size_t>(i)]);
    if (lado.GradeRegra->CanFocus()) FocusControl(lado.GradeRegra);
    lado.ViewRegra->BeginUpdate();
    lado.ViewRegra->SetFocusedColumn(lado.ViewRegra->GetColumnByFieldName("NOME_N1"));
    lado.ViewRegra->EndUpdate();
}

void TF_Alcadas_Compra_Detalhe::btnAdicionaEstoqueClick(ui::TObject*) {
    static const char* const kCampos[] = {"CODIGO_FAMILIA", "familia_descricao", "codigo_grupo",
                                          "grupo_descricao"};
    const std::string sql =
        std::string(
            "select f.codigo_familia \"Família\", f.nome \"Descrição Família\",        "
            "g.codigo_grupo \"Grupo\", g.nome \"Descrição Grupo\"   from KORVA_MAT.FAMILIA F, "
            "KORVA_MAT.GRUPO G  where f.codigo_familia = g.codigo_familia    and not exists "
            "(select 1 from korva_ger.alcada_wf_grupo a                      where "
            "a.codigo_familia = f.codigo_familia                       and a.codigo_grupo   = "
            "g.codigo_grupo                       and a.id_alcada_wf = ") +
        NumeroSql(MainTable->FieldByName("id_alcada_wf").AsFloat()) + " )" +
        " order by f.codigo_familia, g.codigo_grupo ";
    AdicionaRegra(estoque_, sql, kCampos, 4);
}

void TF_Alcadas_Compra_Detalhe::btnAdicionaAplicacaoDiretaClick(ui::TObject*) {
    static const char* const kCampos[] = {"codigo_objeto_custo", "objeto_custo_descricao"};
    const std::string sql =
        std::string(
            "SELECT o.codigo_objeto_custo \"Código\", o.descricao \"Descrição\"   FROM "
            "KORVA_GER.objeto_custo o  WHERE not exists (select 1 from korva_ger.alcada_wf_custo "
            "a                    where a.codigo_objeto_custo = o.codigo_objeto_custo        "
            "              and a.id_alcada_wf = ") +
        NumeroSql(MainTable->FieldByName("id_alcada_wf").AsFloat()) + " )" +
        "  order by o.descricao";
    AdicionaRegra(aplicacaoDireta_, sql, kCampos, 2);
}

void TF_Alcadas_Compra_Detalhe::ExcluiRegra(const TLado& lado) {
    if (TemLinha(*lado.Valor)) {
        ui::MessageDlg(kMsgExisteValorExcluir, ui::TMsgDlgType::mtWarning, ui::mbOK);
        return;
    }
    ConfirmaEExclui(*lado.Regra);
}

void TF_Alcadas_Compra_Detalhe::ConfirmaEExclui(db::TQuery& q) {
    if (ui::MessageDlg(kMsgConfirmaExclusao, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) !=
        ui::mrYes)
        return;
    // Written at once, under the connection's automatic commit. A deletion the database
    // refused stays pending, so closing asks about it.
    q.Delete();
    if (q.ApplyUpdates(-1) > 0) throw sys::Exception(forms::FirstApplyError(q));
    q.CommitUpdates();
}

void TF_Alcadas_Compra_Detalhe::btnExcluiEstoqueClick(ui::TObject*) {
    ExcluiRegra(estoque_);
}
void TF_Alcadas_Compra_Detalhe::btnExcluiAplicacaoDiretaClick(ui::TObject*) {
    ExcluiRegra(aplicacaoDireta_);
}

// ---------------------------------------------------------------------------- value bands

void TF_Alcadas_Compra_Detalhe::AdicionaValor(const TLado& lado) {
    // The band's rule must be in the database before the band is: a rule still being
    // inserted or changed is posted (and written) first.
    if (EmEdicao(*lado.Regra)) lado.Regra->Post();
    if (!lado.Valor->Active()) return;  // the rule's value bands were switched off meanwhile
    db::TQuery& q = *lado.Valor;
    if (!AplicaPendentesAntesDeAdicionar(q)) return;
    q.Append();
    if (lado.GradeValor->CanFocus()) FocusControl(lado.GradeValor);
    lado.ViewValor->BeginUpdate();
    lado.ViewValor->SetFocusedColumn(lado.ViewValor->GetColumnByFieldName("ALCADA_VALOR"));
    lado.ViewValor->EndUpdate();
}

void TF_Alcadas_Compra_Detalhe::ExcluiValor(const TLado& lado) {
    ConfirmaEExclui(*lado.Valor);
}

void TF_Alcadas_Compra_Detalhe::btnAdicionaValorClick(ui::TObject*) {
    AdicionaValor(estoque_);
}
void TF_Alcadas_Compra_Detalhe::btnAdicionaValorAplicacaoDiretaClick(ui::TObject*) {
    AdicionaValor(aplicacaoDireta_);
}
void TF_Alcadas_Compra_Detalhe::btnExcluiValorClick(ui::TObject*) {
    ExcluiValor(estoque_);
}
void TF_Alcadas_Compra_Detalhe::btnExcluiValorAplicacaoDiretaClick(ui::TObject*) {
    ExcluiValor(aplicacaoDireta_);
}

void TF_Alcadas_Compra_Detalhe::AlternaAlcadaValor(const TLado& lado) {
    db::TQuery& regra = *lado.Regra;
    if (regra.FieldByName("alcada_valor").AsInteger() == kSemAlcadaValor) {
        try {
            // A band still being typed counts: it is written (or refused) first.
            PostaValorPendente(lado);
        } catch (...) {
            regra.FieldByName("alcada_valor").SetAsInteger(kComAlcadaValor);
            throw;
        }
        const std::string id = lado.IdRegra;
        db::TQuery conta(&module::Global_Library->DBXConnection);
        conta.SQL.Add(std::string(" select count(1) qtde from ") + lado.TabelaValor + " a ");
        conta.SQL.Add("  where a." + id + " = :" + id);
        conta.ParamByName(id).SetAsFloat(regra.FieldByName(id).AsFloat());
        conta.Open();
        if (!conta.IsEmpty() && conta.FieldByName("qtde").AsFloat() > 0) {
            ui::MessageDlg(kMsgExisteValorDesmarcar, ui::TMsgDlgType::mtWarning, ui::mbOK);
            regra.FieldByName("alcada_valor").SetAsInteger(kComAlcadaValor);
            return;
        }
    }
    AtualizaPainelValor(lado);
}

void TF_Alcadas_Compra_Detalhe::view_EstoqueALCADA_VALORPropertiesEditValueChanged(ui::TObject*) {
    AlternaAlcadaValor(estoque_);
}
void TF_Alcadas_Compra_Detalhe::view_AplicacaoDiretaALCADA_VALORPropertiesEditValueChanged(
    ui::TObject*) {
    AlternaAlcadaValor(aplicacaoDireta_);
}

// ---------------------------------------------------------------------------- drawing

void TF_Alcadas_Compra_Detalhe::DesenhaCelula(ui::TcxCustomGridTableView* view,
                                              ui::TcxCanvas* canvas,
                                              ui::TcxGridTableDataCellViewInfo* info,
                                              ui::TcxGridColumn* alterado,
                                              ui::TcxGridColumn* ultimaAlteracao) {
    canvas->Font.Color = ui::clWindowText;
    if (info->Item == ultimaAlteracao &&
        info->GridRecord->DisplayTexts(alterado->Index()) == std::to_string(kAlterado))
        canvas->Font.Color = ui::clRed;
    const ui::TcxStyle* impar = view->Styles.ContentOdd.get();
    const ui::TcxStyle* cabecalho = info->Item->Styles.Header.get();
    if (impar != nullptr && cabecalho != nullptr) {
        const bool linhaImpar = ui::ColorToRGB(canvas->Brush.Color) == ui::ColorToRGB(impar->Color);
        canvas->Brush.Color = AjustaLuminosidade(cabecalho->Color, linhaImpar ? 85 : 90);
    }
    canvas->FillRect(info->Bounds);
}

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
void TF_Alcadas_Compra_Detalhe::view_AplicacaoDiretaValorCustomDrawCell(
    ui::TcxCustomGridTableView* Sender, ui::TcxCanvas* ACanvas,
    ui::TcxGridTableDataCellViewInfo* AViewInfo, bool&) {
    DesenhaCelula(Sender, ACanvas, AViewInfo, view_AplicacaoDiretaValorALTERADO,
                  view_AplicacaoDiretaValorULTIMA_ALTERACAO);
}

// ---------------------------------------------------------------------------- levels

void TF_Alcadas_Compra_Detalhe::view_EstoqueCellClick(ui::TcxCustomGridTableView*,
                                                      ui::TcxGridTableDataCellViewInfo*, int,
                                                      ui::TShiftState, bool&) {
    vNivelView = view_Estoque;
    vQuery = &Q_Estoque;
}
void TF_Alcadas_Compra_Detalhe::view_EstoqueValorCellClick(ui::TcxCustomGridTableView*,
                                                           ui::TcxGridTableDataCellViewInfo*, int,
                                                           ui::TShiftState, bool&) {
    vNivelView = view_EstoqueValor;
    vQuery = &Q_EstoqueValor;
}
void TF_Alcadas_Compra_Detalhe::view_AplicacaoDiretaCellClick(ui::TcxCustomGridTableView*,
                                                              ui::TcxGridTableDataCellViewInfo*,
                                                              int, ui::TShiftState, bool&) {
    vNivelView = view_AplicacaoDireta;
    vQuery = &Q_AplicacaoDireta;
}
void TF_Alcadas_Compra_Detalhe::view_AplicacaoDiretaValorCellClick(
    ui::TcxCustomGridTableView*, ui::TcxGridTableDataCellViewInfo*, int, ui::TShiftState, bool&) {
    vNivelView = view_AplicacaoDiretaValor;
    vQuery = &Q_AplicacaoDiretaValor;
}

void TF_Alcadas_Compra_Detalhe::view_NivelGetProperties(ui::TcxGridColumn* Sender,
                                                        ui::TcxCustomGridRecord* ARecord,
                                                        ui::TcxCustomEditProperties*& AProperties) {
    if (ARecord == nullptr) return;
    const std::string nome = Apara(ARecord->Values(Sender->Index()).AsString());
    AProperties = nome.empty() ? cxEditRepository1ButtonItem1->Properties()
                               : cxEditRepository1ButtonItem2->Properties();
}

bool TF_Alcadas_Compra_Detalhe::LembraNivel(ui::TObject* Sender) {
    // The button belongs to a cell of one grid: that grid is the one acted on, whichever
    // grid was clicked last or has the focus now.
    if (auto* coluna = dynamic_cast<ui::TcxGridColumn*>(Sender)) {
        if (ui::TcxCustomGridTableView* v = coluna->GridView()) {
            if (auto* q = dynamic_cast<db::TQuery*>(v->DataSet())) {
                vNivelView = v;
                vQuery = q;
                if (v->FocusedColumn() != coluna) v->SetFocusedColumn(coluna);
            }
        }
    }
    return vNivelView != nullptr && vQuery != nullptr && vQuery->Active() &&
           vNivelView->FocusedColumn() != nullptr;
}

void TF_Alcadas_Compra_Detalhe::cxEditRepository1ButtonItem1PropertiesButtonClick(
    ui::TObject* Sender, int) {
    if (!LembraNivel(Sender)) return;
    db::TQuery& q = *vQuery;
    if (!EmEdicao(q)) q.Edit();
    search::TF_PesquisaGlobalXEReport* pesquisa = search::F_PesquisaGlobalXEReport;
    pesquisa->parametrosPesquisa.Sql =
        "select id_entidade \"ID\", nome \"Nome\", username \"Username\"   from "
        "korva_rh.funcionario where situacao = 'A' and username is not null order by 2";
    pesquisa->parametrosPesquisa.utilizaMultiplasSelecao = false;
    std::unique_ptr<search::TStringList> escolha = pesquisa->Open();
    if (!escolha) return;
    if (escolha->size() < 3) throw sys::Exception("A pesquisa não devolveu as colunas esperadas.");
    const std::string campo = vNivelView->FocusedColumn()->DataBinding.FieldName;
    const std::string nivel = std::string("NIVEL_") + campo.back();
    q.FieldByName(campo).SetAsString((*escolha)[1]);
    q.FieldByName(nivel).SetAsString((*escolha)[2]);
    vNivelView->FocusNextCell(true);
}

void TF_Alcadas_Compra_Detalhe::cxEditRepository1ButtonItem2PropertiesButtonClick(
    ui::TObject* Sender, int) {
    if (!LembraNivel(Sender)) return;
    if (ui::MessageDlg(kMsgDesvincular, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) != ui::mrYes)
        return;
    db::TQuery& q = *vQuery;
    const std::string campo = vNivelView->FocusedColumn()->DataBinding.FieldName;
    const std::string nivel = std::string("NIVEL_") + campo.back();
    if (!EmEdicao(q)) q.Edit();
    q.FieldByName(campo).SetAsString("");
    q.FieldByName(nivel).Clear();
    q.Post();
    AplicaAlteracoes(q);
}

// ---------------------------------------------------------------------------- copying

namespace {

// Copies the bands of the rule :id_alcada_wf_grupo to the new rule :new_id_alcada_wf_grupo.
const char* const kInsereValores[] = {" insert into korva_ger.alcada_wf_grupo_valor ",
                                      "   (id_alcada_wf_grupo_valor,                ",
                                      "    id_alcada_wf_grupo,                      ",
                                      "    data_criacao,                            ",
                                      "    usuario_criacao,                         ",
                                      "    data_alteracao,                          ",
                                      "    usuario_alteracao,                       ",
                                      "    alcada_valor,                            ",
                                      "    nivel_1,                                 ",
                                      "    nivel_2,                                 ",
                                      "    nivel_3,                                 ",
                                      "    nivel_4)                                 ",
                                      " select                                      ",
                                      "    korva_ger.sq_alcada_wf_grupo_valor.nextval, ",
                                      "    :new_id_alcada_wf_grupo,                 ",
                                      "    sysdate data_criacao,                    ",
                                      "    user usuario_criacao,                    ",
                                      "    null data_alteracao,                     ",
                                      "    null usuario_alteracao,                  ",
                                      "    alcada_valor,                            ",
                                      "    nivel_1,                                 ",
                                      "    nivel_2,                                 ",
                                      "    nivel_3,                                 ",
                                      "    nivel_4                                  ",
                                      "  from korva_ger.alcada_wf_grupo_valor a     ",
                                      " where a.id_alcada_wf_grupo = :id_alcada_wf_grupo "};

// A code chosen in the search, as a number; anything else ends the copy before it writes.
double CodigoEscolhido(const std::string& texto) {
    double v = 0;
    if (!sys::TryStrToFloat(Apara(texto), v))
        throw sys::Exception("O código escolhido na pesquisa não é um número: \"" + texto + "\".");
    return v;
}

// Runs one insert of a copy; a failure is shown as a warning with the database's text.
// Returns the number of rows written, or -1 on failure.
int64_t ExecutaCopia(db::TQuery& q) {
    db::TConnection& c = *q.Connection();
    try {
        q.ExecSQL();
        return q.RowsAffected();
    } catch (const sys::Exception& e) {
        if (c.InTransaction()) c.Rollback();
        ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtWarning, ui::mbOK);
        return -1;
    }
}

}  // namespace

void TF_Alcadas_Compra_Detalhe::CopiaRegra(const TLado& lado, bool estoque) {
    db::TQuery& regra = *lado.Regra;
    if (!TemLinha(regra)) return;
    // The copy reads the rule as stored: a rule still being typed is written first.
    if (EmEdicao(regra)) regra.Post();
    if (regra.UpdatesPending()) AplicaAlteracoes(regra);
    search::TF_PesquisaGlobalXEReport* pesquisa = search::F_PesquisaGlobalXEReport;
    pesquisa->parametrosPesquisa.Sql =
        estoque
            ? "select f.codigo_familia \"Família\", f.nome \"Descrição Família\",        "
              "g.codigo_grupo \"Grupo\", g.nome \"Descrição Grupo\"   from KORVA_MAT.FAMILIA F, "
              "KORVA_MAT.GRUPO G  where f.codigo_familia = g.codigo_familia    and not exists "
              "(select 1 from korva_ger.alcada_wf_grupo a                      where "
              "a.codigo_familia = f.codigo_familia                       and a.codigo_grupo   = "
              "g.codigo_grupo)   order by f.codigo_familia, g.codigo_grupo "
            : "SELECT o.codigo_objeto_custo \"Código\", o.descricao \"Descrição\"   FROM "
              "KORVA_GER.objeto_custo o  WHERE not exists (select 1 from "
              "korva_ger.alcada_wf_custo a                    where a.codigo_objeto_custo = "
              "o.codigo_objeto_custo)   order by o.descricao";
    pesquisa->parametrosPesquisa.utilizaMultiplasSelecao = false;
    std::unique_ptr<search::TStringList> escolha = pesquisa->Open();
    if (!escolha) return;
    if (escolha->size() < (estoque ? 3u : 1u))
        throw sys::Exception("A pesquisa não devolveu as colunas esperadas.");
    const double codigo1 = CodigoEscolhido((*escolha)[0]);
    const double codigo2 = estoque ? CodigoEscolhido((*escolha)[2]) : 0;
    db::TConnection* conexao = &module::Global_Library->DBXConnection;
    const double idAtual = regra.FieldByName(lado.IdRegra).AsFloat();
    const std::string novoId = std::string("new_") + lado.IdRegra;
    bool falhou = false;
    double idNovo = 0;
    {
        db::TQuery insere(conexao);
        if (estoque)
            Linhas(insere, {" insert into korva_ger.alcada_wf_grupo  ",
                            "   (id_alcada_wf_grupo,                 ",
                            "    id_alcada_wf,                       ",
                            "    data_criacao,                       ",
                            "    usuario_criacao,                    ",
                            "    data_alteracao,                     ",
                            "    usuario_alteracao,                  ",
                            "    codigo_familia,                     ",
                            "    codigo_grupo,                       ",
                            "    alcada_valor,                       ",
                            "    nivel_1,                            ",
                            "    nivel_2,                            ",
                            "    nivel_3,                            ",
                            "    nivel_4,                            ",
                            "    alterado)                           ",
                            " select                                 ",
                            "    :new_id_alcada_wf_grupo,            ",
                            "    id_alcada_wf,                       ",
                            "    sysdate data_criacao,               ",
                            "    user usuario_criacao,               ",
                            "    null data_alteracao,                ",
                            "    null usuario_alteracao,             ",
                            "    :codigo_familia,                    ",
                            "    :codigo_grupo,                      ",
                            "    alcada_valor,                       ",
                            "    nivel_1,                            ",
                            "    nivel_2,                            ",
                            "    nivel_3,                            ",
                            "    nivel_4,                            ",
                            "    1 alterado                          ",
                            "  from korva_ger.alcada_wf_grupo a      ",
                            "  where a.id_alcada_wf_grupo = :id_alcada_wf_grupo "});
        else
            Linhas(insere, {" insert into korva_ger.alcada_wf_custo  ",
                            "   (id_alcada_wf_custo,                 ",
                            "    id_alcada_wf,                       ",
                            "    data_criacao,                       ",
                            "    usuario_criacao,                    ",
                            "    data_alteracao,                     ",
                            "    usuario_alteracao,                  ",
                            "    codigo_objeto_custo,                ",
                            "    alcada_valor,                       ",
                            "    nivel_1,                            ",
                            "    nivel_2,                            ",
                            "    nivel_3,                            ",
                            "    nivel_4,                            ",
                            "    alterado)                           ",
                            " select                                 ",
                            "    :new_id_alcada_wf_custo,            ",
                            "    id_alcada_wf,                       ",
                            "    sysdate data_criacao,               ",
                            "    user usuario_criacao,               ",
                            "    null data_alteracao,                ",
                            "    null usuario_alteracao,             ",
                            "    :codigo_objeto_custo,               ",
                            "    alcada_valor,                       ",
                            "    nivel_1,                            ",
                            "    nivel_2,                            ",
                            "    nivel_3,                            ",
                            "    nivel_4,                            ",
                            "    1 alterado                          ",
                            "  from korva_ger.alcada_wf_custo a      ",
                            "  where a.id_alcada_wf_custo = :id_alcada_wf_custo "});
        idNovo =
            module::ProximoSequencial(estoque ? kSeqRegraEstoque : "KORVA_GER.SQ_ALCADA_WF_custo");
        insere.ParamByName(novoId).SetAsFloat(idNovo);
        insere.ParamByName(lado.IdRegra).SetAsFloat(idAtual);
        if (estoque) {
            insere.ParamByName("codigo_familia").SetAsFloat(codigo1);
            insere.ParamByName("codigo_grupo").SetAsFloat(codigo2);
        } else {
            insere.ParamByName("codigo_objeto_custo").SetAsFloat(codigo1);
        }
        const int64_t escritas = ExecutaCopia(insere);
        if (escritas == 0) {
            // The rule is no longer stored (another user deleted it): nothing was copied.
            ui::MessageDlg(
                "A regra selecionada não está mais gravada no banco de dados; nada foi "
                "copiado.",
                ui::TMsgDlgType::mtWarning, ui::mbOK);
        }
        falhou = escritas != 1;
    }
    if (!falhou && TemLinha(*lado.Valor)) {
        db::TQuery bandas(conexao);
        // The band inserts of the two tabs differ only in "grupo" and "custo".
        for (const char* linha : kInsereValores) {
            std::string l = linha;
            if (!estoque)
                for (size_t p = l.find("grupo"); p != std::string::npos; p = l.find("grupo", p))
                    l.replace(p, 5, "custo");
            bandas.SQL.Add(l);
        }
        bandas.ParamByName(novoId).SetAsFloat(idNovo);
        bandas.ParamByName(lado.IdRegra).SetAsFloat(idAtual);
        falhou = ExecutaCopia(bandas) < 0;
    }
    // Both tabs mark the rule set: the copied rule is not in the workflow until the rule
    // set is applied again.
    MarcaAlteracaoPendente();
    if (!falhou && estoque)
        ui::MessageDlg("Cópia realizada com sucesso.", ui::TMsgDlgType::mtInformation, ui::mbOK);
    regra.Close();
    regra.Open();
    regra.Last();
}

void TF_Alcadas_Compra_Detalhe::btnCopiarEstoqueClick(ui::TObject*) {
    CopiaRegra(estoque_, true);
}
void TF_Alcadas_Compra_Detalhe::btnCopiarAplicacaoDiretaClick(ui::TObject*) {
    CopiaRegra(aplicacaoDireta_, false);
}

}  // namespace approval
