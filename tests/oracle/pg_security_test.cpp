// Users, roles and privileges of an engine database on a PostgreSQL server: what the server
// lets each logon do, tried through plain libpq connections as any client (psql among
// them) would make them, against the throw-away cluster of scripts/pg-cluster (skipped
// without one).
#include "platform/oracle/postgres/pg_security.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <functional>

#include "db/pg_test_util.h"
#include "platform/db/pg_driver.h"
#include "platform/oracle/postgres/pg_names.h"

namespace {

using oracle::PgObjectKind;

// The Oracle error code `f` raises, 0 when it succeeds.
int OraCode(const std::function<void()>& f) {
    try {
        // Only sys::EDatabaseError becomes a code. Another exception type passes through to gtest
        // and fails the test instead of being mistaken for an Oracle error.
        f();
    } catch (const sys::EDatabaseError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// Runs `sql` on `conn`; a server error is raised as the engine's driver reports it.
std::vector<std::string> Sql(PGconn* conn, const std::string& sql) {
    // The unique_ptr clears the result on the throwing path too. If PQexec returns null,
    // PQresultStatus reports a fatal error for it, so that case also ends in the throw below.
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn, sql.c_str()), &PQclear);
    const ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        // libpq returns null for a field the error does not carry, for example when the connection
        // broke before the server could answer, so null is replaced by an empty string before
        // PgError is built.
        const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        const char* text = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
        throw db::PgError(state ? state : "", text ? text : "");
    }
    std::vector<std::string> rows;
    // Only the first column is read, so a query that needs several values has to join them itself.
    // A null becomes "<null>" so it differs from an empty string, and a command without rows gives
    // an empty vector.
    for (int i = 0; i < PQntuples(r.get()); ++i)
        rows.push_back(PQgetisnull(r.get(), i, 0) ? "<null>" : PQgetvalue(r.get(), i, 0));
    return rows;
}

int SqlCode(PGconn* conn, const std::string& sql) {
    // The rows are thrown away. 0 means the server ran the statement; 1031 is how its refusal for
    // lack of rights arrives here, after PgError has been built from the SQLSTATE.
    return OraCode([&] { Sql(conn, sql); });
}

// One engine database set up as the engine sets it up, with the ERP's shape in small:
// schema KORVA_GER (a user without logon) owning a table, a sequence and a package's
// functions, made by the owner role; the password role KORVA_USER with rights on them;
// users ALICE (granted KORVA_USER) and BOB (not), both with CREATE SESSION.
class PgSecurityTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Without a cluster database_ stays null. SetUp must then skip the test before its body
        // runs, because the bodies reach the database through Name() and Logon().
        if (pgtest::ClusterConnection().empty()) return;
        database_ = new pgtest::TestDatabase("_sec");
        Build(*database_);
    }
    static void TearDownTestSuite() {
        delete database_;
        database_ = nullptr;
    }
    void SetUp() override { REQUIRE_PG_CLUSTER(); }

    // Takes the database as a parameter because the last test builds a second one of the same
    // shape. The order counts: the catalogue is set up first, and the user KORVA_GER has to exist
    // before tables can be made in its schema.
    static void Build(const pgtest::TestDatabase& db) {
        pgtest::Admin admin(db.name());
        PGconn* c = admin.conn();
        const std::string& n = db.name();
        oracle::PgSetUpDatabase(c, n);
        oracle::PgCreateUser(c, n, "KORVA_GER", std::nullopt);
        // Objects belong to the role that creates them, hence the switch to the owner role. The
        // "reset role" at the end is needed because the calls below go on using this connection.
        // The dot in "pkg_regras.gerar" is part of one quoted function name, which is how a
        // package and its member are told apart.
        admin.Exec("set role \"" + oracle::PgOwnerRole(n) +
                   "\";"
                   "create table korva_ger.alcada_wf(id numeric(10) primary key, empresa "
                   "numeric(4));"
                   "insert into korva_ger.alcada_wf values (1, 10);"
                   "create table korva_ger.objeto_custo(id numeric(9));"
                   "create sequence korva_ger.sq_alcada_wf;"
                   "create function korva_ger.\"pkg_regras.gerar\"(e numeric) returns numeric "
                   "language sql as 'select e + 1';"
                   "create function korva_ger.\"pkg_regras.limpar\"() returns int "
                   "language sql as 'select 0';"
                   "reset role");
        oracle::PgCreateRole(c, n, "KORVA_USER", kRolePassword);
        // UPDATE and DELETE are left out on purpose for the tests: an update through KORVA_USER
        // has to fail with 1031 while a select works.
        oracle::PgGrantObjectPrivileges(c, n, PgObjectKind::Table, "KORVA_GER", "ALCADA_WF",
                                        {"SELECT", "INSERT"}, "KORVA_USER");
        for (const char* user : {"ALICE", "BOB"}) {
            oracle::PgCreateUser(c, n, user, kPassword);
            oracle::PgGrantSystemPrivilege(c, n, "CREATE SESSION", user);
        }
        oracle::PgGrantRole(c, n, "KORVA_USER", "ALICE");
    }

    static const std::string& Name() { return database_->name(); }

    // A connection as the engine's user (or password role) `name`, as a client makes it.
    static std::unique_ptr<db::PgConnection> Logon(const std::string& name, const std::string& password,
                                  const pgtest::TestDatabase* db = nullptr) {
        // Without a database argument the suite's own is used. The role name is built from the
        // user and the database name, so the same user name leads to a different server role in
        // each database.
        const pgtest::TestDatabase& on = db ? *db : *database_;
        const std::string role = oracle::PgRoleName(name, on.name());
        // The constructor logs on and throws when the server refuses. It gets pointers to role and
        // password, which are alive here until it returns.
        return std::make_unique<db::PgConnection>(on.Locator(), &role, &password);
    }

    static int LogonCode(const std::string& name, const std::string& password,
                         const pgtest::TestDatabase* db = nullptr) {
        // The new connection is dropped as soon as it is made, so a successful check leaves no
        // session open that would count as a connected user.
        return OraCode([&] { Logon(name, password, db); });
    }

    // The apostrophe and the capital letter are there to be stumbled over: a password put
    // unescaped into a statement, or compared without regard to case, would make the logon cases
    // fail.
    static inline const std::string kPassword = "pw-Users'1";
    static inline const std::string kRolePassword = "Role-Secret-7";
    // Created and deleted once for the suite, so users, roles and grants made in one test are
    // still there for the next unless they are dropped.
    static pgtest::TestDatabase* database_;
};
pgtest::TestDatabase* PgSecurityTest::database_ = nullptr;

