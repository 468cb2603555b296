// The engine on a PostgreSQL server (the throw-away cluster of scripts/pg-cluster; skipped
// without one): logon, DDL, DML, sequences, transactions and a lost connection, through
// the engine's public interface. One engine database for the program; each test works
// in tables of its own.
#include <gtest/gtest.h>

#include "../db/pg_test_util.h"
#include "oracle_fixture.h"
#include "platform/db/driver.h"
#include "platform/oracle/postgres/pg_names.h"

namespace {

const char* kPassword = "Alice#2024";

class PgEngineTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (pgtest::ClusterConnection().empty()) return;
        database_ = new pgtest::TestDatabase;
        oracle::CreateDatabase(database_->Locator());
        // The owner KORVA and the user ALICE, who works on every table and sequence KORVA
        // gets as if each were granted to her.
        auto admin = oracle::Session::OpenAdministrative(database_->Locator());
        for (const char* sql :
             {"CREATE USER KORVA NO AUTHENTICATION",
              "CREATE USER ALICE IDENTIFIED BY \"Alice#2024\"", "GRANT CREATE SESSION TO ALICE"})
            admin->Execute(sql);
        alice_ = oracle::PgRoleName("ALICE", database_->name());
        const std::string owner = "\"" + oracle::PgOwnerRole(database_->name()) + "\"";
        pgtest::Admin(database_->name())
            .Exec("grant usage on schema korva to \"" + alice_ +
                  "\"; alter default privileges for role " + owner +
                  " in schema korva grant select, insert, update, delete on tables to \"" + alice_ +
                  "\"; alter default privileges for role " + owner +
                  " in schema korva grant usage, select on sequences to \"" + alice_ + "\"");
    }
    static void TearDownTestSuite() {
        delete database_;  // with the roles of its users and its owner role
        database_ = nullptr;
    }
    void SetUp() override {
        REQUIRE_PG_CLUSTER();
        admin_ = oracle::Session::OpenAdministrative(Locator());
    }
    static std::string Locator() { return database_->Locator(); }
    std::unique_ptr<oracle::Session> Alice() {
        return oracle::Session::Logon(Locator(), "alice", kPassword);
    }
    static int64_t Count(oracle::Session& s, const std::string& table) {
        return s.Query("select count(*) from " + table).rows.at(0).at(0).AsInteger();
    }

    static pgtest::TestDatabase* database_;
    static std::string alice_;
    std::unique_ptr<oracle::Session> admin_;
};

pgtest::TestDatabase* PgEngineTest::database_ = nullptr;
std::string PgEngineTest::alice_;

TEST_F(PgEngineTest, LogonIsCheckedByTheServer) {
    auto alice = Alice();
    EXPECT_EQ(alice->User(), "ALICE");
    // The module reaches it through the driver "Ora" with the server name as its database.
    oracle::RegisterOracleDriver();
    auto viaDriver = db::CreateDriver("Ora")->Connect(
        {{"Database", Locator()}, {"User_Name", "alice"}, {"Password", kPassword}});
    auto st = viaDriver->Prepare("select 1 + 1 as dois from dual");
    st->Execute();
    ASSERT_TRUE(st->Step());
    EXPECT_EQ(st->ColumnValue(0).AsInteger(), 2);
    EXPECT_ORA(db::CreateDriver("Ora")->Connect(
                   {{"Database", Locator()}, {"User_Name", "alice"}, {"Password", "x"}}),
               "ORA-01017");
    EXPECT_ORA(oracle::Session::Logon(Locator(), "alice", "wrong"), "ORA-01017");
    EXPECT_ORA(oracle::Session::Logon(Locator(), "nobody", kPassword), "ORA-01017");
    // The administrator's own role is no engine user.
    EXPECT_ORA(oracle::Session::Logon(Locator(), "SYS", kPassword), "ORA-01017");
    // A database of the cluster that is no engine database.
    EXPECT_ORA(
        oracle::Session::OpenAdministrative(pgtest::ClusterConnection() + " dbname=postgres"),
        "ORA-01034");
    // Creating it again is refused; nothing is changed.
    EXPECT_ORA(oracle::CreateDatabase(Locator()), "ORA-01501");
}

