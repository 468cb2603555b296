// Library load and the exported entry points.
#include "module/exports.h"

#include <QApplication>
#include <cstdlib>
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
#include "platform/qt/renderer.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "search/search_dialogs.h"

namespace {

// The module's own Qt objects, made the first time a window must be shown for people:
// the QApplication when the host has none, and the renderer attached to the module's
// application object. Both are released by LibExit.
struct InterfaceQt {
    std::unique_ptr<QApplication> aplicacao;  // only when the module created it
    std::unique_ptr<qtr::TQtRenderer> renderer;
};
InterfaceQt* Qt_ = nullptr;

bool Definida(const char* variavel) {
    const char* v = std::getenv(variavel);
    return v != nullptr && v[0] != '\0';
}

// Makes sure someone can present the module's windows: a user interface already attached
// (the renderer of an earlier call, or a test's scripted user) is used as it is;
// otherwise the Qt renderer is attached, on the host's QApplication or on one the module
// creates. Without a display (and no Qt platform chosen) a clear error is raised instead
// of letting the window system abort the process.
void GaranteInterface() {
    if (ui::Application->UserInterface() != nullptr) return;
    if (Qt_ == nullptr) Qt_ = new InterfaceQt();
    if (QCoreApplication::instance() == nullptr) {
        if (!Definida("DISPLAY") && !Definida("WAYLAND_DISPLAY") && !Definida("QT_QPA_PLATFORM"))
            throw sys::Exception(
                "Não há tela disponível para mostrar a janela (DISPLAY e WAYLAND_DISPLAY não "
                "estão definidos).");
        static int argc = 1;
        static char nome[] = "M48813_QT31957";
        static char* argv[] = {nome, nullptr};
        Qt_->aplicacao = std::make_unique<QApplication>(argc, argv);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        throw sys::Exception(
            "A aplicação hospedeira não é uma aplicação de janelas: a janela não pode ser "
            "mostrada.");
    }
    Qt_->renderer = std::make_unique<qtr::TQtRenderer>();
}

// The session object; after LibExit there is none, and an export called then fails with
// a clear error instead of touching freed memory.
module::TGlobal_Library& Sessao() {
    if (module::Global_Library == nullptr)
        throw sys::Exception("O módulo já foi liberado (LibExit): carregue-o novamente.");
    return *module::Global_Library;
}

// Load steps, in order; no database work happens at load.
__attribute__((constructor)) void CarregaBiblioteca() {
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

}  // namespace

void ALCADAS_REGISTER DBSyncXE(int32_t, int32_t, const char* settings) {
    const module::ConnectionSettings s = module::ConnectionSettings::FromNarrow(settings);
    std::string senha = s.Value("PASSWORD");
    // The process now holds a password: no core file and no other process may read it.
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

void ALCADAS_STDCALL SetEmpresa(double empresa) {
    Sessao().SetEmpresa(empresa);
}

void ALCADAS_REGISTER Ex_F_Alcadas_Compra(int32_t, bool modal) {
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

void LibExit() {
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
    // The user-interface components: the renderer, then the module's own QApplication.
    if (Qt_ != nullptr) {
        Qt_->renderer.reset();
        Qt_->aplicacao.reset();
        delete Qt_;
        Qt_ = nullptr;
    }
}
