// Logging on again after the connection to the server was lost.
//
// When an action of the module's windows fails because the connection to the database
// server is gone (ORA-03113, ORA-03114), the window "A conexão com o banco de dados foi
// perdida." asks for the user's password (the module keeps none) and logs on again with
// the same server, user, company and role. A refused password or a server still down is
// said in a message box and the window stays for another try; "Sair" leaves it, and the
// next action asks again. Once logged on, every open list window (and its editor, when
// open) re-reads its data from the database and goes back to the rule set (and rule) it
// stood on. Changes the windows still held unwritten are dropped, never written again on
// their own: what a lost connection interrupted the server has undone, and what it had
// committed shows in the data read again, so nothing is applied twice.
#pragma once

#include <exception>
#include <string>

#include "platform/ui/forms.h"
#include "platform/ui/stdctrls.h"

namespace approval {

inline constexpr const char* kMsgConexaoPerdida = "A conexão com o banco de dados foi perdida.";
inline constexpr const char* kMsgSenhaIncorreta =
    "Senha incorreta. Digite a senha novamente ou clique em Sair.";
inline constexpr const char* kMsgAlcadaNaoGravadaNaPerda =
    "A alçada em edição ainda não tinha sido gravada quando a conexão foi perdida: a "
    "janela de edição será fechada.";

class TF_Reconexao : public ui::TForm {
  public:
    explicit TF_Reconexao(ui::TComponent* AOwner);
    std::string ClassName() const override { return "TF_Reconexao"; }

    ui::TLabel* lblMensagem;
    ui::TLabel* lblUsuario;
    ui::TLabel* lblSenha;
    ui::TEdit* edtSenha;
    ui::TButton* btnConectar;
    ui::TButton* btnSair;

    // Logs on again with the typed password (wiped from the box whatever happens); closes
    // the window with mrOk once logged on, else says why and stays.
    void btnConectarClick(ui::TObject* Sender);
};

// The module's error display: the errors of a lost connection open TF_Reconexao (and
// then re-read the open windows); every other error is shown as the platform shows it.
void MostraErro(ui::TObject* Sender, const std::exception& e);

}  // namespace approval