TEST_F(PgEngineTest, TablesAsDeclaredAndWrittenValuesChecked) {
    admin_->Execute(
        "CREATE TABLE KORVA.ITEM (ID NUMBER(9) PRIMARY KEY, NOME VARCHAR2(10) NOT NULL, "
        "VALOR NUMBER(9,2) DEFAULT 0, CRIADO DATE DEFAULT SYSDATE, POR VARCHAR2(30) DEFAULT "
        "USER, COD CHAR(3), TEXTO CLOB, DADOS BLOB)");
    admin_->Execute("CREATE UNIQUE INDEX KORVA.ITEM_NOME ON KORVA.ITEM (NOME)");
    auto alice = Alice();
    EXPECT_EQ(alice->Execute("insert into korva.item (id, nome, valor, cod) values (:id, :nome, "
                             ":valor, :cod)",
                             {{"id", sys::Variant(int64_t(1))},
                              {"nome", sys::Variant(std::string("caneta"))},
                              {"valor", sys::Variant(12.345)},
                              {"cod", sys::Variant(std::string("A"))}}),
              1);
    alice->Execute("insert into korva.item (id, nome) values (2, 'lapis')");
    oracle::Rows r =
        alice->Query("select id, nome, valor, criado, por, cod, texto from korva.item order by id");
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.columns[0].type, db::DriverType::Decimal);
    EXPECT_EQ(r.columns[1].type, db::DriverType::String);
    EXPECT_EQ(r.columns[1].size, 10);
    EXPECT_EQ(r.columns[2].type, db::DriverType::DecimalHigh);
    EXPECT_EQ(r.columns[3].type, db::DriverType::DateTime);
    EXPECT_EQ(r.columns[6].type, db::DriverType::Memo);
    EXPECT_EQ(r.columns[1].baseTable, "KORVA.ITEM");
    EXPECT_FALSE(r.columns[1].nullable);
    EXPECT_EQ(r.rows[0][0].AsInteger(), 1);
    EXPECT_EQ(r.rows[0][1].AsString(), "caneta");
    EXPECT_DOUBLE_EQ(r.rows[0][2].AsFloat(), 12.35);  // NUMBER(9,2) rounds
    EXPECT_EQ(r.rows[0][3].type(), sys::Variant::Type::DateTime);
    EXPECT_LT(std::abs(r.rows[0][3].AsDateTime() - sys::Now()), 1.0 / 24);
    EXPECT_EQ(r.rows[0][4].AsString(), "ALICE");
    EXPECT_EQ(r.rows[0][5].AsString(), "A  ");  // CHAR(3) is blank-padded
    EXPECT_TRUE(r.rows[0][6].IsNull());
    EXPECT_DOUBLE_EQ(r.rows[1][2].AsFloat(), 0);

    struct Case {
        const char* sql;
        const char* error;
    } cases[] = {
        {"insert into korva.item (id, nome) values (1, 'outro')",
         "ORA-00001: unique constraint (KORVA.SYS_C"},
        {"insert into korva.item (id, nome) values (3, 'caneta')",
         "ORA-00001: unique constraint (KORVA.ITEM_NOME)"},
        {"insert into korva.item (id) values (3)",
         "ORA-01400: cannot insert NULL into (\"KORVA\".\"ITEM\".\"NOME\")"},
        {"insert into korva.item (id, nome) values (3, '')", "ORA-01400"},
        {"update korva.item set nome = null where id = 1",
         "ORA-01407: cannot update (\"KORVA\".\"ITEM\".\"NOME\") to NULL"},
        {"insert into korva.item (id, nome) values (3, 'comprido demais')", "ORA-12899"},
        {"insert into korva.item (id, nome, valor) values (3, 'x', 12345678)", "ORA-01438"},
        {"insert into korva.item (id, nome, valor) values (3, 'x', 'abc')", "ORA-01722"},
        {"select nada from korva.item", "ORA-00904"},
        {"select * from korva.nada", "ORA-00942"},
    };
    for (const Case& c : cases) EXPECT_ORA(alice->Execute(c.sql), c.error);
    EXPECT_EQ(Count(*alice, "korva.item"), 2);

    EXPECT_EQ(alice->Execute("update korva.item set valor = valor + 1 where id = 2"), 1);
    EXPECT_EQ(alice->Execute("delete from korva.item where id = 1"), 1);
    EXPECT_EQ(Count(*alice, "korva.item"), 1);

    // A column added is seen by the other session too; the table dropped is gone for both.
    admin_->Execute("ALTER TABLE KORVA.ITEM ADD (EXTRA NUMBER(3) DEFAULT 7)");
    EXPECT_EQ(alice->Query("select extra from korva.item").rows.at(0).at(0).AsInteger(), 7);
    EXPECT_ORA(admin_->Execute("CREATE TABLE KORVA.ITEM (A NUMBER)"), "ORA-00955");
    EXPECT_ORA(admin_->Execute("CREATE TABLE NINGUEM.T (A NUMBER)"), "ORA-01918");
    admin_->Execute("DROP INDEX KORVA.ITEM_NOME");
    admin_->Execute("DROP TABLE KORVA.ITEM");
    EXPECT_ORA(alice->Query("select * from korva.item"), "ORA-00942");
}

