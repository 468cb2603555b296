// The ERP's rights on a PostgreSQL server, enforced by the server whatever the client: tried
// through plain libpq connections, as psql would make them, with a demo user's own
// password and with the role password (skipped without the cluster of scripts/pg-cluster).
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "erp/admin.h"
#include "erp_fixture.h"
#include "platform/db/pg_connection.h"
#include "platform/db/pg_driver.h"
#include "platform/oracle/postgres/pg_names.h"

namespace erp_test {
namespace {

// What a statement did: its rows (first column), rows affected, or its Oracle error code.
struct Outcome {
    // Holds only the first column of each row, with an SQL null written as "<null>" so that it
    // differs from an empty text.
    std::vector<std::string> rows;
    // The count as libpq gives it, in text. It stays empty when the statement fails, so a test
    // that expects "0" accepts a statement that ran and touched no row, but not one that was
    // refused.
    std::string affected;
    // 0 means the statement succeeded. A refused right shows as 1031.
    int error = 0;
};

// Runs one statement and never throws for a failure of its own: the test reads the outcome and
// decides whether an error was wanted. The result is held by a unique_ptr, so both return paths
// release it.
Outcome Try(PGconn* conn, const std::string& sql) {
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn, sql.c_str()), &PQclear);
    Outcome out;
    const ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        const char* text = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
        // libpq returns null for a field the error does not carry, hence the empty texts. PgError
        // turns the SQLSTATE and the message into the Oracle number the tests compare.
        out.error = db::PgError(state ? state : "", text ? text : "").ErrorCode();
        return out;
    }
    out.affected = PQcmdTuples(r.get());
    // A statement without a result set has no tuples, so the loop leaves rows empty.
    for (int i = 0; i < PQntuples(r.get()); ++i)
        out.rows.push_back(PQgetisnull(r.get(), i, 0) ? "<null>" : PQgetvalue(r.get(), i, 0));
    return out;
}

// For statements that must succeed. A failure is recorded but does not stop the test, and the
// caller then gets "", the same as for a statement without rows such as "begin" or "set role".
std::string One(PGconn* conn, const std::string& sql) {
    const Outcome o = Try(conn, sql);
    EXPECT_EQ(o.error, 0) << sql;
    return o.rows.empty() ? "" : o.rows[0];
}

// Gives each test an analyst whose companies are known, and the means to log on as her with or
// without the role. Changes of rights go through the administrator, while the tests themselves
// speak to the server through connections of their own.
class ServerRuleSecurity : public DemoDatabase {
  protected:
    Backend backend() const override { return Backend::PostgreSQL; }

    void SetUp() override {
        DemoDatabase::SetUp();
        // A skip inside the base SetUp only ends that function. Without this return the lines
        // below would go on to use a database that was not prepared.
        if (IsSkipped()) return;
        // The analyst loses company 2 (rule set 2) and gains company 7 (no rule set yet);
        // every flag allowed unless a test says otherwise.
        auto admin = Admin();
        erp::RevokeCompany(*admin, "ANALISTA_COMPRAS", 2);
        erp::GrantCompany(*admin, "ANALISTA_COMPRAS", 7);
        // False means not forbidden, so three times false lets her insert, update and delete.
        Flags({false, false, false});
    }

    // The order of the flags is noInsert, noUpdate, noDelete. The change is made as administrator,
    // so it does not depend on what the analyst may do.
    void Flags(const erp::PermissionFlags& flags) {
        auto admin = Admin();
        erp::SetPermissionFlags(*admin, "ANALISTA_COMPRAS", flags);
    }

    // A connection logged on with a user's (or the role's) own password.
    std::unique_ptr<db::PgConnection> Logon(const std::string& name, const std::string& password) {
        // PostgreSQL roles belong to the whole cluster and not to one database, so the database's
        // name is part of the role's name.
        const std::string role = oracle::PgRoleName(name, serverDatabase_);
        return std::make_unique<db::PgConnection>(path_, &role, &password);
    }