TEST_F(PgSecurityTest, TheServerChecksLogons) {
    pgtest::Admin admin(Name());
    PGconn* c = admin.conn();
    oracle::PgCreateUser(c, Name(), "CAROL", std::string("first"));
    oracle::PgCreateUser(c, Name(), "Dora", std::string("dora"));  // a quoted name
    oracle::PgGrantSystemPrivilege(c, Name(), "CREATE SESSION", "Dora");
    struct Case {
        const char *user, *password;
        int code;
    };
    // 1017 stands for a failed name or password, and an unknown name gets the same code as a wrong
    // password. 1045 means the password was right but CREATE SESSION is missing. "Dora" was
    // created in mixed case, so DORA is another name and is not found.
    const Case cases[] = {
        {"ALICE", "pw-Users'1", 0}, {"ALICE", "pw-users'1", 1017},
        {"ALICE", "", 1017},        {"NOBODY", "pw-Users'1", 1017},
        {"CAROL", "first", 1045},  // no CREATE SESSION
        {"KORVA_GER", "", 1017},   // no authentication: never logs on
        {"Dora", "dora", 0},        {"DORA", "dora", 1017},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.user) + "/" + k.password);
        EXPECT_EQ(LogonCode(k.user, k.password), k.code);
    }
    // CREATE SESSION through a role counts; taken away, the logon is refused again.
    oracle::PgCreateRole(c, Name(), "CONNECTERS", std::nullopt);
    oracle::PgGrantSystemPrivilege(c, Name(), "CREATE SESSION", "CONNECTERS");
    // CAROL never gets CREATE SESSION herself, so the logon that now succeeds can only come from
    // the role.
    oracle::PgGrantRole(c, Name(), "CONNECTERS", "CAROL");
    EXPECT_EQ(LogonCode("CAROL", "first"), 0);
    oracle::PgAlterUserPassword(c, Name(), "CAROL", "second");
    EXPECT_EQ(LogonCode("CAROL", "first"), 1017);
    EXPECT_EQ(LogonCode("CAROL", "second"), 0);
    oracle::PgRevokeRole(c, Name(), "CONNECTERS", "CAROL");
    // The code is 1045 and not 1017: the new password is still accepted, and only the right that
    // came through CONNECTERS is gone.
    EXPECT_EQ(LogonCode("CAROL", "second"), 1045);
    // A user made without authentication logs on once given a password.
    oracle::PgCreateUser(c, Name(), "ERIN", std::nullopt);
    oracle::PgGrantSystemPrivilege(c, Name(), "CREATE SESSION", "ERIN");
    // ERIN already holds CREATE SESSION, so this 1017 comes from the missing password alone.
    EXPECT_EQ(LogonCode("ERIN", "x"), 1017);
    oracle::PgAlterUserPassword(c, Name(), "ERIN", "erin-pw");
    EXPECT_EQ(LogonCode("ERIN", "erin-pw"), 0);
    // The password role logs on with its password (what SET ROLE relies on) and nothing else.
    EXPECT_EQ(LogonCode("KORVA_USER", kRolePassword), 0);
    EXPECT_EQ(LogonCode("KORVA_USER", kPassword), 1017);
    for (const char* user : {"CAROL", "Dora", "ERIN"}) oracle::PgDropUser(c, Name(), user, false);
    oracle::PgDropRole(c, Name(), "CONNECTERS");
}

