#include "approval/alcadas_compra_detalhe.h"

#include "approval/alcadas_compra.h"
#include "module/global_library.h"
#include "module/utilitarios.h"

namespace approval {

TF_Alcadas_Compra_Detalhe* F_Alcadas_Compra_Detalhe = nullptr;

namespace {

ui::TLabel* NovoLabel(ui::TComponent* owner, ui::TWinControl* parent, const char* name,
                      const char* caption, int left, int top) {
    auto* l = new ui::TLabel(owner);
    l->SetName(name);
    l->SetParent(parent);
    l->SetCaption(caption);
    l->SetBounds(left, top, 120, 13);
    return l;
}

}  // namespace

TF_Alcadas_Compra_Detalhe::TF_Alcadas_Compra_Detalhe(TF_Alcadas_Compra* Lista)
    : TCF_DetailGridXE(Lista),
      qryEmpresa(&module::Global_Library->DBXConnection),
      DSEmpresa(&qryEmpresa),
      Lista_(Lista) {
    SetName("F_Alcadas_Compra_Detalhe");
    SetCaption("Alçadas de Compras Suprimentos Detalhes");
    SetClientSize(1153, 758);
    SetBorderIcons(ui::biSystemMenu | ui::biMinimize | ui::biMaximize);
    Template_Separator1->SetVisible(false);
    Template_Separator2->SetVisible(false);
    qryEmpresa.Name = "qryEmpresa";
    DSEmpresa.Name = "DSEmpresa";
    qryEmpresa.SQL.SetText(
        "select * from(\n"
        "select codigo_empresa,\n"
        "       '('||to_char(codigo_empresa,'09')||') '||razao_social razao_social,\n"
        "       cgc cnpj\n"
        "from korva_fis.empresa\n"
        "where KORVA.PERMISSAO_EMPRESA(EMPRESA.CODIGO_EMPRESA)=1\n"
        ") emp order by razao_social");

    pnlTopo = new ui::TPanel(this);
    pnlTopo->SetName("pnlTopo");
    pnlTopo->SetParent(this);
    pnlTopo->SetAlign(ui::TAlign::alTop);
    pnlTopo->SetHeight(76);
    pnlTopo->SetBevelOuter(ui::TBevelCut::bvNone);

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

    pnlInformativo = new ui::TPanel(this);
    pnlInformativo->SetName("pnlInformativo");
    pnlInformativo->SetParent(pnlTopo);
    pnlInformativo->SetAlign(ui::TAlign::alRight);
    pnlInformativo->SetWidth(348);
    pnlInformativo->SetBevelOuter(ui::TBevelCut::bvNone);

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

    OnShow = [this](ui::TObject* s) { FormShow(s); };
    OnClose = [this](ui::TObject* s, ui::TCloseAction& a) { FormClose(s, a); };
    OnKeyPress = [this](ui::TObject* s, wchar_t& k) { FormKeyPress(s, k); };
    B_Grava->OnClick = [this](ui::TObject* s) { B_GravaClick(s); };
    // The detail form's create and activate handlers are not attached: the editor has no
    // read-only mode.

    F_Alcadas_Compra_Detalhe = this;
}

TF_Alcadas_Compra_Detalhe::~TF_Alcadas_Compra_Detalhe() {
    if (F_Alcadas_Compra_Detalhe == this) F_Alcadas_Compra_Detalhe = nullptr;
    qryEmpresa.Close();
}

void TF_Alcadas_Compra_Detalhe::MarcaAlteracaoPendente() {
    db::TQuery& t = *MainTable;
    if (t.State() != db::dsEdit && t.State() != db::dsInsert) t.Edit();
    t.FieldByName("usuario_alteracao").SetAsString(module::UsuarioAtual());
    t.FieldByName("data_alteracao").SetAsDateTime(module::DataHoraServidor());
    t.FieldByName("situacao").SetAsInteger(2);
    // The description is a computed column of the list; show the new state at once.
    t.FieldByName("situacao_descricao").SetAsString("Possui alterações pendentes");
    txtDescSituacao->SetFontColor(ui::clRed);
}

void TF_Alcadas_Compra_Detalhe::FormShow(ui::TObject* Sender) {
    TCF_DetailGridXE::FormShow(Sender);
    qryEmpresa.Close();
    qryEmpresa.Open();
}

void TF_Alcadas_Compra_Detalhe::FormClose(ui::TObject*, ui::TCloseAction&) {
    // Nothing of the rule set is pending outside the list's row, which the record
    // operation cancels when the window closes without saving.
}

void TF_Alcadas_Compra_Detalhe::FormKeyPress(ui::TObject*, wchar_t&) {
    // Enter is left to the focused control.
}

void TF_Alcadas_Compra_Detalhe::B_GravaClick(ui::TObject*) {
    MarcaAlteracaoPendente();
    ExecutaOnExit();
    Grava();
    Close();
}

}  // namespace approval