    // The analyst's connection with the role enabled as any client can do it with the role
    // password: ask for it, vouch for the request from a logon as the role, SET ROLE.
    std::unique_ptr<db::PgConnection> AnalystWithRole() {
        // Two logons take part. The analyst's session obtains a token, the session logged on as
        // the role admits that token, and only then can the first session switch to the role. The
        // steps go through One, so a failing one is reported where it happens.
        auto c = Logon("ANALISTA_COMPRAS", TestSecrets().analista);
        const std::string role = oracle::PgRoleName("KORVA_USER", serverDatabase_);
        const std::string token = One(c->conn(), "select ora.role_request('" + role + "')");
        // This session proves knowledge of the role password. It is needed only for the admission
        // and closes when the function returns.
        auto proof = Logon("KORVA_USER", TestSecrets().role);
        One(proof->conn(), "select ora.role_admit('" + token + "')");
        // The role's name contains an @, as in korva_user@ followed by the database, so it must
        // stand in double quotes.
        One(c->conn(), "set role \"" + role + "\"");
        return c;
    }
};

// The analyst's own password gives a logon and nothing more: reading, writing, calling the
// routines and taking the role without the admission steps must each be refused with 1031.
TEST_F(ServerRuleSecurity, WithTheUsersOwnPasswordNothingIsReached) {
    auto c = Logon("ANALISTA_COMPRAS", TestSecrets().analista);
    for (const char* sql :
         {"select count(*) from korva_ger.alcada_wf", "update korva_ger.alcada_wf set situacao = 0",
          "select korva_ger.\"regras_workflow.copiar_regras\"(1, 7)",
          "select korva_ger.\"pkg_regras_workflow.gerar_regras\"(1)",
          "set role \"korva_user@DB\""}) {
        std::string text = sql;
        // Only the last statement contains "DB" in capitals. There it is replaced by the real
        // database name; the others are sent as written.
        const size_t at = text.find("DB");
        if (at != std::string::npos) text.replace(at, 2, serverDatabase_);
        EXPECT_EQ(Try(c->conn(), text).error, 1031) << text;
    }
}

