// The server stopped and started again under open windows: the first action that meets the
// lost connection asks for the password, logs on again with the same server, user,
// company and role, and the windows read their data again; a wrong password or a server
// still down says so and lets the user try again; what the loss interrupted is not
// written, then or later, unless the user does it again. The server of scripts/pg-cluster
// is stopped, so this program runs alone (RUN_SERIAL).
#include <cstdlib>
#include <regex>

#include "approval/alcadas_compra.h"
#include "approval/alcadas_compra_detalhe.h"
#include "approval/reconexao.h"
#include "approval_fixture.h"
#include "module/global_library.h"
#include "platform/db/query.h"

namespace {

using approval::TF_Alcadas_Compra;
using approval::TF_Alcadas_Compra_Detalhe;
using approval::TF_Reconexao;

class Reconexao : public erp_test::OnBothBackends<approval_test::ModuloCarregado> {
  protected:
    void SetUp() override {
        if (GetParam() != erp_test::Backend::PostgreSQL)
            GTEST_SKIP() << "a database file has no server to lose";
        if (std::getenv("ALCADAS_TEST_PG_SERVER") == nullptr)
            GTEST_SKIP() << "no server to stop (run under scripts/pg-cluster)";
        ModuloCarregado::SetUp();
    }
    void TearDown() override {
        // A failed test must not leave the server down for the next one.
        if (parado_) Servidor("start");
        ModuloCarregado::TearDown();
    }

    void Servidor(const char* acao) {
        const std::string cmd = std::string(std::getenv("ALCADAS_TEST_PG_SERVER")) + " " + acao;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        parado_ = std::string(acao) == "stop";
    }

    // What the window says while the server is down (no one listens on its port).
    static std::string SemServidor() {
        std::smatch m;
        const std::string c = pgtest::ClusterConnection();
        std::regex_search(c, m, std::regex("port=([0-9]+)"));
        return "ORA-12541: TNS:no listener (connection to server at \"127.0.0.1\", port " +
               m[1].str() + " failed: Connection refused)";
    }

    // Answers the window that asks for the password: first while the server is still
    // down, then, once started (and `aoVoltar` run), with a wrong password, then with the
    // right one.
    void Reconecta(std::function<void()> aoVoltar = [] {}) {
        user->WhenModal("F_Reconexao", [this, aoVoltar](ui::TCustomForm& f) {
            auto& r = static_cast<TF_Reconexao&>(f);
            EXPECT_EQ(r.lblMensagem->Caption(), approval::kMsgConexaoPerdida);
            EXPECT_NE(r.edtSenha->PasswordChar, 0);
            user->ExpectMessage(ui::TMsgDlgType::mtError, SemServidor());
            user->Type(r.edtSenha, erp_test::TestSecrets().adm);
            user->Click(r.btnConectar);
            EXPECT_EQ(r.edtSenha->Text(), "");
            Servidor("start");
            aoVoltar();
            user->ExpectMessage(ui::TMsgDlgType::mtError, approval::kMsgSenhaIncorreta);
            user->Type(r.edtSenha, "nao-e-a-senha");
            user->Click(r.btnConectar);
            user->Type(r.edtSenha, erp_test::TestSecrets().adm);
            user->Click(r.btnConectar);
        });
    }

    // The company of the module's session, as the server's package keeps it.
    static int64_t EmpresaDaSessao() {
        db::TQuery q(&module::Global_Library->DBXConnection);
        q.SQL.Add("select korva.pkg_korva.get_empresa empresa from dual");
        q.Open();
        return q.FieldByName("EMPRESA").AsInteger();
    }

