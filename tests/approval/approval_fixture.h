// The module loaded as the host loads it, on a fresh demo database per test: the
// exports resolved by name from the library path, DBSyncXE called with the test's
// settings, and a scripted user attached to the module's application object.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "approval/alcadas_compra.h"
#include "module/exports.h"
#include "module/module_fixture.h"
#include "platform/ui/scripted_user.h"
#include "module/module_library.h"

namespace approval_test {

class ModuloCarregado : public module_test::ModuleDatabase {
  protected:
    void SetUp() override {
        ModuleDatabase::SetUp();
        if (IsSkipped()) return;
        ::setenv("ALCADAS_CONFIG", configPath_.c_str(), 1);
        lib_ = dlopen(MODULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        dbSync = reinterpret_cast<TDBSyncXE>(dlsym(lib_, "DBSyncXE"));
        setEmpresa = reinterpret_cast<TSetEmpresa>(dlsym(lib_, "SetEmpresa"));
        exFAlcadas = reinterpret_cast<TEx_F_Alcadas_Compra>(dlsym(lib_, "Ex_F_Alcadas_Compra"));
        ASSERT_TRUE(dbSync && setEmpresa && exFAlcadas);
        // The library the host loads is the one this program runs with.
        ASSERT_EQ(reinterpret_cast<void*>(exFAlcadas),
                  reinterpret_cast<void*>(&Ex_F_Alcadas_Compra));
        user = std::make_unique<ui::TScriptedUser>(
            [](const std::string& m) { ADD_FAILURE() << "scripted user: " << m; });
        dbSync(0, 0, Settings().c_str());
    }

    void TearDown() override {
        if (user) {
            user->Verify();
            user.reset();
        }
        if (lib_ != nullptr) dlclose(lib_);
        ModuleDatabase::TearDown();
    }

    // Opens the list window modally; `script` runs while it is shown and must close it.
    void AbreLista(std::function<void(approval::TF_Alcadas_Compra& w)> script) {
        user->WhenModal("F_Alcadas_Compra", [script](ui::TCustomForm& f) {
            script(static_cast<approval::TF_Alcadas_Compra&>(f));
        });
        exFAlcadas(0, true);
    }

    // Selects the list's row of a company (display rows are sorted by company).
    void SelecionaEmpresa(approval::TF_Alcadas_Compra& w, int empresa) {
        auto* v = w.view_AlcadaCompra;
        for (int r = 0; r < v->RowCount(); ++r)
            if (v->CellValue(r, w.view_AlcadaCompraEmpresa).AsInteger() == empresa) {
                user->ClickCell(v, r, w.view_AlcadaCompraRazaoSocial);
                return;
            }
        ADD_FAILURE() << "no row for company " << empresa;
    }

    // Rows of a query run by an administrative session.
    std::vector<std::vector<sys::Variant>> Linhas(const std::string& sql) {
        return Admin()->Query(sql).rows;
    }
    int64_t Conta(const std::string& sql) {
        auto a = Admin();
        return Count(*a, sql);
    }
    void Executa(const std::string& sql) { Admin()->Execute(sql); }

    void* lib_ = nullptr;
    TDBSyncXE dbSync = nullptr;
    TSetEmpresa setEmpresa = nullptr;
    TEx_F_Alcadas_Compra exFAlcadas = nullptr;
    std::unique_ptr<ui::TScriptedUser> user;
};

}  // namespace approval_test