TEST_F(PgSecurityTest, PasswordsNeverReachStatementText) {
    pgtest::Admin admin(Name());
    // log_statement is set for one session, so the password calls below have to run on this same
    // connection for their text to reach the log.
    PGconn* c = admin.conn();
    // Every statement of this session goes to the server log.
    admin.Exec("set log_statement = 'all'");
    // One secret for each of the four calls that take a password: create and alter, for a user and
    // for a role. A leak can thus be traced to the call that caused it.
    const std::string secrets[] = {"Clear-Text-4711", "Clear-Text-4712", "Clear-Text-4713",
                                   "Clear-Text-4714"};
    oracle::PgCreateUser(c, Name(), "FRANK", secrets[0]);
    oracle::PgAlterUserPassword(c, Name(), "FRANK", secrets[1]);
    oracle::PgCreateRole(c, Name(), "AUDITED", secrets[2]);
    oracle::PgAlterRolePassword(c, Name(), "AUDITED", secrets[3]);
    EXPECT_EQ(LogonCode("FRANK", secrets[1]), 1045);  // the password was taken (no CONNECT)
    EXPECT_EQ(LogonCode("AUDITED", secrets[3]), 0);
    // For an idle session pg_stat_activity keeps the text of its last statement. It is read
    // through a second connection, because a query on c would find itself. The logons in between
    // use connections of their own, so the last statement on c is still the change of the password
    // of AUDITED.
    const std::string last = pgtest::Admin()
                                 .Rows("select query from pg_stat_activity where pid = " +
                                       std::to_string(PQbackendPID(c)))
                                 .at(0);
    // "SCRAM-SHA-256$" begins PostgreSQL's stored form of a password. Finding it here shows that
    // the hash was made on the client and that the statement carried the hash in place of the
    // password.
    EXPECT_NE(last.find("SCRAM-SHA-256$"), std::string::npos) << last;
    EXPECT_EQ(last.find(secrets[3]), std::string::npos);
    // The log of scripts/pg-cluster lies beside the data folder.
    const std::vector<std::string> log = admin.Rows(
        "select pg_read_file(f) from (select current_setting('data_directory') || '/../log') "
        "p(f) where (pg_stat_file(f, true)).size is not null");
    // With true as its second argument pg_stat_file gives null for a missing file, so the where
    // clause leaves no row and the query does not fail.
    if (log.empty()) GTEST_SKIP() << "no server log beside the data folder";
    // This must be found before the next check means anything: it proves that the log holds the
    // statements of this session, so the absence of the secrets is no accident.
    EXPECT_NE(log[0].find("\"frank@" + Name() + "\" inherit login password 'SCRAM-SHA-256$"),
              std::string::npos);
    for (const std::string& secret : secrets) EXPECT_EQ(log[0].find(secret), std::string::npos);
    oracle::PgDropUser(c, Name(), "FRANK", false);
    oracle::PgDropRole(c, Name(), "AUDITED");
}