// Checks the company boundary from three sides: what she can read, what she can write, and what
// the routines do on her behalf. The administrator compares the data before and after, because her
// own view would not show a change to hidden rows.
TEST_F(ServerRuleSecurity, AnotherCompanysRuleSetIsOutOfReach) {
    // Rule set 2 applied by the administrator of purchases: company 2 has a workflow.
    Module("ADM_COMPRAS", 2)->Execute("begin korva_ger.pkg_regras_workflow.gerar_regras(2); end;");
    auto c = AnalystWithRole();
    PGconn* a = c->conn();
    // Reads: rule set 2 (company 2) and all that hangs from it are not there for her.
    for (const char* sql :
         {"select count(*) from korva_ger.alcada_wf where id_alcada_wf = 2",
          "select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 2",
          "select count(*) from korva_ger.alcada_wf_custo where id_alcada_wf = 2",
          "select count(*) from korva_ger.alcada_wf_grupo_valor v join "
          "korva_ger.alcada_wf_grupo g using (id_alcada_wf_grupo) where g.id_alcada_wf = 2",
          "select count(*) from korva_ger.alcada_wf_grupo_valor where id_alcada_wf_grupo in "
          "(select id_alcada_wf_grupo from korva_ger.alcada_wf_grupo where id_alcada_wf = 2)",
          "select count(*) from korva_ger.alcada_wf_custo_valor where id_alcada_wf_custo in "
          "(select id_alcada_wf_custo from korva_ger.alcada_wf_custo where id_alcada_wf = 2)"})
        EXPECT_EQ(One(a, sql), "0") << sql;
    // The counterpart of the zeros above: she does see the groups of rule set 1, so the zeros come
    // from the rule set's company and not from a table she cannot read at all.
    EXPECT_NE(One(a, "select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 1"), "0");

    // Writes: nothing of rule set 2 changes, and nothing moves or is added to company 2.
    auto admin = Admin();
    // Seven figures about company 2, read with the administrator's rights. The sum of situacao is
    // among them because a changed status would leave every count as it was.
    const auto snapshot = [&] {
        std::vector<int64_t> out;
        for (const char* sql :
             {"select count(*) from korva_ger.alcada_wf where codigo_empresa = 2",
              "select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 2",
              "select sum(situacao) from korva_ger.alcada_wf where id_alcada_wf = 2",
              "select count(*) from korva_ger.alcada_wf_custo where id_alcada_wf = 2",
              "select count(*) from korva_ger.grupo_workflow where codigo_empresa = 2 and "
              "ativo = 1",
              "select count(*) from korva_ger.workflow w, korva_ger.grupo_workflow g where "
              "w.id_grupo_workflow = g.id_grupo_workflow and g.codigo_empresa = 2",
              "select count(*) from korva_ger.workflow_item i, korva_ger.workflow w, "
              "korva_ger.grupo_workflow g where i.id_workflow = w.id_workflow and "
              "w.id_grupo_workflow = g.id_grupo_workflow and g.codigo_empresa = 2"})
            out.push_back(Count(*admin, sql));
        return out;
    };
    // Taken after the rule set was applied, so that the generated workflow is part of what must
    // stay the same.
    const auto before = snapshot();
    // Index 6 is the last query, the workflow items. With none there, a delete that reports "0"
    // would prove nothing, so the test stops here.
    ASSERT_GT(before[6], 0) << "company 2's workflow to protect";
    const std::string company2Workflows =
        "(select w.id_workflow from korva_ger.workflow w join korva_ger.grupo_workflow g on "
        "g.id_grupo_workflow = w.id_grupo_workflow where g.codigo_empresa = 2)";
    // Rows out of her reach are passed over without an error, so the expected result is a
    // successful statement with "0" rows. The items come before their workflows, as they refer to
    // them.
    EXPECT_EQ(
        Try(a, "delete from korva_ger.workflow_item where id_workflow in " + company2Workflows)
            .affected,
        "0");
    EXPECT_EQ(
        Try(a, "delete from korva_ger.workflow where id_workflow in " + company2Workflows).affected,
        "0");
    EXPECT_EQ(
        Try(a, "update korva_ger.grupo_workflow set ativo = 0 where codigo_empresa = 2").affected,
        "0");
    // Her own company's generated workflow she may change, as the window's "Desativar" does.
    EXPECT_NE(
        Try(a, "update korva_ger.grupo_workflow set ativo = 1 where codigo_empresa = 1").affected,
        "0");
    EXPECT_EQ(Try(a, "update korva_ger.alcada_wf set situacao = 0 where id_alcada_wf = 2").affected,
              "0");
    EXPECT_EQ(Try(a, "delete from korva_ger.alcada_wf_grupo where id_alcada_wf = 2").affected, "0");
    // Here the row is one she may see, but its new company is not hers. The server then raises
    // 1031 and does not pass the row over: an existing hidden row gives "0", a forbidden new value
    // gives an error.
    EXPECT_EQ(
        Try(a, "update korva_ger.alcada_wf set codigo_empresa = 2 where id_alcada_wf = 1").error,
        1031);
    EXPECT_EQ(Try(a, "update korva_ger.alcada_wf_grupo set id_alcada_wf = 2 where id_alcada_wf = 1")
                  .error,
              1031);
    // An insert has no old row to hide, so a row for company 2 must end in the error too.
    EXPECT_EQ(Try(a,
                  "insert into korva_ger.alcada_wf (id_alcada_wf, codigo_empresa, situacao, "
                  "ativo, usuario_criacao) values (900, 2, 0, 0, 'ANALISTA_COMPRAS')")
                  .error,
              1031);
    EXPECT_EQ(Try(a,
                  "insert into korva_ger.alcada_wf_grupo (id_alcada_wf_grupo, id_alcada_wf, "
                  "codigo_familia, codigo_grupo, usuario_criacao) values (900, 2, 1, 1, "
                  "'ANALISTA_COMPRAS')")
                  .error,
              1031);
    EXPECT_EQ(snapshot(), before);

    // The routines: rule set 2 is not found for her, and a name set by the client is not
    // who works (the analyst may not work for company 3, whatever ora.user says).
    One(a, "select set_config('ora.user', 'ADM_COMPRAS', false)");
    // Try keeps only the error number, and two of the refusals below share 20001, so the text is
    // needed to tell them apart. A statement that succeeds has no message and gives "".
    const auto message = [&](const std::string& sql) {
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(a, sql.c_str()), &PQclear);
        const char* text = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
        return std::string(text ? text : "");
    };
    EXPECT_EQ(message("select korva_ger.\"pkg_regras_workflow.gerar_regras\"(2)"),
              "ORA-20001: Regras de alçada 2 não encontradas.");
    // The destination, company 7, is hers, so it is the source alone that stops the copy.
    EXPECT_EQ(message("select korva_ger.\"regras_workflow.copiar_regras\"(2, 7)"),
              "ORA-20001: Regras de alçada de origem 2 não encontradas.");
    // The other way round: she may read rule set 1, but company 3 is not hers.
    EXPECT_EQ(message("select korva_ger.\"regras_workflow.copiar_regras\"(1, 3)"),
              "ORA-20004: Usuário sem permissão para a empresa destino 3.");
    EXPECT_EQ(One(a, "select korva.permissao_empresa(3)"), "0");
    EXPECT_EQ(snapshot(), before);
    // The snapshot looks at company 2 only, so a copy that reached company 3 has to be looked for
    // separately.
    EXPECT_EQ(Count(*admin, "select count(*) from korva_ger.alcada_wf where codigo_empresa = 3"),
              0);
}