    bool parado_ = false;
};

TEST_P(Reconexao, AListWindowLogsOnAgainAfterTheServerRestartsAndReadsItsListAgain) {
    setEmpresa(2);
    exFAlcadas(0, false);
    TF_Alcadas_Compra* w = approval::F_Alcadas_Compra;
    ASSERT_NE(w, nullptr);
    SelecionaEmpresa(*w, 4);
    Servidor("stop");
    // Another workstation changes a company's name while this one is away.
    Reconecta([this] {
        Executa("update korva_fis.empresa set razao_social = 'Construtora Reaberta Ltda' "
                "where codigo_empresa = 4");
    });
    user->Click(w->btnLocaliza);
    ASSERT_TRUE(user->Verify());
    // Logged on again: the list was read again (the new name shows), the cursor is back
    // on company 4's rule set, the session has the company it had (2) and the role (the
    // list's tables need it).
    ASSERT_TRUE(w->MainTable.Active());
    EXPECT_EQ(w->view_AlcadaCompra->RowCount(), 3);
    EXPECT_EQ(w->MainTable.FieldByName("codigo_empresa").AsInteger(), 4);
    EXPECT_NE(w->MainTable.FieldByName("razao_social").AsString().find("Reaberta"),
              std::string::npos);
    EXPECT_EQ(EmpresaDaSessao(), 2);
    // The workstation holds one connection to the server, the user's own, under which the
    // role is enabled (the role's logon that proves its password ends at once).
    EXPECT_EQ(pgtest::Admin(serverDatabase_)
                  .Rows("select count(*) from pg_stat_activity where datname = "
                        "current_database() and usename like '%@%'"),
              std::vector<std::string>{"1"});

    // Leaving the window without logging on: every action asks again.
    Servidor("stop");
    user->WhenModal("F_Reconexao", [this](ui::TCustomForm& f) {
        user->Click(static_cast<TF_Reconexao&>(f).btnSair);
    });
    user->Click(w->btnLocaliza);
    Servidor("start");
    user->WhenModal("F_Reconexao", [this](ui::TCustomForm& f) {
        auto& r = static_cast<TF_Reconexao&>(f);
        user->Type(r.edtSenha, erp_test::TestSecrets().adm);
        user->Click(r.btnConectar);
    });
    user->Click(w->btnLocaliza);
    ASSERT_TRUE(user->Verify());
    EXPECT_EQ(w->view_AlcadaCompra->RowCount(), 3);
    user->Click(w->btnSair);
    delete w;
}

// In the editor, a change posted while the server is down is refused and never written
// afterwards on its own; once logged on again the editor shows the rule set as the
// database holds it, on the same rule, and the same change made again is written once.
TEST_P(Reconexao, AnOpenEditorReadsItsRuleSetAgainAndWritesNothingTwice) {
    const std::string antes =
        Linhas("select nivel_1 from korva_ger.alcada_wf_grupo where id_alcada_wf = 2 order by "
               "id_alcada_wf_grupo")
            .at(1)
            .at(0)
            .AsString();
    ASSERT_NE(antes, "AARAUJO2");
    exFAlcadas(0, false);
    TF_Alcadas_Compra* w = approval::F_Alcadas_Compra;
    ASSERT_NE(w, nullptr);
    SelecionaEmpresa(*w, 2);
    int64_t id = 0;
    user->WhenModal("F_Alcadas_Compra_Detalhe", [&](ui::TCustomForm& f) {
        auto& ed = static_cast<TF_Alcadas_Compra_Detalhe&>(f);
        user->ClickCell(ed.view_Estoque, 1, ed.view_EstoqueCODIGO_FAMILIA);
        id = ed.Q_Estoque.FieldByName("ID_ALCADA_WF_GRUPO").AsInteger();
        Servidor("stop");
        Reconecta();
        user->Do([&] {
            ed.Q_Estoque.Edit();
            ed.Q_Estoque.FieldByName("NIVEL_1").SetAsString("AARAUJO2");
            ed.Q_Estoque.Post();
        });
        // Read again, on the same rule, with the value the database holds.
        EXPECT_TRUE(ed.Q_Estoque.Active());
        EXPECT_EQ(ed.Q_Estoque.FieldByName("ID_ALCADA_WF_GRUPO").AsInteger(), id);
        EXPECT_EQ(ed.Q_Estoque.FieldByName("NIVEL_1").AsString(), antes);
        EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo where nivel_1 = "
                        "'AARAUJO2' and id_alcada_wf = 2"),
                  0);
        // The same change made again is written, once.
        user->Do([&] {
            ed.Q_Estoque.Edit();
            ed.Q_Estoque.FieldByName("NIVEL_1").SetAsString("AARAUJO2");
            ed.Q_Estoque.Post();
        });
        user->Click(ed.B_Sair);
    });
    user->Click(w->btnAltera);
    ASSERT_TRUE(user->Verify());
    EXPECT_EQ(Linhas("select nivel_1 from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = " +
                     std::to_string(id))
                  .at(0)
                  .at(0)
                  .AsString(),
              "AARAUJO2");
    user->Click(w->btnSair);
    delete w;
}

INSTANTIATE_ON_BOTH_BACKENDS(Reconexao);

}  // namespace