TEST_F(PgSecurityTest, APasswordRoleIsReachedOnlyWithItsPassword) {
    auto alice = Logon("ALICE", kPassword);
    // Granted KORVA_USER, ALICE still reads nothing of it on her own connection, nor by
    // switching to the role there.
    EXPECT_EQ(SqlCode(alice->conn(), "select * from korva_ger.alcada_wf"), 1031);
    EXPECT_EQ(SqlCode(alice->conn(), "set role \"korva_user@" + Name() + "\""), 1031);
    const oracle::PgPrivileges own = oracle::PgLoadPrivileges(alice->conn(), Name(), "ALICE");
    // The load names the role as one that ALICE may enable with a password, but counts none of its
    // rights as hers. That is why the table is absent from objectPrivileges below.
    EXPECT_EQ(own.passwordRoles, std::set<std::string>{"KORVA_USER"});
    EXPECT_EQ(own.systemPrivileges, std::set<std::string>{"CREATE SESSION"});
    EXPECT_EQ(own.objectPrivileges.count("KORVA_GER.ALCADA_WF"), 0u);
    // Nor can she write herself into the catalogue of who may enable which role.
    EXPECT_EQ(SqlCode(alice->conn(), "insert into \"ora$cat\".role_grants values ('bob@" + Name() +
                                       "', 'korva_user@" + Name() + "')"),
              1031);

    const std::string target = database_->Locator();
    // ALICE is granted the role, so the wrong password is what fails here, with 1979. Without the
    // grant the code is 1924, as BOB shows further down, even with the right password.
    EXPECT_EQ(OraCode([&] {
                  oracle::PgOpenRoleConnection(alice->conn(), target, Name(), "ALICE", "KORVA_USER",
                                               "wrong");
              }),
              1979);
    // The role is enabled by a second connection that is logged on as the role itself. ALICE's own
    // connection stays as it was, and the role's rights exist on the new one only.
    auto role = oracle::PgOpenRoleConnection(alice->conn(), target, Name(), "ALICE",
                                                         "KORVA_USER", kRolePassword);
    EXPECT_EQ(Sql(role->conn(), "select empresa from korva_ger.alcada_wf"),
              std::vector<std::string>{"10"});
    EXPECT_EQ(SqlCode(role->conn(), "update korva_ger.alcada_wf set empresa = 11"), 1031);
    // The server sees the role as the logged-on user here, so the setting ora.user is what still
    // tells that ALICE is behind the connection.
    EXPECT_EQ(Sql(role->conn(), "select current_setting('ora.user')"),
              std::vector<std::string>{"ALICE"});
    const oracle::PgPrivileges enabled = oracle::PgLoadPrivileges(role->conn(), Name(), "KORVA_USER");
    EXPECT_EQ(enabled.objectPrivileges.at("KORVA_GER.ALCADA_WF"),
              (std::set<std::string>{"INSERT", "SELECT"}));

    // BOB is not granted the role: not even its password opens it to him, until a role
    // he holds is granted it.
    auto bob = Logon("BOB", kPassword);
    // Tries the same opening three times: before CLERKS exists, while BOB holds it, and after it
    // is dropped. The connection it opens is closed on return.
    auto bobOpens = [&] {
        oracle::PgOpenRoleConnection(bob->conn(), target, Name(), "BOB", "KORVA_USER", kRolePassword);
    };
    EXPECT_EQ(OraCode(bobOpens), 1924);
    // ... and he does not see whom it is granted to.
    EXPECT_EQ(Sql(bob->conn(), "select count(*) from \"ora$cat\".role_grants"),
              std::vector<std::string>{"0"});
    pgtest::Admin admin(Name());
    oracle::PgCreateRole(admin.conn(), Name(), "CLERKS", std::nullopt);
    // The grant reaches BOB in two steps, KORVA_USER to CLERKS and CLERKS to BOB, so the check has
    // to follow roles granted to roles.
    oracle::PgGrantRole(admin.conn(), Name(), "KORVA_USER", "CLERKS");
    oracle::PgGrantRole(admin.conn(), Name(), "CLERKS", "BOB");
    EXPECT_EQ(OraCode(bobOpens), 0);
    // CLERKS has no password and counts at once. KORVA_USER, which comes with it, is not among the
    // roles in force.
    EXPECT_EQ(oracle::PgLoadPrivileges(bob->conn(), Name(), "BOB").roles,
              std::set<std::string>{"CLERKS"});
    // Still no way around the password on his own connection.
    EXPECT_EQ(SqlCode(bob->conn(), "select * from korva_ger.alcada_wf"), 1031);
    oracle::PgDropRole(admin.conn(), Name(), "CLERKS");
    EXPECT_EQ(OraCode(bobOpens), 1924);
}

