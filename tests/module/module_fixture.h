// A fresh demo ERP database per test, with the module's configuration file (role
// password) written beside it, and the module's session object on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "erp/erp_fixture.h"
#include "module/global_library.h"
#include "platform/base/config_file.h"
#include "platform/oracle/engine.h"

namespace module_test {

class ModuleDatabase : public erp_test::DemoDatabase {
  protected:
    void SetUp() override {
        erp_test::DemoDatabase::SetUp();
        if (IsSkipped()) return;
        oracle::RegisterOracleDriver();
        configPath_ = files_ + ".config.json";
        sys::ConfigFile(configPath_).SetRolePassword(erp_test::TestSecrets().role);
    }

    void TearDown() override {
        if (module::Global_Library == library_.get()) module::Global_Library = nullptr;
        library_.reset();
    }

    // Settings text as the host passes it.
    std::string Settings(const std::string& user = "ADM_COMPRAS",
                         const std::string& company = "1") const {
        const auto& s = erp_test::TestSecrets();
        std::string text = "SERVER NAME=" + path_ + "\r\nUSER NAME=" + user +
                           "\r\nPASSWORD=" + (user == "ADM_COMPRAS" ? s.adm : s.analista) + "\r\n";
        if (!company.empty()) text += "DEFAULT COMPANY=" + company + "\r\n";
        return text;
    }

    // The session object, made the module-wide one, with its connection parameters set
    // (not yet opened).
    module::TGlobal_Library& Library(const std::string& user = "ADM_COMPRAS",
                                     const std::string& company = "1") {
        library_ = std::make_unique<module::TGlobal_Library>(configPath_);
        module::Global_Library = library_.get();
        auto& p = library_->DBXConnection.Params();
        const auto& s = erp_test::TestSecrets();
        p.SetValue("Database", path_);
        p.SetValue("User_Name", user);
        p.SetValue("Password", user == "ADM_COMPRAS" ? s.adm : s.analista);
        if (!company.empty()) p.SetValue(module::kParamDefaultCompany, company);
        return *library_;
    }

    std::string configPath_;
    std::unique_ptr<module::TGlobal_Library> library_;
};

}  // namespace module_test
