// What the exported entry points do, the same on every system; exports_posix.cpp and
// exports_win32.cpp export them.
#include "module/exports_internal.h"

#include <memory>

#include "approval/alcadas_compra.h"
#include "approval/reconexao.h"
#include "module/clock_check.h"
#include "module/connection_settings.h"
#include "module/global_library.h"
#include "module/utilitarios.h"
#include "platform/base/date_format.h"
#include "platform/base/exceptions.h"
#include "platform/base/secret.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "search/search_dialogs.h"

namespace module {
namespace {

// The session object; after LibExit there is none, and an export called then fails with
// a clear error instead of touching freed memory.
module::TGlobal_Library& Sessao() {
    if (module::Global_Library == nullptr)
        throw sys::Exception("O módulo já foi liberado (LibExit): carregue-o novamente.");
    return *module::Global_Library;
}

}  // namespace

// Load steps, in order; no database work happens at load.
void CarregaBiblioteca() {
    // 1. The user-interface components need nothing here: the module's application
    //    object comes with the platform library (made before any load step runs), and
    //    the renderer is attached when a window is first shown (GaranteInterface).
    // 2. The session object, with its connection closed.
    module::Global_Library = new module::TGlobal_Library();
    // Errors of the module's windows: a lost connection to the server asks for the
    // password to log on again (approval/reconexao.h); others are shown as they are.
    ui::Application->OnException = approval::MostraErro;
    // 3-4. The two search dialogs, owned by the module's application object; their
    //    queries run on the session's connection.
    search::CriaDialogosPesquisa(ui::Application);
    // 5. Dates shown as text (date fields, the editor's change stamps) read day, month,
    //    four-digit year.
    sys::DateFormatSettings.ShortDateFormat = "dd/mm/yyyy";
}

void SincronizaConexao(const char* settings) {
    const module::ConnectionSettings s = module::ConnectionSettings::FromNarrow(settings);
    std::string senha = s.Value("PASSWORD");
    // The process now holds a password: no core file and no other process may read it
    // (where the system has such a setting).
    if (!senha.empty()) sys::ProtectProcessMemory();
    db::TConnection& c = Sessao().DBXConnection;
    // A repeated call closes the open connection first, also when the settings are the
    // same, so the after-connect sequence runs again.
    c.Close();
    c.Params().SetValue("Database", s.Value("SERVER NAME"));
    c.Params().SetValue("User_Name", s.Value("USER NAME"));
    const std::string empresa = s.Value("DEFAULT COMPANY");
    if (empresa.empty())
        c.Params().Remove(module::kParamDefaultCompany);
    else
        c.Params().SetValue(module::kParamDefaultCompany, empresa);
    // The password is needed only to log on: it is wiped once the session is open or the
    // logon has failed.
    Sessao().Conecta(senha);
}

void MudaEmpresa(double empresa) {
    Sessao().SetEmpresa(empresa);
}

void AbreAlcadas(bool modal) {
    Sessao();
    GaranteInterface();
    // A new window on every call; creating it creates its editor and reads the list.
    approval::TF_Alcadas_Compra* janela =
        ui::CreateForm<approval::TF_Alcadas_Compra>(ui::Application);
    if (!modal) {
        janela->Show();
        return;
    }
    // Modal: the window is destroyed before the call returns, on every path.
    std::unique_ptr<approval::TF_Alcadas_Compra> dono(janela);
    const sys::TDateTime servidor = module::DataHoraServidor();
    const sys::TDateTime local = sys::Now();
    if (module::RelogioServidorDivergente(servidor, local)) {
        ui::MessageDlg(module::kMsgRelogioDivergente, ui::TMsgDlgType::mtWarning, ui::mbOK);
        return;
    }
    janela->ShowModal();
}

void LiberaBiblioteca() {
    // List windows still open (shown without modality) go first: their queries run on
    // the session's connection.
    if (ui::Application != nullptr)
        for (int i = ui::Application->ComponentCount() - 1; i >= 0; --i)
            if (auto* lista =
                    dynamic_cast<approval::TF_Alcadas_Compra*>(ui::Application->Components(i)))
                delete lista;
    // The search dialogs, before the session whose connection their queries use.
    search::DestroiDialogosPesquisa();
    if (ui::Application != nullptr) ui::Application->OnException = nullptr;
    // The session object; destroying it closes its connections.
    module::TGlobal_Library* g = module::Global_Library;
    module::Global_Library = nullptr;
    delete g;
    // The user-interface components.
    LiberaInterface();
}

}  // namespace module
