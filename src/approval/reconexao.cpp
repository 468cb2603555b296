/*
 * Turns a lost-connection error into a new logon followed by a refresh of the open list windows.
 * MostraErro sorts the errors: ordinary ones go to the platform's display, a lost connection makes
 * each list window store its position, then opens the password window modally. That window hands
 * the password to the global library and closes with mrOk only when the logon succeeded, after
 * which the list windows read their data again. A module-wide flag keeps a second password window
 * from opening meanwhile.
 */
#include "approval/reconexao.h"

#include <vector>

#include "approval/alcadas_compra.h"
#include "module/global_library.h"
#include "platform/base/exceptions.h"
#include "platform/ui/dialogs.h"

namespace approval {

TF_Reconexao::TF_Reconexao(ui::TComponent* AOwner) : ui::TForm(AOwner) {
    SetName("F_Reconexao");
    SetCaption("Conexão perdida");
    SetBorderStyle(ui::TFormBorderStyle::bsDialog);
    SetBorderIcons(ui::biSystemMenu);
    SetPosition(ui::TPosition::poScreenCenter);
    SetClientSize(360, 150);
    ui::TFont font;
    font.Name = "MS Sans Serif";
    font.SetHeight(-11);
    SetFont(font);

    lblMensagem = new ui::TLabel(this);
    lblMensagem->SetName("lblMensagem");
    lblMensagem->SetParent(this);
    lblMensagem->SetBounds(16, 14, 330, 13);
    lblMensagem->SetCaption(kMsgConexaoPerdida);

    // Global_Library must exist by now, as the user name comes from its connection; MostraErro
    // checks this before creating the window.
    const db::TConnection& c = module::Global_Library->DBXConnection;
    lblUsuario = new ui::TLabel(this);
    lblUsuario->SetName("lblUsuario");
    lblUsuario->SetParent(this);
    lblUsuario->SetBounds(16, 38, 330, 13);
    lblUsuario->SetCaption("Informe a senha de " + c.Params().Values("User_Name") +
                           " para conectar novamente.");

    lblSenha = new ui::TLabel(this);
    lblSenha->SetName("lblSenha");
    lblSenha->SetParent(this);
    lblSenha->SetBounds(16, 70, 40, 13);
    lblSenha->SetCaption("&Senha");

    edtSenha = new ui::TEdit(this);
    edtSenha->SetName("edtSenha");
    edtSenha->SetParent(this);
    edtSenha->SetBounds(64, 66, 280, 21);
    edtSenha->PasswordChar = '*';
    edtSenha->SetTabStop(true);
    lblSenha->SetFocusControl(edtSenha);

    btnConectar = new ui::TButton(this);
    btnConectar->SetName("btnConectar");
    btnConectar->SetParent(this);
    btnConectar->SetBounds(184, 108, 75, 25);
    btnConectar->SetCaption("&Conectar");
    btnConectar->Default = true;
    btnConectar->SetTabStop(true);

    btnSair = new ui::TButton(this);
    btnSair->SetName("btnSair");
    btnSair->SetParent(this);
    btnSair->SetBounds(269, 108, 75, 25);
    btnSair->SetCaption("&Sair");
    btnSair->Cancel = true;
    btnSair->ModalResult = ui::mrCancel;
    btnSair->SetTabStop(true);

    SetActiveControl(edtSenha);
    btnConectar->OnClick = [this](ui::TObject* s) { btnConectarClick(s); };
}

void TF_Reconexao::btnConectarClick(ui::TObject*) {
    std::string senha = edtSenha->Text();
    // The box is wiped before the attempt, so success, refusal and an unexpected exception all
    // leave it empty.
    edtSenha->WipeText();
    try {
        module::Global_Library->Reconecta(senha);
    } catch (const sys::EDatabaseError& e) {
        // The window stays for another try; the box is empty again.
        ui::MessageDlg(e.ErrorCode() == 1017 ? std::string(kMsgSenhaIncorreta) : e.what(),
                       ui::TMsgDlgType::mtError, ui::mbOK);
        if (edtSenha->CanFocus()) edtSenha->SetFocus();
        return;
    }
    SetModalResult(ui::mrOk);
}

namespace {

bool reconectando = false;

}  // namespace

void MostraErro(ui::TObject*, const std::exception& e) {
    // While a reconnection is running, a further connection error is only displayed, since
    // handling it here would nest password windows.
    if (!module::TGlobal_Library::ConexaoPerdida(e) || module::Global_Library == nullptr ||
        reconectando) {
        ui::Application->ShowException(e);
        return;
    }
    reconectando = true;
    // The destructor clears the flag on every way out, including the early return after "Sair";
    // otherwise later connection losses would never ask for the password.
    struct Fim {
        ~Fim() { reconectando = false; }
    } fim;
    // The open list windows, with where each stands, before logging on again closes
    // their queries.
    std::vector<TF_Alcadas_Compra*> listas;
    for (int i = 0; i < ui::Application->ComponentCount(); ++i)
        if (auto* l = dynamic_cast<TF_Alcadas_Compra*>(ui::Application->Components(i))) {
            l->GuardaPosicao();
            listas.push_back(l);
        }
    {
        TF_Reconexao janela(nullptr);
        if (janela.ShowModal() != ui::mrOk) return;
    }
    for (TF_Alcadas_Compra* l : listas) {
        // Caught per window, so one that fails to re-read does not keep the others from
        // refreshing.
        try {
            l->RelerAposReconexao();
        } catch (const std::exception& x) {
            ui::Application->ShowException(x);
        }
    }
}

}  // namespace approval