TEST_F(PgEngineTest, SequencesAcrossSessions) {
    admin_->Execute("CREATE TABLE KORVA.PEDIDO (ID NUMBER(9), COPIA NUMBER(9))");
    admin_->Execute("CREATE SEQUENCE KORVA.SEQ_PEDIDO START WITH 10 INCREMENT BY 5");
    auto a = Alice();
    auto b = Alice();
    EXPECT_ORA(a->Query("select korva.seq_pedido.currval from dual"), "ORA-08002");
    std::set<int64_t> seen;
    for (int i = 0; i < 3; ++i)
        for (auto* s : {a.get(), b.get()})
            seen.insert(
                s->Query("select korva.seq_pedido.nextval from dual").rows[0][0].AsInteger());
    EXPECT_EQ(seen.size(), 6u);  // never the same value twice
    EXPECT_EQ(*seen.begin(), 10);
    // One value per row, whichever reference draws it.
    a->Execute(
        "insert into korva.pedido (id, copia) values (korva.seq_pedido.nextval, "
        "korva.seq_pedido.currval)");
    oracle::Rows r = a->Query("select id, copia from korva.pedido");
    EXPECT_EQ(r.rows.at(0).at(0).AsInteger(), r.rows.at(0).at(1).AsInteger());
    EXPECT_EQ(a->Query("select korva.seq_pedido.currval from dual").rows[0][0].AsInteger(),
              r.rows[0][0].AsInteger());
    // Values drawn in a transaction that is rolled back are not handed out again.
    a->StartTransaction();
    const int64_t drawn =
        a->Query("select korva.seq_pedido.nextval from dual").rows[0][0].AsInteger();
    a->Rollback();
    EXPECT_GT(b->Query("select korva.seq_pedido.nextval from dual").rows[0][0].AsInteger(), drawn);
    admin_->Execute("DROP SEQUENCE KORVA.SEQ_PEDIDO");
    EXPECT_ORA(a->Query("select korva.seq_pedido.nextval from dual"), "ORA-02289");
}

TEST_F(PgEngineTest, TransactionsUndoStatementsAndRollBack) {
    admin_->Execute("CREATE TABLE KORVA.MOV (ID NUMBER(9) PRIMARY KEY)");
    auto alice = Alice();
    alice->StartTransaction();
    alice->Execute("insert into korva.mov (id) values (1)");
    // The failing statement alone is undone; the transaction goes on.
    EXPECT_ORA(alice->Execute("insert into korva.mov (id) values (1)"), "ORA-00001");
    alice->Execute("insert into korva.mov (id) values (2)");
    EXPECT_EQ(Count(*admin_, "korva.mov"), 0);  // not committed yet
    alice->Commit();
    EXPECT_EQ(Count(*admin_, "korva.mov"), 2);

    alice->StartTransaction();
    alice->Execute("delete from korva.mov");
    EXPECT_EQ(Count(*alice, "korva.mov"), 0);
    alice->Rollback();
    EXPECT_EQ(Count(*alice, "korva.mov"), 2);

    // DDL commits the open transaction, as in Oracle.
    admin_->StartTransaction();
    admin_->Execute("insert into korva.mov (id) values (3)");
    admin_->Execute("CREATE TABLE KORVA.MOV2 (ID NUMBER(9))");
    EXPECT_FALSE(admin_->InTransaction());
    EXPECT_EQ(Count(*alice, "korva.mov"), 3);
}

