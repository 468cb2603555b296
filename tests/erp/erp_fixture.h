// Fresh demo ERP databases for tests: the demo is built once per test program into a
// template file and copied for each test, with passwords made up for this run.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "erp/admin.h"
#include "erp/demo_data.h"
#include "erp/routines.h"
#include "platform/base/exceptions.h"
#include "platform/oracle/engine.h"
#include "support/temp_dir.h"

namespace erp_test {

namespace fs = std::filesystem;

// A folder of its own for this test program, removed at exit.
inline const fs::path& TempRoot() {
    static const testsupport::TempDir root("erp-tests");
    return root.path();
}

// Passwords made up for this run (letters and digits, so they are valid for any check).
struct Secrets {
    std::string role = erp::GenerateRolePassword();
    std::string adm = "Adm" + erp::GenerateRolePassword().substr(0, 12);
    std::string analista = "Ana" + erp::GenerateRolePassword().substr(0, 12);
    erp::Passwords users() const { return {{"ADM_COMPRAS", adm}, {"ANALISTA_COMPRAS", analista}}; }
};

inline const Secrets& TestSecrets() {
    static const Secrets s;
    return s;
}

inline const fs::path& DemoTemplate() {
    static const fs::path p = [] {
        erp::RegisterRoutines();
        fs::path t = TempRoot() / "demo-template.db";
        erp::CreateDemoDatabase(t.string(), TestSecrets().role, TestSecrets().users());
        return t;
    }();
    return p;
}

// The message of the exception raised by `f`, or "" when it raises none.
template <typename F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const sys::Exception& e) {
        return e.Message();
    }
    return "";
}

class DemoDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        erp::RegisterRoutines();
        path_ = (TempRoot() /
                 (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + std::to_string(counter_++) + ".db"))
                    .string();
        oracle::CopyDatabase(DemoTemplate().string(), path_);
    }

    std::unique_ptr<oracle::Session> Admin() { return oracle::Session::OpenAdministrative(path_); }

    // Logs on as a demo user and prepares the session as the module does: role,
    // language parameters, company.
    std::unique_ptr<oracle::Session> Module(const std::string& user, double company = 1) {
        const auto& s = TestSecrets();
        auto session =
            oracle::Session::Logon(path_, user, user == "ADM_COMPRAS" ? s.adm : s.analista);
        session->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + s.role + "\"");
        session->Execute("BEGIN KORVA.SET_NLS_PARAMETERS; END;");
        session->Execute("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;",
                         {{"empresa", sys::Variant(company)}});
        return session;
    }

    static int64_t Count(oracle::Session& s, const std::string& sql, const oracle::Binds& b = {}) {
        return s.Query(sql, b).rows.at(0).at(0).AsInteger();
    }

    std::string path_;
    static inline int counter_ = 0;
};

}  // namespace erp_test