TEST_F(PgSecurityTest, ObjectGrantsAndRevokesAreTheServers) {
    pgtest::Admin admin(Name());
    PGconn* c = admin.conn();
    auto bob = Logon("BOB", kPassword);
    // Reads the rights anew on BOB's open connection at each call, so the checks also show that
    // grants and revokes reach a session without a new logon.
    auto privileges = [&] {
        return oracle::PgLoadPrivileges(bob->conn(), Name(), "BOB").objectPrivileges;
    };
    using Privs = std::map<std::string, std::set<std::string>>;
    EXPECT_EQ(privileges(), Privs{});

    // Tables: what the grant gives, the server allows, and the load reports.
    oracle::PgGrantObjectPrivileges(c, Name(), PgObjectKind::Table, "KORVA_GER", "OBJETO_CUSTO",
                                    {"ALL"}, "BOB");
    oracle::PgRevokeObjectPrivileges(c, Name(), PgObjectKind::Table, "KORVA_GER", "OBJETO_CUSTO",
                                     {"DELETE", "UPDATE"}, "BOB");
    // ALL gave the four table rights and more; after DELETE and UPDATE are taken back, INSERT and
    // SELECT are what the load reports.
    EXPECT_EQ(privileges(), (Privs{{"KORVA_GER.OBJETO_CUSTO", {"INSERT", "SELECT"}}}));
    EXPECT_EQ(SqlCode(bob->conn(), "insert into korva_ger.objeto_custo values (1)"), 0);
    EXPECT_EQ(SqlCode(bob->conn(), "delete from korva_ger.objeto_custo"), 1031);

    // Sequences: SELECT is NEXTVAL and CURRVAL.
    oracle::PgGrantObjectPrivileges(c, Name(), PgObjectKind::Sequence, "KORVA_GER", "SQ_ALCADA_WF",
                                    {"SELECT"}, "BOB");
    EXPECT_EQ(Sql(bob->conn(), "select nextval('korva_ger.sq_alcada_wf')"),
              std::vector<std::string>{"1"});
    // currval is kept per session, so it has to run on the connection that drew the value. The
    // sequence is new, which is why both give 1.
    EXPECT_EQ(Sql(bob->conn(), "select currval('korva_ger.sq_alcada_wf')"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(privileges().at("KORVA_GER.SQ_ALCADA_WF"), std::set<std::string>{"SELECT"});

    // Routines: the owner role's functions are closed to PUBLIC until granted; a
    // package's grant covers its member functions.
    const std::string call = "select korva_ger.\"pkg_regras.gerar\"(1)";
    EXPECT_EQ(SqlCode(bob->conn(), call), 1031);
    oracle::PgGrantObjectPrivileges(c, Name(), PgObjectKind::Routine, "KORVA_GER", "PKG_REGRAS",
                                    {"EXECUTE"}, "BOB");
    // gerar returns e + 1, so the argument 1 gives 2. limpar is called next although no grant
    // names it: the one grant on PKG_REGRAS opened both functions.
    EXPECT_EQ(Sql(bob->conn(), call), std::vector<std::string>{"2"});
    EXPECT_EQ(Sql(bob->conn(), "select korva_ger.\"pkg_regras.limpar\"()"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(privileges().at("KORVA_GER.PKG_REGRAS"), std::set<std::string>{"EXECUTE"});

    // Through a role, and to PUBLIC.
    oracle::PgCreateRole(c, Name(), "READERS", std::nullopt);
    oracle::PgGrantObjectPrivileges(c, Name(), PgObjectKind::Table, "KORVA_GER", "ALCADA_WF",
                                    {"SELECT"}, "READERS");
    oracle::PgGrantRole(c, Name(), "READERS", "BOB");
    EXPECT_EQ(Sql(bob->conn(), "select id from korva_ger.alcada_wf"), std::vector<std::string>{"1"});
    oracle::PgDropRole(c, Name(), "READERS");
    EXPECT_EQ(SqlCode(bob->conn(), "select id from korva_ger.alcada_wf"), 1031);
    oracle::PgGrantObjectPrivileges(c, Name(), PgObjectKind::Table, "KORVA_GER", "ALCADA_WF",
                                    {"SELECT"}, "PUBLIC");
    // What PUBLIC may do is counted among BOB's own rights. The revoke that follows is needed for
    // the empty result at the end of this test and keeps the table closed for the tests that come
    // after.
    EXPECT_EQ(privileges().at("KORVA_GER.ALCADA_WF"), std::set<std::string>{"SELECT"});
    oracle::PgRevokeObjectPrivileges(c, Name(), PgObjectKind::Table, "KORVA_GER", "ALCADA_WF",
                                     {"SELECT"}, "PUBLIC");

    // Every revoke, and the server forgets them all.
    oracle::PgRevokeObjectPrivileges(c, Name(), PgObjectKind::Table, "KORVA_GER", "OBJETO_CUSTO",
                                     {"ALL"}, "BOB");
    oracle::PgRevokeObjectPrivileges(c, Name(), PgObjectKind::Sequence, "KORVA_GER", "SQ_ALCADA_WF",
                                     {"SELECT"}, "BOB");
    oracle::PgRevokeObjectPrivileges(c, Name(), PgObjectKind::Routine, "KORVA_GER", "PKG_REGRAS",
                                     {"EXECUTE"}, "BOB");
    EXPECT_EQ(privileges(), Privs{});
    EXPECT_EQ(SqlCode(bob->conn(), "select nextval('korva_ger.sq_alcada_wf')"), 1031);
    EXPECT_EQ(SqlCode(bob->conn(), call), 1031);
}

TEST_F(PgSecurityTest, RefusedStatementsChangeNothing) {
    pgtest::Admin admin(Name());
    PGconn* c = admin.conn();
    const std::string& n = Name();
    // Not used by name below, but it has to stay open: the case "drop connected user" gets 1940
    // because of this session.
    auto alice = Logon("ALICE", kPassword);
    auto grantObj = [&](PgObjectKind kind, const char* object, const char* priv,
                        const char* grantee) {
        // Captures by copy, because the returned function runs after grantObj has returned and its
        // parameters are gone.
        return [=] {
            oracle::PgGrantObjectPrivileges(c, n, kind, "KORVA_GER", object, {priv}, grantee);
        };
    };
    auto revokeObj = [&](PgObjectKind kind, const char* object, const char* priv) {
        return [=] {
            oracle::PgRevokeObjectPrivileges(c, n, kind, "KORVA_GER", object, {priv}, "BOB");
        };
    };
    struct Case {
        const char* id;
        std::function<void()> run;
        int code;
    };
    // The cases run from top to bottom and some build on earlier ones. "password of a plain role"
    // creates PLAIN, which the later role cases use, and "grant circular" adds INNER. Moving or
    // removing these two changes what the others meet.
    const Case cases[] = {
        {"user exists", [&] { oracle::PgCreateUser(c, n, "ALICE", std::string("x")); }, 1920},
        {"user is a role", [&] { oracle::PgCreateUser(c, n, "KORVA_USER", std::string("x")); },
         1920},
        {"schema exists", [&] { oracle::PgCreateUser(c, n, "ORA", std::string("x")); }, 1920},
        {"role is a user", [&] { oracle::PgCreateRole(c, n, "BOB", std::nullopt); }, 1921},
        {"empty password", [&] { oracle::PgCreateUser(c, n, "GINA", std::string()); }, 988},
        {"alter missing user", [&] { oracle::PgAlterUserPassword(c, n, "GINA", "x"); }, 1918},
        {"alter a role as a user", [&] { oracle::PgAlterUserPassword(c, n, "KORVA_USER", "x"); },
         1918},
        {"drop missing user", [&] { oracle::PgDropUser(c, n, "GINA", true); }, 1918},
        {"drop owner of objects", [&] { oracle::PgDropUser(c, n, "KORVA_GER", false); }, 1922},
        {"drop connected user", [&] { oracle::PgDropUser(c, n, "ALICE", false); }, 1940},
        {"drop missing role", [&] { oracle::PgDropRole(c, n, "ALICE"); }, 1919},
        {"password of a plain role",
         [&] {
             // Creating the role succeeds; the 1979 comes from the next call, since a role made
             // without a password has none to alter.
             oracle::PgCreateRole(c, n, "PLAIN", std::nullopt);
             oracle::PgAlterRolePassword(c, n, "PLAIN", "x");
         },
         1979},
        {"grant missing role", [&] { oracle::PgGrantRole(c, n, "GINA", "BOB"); }, 1919},
        {"grant to missing grantee", [&] { oracle::PgGrantRole(c, n, "PLAIN", "GINA"); }, 1917},
        {"grant role to itself", [&] { oracle::PgGrantRole(c, n, "PLAIN", "PLAIN"); }, 1934},
        {"grant circular",
         [&] {
             oracle::PgCreateRole(c, n, "INNER", std::nullopt);
             oracle::PgGrantRole(c, n, "INNER", "PLAIN");
             // PLAIN already holds INNER from the line before, so this grant would close a ring
             // and is the call that raises 1934.
             oracle::PgGrantRole(c, n, "PLAIN", "INNER");
         },
         1934},
        {"role to PUBLIC", [&] { oracle::PgGrantRole(c, n, "PLAIN", "PUBLIC"); }, 1931},
        {"revoke ungranted role", [&] { oracle::PgRevokeRole(c, n, "PLAIN", "BOB"); }, 1951},
        {"revoke ungranted password role", [&] { oracle::PgRevokeRole(c, n, "KORVA_USER", "BOB"); },
         1951},
        {"session to PUBLIC",
         [&] { oracle::PgGrantSystemPrivilege(c, n, "CREATE SESSION", "PUBLIC"); }, 1931},
        {"revoke ungranted session",
         [&] { oracle::PgRevokeSystemPrivilege(c, n, "CREATE SESSION", "PLAIN"); }, 1952},
        {"revoke ungranted system privilege",
         [&] { oracle::PgRevokeSystemPrivilege(c, n, "CREATE TABLE", "BOB"); }, 1952},
        {"system privilege to missing grantee",
         [&] { oracle::PgGrantSystemPrivilege(c, n, "CREATE TABLE", "GINA"); }, 1917},
        {"missing table", grantObj(PgObjectKind::Table, "NADA", "SELECT", "BOB"), 942},
        {"sequence as a table", grantObj(PgObjectKind::Table, "SQ_ALCADA_WF", "SELECT", "BOB"),
         942},
        {"missing sequence", grantObj(PgObjectKind::Sequence, "ALCADA_WF", "SELECT", "BOB"), 2289},
        {"missing routine", grantObj(PgObjectKind::Routine, "PKG", "EXECUTE", "BOB"), 4042},
        {"EXECUTE on a table", grantObj(PgObjectKind::Table, "ALCADA_WF", "EXECUTE", "BOB"), 2224},
        {"INSERT on a sequence", grantObj(PgObjectKind::Sequence, "SQ_ALCADA_WF", "INSERT", "BOB"),
         2205},
        {"SELECT on a routine", grantObj(PgObjectKind::Routine, "PKG_REGRAS", "SELECT", "BOB"),
         2225},
        {"object to missing grantee", grantObj(PgObjectKind::Table, "ALCADA_WF", "SELECT", "GINA"),
         1917},
        {"revoke ungranted table", revokeObj(PgObjectKind::Table, "ALCADA_WF", "SELECT"), 1927},
        {"revoke ungranted sequence", revokeObj(PgObjectKind::Sequence, "SQ_ALCADA_WF", "SELECT"),
         1927},
        {"revoke ungranted routine", revokeObj(PgObjectKind::Routine, "PKG_REGRAS", "EXECUTE"),
         1927},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(OraCode(k.run), k.code);
    }
    // Nothing above reached the server's grants or the catalogue.
    EXPECT_EQ(admin.Rows("select count(*) from pg_roles where rolname = 'gina@" + n + "'"),
              std::vector<std::string>{"0"});
    // ALICE and BOB hold CREATE SESSION from Build and the count is still 0, so that privilege is
    // not recorded in this table. A row here would come from a grant of another privilege, such as
    // CREATE TABLE to GINA.
    EXPECT_EQ(admin.Rows("select count(*) from \"ora$cat\".sys_privs"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(oracle::PgLoadPrivileges(c, n, "BOB").objectPrivileges.size(), 0u);
    // Creating ALICE again with the password "x" and dropping her were both refused, so her first
    // password must still work.
    EXPECT_EQ(LogonCode("ALICE", kPassword), 0);
    // These two were made along the way by the cases. Left behind, they would show up in the exact
    // list of roles that the next test compares.
    oracle::PgDropRole(c, n, "INNER");
    oracle::PgDropRole(c, n, "PLAIN");
}

TEST_F(PgSecurityTest, AUsersSchemaAndItsEnd) {
    pgtest::Admin admin(Name());
    PGconn* c = admin.conn();
    oracle::PgCreateUser(c, Name(), "HANK", std::string("hank"));
    oracle::PgGrantSystemPrivilege(c, Name(), "CREATE SESSION", "HANK");
    oracle::PgGrantSystemPrivilege(c, Name(), "CREATE TABLE", "HANK");
    // What the owner role makes in HANK's schema, HANK may use.
    admin.Exec("set role \"" + oracle::PgOwnerRole(Name()) +
               "\"; create table hank.notas(t text); create sequence hank.sq; reset role");
    {
        // The block ends this connection before the user is dropped, as a user with an open
        // session is refused with 1940.
        auto hank = Logon("HANK", "hank");
        // Nobody granted HANK this table or the sequence: the rights come from the objects being
        // made by the owner role in his schema.
        EXPECT_EQ(SqlCode(hank->conn(), "insert into hank.notas values ('x')"), 0);
        EXPECT_EQ(Sql(hank->conn(), "select nextval('hank.sq')"), std::vector<std::string>{"1"});
        EXPECT_EQ(oracle::PgLoadPrivileges(hank->conn(), Name(), "HANK").systemPrivileges,
                  (std::set<std::string>{"CREATE SESSION", "CREATE TABLE"}));
        const oracle::PgPrincipals all = oracle::PgLoadPrincipals(hank->conn(), Name());
        // Both lists are compared whole, so a user or role left over from another test fails here.
        // KORVA_USER maps to true as the role that has a password.
        EXPECT_EQ(all.users, (std::set<std::string>{"ALICE", "BOB", "HANK", "KORVA_GER"}));
        EXPECT_EQ(all.roles, (std::map<std::string, bool>{{"KORVA_USER", true}}));
    }
    // The server ends a backend a moment after its client left.
    for (int i = 0; i < 100 && admin.Rows("select count(*) from pg_stat_activity where usename "
                                          "= 'hank@" +
                                          Name() + "'") != std::vector<std::string>{"0"};
         ++i)
        usleep(20000);
    // The wait above gives up after 100 rounds of 20 ms, about 2 seconds, and a session still open
    // then makes this call fail. The argument true drops the table and the sequence along with the
    // user; with false, a user who has objects is refused with 1922.
    oracle::PgDropUser(c, Name(), "HANK", true);
    EXPECT_EQ(admin.Rows("select count(*) from pg_namespace where nspname = 'hank'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(admin.Rows("select count(*) from \"ora$cat\".sys_privs"),
              std::vector<std::string>{"0"});
    // A dropped user gets the same 1017 as a name that never existed.
    EXPECT_EQ(LogonCode("HANK", "hank"), 1017);
    // The name is free again.
    oracle::PgCreateUser(c, Name(), "HANK", std::nullopt);
    // The new schema is empty, so false is enough this time.
    oracle::PgDropUser(c, Name(), "HANK", false);
}

TEST_F(PgSecurityTest, DatabasesOfOneClusterKeepTheirUsersApart) {
    pgtest::TestDatabase other("_sec2");
    // Makes ALICE and BOB a second time with the same passwords. Roles belong to the whole cluster
    // in PostgreSQL, so this works only because the database name is part of the role name.
    Build(other);
    pgtest::Admin admin(other.name());
    oracle::PgAlterUserPassword(admin.conn(), other.name(), "ALICE", "other-pw");
    EXPECT_EQ(LogonCode("ALICE", "other-pw", &other), 0);
    EXPECT_EQ(LogonCode("ALICE", kPassword, &other), 1017);
    EXPECT_EQ(LogonCode("ALICE", kPassword), 0);
    // One database's user cannot enter the other.
    const std::string role = oracle::PgRoleName("ALICE", Name());
    // ALICE's role of the first database, with its right password, tries the second one. The code
    // is 1045 and not 1017: the server knows the role and accepts the password, but the role has
    // no right to connect there.
    EXPECT_EQ(OraCode([&] { db::PgConnection(other.Locator(), &role, &kPassword); }), 1045);
    // Grants and drops stay in their database.
    oracle::PgGrantObjectPrivileges(admin.conn(), other.name(), PgObjectKind::Table, "KORVA_GER",
                                    "ALCADA_WF", {"SELECT"}, "BOB");
    auto bob = Logon("BOB", kPassword);
    EXPECT_EQ(oracle::PgLoadPrivileges(bob->conn(), Name(), "BOB").objectPrivileges.size(), 0u);
    EXPECT_EQ(SqlCode(bob->conn(), "select * from korva_ger.alcada_wf"), 1031);
    // The other database's BOB can go although a BOB is connected to the first one, since the two
    // are separate server roles. The logon that follows shows that the first is untouched.
    oracle::PgDropUser(admin.conn(), other.name(), "BOB", false);
    EXPECT_EQ(LogonCode("BOB", kPassword), 0);
}

}  // namespace
