// A copy of an engine database on a PostgreSQL server (CopyDatabase on two databases of
// the throw-away cluster of scripts/pg-cluster; skipped without one): the copy's data,
// sequences, users, roles and grants, each user and role its own, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "../db/pg_test_util.h"
#include "oracle_fixture.h"
#include "platform/db/pg_connection.h"
#include "platform/oracle/postgres/pg_names.h"

namespace {

const std::string kAlice = "Alice#2024", kBob = "Bob#2024", kRolePassword = "Papel#2024";

// A database name of the cluster that is dropped at the end with its roles, whether a
// test made it or not.
class DroppedAtEnd {
  public:
    explicit DroppedAtEnd(std::string name) : name_(std::move(name)) { Drop(); }
    ~DroppedAtEnd() { Drop(); }
    const std::string& name() const { return name_; }
    std::string Locator() const { return pgtest::ClusterConnection() + " dbname=" + name_; }
    bool Exists() const {
        return !pgtest::Admin()
                    .Rows("select 1 from pg_database where datname = '" + name_ + "'")
                    .empty();
    }
    size_t Roles() const {
        return pgtest::Admin()
            .Rows("select 1 from pg_roles where rolname like '%@" + name_ + "'")
            .size();
    }

  private:
    void Drop() const { pgtest::DropDatabase(name_); }
    std::string name_;
};

// The source: owner KORVA with a table and a sequence; ALICE reads the table through the
// role LEITOR and uses the sequence; BOB may enable the password role KUSER, which may
// read and insert; the sequence has handed out two values.
class PgCopyTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (pgtest::ClusterConnection().empty()) return;
        source_ = new pgtest::TestDatabase("_src");
        oracle::CreateDatabase(source_->Locator());
        auto admin = oracle::Session::OpenAdministrative(source_->Locator());
        for (const std::string& sql : {
                 std::string("CREATE USER KORVA NO AUTHENTICATION"),
                 "CREATE USER ALICE IDENTIFIED BY \"" + kAlice + "\"",
                 "CREATE USER BOB IDENTIFIED BY \"" + kBob + "\"",
                 std::string("GRANT CREATE SESSION TO ALICE"),
                 std::string("GRANT CREATE SESSION TO BOB"),
                 std::string("CREATE ROLE LEITOR"),
                 "CREATE ROLE KUSER IDENTIFIED BY \"" + kRolePassword + "\"",
                 std::string("CREATE TABLE KORVA.T (ID NUMBER(9) PRIMARY KEY, NOME VARCHAR2(20))"),
                 std::string("CREATE SEQUENCE KORVA.SQ NOCACHE"),
                 std::string("GRANT SELECT ON KORVA.T TO LEITOR"),
                 std::string("GRANT LEITOR TO ALICE"),
                 std::string("GRANT SELECT ON KORVA.SQ TO ALICE"),
                 std::string("GRANT SELECT, INSERT ON KORVA.T TO KUSER"),
                 std::string("GRANT KUSER TO BOB"),
             })
            admin->Execute(sql);
        admin->Execute("INSERT INTO KORVA.T VALUES (KORVA.SQ.NEXTVAL, 'um')");
        admin->Execute("INSERT INTO KORVA.T VALUES (KORVA.SQ.NEXTVAL, 'dois')");
    }
    static void TearDownTestSuite() {
        delete source_;
        source_ = nullptr;
    }
    void SetUp() override { REQUIRE_PG_CLUSTER(); }

    static std::string Source() { return source_->Locator(); }
    static std::string Name(const std::string& suffix) { return source_->name() + suffix; }

    // The rows of every dictionary view, sorted, as the administrator sees them.
    static std::vector<std::string> Dictionary(const std::string& locator) {
        auto admin = oracle::Session::OpenAdministrative(locator);
        std::vector<std::string> out;
        for (const char* view : {"DBA_USERS", "DBA_ROLES", "DBA_ROLE_PRIVS", "DBA_SYS_PRIVS",
                                 "DBA_TAB_PRIVS", "DBA_SEQUENCES", "DBA_TABLES"}) {
            for (auto& row : admin->Query(std::string("select * from ") + view).rows) {
                std::string line = view;
                for (auto& v : row) line += "|" + v.AsString();
                out.push_back(line);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    static int LogonCode(const std::string& locator, const std::string& role,
                         const std::string& password) {
        try {
            db::PgConnection c(locator, &role, &password);
        } catch (const sys::EDatabaseError& e) {
            return e.ErrorCode();
        }
        return 0;
    }

    static pgtest::TestDatabase* source_;
};

pgtest::TestDatabase* PgCopyTest::source_ = nullptr;

TEST_F(PgCopyTest, TheCopyHasTheDataAndUsersAndRolesOfItsOwn) {
    DroppedAtEnd copy(Name("_copia"));
    oracle::CopyDatabase(Source(), copy.Locator());

    // The source's users log on to the copy with their own passwords and have its data;
    // the sequence goes on from where it was.
    auto alice = oracle::Session::Logon(copy.Locator(), "alice", kAlice);
    EXPECT_EQ(alice->Query("select nome from korva.t order by id").rows.size(), 2u);
    EXPECT_EQ(alice->Query("select korva.sq.nextval from dual").rows.at(0).at(0).AsInteger(), 3);
    EXPECT_ORA(alice->Execute("INSERT INTO KORVA.T VALUES (9, 'x')"), "ORA-01031");
    auto bob = oracle::Session::Logon(copy.Locator(), "bob", kBob);
    bob->Execute("SET ROLE KUSER IDENTIFIED BY \"" + kRolePassword + "\"");
    bob->Execute("INSERT INTO KORVA.T VALUES (10, 'dez')");
    EXPECT_EQ(bob->Query("select count(*) from korva.t").rows.at(0).at(0).AsInteger(), 3);
    // The same grants, named alike, in the dictionary of both.
    EXPECT_EQ(Dictionary(copy.Locator()), Dictionary(Source()));

    // The server refuses BOB on his own connection (no grant), and the source's roles in
    // the copy; the copy's users cannot log on to the source, nor the source's to the copy.
    const std::string bobRole = oracle::PgRoleName("BOB", copy.name());
    db::PgConnection bobRaw(copy.Locator(), &bobRole, &kBob);
    EXPECT_ORA(bobRaw.Command("select * from korva.t"), "ORA-01031");
    const std::string srcAlice = oracle::PgRoleName("ALICE", source_->name()),
                      copyAlice = oracle::PgRoleName("ALICE", copy.name());
    EXPECT_NE(LogonCode(copy.Locator(), srcAlice, kAlice), 0);
    EXPECT_NE(LogonCode(Source(), copyAlice, kAlice), 0);
    EXPECT_NE(
        LogonCode(copy.Locator(), oracle::PgRoleName("KUSER", source_->name()), kRolePassword), 0);
    pgtest::Admin inCopy(copy.name());
    EXPECT_EQ(inCopy.Rows("select count(*) from pg_shdepend d join pg_roles r on r.oid = "
                          "d.refobjid where d.dbid = (select oid from pg_database where datname "
                          "= current_database()) and r.rolname like '%@" +
                          source_->name() + "'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(inCopy.Rows("select datdba::regrole::text from pg_database where datname = "
                          "current_database()"),
              std::vector<std::string>{"\"" + oracle::PgOwnerRole(copy.name()) + "\""});
    EXPECT_EQ(inCopy.Rows("select role from \"ora$cat\".principals where role not like '%@" +
                          copy.name() + "'"),
              std::vector<std::string>{});

    // The source goes on unchanged, its sequence its own.
    auto srcAliceSession = oracle::Session::Logon(Source(), "alice", kAlice);
    EXPECT_EQ(srcAliceSession->Query("select count(*) from korva.t").rows.at(0).at(0).AsInteger(),
              2);
    EXPECT_EQ(
        srcAliceSession->Query("select korva.sq.nextval from dual").rows.at(0).at(0).AsInteger(),
        3);
}

TEST_F(PgCopyTest, RefusalsLeaveNothingBehind) {
    DroppedAtEnd copy(Name("_recusa"));
    // A copy between a file and a server, either way.
    EXPECT_ORA(oracle::CopyDatabase(Source(), "/tmp/nunca-" + copy.name() + ".db"), "ORA-01501");
    EXPECT_ORA(oracle::CopyDatabase("/tmp/nada-" + copy.name() + ".db", copy.Locator()),
               "ORA-01501");
    // Another server (another port of this host).
    EXPECT_ORA(oracle::CopyDatabase(Source(), "host=127.0.0.1 port=1 dbname=" + copy.name()),
               "ORA-01501");
    // A database of the cluster that is not the engine's.
    EXPECT_ORA(
        oracle::CopyDatabase(pgtest::ClusterConnection() + " dbname=postgres", copy.Locator()),
        "ORA-01034");
    // The source in use: refused after the server's short wait, never a hang.
    {
        auto session = oracle::Session::OpenAdministrative(Source());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_ORA(oracle::CopyDatabase(Source(), copy.Locator()), "ORA-01501");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
    EXPECT_FALSE(copy.Exists());
    // A copy that exists already is left as it is.
    oracle::CopyDatabase(Source(), copy.Locator());
    EXPECT_ORA(oracle::CopyDatabase(Source(), copy.Locator()), "ORA-01501");
    EXPECT_EQ(oracle::Session::Logon(copy.Locator(), "alice", kAlice)
                  ->Query("select count(*) from korva.t")
                  .rows.at(0)
                  .at(0)
                  .AsInteger(),
              2);
}

// A copy that fails once the server made it (a role name too long for the copy's name)
// drops the database and makes no role.
TEST_F(PgCopyTest, AFailedCopyIsDropped) {
    {
        auto admin = oracle::Session::OpenAdministrative(Source());
        admin->Execute("CREATE USER USUARIO_DE_NOME_BEM_LONGO NO AUTHENTICATION");
    }
    // Room for the owner role's name, not for the long user's.
    std::string name = Name("_");
    name.resize(48, 'x');
    DroppedAtEnd copy(name);
    EXPECT_ORA(oracle::CopyDatabase(Source(), copy.Locator()), "ORA-00972");
    EXPECT_FALSE(copy.Exists());
    EXPECT_EQ(copy.Roles(), 0u);
    oracle::Session::OpenAdministrative(Source())->Execute("DROP USER USUARIO_DE_NOME_BEM_LONGO");
}

}  // namespace
