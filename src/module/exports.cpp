// Library load and the exported entry points.
#include "module/exports.h"

#include "module/connection_settings.h"
#include "module/global_library.h"

namespace {

// Load steps: the session object is created with its connection closed; no database
// work happens at load.
__attribute__((constructor)) void CarregaBiblioteca() {
    module::Global_Library = new module::TGlobal_Library();
}

}  // namespace

void ALCADAS_REGISTER DBSyncXE(int32_t, int32_t, const char* settings) {
    const module::ConnectionSettings s = module::ConnectionSettings::FromNarrow(settings);
    db::TConnection& c = module::Global_Library->DBXConnection;
    // A repeated call closes the open connection first, also when the settings are the
    // same, so the after-connect sequence runs again.
    c.Close();
    c.Params().SetValue("Database", s.Value("SERVER NAME"));
    c.Params().SetValue("User_Name", s.Value("USER NAME"));
    c.Params().SetValue("Password", s.Value("PASSWORD"));
    const std::string empresa = s.Value("DEFAULT COMPANY");
    if (empresa.empty())
        c.Params().Remove(module::kParamDefaultCompany);
    else
        c.Params().SetValue(module::kParamDefaultCompany, empresa);
    c.Open();
}

void ALCADAS_STDCALL SetEmpresa(double empresa) { module::Global_Library->SetEmpresa(empresa); }

void LibExit() {
    module::TGlobal_Library* g = module::Global_Library;
    module::Global_Library = nullptr;
    delete g;
}