TEST_F(PgEngineTest, LostConnectionRollsBackAndReconnectWorks) {
    admin_->Execute("CREATE TABLE KORVA.SALVO (ID NUMBER(9))");
    auto alice = Alice();
    alice->StartTransaction();
    alice->Execute("insert into korva.salvo (id) values (1)");
    pgtest::Admin(database_->name())
        .Rows("select pg_terminate_backend(pid) from pg_stat_activity where usename = '" + alice_ +
              "'");
    EXPECT_ORA(alice->Execute("insert into korva.salvo (id) values (2)"), "ORA-03113");
    EXPECT_ORA(alice->Query("select * from korva.salvo"), "ORA-03114");
    EXPECT_FALSE(alice->InTransaction());
    alice = Alice();
    EXPECT_EQ(Count(*alice, "korva.salvo"), 0);  // the server rolled the transaction back
    alice->Execute("insert into korva.salvo (id) values (3)");
    EXPECT_EQ(Count(*admin_, "korva.salvo"), 1);
}

TEST_F(PgEngineTest, ClockOffsetIsSharedBySessions) {
    auto alice = Alice();
    admin_->SetServerClockOffset(86400);
    EXPECT_EQ(alice->ServerClockOffset(), 86400);
    const sys::TDateTime sysdate =
        alice->Query("select sysdate from dual").rows.at(0).at(0).AsDateTime();
    EXPECT_NEAR(sysdate - sys::Now(), 1.0, 0.01);
    EXPECT_ORA(alice->SetServerClockOffset(0), "ORA-01031");
    admin_->SetServerClockOffset(0);
}

TEST_F(PgEngineTest, GrantsAreTheServersAndSetRoleNeedsTheRolePassword) {
    admin_->Execute("CREATE TABLE KORVA.REGRA (ID NUMBER(9))");
    admin_->Execute("insert into korva.regra (id) values (1)");
    for (const char* sql :
         {"CREATE USER BRUNO IDENTIFIED BY \"Bruno#2024\"", "GRANT CREATE SESSION TO BRUNO",
          "CREATE ROLE KORVA_USER IDENTIFIED BY \"Papel#2024\"", "GRANT KORVA_USER TO BRUNO",
          "GRANT SELECT ON KORVA.REGRA TO KORVA_USER"})
        admin_->Execute(sql);
    auto bruno = oracle::Session::Logon(Locator(), "bruno", "Bruno#2024");
    EXPECT_ORA(bruno->Query("select id from korva.regra"), "ORA-00942");
    // A grant reaches the open session with its next statement, a revoke as well.
    admin_->Execute("GRANT SELECT ON KORVA.REGRA TO BRUNO");
    EXPECT_EQ(Count(*bruno, "korva.regra"), 1);
    admin_->Execute("REVOKE SELECT ON KORVA.REGRA FROM BRUNO");
    // The server refuses at once (ORA-01031 while the notice is still on its way), the
    // engine's own check from then on.
    EXPECT_THROW(bruno->Query("select id from korva.regra"), sys::EDatabaseError);
    EXPECT_ORA(bruno->Query("select id from korva.regra"), "ORA-00942");

    // The role's rights come only with its password, checked by the server.
    EXPECT_ORA(bruno->Execute("SET ROLE KORVA_USER IDENTIFIED BY errada"), "ORA-01979");
    EXPECT_ORA(bruno->Execute("SET ROLE KORVA_USER"), "ORA-01979");
    EXPECT_ORA(bruno->Query("select id from korva.regra"), "ORA-00942");
    bruno->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"Papel#2024\"");
    EXPECT_EQ(Count(*bruno, "korva.regra"), 1);
    EXPECT_EQ(bruno->Query("select user from dual").rows.at(0).at(0).AsString(), "BRUNO");
    // Not while a transaction is open: a rollback would undo the role.
    bruno->StartTransaction();
    EXPECT_ORA(bruno->Execute("SET ROLE NONE"), "ORA-02074");
    bruno->Rollback();
    bruno->Execute("SET ROLE NONE");
    EXPECT_ORA(bruno->Query("select id from korva.regra"), "ORA-00942");
    // ALICE was not granted the role: its password alone does not let her enable it.
    EXPECT_ORA(Alice()->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"Papel#2024\""), "ORA-01924");

    // A client of the server's own (as psql is), logged on with the user's password, is
    // refused the table, also after SET ROLE to the role (which the server allows him
    // since the engine enabled it for him once): he did not enable it with its password.
    const std::string role = oracle::PgRoleName("BRUNO", database_->name());
    std::unique_ptr<PGconn, decltype(&PQfinish)> plain(
        PQconnectdb((Locator() + " user='" + role + "' password='Bruno#2024'").c_str()), &PQfinish);
    ASSERT_EQ(PQstatus(plain.get()), CONNECTION_OK) << PQerrorMessage(plain.get());
    const std::string roleName = oracle::PgRoleName("KORVA_USER", database_->name());
    for (const std::string& sql :
         {std::string("select * from korva.regra"), "set role \"" + roleName + "\"",
          std::string("select * from korva.regra")}) {
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(plain.get(), sql.c_str()), &PQclear);
        EXPECT_EQ(PQresultStatus(r.get()),
                  sql.rfind("set role", 0) == 0 ? PGRES_COMMAND_OK : PGRES_FATAL_ERROR)
            << sql;
    }
}