// Who created or changed a row is decided by the logon. The test first sets ora.user to another
// name, then tries direct writes with false names, and last reads what the routines recorded.
TEST_F(ServerRuleSecurity, AuditColumnsCarryTheRealUser) {
    auto c = AnalystWithRole();
    PGconn* a = c->conn();
    One(a, "select set_config('ora.user', 'ADM_COMPRAS', false)");
    // Company 7 is hers and inserting is allowed, so the false creator is the only reason left for
    // the refusal.
    EXPECT_EQ(Try(a,
                  "insert into korva_ger.alcada_wf (id_alcada_wf, codigo_empresa, situacao, "
                  "ativo, usuario_criacao) values (900, 7, 0, 0, 'ADM_COMPRAS')")
                  .error,
              1031);
    EXPECT_EQ(Try(a,
                  "update korva_ger.alcada_wf set usuario_alteracao = 'ADM_COMPRAS' "
                  "where id_alcada_wf = 1")
                  .error,
              1031);
    EXPECT_EQ(Try(a,
                  "update korva_ger.alcada_wf set usuario_criacao = 'FULANO' "
                  "where id_alcada_wf = 1")
                  .error,
              1031);
    // The same update with her own name goes through and touches one row, which shows that the
    // refusals above depend on the name.
    EXPECT_EQ(Try(a,
                  "update korva_ger.alcada_wf set usuario_alteracao = 'ANALISTA_COMPRAS' "
                  "where id_alcada_wf = 1")
                  .affected,
              "1");
    // What the routines write names the login's user, not the setting.
    One(a, "select korva_ger.\"regras_workflow.copiar_regras\"(1, 7)");
    One(a, "select korva_ger.\"pkg_regras_workflow.gerar_regras\"(1)");
    auto admin = Admin();
    // Gathers the creators of everything the two calls wrote: the rule set copied to company 7,
    // its groups, and the workflow groups generated from rule set 1.
    const std::string written =
        "(select usuario_criacao u from korva_ger.alcada_wf where codigo_empresa = 7 union all "
        "select g.usuario_criacao from korva_ger.alcada_wf_grupo g, korva_ger.alcada_wf a where "
        "g.id_alcada_wf = a.id_alcada_wf and a.codigo_empresa = 7 union all "
        "select usuario_criacao from korva_ger.grupo_workflow where id_alcada_wf = 1 and "
        "origem = 'A')";
    // At least three rows must exist, or the check that follows would pass on an empty set.
    EXPECT_GT(Count(*admin, "select count(*) from " + written + " w"), 2);
    // The nvl makes a missing creator count as wrong: a null compared with <> would not be true,
    // and the row would slip through.
    EXPECT_EQ(Count(*admin, "select count(*) from " + written +
                                " w where nvl(u, '-') <> 'ANALISTA_COMPRAS'"),
              0);
}

