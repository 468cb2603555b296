/*
 * Asks the user for the company that will receive a copy of a rule set; nothing is copied or
 * written here. Each showing queries the companies the user is permitted to use, leaving out the
 * one on the list's current row, so the list must stand on the source rule set before the dialog
 * is shown. Confirming checks the choice, moves qryEmpresa to the chosen row and ends with mrOk;
 * leaving ends with mrCancel. The caller therefore has to test the modal result before reading
 * qryEmpresa.
 */
#include "approval/alcadas_compra_copia.h"

#include "approval/alcadas_compra.h"
#include "approval/barra_dialogo.h"
#include "module/global_library.h"
#include "platform/ui/dialogs.h"

namespace approval {

TF_Alcadas_Compra_Copia* F_Alcadas_Compra_Copia = nullptr;

// The list window is passed as owner as well as kept in Lista_, so the dialog's lifetime is tied
// to it. Global_Library must already exist, because the query takes its connection here.
TF_Alcadas_Compra_Copia::TF_Alcadas_Compra_Copia(TF_Alcadas_Compra* Lista)
    : ui::TForm(Lista),
      qryEmpresa(&module::Global_Library->DBXConnection),
      DSEmpresa(&qryEmpresa),
      Lista_(Lista) {
    SetName("F_Alcadas_Compra_Copia");
    SetCaption("Alçadas de Compras Suprimentos - Cópia ");
    SetBorderStyle(ui::TFormBorderStyle::bsDialog);
    SetBorderIcons(ui::biSystemMenu);
    SetPosition(ui::TPosition::poScreenCenter);
    SetClientSize(546, 176);
    SetKeyPreview(true);
    const TBarraDialogo barra = MontaBarraDialogo(this);
    Panel_ToolBar = barra.Painel;
    Bevel_Panel = barra.Linha;
    Panel_TopToolBar = barra.Margem;
    ToolBar1 = barra.Barra;
    b_Copiar = BotaoBarra(this, ToolBar1, "b_Copiar", "&Copiar",
                          "Fazer a cópia das Regras selecionadas", "copy");
    B_Sair = BotaoBarra(this, ToolBar1, "B_Sair", "&Sair", "Fechar a janela", "exit");

    // The group box fills the dialog below the toolbar strip, 10 pixels from each edge.
    GroupBox1 = new ui::TGroupBox(this);
    GroupBox1->SetName("GroupBox1");
    GroupBox1->SetParent(this);
    // The strip takes 37 pixels: the box starts at 47 and is 176 - 37 - 20 = 119 high, ending at
    // 166 of 176.
    GroupBox1->SetBounds(10, 37 + 10, 546 - 20, 176 - 37 - 20);
    GroupBox1->SetCaption(" Selecione a Empresa para realizar a cópia  ");

    qryEmpresa.Name = "qryEmpresa";
    DSEmpresa.Name = "DSEmpresa";
    // The outer select sorts by the composed text, so the code in front decides the order: code 5
    // gives "( 05) " before the name. The '09' mask holds two digits; a larger code shows as #
    // signs.
    qryEmpresa.SQL.SetText(
        "select * from(\n"
        "select codigo_empresa,\n"
        "'('||to_char(codigo_empresa,'09')||') '||razao_social razao_social,\n"
        "cgc cnpj\n"
        "from korva_fis.empresa\n"
        "where KORVA.PERMISSAO_EMPRESA(EMPRESA.CODIGO_EMPRESA)=1\n"
        "and codigo_empresa <> :codigo_empresa\n"
        ")order by razao_social");
    qryEmpresa.ParamByName("codigo_empresa").SetDataType(db::ftFloat);

    Label2 = new ui::TLabel(this);
    Label2->SetName("Label2");
    Label2->SetParent(GroupBox1);
    Label2->SetCaption("E&mpresa");
    Label2->SetBounds(20, 45, 45, 13);

    Combo_Empresa = new ui::TDBLookupComboBox(this);
    Combo_Empresa->SetName("Combo_Empresa");
    Combo_Empresa->SetParent(GroupBox1);
    Combo_Empresa->SetBounds(72, 41, 430, 21);
    Combo_Empresa->SetTabStop(true);
    Combo_Empresa->SetListSource(&DSEmpresa);
    Combo_Empresa->KeyField = "CODIGO_EMPRESA";
    Combo_Empresa->ListField = "RAZAO_SOCIAL";
    Label2->SetFocusControl(Combo_Empresa);
    SetActiveControl(Combo_Empresa);

    OnShow = [this](ui::TObject* s) { FormShow(s); };
    OnKeyPress = [this](ui::TObject* s, wchar_t& k) { FormKeyPress(s, k); };
    b_Copiar->OnClick = [this](ui::TObject* s) { b_CopiarClick(s); };
    B_Sair->OnClick = [this](ui::TObject* s) { B_SairClick(s); };
}

TF_Alcadas_Compra_Copia::~TF_Alcadas_Compra_Copia() {
    // A newer dialog may already be registered in the global, so it is cleared only when it points
    // here.
    if (F_Alcadas_Compra_Copia == this) F_Alcadas_Compra_Copia = nullptr;
    qryEmpresa.Close();
}

void TF_Alcadas_Compra_Copia::FormShow(ui::TObject*) {
    // The query is closed first so that Open runs it again with the current source company.
    qryEmpresa.Close();
    qryEmpresa.ParamByName("codigo_empresa")
        .SetAsFloat(Lista_->MainTable.FieldByName("codigo_empresa").AsFloat());
    qryEmpresa.Open();
    // Emptying the selection forces a deliberate choice on each showing; a previous destination
    // can't be confirmed by accident.
    Combo_Empresa->SetKeyValue(sys::Variant());
}

void TF_Alcadas_Compra_Copia::FormKeyPress(ui::TObject*, wchar_t& Key) {
    if (Key != 13) return;
    // Zeroing the key consumes Enter, which here only moves the focus onward.
    Key = 0;
    SelectNext(true);
}

void TF_Alcadas_Compra_Copia::b_CopiarClick(ui::TObject*) {
    // mrNone keeps the dialog open when a check below returns early.
    SetModalResult(ui::mrNone);
    if (qryEmpresa.IsEmpty()) {
        ui::MessageDlg("Não há uma Empresa destino disponível para realizar a cópia.",
                       ui::TMsgDlgType::mtWarning, ui::mbOK);
        Combo_Empresa->SetFocus();
        return;
    }
    // A negative row means that the combo's key matches no listed company, as after FormShow
    // clears it.
    if (Combo_Empresa->KeyRow() < 0) {
        ui::MessageDlg("É necessário selecionar uma Empresa destino para realizar a cópia.",
                       ui::TMsgDlgType::mtWarning, ui::mbOK);
        Combo_Empresa->SetFocus();
        return;
    }
    // The caller reads the destination from the current row of qryEmpresa.
    qryEmpresa.Locate("CODIGO_EMPRESA", Combo_Empresa->KeyValue());
    SetModalResult(ui::mrOk);
}

void TF_Alcadas_Compra_Copia::B_SairClick(ui::TObject*) {
    SetModalResult(ui::mrCancel);
}

}  // namespace approval