// A routine marked onServer is the server function of its name: installed as the owner's,
// closed to PUBLIC, called with its arguments mapped and typed from SQL and from blocks.
TEST_F(PgEngineTest, RoutinesOnTheServerAreItsFunctions) {
    testsupport::TempDir dir("pg-engine-file");
    const std::string file = dir / "f.db";
    oracle::CreateDatabase(file);
    EXPECT_ORA(oracle::InstallServerCode(*oracle::Session::OpenAdministrative(file), "select 1"),
               "ORA-00439");
    EXPECT_ORA(oracle::InstallServerCode(*Alice(), "select 1"), "ORA-01031");

    admin_->Execute("CREATE TABLE KORVA.ECOS (TEXTO VARCHAR2(20), N NUMBER)");
    oracle::InstallServerCode(*admin_, R"(
create function korva.eco(texto text, n numeric) returns text
language sql as $$ select repeat($1, $2::int) $$;
create function korva.guarda(texto text, n numeric) returns void
language plpgsql security definer set search_path = pg_catalog, ora, pg_temp as
$$ begin insert into korva.ecos values ($1, $2); end $$;)");
    pgtest::Admin raw(database_->name());
    EXPECT_EQ(raw.Rows("select pg_get_userbyid(proowner), has_function_privilege('" + alice_ +
                       "', oid, 'EXECUTE') from pg_proc where proname = 'guarda'"),
              std::vector<std::string>{oracle::PgOwnerRole(database_->name()) + "|f"});

    auto routine = [](std::string name, bool isFunction) {
        return oracle::RoutineDef{std::move(name),
                                  isFunction,
                                  {"TEXTO", "N"},
                                  db::DriverType::String,
                                  [](oracle::RoutineContext&) -> sys::Variant {
                                      throw std::logic_error("runs on the server");
                                  },
                                  true,
                                  {db::DriverType::String, db::DriverType::DecimalHigh}};
    };
    oracle::RegisterRoutine(routine("KORVA.ECO", true));
    oracle::RegisterRoutine(routine("KORVA.GUARDA", false));
    auto alice = Alice();
    EXPECT_ORA(alice->Query("select korva.eco('a', 1) from dual"), "ORA-00904");
    admin_->Execute("GRANT EXECUTE ON KORVA.ECO TO ALICE");
    admin_->Execute("GRANT EXECUTE ON KORVA.GUARDA TO ALICE");
    alice = Alice();
    const oracle::Rows r =
        alice->Query("select korva.eco(n => 2, texto => 'ab') e, korva.eco(12) f from dual");
    EXPECT_EQ(r.columns.at(0).type, db::DriverType::String);
    EXPECT_EQ(r.rows.at(0).at(0).AsString(), "abab");
    EXPECT_TRUE(r.rows.at(0).at(1).IsNull()) << "N not given: NULL";
    alice->Execute("begin korva.guarda(:t, n => 3); korva.guarda(texto => 7); end;",
                   {{"t", sys::Variant("it's")}});
    EXPECT_EQ(
        alice->Query("select texto || '/' || n from korva.ecos order by texto").rows,
        (std::vector<std::vector<sys::Variant>>{{sys::Variant("7/")}, {sys::Variant("it's/3")}}));
}

}  // namespace