// Each case forbids at most one operation, so a flag that blocked the wrong operation, or several,
// would show.
TEST_F(ServerRuleSecurity, EachPermissionFlagIsHonoured) {
    struct Case {
        const char* id;
        erp::PermissionFlags flags;
    };
    // With "no-update", for example, the insert gives 0, the update touches "0" rows, the delete
    // touches some, applying the rules gives 1031 and copying gives 0.
    const Case cases[] = {
        {"none", {false, false, false}},
        {"no-insert", {true, false, false}},
        {"no-update", {false, true, false}},
        {"no-delete", {false, false, true}},
    };
    for (const Case& k : cases) {
        Flags(k.flags);
        // A new session for each case, opened after the flags are set.
        auto c = AnalystWithRole();
        PGconn* a = c->conn();
        // Each trial is rolled back, so the cases start from the same data. A refused insert also
        // leaves the PostgreSQL transaction aborted, and nothing else would run in it before the
        // rollback.
        One(a, "begin");
        const Outcome insert =
            Try(a,
                "insert into korva_ger.alcada_wf_grupo (id_alcada_wf_grupo, id_alcada_wf, "
                "codigo_familia, codigo_grupo, usuario_criacao) values (900, 1, 99, 99, "
                "'ANALISTA_COMPRAS')");
        EXPECT_EQ(insert.error, k.flags.noInsert ? 1031 : 0) << k.id;
        One(a, "rollback");
        One(a, "begin");
        // A forbidden update or delete raises no error but finds no rows, so the two can share one
        // transaction and are judged by the affected count.
        const Outcome update =
            Try(a, "update korva_ger.alcada_wf_grupo set alterado = 1 where id_alcada_wf = 1");
        EXPECT_EQ(update.affected == "0", k.flags.noUpdate) << k.id;
        const Outcome remove =
            Try(a,
                "delete from korva_ger.alcada_wf_grupo_valor where id_alcada_wf_grupo in "
                "(select id_alcada_wf_grupo from korva_ger.alcada_wf_grupo where "
                "id_alcada_wf = 1)");
        EXPECT_EQ(remove.affected == "0", k.flags.noDelete) << k.id;
        One(a, "rollback");
        // The routines: applying changes the rule set's workflow (an update), copying
        // inserts a rule set.
        One(a, "begin");
        // Unlike the plain update, the routine reports the missing right as an error, which is why
        // it has a transaction to itself.
        EXPECT_EQ(Try(a, "select korva_ger.\"pkg_regras_workflow.gerar_regras\"(1)").error,
                  k.flags.noUpdate ? 1031 : 0)
            << k.id;
        One(a, "rollback");
        One(a, "begin");
        EXPECT_EQ(Try(a, "select korva_ger.\"regras_workflow.copiar_regras\"(1, 7)").error,
                  k.flags.noInsert ? 1031 : 0)
            << k.id;
        One(a, "rollback");
    }
}

}  // namespace
}  // namespace erp_test
