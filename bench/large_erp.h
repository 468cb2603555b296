// What the module-level benchmarks start from: a large ERP database of `employees` in a new
// temporary folder, the module's configuration (role password) beside it, the module's
// session object logged on as ADM_COMPRAS with company 1, and the search dialogs created.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "erp/admin.h"
#include "erp/demo_data.h"
#include "erp/routines.h"
#include "module/global_library.h"
#include "platform/base/config_file.h"
#include "platform/oracle/engine.h"
#include "platform/ui/forms.h"
#include "ratio_reporter.h"
#include "search/search_dialogs.h"

struct LargeErp {
    std::string dir, path, config, role;
    erp::Passwords passwords;
};

inline LargeErp OpenLargeErp(const std::string& prefix, int64_t employees) {
    erp::RegisterRoutines();
    oracle::RegisterOracleDriver();
    LargeErp e;
    e.dir = BenchTempDir(prefix);
    e.path = e.dir + "/large.db";
    e.config = e.dir + "/config.json";
    e.role = erp::GenerateRolePassword();
    e.passwords = {{"ADM_COMPRAS", "Adm" + erp::GenerateRolePassword().substr(0, 12)},
                   {"ANALISTA_COMPRAS", "Ana" + erp::GenerateRolePassword().substr(0, 12)}};
    std::fprintf(stderr, "creating a database of %lld employees...\n",
                 static_cast<long long>(employees));
    erp::CreateLargeDatabase(e.path, e.role, e.passwords, employees);
    sys::ConfigFile(e.config).SetRolePassword(e.role);

    module::Global_Library = new module::TGlobal_Library(e.config);
    auto& p = module::Global_Library->DBXConnection.Params();
    p.SetValue("Database", e.path);
    p.SetValue("User_Name", "ADM_COMPRAS");
    p.SetValue("Password", e.passwords["ADM_COMPRAS"]);
    p.SetValue(module::kParamDefaultCompany, "1");
    module::Global_Library->DBXConnection.Open();
    search::CriaDialogosPesquisa(ui::Application);
    return e;
}

// A raw engine session on the large database prepared as the module prepares its own:
// ADM_COMPRAS with the role, the language parameters and company 1.
inline std::unique_ptr<oracle::Session> OpenRawSession(const std::string& path,
                                                       const std::string& password,
                                                       const std::string& role) {
    auto session = oracle::Session::Logon(path, "ADM_COMPRAS", password);
    session->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + role + "\"");
    session->Execute("BEGIN KORVA.SET_NLS_PARAMETERS; END;");
    session->Execute("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(1); END;");
    return session;
}

// Runs each statement with its binds on `session`, fetching every row; the row count.
inline size_t ReadAll(oracle::Session& session,
                      const std::vector<std::pair<std::string, oracle::Binds>>& statements) {
    size_t rows = 0;
    for (const auto& [sql, binds] : statements) rows += session.Query(sql, binds).rows.size();
    return rows;
}
