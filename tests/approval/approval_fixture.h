// The module loaded as the host loads it, on a fresh demo database per test: DBSyncXE
// called with the test's settings, and a scripted user attached to the module's
// application object.
//
// On Linux the exports are resolved by name from the library path; on Windows the test
// program links the module's entry steps itself (the DLL's runtime is its own, so its
// objects could not be shared with the test) and calls them as the exports do.
//
// With ALCADAS_TEST_RENDERER set ("qt" on Linux, "win32" on Windows) the scripted user
// presents the windows through that renderer: they are on screen as a person sees them,
// modal scripts run inside the renderer's loop, and after every action the windows are
// compared with the model (scripts/wine-ui runs the Windows programs so).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>

#include "approval/alcadas_compra.h"
#include "module/exports.h"
#include "module/exports_internal.h"
#include "module/global_library.h"
#include "module/module_fixture.h"
#include "platform/ui/scripted_user.h"
#ifndef _WIN32
#include <dlfcn.h>

#include <QApplication>

#include "platform/qt/renderer.h"
#endif

namespace approval_test {

// The renderer the tests present through, or "" (headless).
inline std::string RendererName() {
    const char* r = std::getenv("ALCADAS_TEST_RENDERER");
    return r ? r : "";
}

// Sets an environment variable of this process.
// A renderer attached as the application's user interface, and the scripted user's view
// of it (the presenter goes first).
struct Apresentacao {
    std::shared_ptr<void> renderer;
    std::unique_ptr<ui::TScriptedUser::TPresenter> presenter;
};
#ifdef _WIN32
// The Win32 renderer (presenter_win32.cpp: <windows.h>'s macros stay out of the tests).
Apresentacao ApresentaWin32();
#endif

inline void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

class ModuloCarregado : public module_test::ModuleDatabase {
  protected:
    void SetUp() override {
        ModuleDatabase::SetUp();
        if (IsSkipped()) return;
        SetEnv("ALCADAS_CONFIG", configPath_);
        CarregaModulo();
        if (HasFatalFailure()) return;
        Apresenta();
        user = std::make_unique<ui::TScriptedUser>(
            [](const std::string& m) { ADD_FAILURE() << "scripted user: " << m; });
        if (presenter_) user->PresentThrough(presenter_.get());
        dbSync(0, 0, Settings().c_str());
    }

    void TearDown() override {
        if (user) {
            user->Verify();
            user.reset();
        }
        presenter_.reset();
        renderer_.reset();
#ifndef _WIN32
        if (lib_ != nullptr) dlclose(lib_);
#endif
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

    std::function<void(int32_t, int32_t, const char*)> dbSync;
    std::function<void(double)> setEmpresa;
    std::function<void(int32_t, bool)> exFAlcadas;
    std::function<void()> libExit;
    std::unique_ptr<ui::TScriptedUser> user;

  private:
#ifdef _WIN32
    void CarregaModulo() {
        // The load steps, as when the DLL is loaded: once, and again after LibExit.
        if (module::Global_Library == nullptr) module::CarregaBiblioteca();
        dbSync = [](int32_t, int32_t, const char* settings) {
            module::SincronizaConexao(settings);
        };
        setEmpresa = [](double empresa) { module::MudaEmpresa(empresa); };
        exFAlcadas = [](int32_t, bool modal) { module::AbreAlcadas(modal); };
        libExit = [] { module::LiberaBiblioteca(); };
    }
    void Apresenta() {
        if (RendererName() != "win32") return;
        Apresentacao a = ApresentaWin32();
        renderer_ = std::move(a.renderer);
        presenter_ = std::move(a.presenter);
    }
#else
    void CarregaModulo() {
        lib_ = dlopen(MODULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        auto sync = reinterpret_cast<TDBSyncXE>(dlsym(lib_, "DBSyncXE"));
        auto empresa = reinterpret_cast<TSetEmpresa>(dlsym(lib_, "SetEmpresa"));
        auto abre = reinterpret_cast<TEx_F_Alcadas_Compra>(dlsym(lib_, "Ex_F_Alcadas_Compra"));
        auto sai = reinterpret_cast<TLibExit>(dlsym(lib_, "LibExit"));
        ASSERT_TRUE(sync && empresa && abre && sai);
        // The library the host loads is the one this program runs with.
        ASSERT_EQ(reinterpret_cast<void*>(abre), reinterpret_cast<void*>(&Ex_F_Alcadas_Compra));
        dbSync = sync;
        setEmpresa = empresa;
        exFAlcadas = abre;
        libExit = sai;
    }
    void Apresenta() {
        if (RendererName() != "qt") return;
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "approval_tests";
            static char* argv[] = {name, nullptr};
            SetEnv("QT_QPA_PLATFORM", "offscreen");
            new QApplication(argc, argv);
        }
        auto r = std::make_unique<qtr::TQtRenderer>();
        presenter_ = std::make_unique<ui::TPresentedBy<qtr::TQtRenderer>>(*r);
        renderer_ = std::shared_ptr<void>(
            r.release(), [](void* p) { delete static_cast<qtr::TQtRenderer*>(p); });
    }
    void* lib_ = nullptr;
#endif
    // The renderer (attached before the scripted user, released after it) and the
    // scripted user's view of it.
    std::shared_ptr<void> renderer_;
    std::unique_ptr<ui::TScriptedUser::TPresenter> presenter_;
};

}  // namespace approval_test
