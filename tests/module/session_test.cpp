/*
 * Exercises the module's shared database session on both backends: what opening the connection
 * sets up, how a failed opening leaves it, and what the helpers for sequences, server time and
 * changed records return. The helpers are free functions that reach the session through the
 * current library, so a library has to be in place before they are called. The connection need not
 * be opened by hand, because the first database work opens it. The administrative session is used
 * beside it to change the server behind the module's back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "module/utilitarios.h"
#include "module_fixture.h"
#include "platform/db/query.h"

namespace {

using erp_test::ErrorOf;
using module_test::ModuleDatabase;

class Session : public erp_test::OnBothBackends<ModuleDatabase> {};

TEST_P(Session, AfterConnectEnablesRoleAndSetsTheDefaultCompany) {
    module::TGlobal_Library& g = Library("ADM_COMPRAS", "4");
    g.DBXConnection.Open();
    EXPECT_EQ(module::UsuarioAtual(), "ADM_COMPRAS");
    EXPECT_EQ(module::EmpresaAtual(), 4);
    // The role's privileges are in force: the rule tables can be read.
    db::TQuery q(&g.DBXConnection);
    q.SQL.Add("select count(*) QTDE from korva_ger.alcada_wf");
    q.Open();
    EXPECT_GT(q.FieldByName("QTDE").AsInteger(), 0);
}

TEST_P(Session, DefaultCompanyMissingOrNotANumberGivesZero) {
    // "1.5x" starts with a number, so this case shows that a readable prefix is not enough: the
    // whole text must be a number, or the company is 0.
    for (const char* company : {"", "abc", "1.5x"}) {
        SCOPED_TRACE(company);
        module::TGlobal_Library& g = Library("ADM_COMPRAS", company);
        g.DBXConnection.Open();
        EXPECT_EQ(module::EmpresaAtual(), 0);
    }
}

TEST_P(Session, ReopeningRestoresTheDefaultCompanyAfterSetEmpresa) {
    module::TGlobal_Library& g = Library("ADM_COMPRAS", "1");
    g.DBXConnection.Open();
    g.SetEmpresa(2);
    EXPECT_EQ(module::EmpresaAtual(), 2);
    // Changing a setting closes the connection; the next database work opens it again
    // and runs the after-connect sequence.
    g.DBXConnection.Params().SetValue("User_Name", "adm_compras");
    // This check has to come before EmpresaAtual, because that call itself opens the connection
    // again.
    EXPECT_FALSE(g.DBXConnection.Connected());
    // The 2 given to SetEmpresa lived only in the closed session; the configured default "1" was
    // never changed and applies again.
    EXPECT_EQ(module::EmpresaAtual(), 1);
    EXPECT_TRUE(g.DBXConnection.Connected());
}

TEST_P(Session, RefusedLogonOrRoleLeavesTheConnectionClosed) {
    {
        module::TGlobal_Library& g = Library();
        g.DBXConnection.Params().SetValue("Password", "wrong");
        EXPECT_EQ(ErrorOf([&] { g.DBXConnection.Open(); }),
                  "ORA-01017: invalid username/password; logon denied");
        EXPECT_FALSE(g.DBXConnection.Connected());
    }
    {
        // The logon itself is accepted here and enabling the role fails, so the connection must be
        // closed again after it was already made. The run of X is easy to search for in the
        // message, which must not repeat the password.
        sys::ConfigFile(configPath_).SetRolePassword(std::string(29, 'X'));
        module::TGlobal_Library& g = Library();
        const std::string error = ErrorOf([&] { g.DBXConnection.Open(); });
        EXPECT_NE(error.find("ORA-01979"), std::string::npos) << error;
        EXPECT_EQ(error.find(std::string(29, 'X')), std::string::npos) << "password shown";
        EXPECT_FALSE(g.DBXConnection.Connected());
    }
    {
        // Deletes the file that the block above writes to, so this case stays last. The message
        // has to name the missing path.
        std::remove(configPath_.c_str());
        module::TGlobal_Library& g = Library();
        const std::string error = ErrorOf([&] { g.DBXConnection.Open(); });
        EXPECT_NE(error.find(configPath_), std::string::npos) << error;
        EXPECT_FALSE(g.DBXConnection.Connected());
    }
}

TEST_P(Session, WithoutSettingsTheFirstDatabaseWorkFails) {
    module::TGlobal_Library g(configPath_);
    module::Global_Library = &g;
    EXPECT_THROW(module::UsuarioAtual(), sys::Exception);
    // The global pointer refers to a local object and must be cleared before g is destroyed, or it
    // would dangle for later tests.
    module::Global_Library = nullptr;
}

TEST_P(Session, ProximoSequencialTrimsTheNameAndReplacesEveryError) {
    Library().DBXConnection.Open();
    const double a = module::ProximoSequencial("  KORVA_GER.SQ_ALCADA_WF\t");
    const double b = module::ProximoSequencial("KORVA_GER.SQ_ALCADA_WF");
    // Both spellings reach the same sequence, so the second value is exactly one above the first.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(ErrorOf([] { module::ProximoSequencial(" KORVA_GER.SQ_NAO_EXISTE "); }),
              "Sequence KORVA_GER.SQ_NAO_EXISTE não existe!");
    // A sequence that exists but that the role grants nothing on.
    Admin()->Execute("CREATE SEQUENCE KORVA_GER.SQ_PRIVADA");
    // A missing privilege gives the same message as a missing sequence, so callers cannot tell the
    // two apart.
    EXPECT_EQ(ErrorOf([] { module::ProximoSequencial("KORVA_GER.SQ_PRIVADA"); }),
              "Sequence KORVA_GER.SQ_PRIVADA não existe!");
}

TEST_P(Session, DataHoraServidorFollowsTheServerClockInWholeSeconds) {
    Admin()->SetServerClockOffset(3 * 3600);
    Library().DBXConnection.Open();
    const sys::TDateTime servidor = module::DataHoraServidor();
    // A TDateTime counts days, so times 86400 it gives seconds, which must lie within a
    // millisecond of a whole number.
    const double segundos = servidor * 86400.0;
    EXPECT_NEAR(segundos, std::round(segundos), 1e-3);
    // The offset of 3 hours is 3/24 = 0.125 of a day; five seconds are allowed for the time
    // between the two clock readings.
    EXPECT_NEAR(servidor - sys::Now(), 0.125, 5.0 / 86400);
}

TEST_P(Session, RegistroModificadoComparesTextOfCurrentAndReadValues) {
    module::TGlobal_Library& g = Library();
    db::TQuery q(&g.DBXConnection);
    EXPECT_FALSE(module::RegistroModificado(nullptr));
    EXPECT_FALSE(module::RegistroModificado(&q));  // closed
    q.SQL.Add("select id_alcada_wf, codigo_empresa, usuario_alteracao from korva_ger.alcada_wf");
    q.SQL.Add(" where id_alcada_wf = :id");
    // No record has the id -1, so the query is open but has no current record.
    q.ParamByName("id").SetAsFloat(-1);
    q.Open();
    EXPECT_FALSE(module::RegistroModificado(&q));  // empty
    q.Close();
    q.ParamByName("id").SetAsFloat(erp::kDemoAppliedRuleSet);
    q.Open();
    q.Edit();
    EXPECT_FALSE(module::RegistroModificado(&q));
    q.FieldByName("CODIGO_EMPRESA").SetAsFloat(7);
    EXPECT_TRUE(module::RegistroModificado(&q));
    q.FieldByName("CODIGO_EMPRESA").SetValue(q.FieldByName("CODIGO_EMPRESA").OldValue());
    EXPECT_FALSE(module::RegistroModificado(&q));  // changed and changed back
    q.FieldByName("USUARIO_ALTERACAO").SetAsString("");
    EXPECT_FALSE(module::RegistroModificado(&q));  // null to empty text
    q.Cancel();
    q.Append();
    EXPECT_FALSE(module::RegistroModificado(&q));  // a new record with every field null
    q.FieldByName("USUARIO_ALTERACAO").SetAsString("X");
    EXPECT_TRUE(module::RegistroModificado(&q));
    q.Cancel();
}

INSTANTIATE_ON_BOTH_BACKENDS(Session);

}  // namespace
