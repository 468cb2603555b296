// The PostgreSQL driver against a real server (the throw-away cluster of scripts/pg-cluster):
// logon with the host's user and password and the errors of a failed one, values and
// column descriptions, named parameters, transactions with statement-level undo, the
// server's errors in Oracle's form, and a connection lost in the middle of a transaction.
#include "platform/db/pg_driver.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "pg_test_util.h"
#include "platform/base/datetime.h"
#include "platform/db/connection.h"

namespace {

// Exercises the driver as an ordinary login role on a live cluster, while a separate administrator
// connection creates the tables, hands them to that role and reads the results back. Because the
// administrator looks from outside the tested session, a row it sees has been committed. One
// database and two roles are shared by the whole suite, so each test that needs a table uses a
// name of its own. Failures are compared by Oracle error code, which a small helper extracts from
// the exception.
constexpr const char* kUser = "alcadas_clerk";
constexpr const char* kPassword = "s3cret-Of-The-Clerk";
constexpr const char* kNoLogin = "alcadas_nologin";  // a role that may not log in

class PgDriverTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Without a cluster database_ stays null, which is why the check in SetUp must come before
        // a test body uses it.
        if (pgtest::ClusterConnection().empty()) return;
        database_ = new pgtest::TestDatabase;
        // Roles belong to the cluster and not to one database, so a role left by an interrupted
        // run would make the create fail if it were not dropped first.
        pgtest::Admin().Exec(std::string("drop role if exists ") + kUser + "; create role " +
                             kUser + " login password '" + kPassword + "'");
        pgtest::Admin().Exec(std::string("drop role if exists ") + kNoLogin + "; create role " +
                             kNoLogin + " nologin password '" + kPassword + "'");
        // The public schema is separate in each database, so this grant has to run on a connection
        // to the new one.
        pgtest::Admin(database_->name())
            .Exec(std::string("grant all on schema public to ") + kUser);
    }
    static void TearDownTestSuite() {
        // The database goes before the roles, because PostgreSQL refuses to drop a role that still
        // owns objects or holds privileges. Without a cluster the pointer is null and deleting it
        // does nothing.
        delete database_;
        database_ = nullptr;
        if (!pgtest::ClusterConnection().empty())
            pgtest::Admin().Exec(std::string("drop role if exists ") + kUser + ", " + kNoLogin);
    }
    void SetUp() override { REQUIRE_PG_CLUSTER(); }

    static db::ConnectParams Params(const std::string& user = kUser,
                                    const std::string& password = kPassword) {
        return {{"Database", database_->Locator()}, {"User_Name", user}, {"Password", password}};
    }
    // Each call logs on anew, so two results are two independent server sessions, as the lock test
    // needs.
    static std::unique_ptr<db::Session> Logon() {
        db::RegisterPostgreSQLDriver();
        return db::CreateDriver("PostgreSQL")->Connect(Params());
    }
    static void Exec(db::Session& s, const std::string& sql) { s.Prepare(sql)->Execute(); }
    // The error code of running `sql` on `s` (0 when it ran), with its text in `text`.
    static int ErrorOf(db::Session& s, const std::string& sql, std::string* text = nullptr) {
        try {
            Exec(s, sql);
        } catch (const sys::EDatabaseError& e) {
            // The text is left alone when the statement succeeds, so a caller that reuses one
            // string must clear it between runs or it would see an old message.
            if (text) *text = e.what();
            return e.ErrorCode();
        }
        return 0;
    }
    pgtest::Admin Admin() const { return pgtest::Admin(database_->name()); }

    static pgtest::TestDatabase* database_;
};
pgtest::TestDatabase* PgDriverTest::database_ = nullptr;

// A port of 127.0.0.1 on which nothing listens: bound once by the kernel, then freed.
int ClosedPort() {
#ifdef _WIN32
    // Winsock has to be started before the first socket call; the matching cleanup follows once
    // the socket is closed.
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    const SOCKET fd = socket(AF_INET, SOCK_STREAM, 0);
    int len = sizeof(sockaddr_in);
#else
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    socklen_t len = sizeof(sockaddr_in);
#endif
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still zero, which asks the kernel to choose a free one.
    // getsockname then writes the choice back into the same structure, in network byte order,
    // hence the conversion on return.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
#ifdef _WIN32
    closesocket(fd);
    ::WSACleanup();
#else
    close(fd);
#endif
    return ntohs(a.sin_port);
}

TEST_F(PgDriverTest, LogonUsesTheHostsUserAndPasswordAndReportsRefusalsTheOracleWay) {
    db::RegisterPostgreSQLDriver();
    auto driver = db::CreateDriver("PostgreSQL");
    // The good logon comes first: it shows that the role, password and server work, so the
    // refusals below come from what each case changes.
    auto s = driver->Connect(Params());
    auto q = s->Prepare("select current_user");
    q->Execute();
    ASSERT_TRUE(q->Step());
    EXPECT_EQ(q->ColumnValue(0).AsString(), kUser);

    // A role that may not log in gets 1045 only with its right password. With a wrong one it gets
    // 1017 like an unknown user, so the special code appears only after the password has been
    // proved. The remaining codes separate a missing database, a closed port, missing encryption
    // and a name that is no PostgreSQL locator.
    struct Case {
        const char* id;
        db::ConnectParams params;
        int code;
    } cases[] = {
        {"wrong password", Params(kUser, "wrong"), 1017},
        {"unknown user", Params("nobody_here", kPassword), 1017},
        {"empty password", Params(kUser, ""), 1017},
        {"a role that may not log in", Params(kNoLogin, kPassword), 1045},
        {"... with a wrong password", Params(kNoLogin, "wrong"), 1017},
        {"missing database",
         {{"Database", pgtest::ClusterConnection() + " dbname=no_such_db"},
          {"User_Name", kUser},
          {"Password", kPassword}},
         12514},
        {"no listener",
         {{"Database", "host=127.0.0.1 port=" + std::to_string(ClosedPort()) + " dbname=x"},
          {"User_Name", kUser},
          {"Password", kPassword}},
         12541},
        {"encryption required, the server has none",
         {{"Database", pgtest::ClusterConnection() + " sslmode=require"},
          {"User_Name", kUser},
          {"Password", kPassword}},
         28862},
        {"a file path", {{"Database", "/tmp/erp.db"}}, 12154},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        try {
            driver->Connect(c.params);
            ADD_FAILURE() << "logon accepted";
        } catch (const sys::EDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code) << e.what();
            EXPECT_EQ(std::string(e.what()).find(kPassword), std::string::npos);
            // The whole text is compared for this code, so a wrong password, an empty one and an
            // unknown user cannot be told apart by the message.
            if (c.code == 1017) {
                EXPECT_STREQ(e.what(), "ORA-01017: invalid username/password; logon denied");
            }
        }
    }
}

TEST_F(PgDriverTest, ValuesBindsAndColumnDescriptionsRoundTrip) {
    Admin().Exec(
        "create table vals (id integer primary key, amount numeric(9,2), code numeric(18),"
        " name varchar(40) not null, uf char(2), day date, at timestamp, data bytea,"
        " note text, flag boolean, ratio double precision);"
        "alter table vals owner to alcadas_clerk");
    auto s = Logon();
    // One name used twice is one parameter; casts, literals and comments hold none.
    auto ins = s->Prepare(
        "insert into vals values (:id, :amount, :code, :name || ':not_a_param', :uf::char(2),"
        " :day, :at, :data, /* :nor_this */ E'it''s \\' :x', :ID > 0, :ratio)");
    // The statement has ten placeholders but nine names: :id and :ID are one parameter, listed
    // under the spelling met first. The order is that of first appearance.
    EXPECT_EQ(ins->ParamNames(), (std::vector<std::string>{"id", "amount", "code", "name", "uf",
                                                           "day", "at", "data", "ratio"}));
    const sys::TDateTime day = sys::EncodeDateTime({2026, 3, 1, 0, 0, 0, 0});
    const sys::TDateTime at = sys::EncodeDateTime({2026, 3, 1, 13, 45, 7, 0});
    // The length is passed because the bytes contain a zero, at which a plain C string would end.
    const std::string bytes("a\0\xff", 3);
    ins->Bind("ID", 7);
    ins->Bind("amount", 1234.5);
    ins->Bind("code", int64_t{9007199254740993});  // beyond 2^53: stays exact
    ins->Bind("name", "Ação");
    ins->Bind("uf", "S");
    ins->Bind("day", sys::Variant::FromDateTime(day));
    ins->Bind("at", sys::Variant::FromDateTime(at));
    ins->Bind("data", sys::Variant::FromBytes(bytes));
    EXPECT_THROW(ins->Execute(), sys::EDatabaseError);  // :ratio not bound yet
    // An explicit null counts as bound, so the same statement that was just refused now runs, with
    // its other values still in place.
    ins->Bind("ratio", sys::Variant());
    ins->Execute();
    EXPECT_EQ(ins->RowsAffected(), 1);
    EXPECT_THROW(ins->Bind("nope", 1), sys::EDatabaseError);
    // Text with a NUL would be cut short on its way: refused instead.
    EXPECT_THROW(ins->Bind("name", std::string("a\0b", 3)), sys::EDatabaseError);

    // The columns are checked before :id is bound or anything is executed, so preparing alone must
    // be enough to describe them.
    auto q = s->Prepare("select v.*, amount * 2 as twice from vals v where id = :id");
    ASSERT_EQ(q->ColumnCount(), 12);
    // Numeric columns carry precision and scale, character columns a size, and the others keep -1
    // and 0. A scale of 0 makes code a Decimal, while the 2 of amount makes it DecimalHigh.
    // PostgreSQL does not carry a precision through arithmetic, so twice has -1 for both, and
    // being computed it has no base column.
    struct Expect {
        const char* name;
        db::DriverType type;
        int precision, scale, size;
        bool nullable;
        const char* baseColumn;
    } expected[] = {
        {"id", db::DriverType::Integer, -1, -1, 0, false, "id"},
        {"amount", db::DriverType::DecimalHigh, 9, 2, 0, true, "amount"},
        {"code", db::DriverType::Decimal, 18, 0, 0, true, "code"},
        {"name", db::DriverType::String, -1, -1, 40, false, "name"},
        {"uf", db::DriverType::String, -1, -1, 2, true, "uf"},
        {"day", db::DriverType::DateTime, -1, -1, 0, true, "day"},
        {"at", db::DriverType::DateTime, -1, -1, 0, true, "at"},
        {"data", db::DriverType::Blob, -1, -1, 0, true, "data"},
        {"note", db::DriverType::Memo, -1, -1, 0, true, "note"},
        {"flag", db::DriverType::Integer, -1, -1, 0, true, "flag"},
        {"ratio", db::DriverType::Float, -1, -1, 0, true, "ratio"},
        {"twice", db::DriverType::DecimalHigh, -1, -1, 0, true, ""},
    };
    for (int i = 0; i < q->ColumnCount(); ++i) {
        const auto& c = q->Column(i);
        const Expect& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.name, e.name);
        EXPECT_EQ(c.type, e.type);
        EXPECT_EQ(c.precision, e.precision);
        EXPECT_EQ(c.scale, e.scale);
        EXPECT_EQ(c.size, e.size);
        EXPECT_EQ(c.nullable, e.nullable);
        EXPECT_EQ(c.baseColumn, e.baseColumn);
        EXPECT_EQ(c.baseTable, *e.baseColumn ? "public.vals" : "");
    }
    q->Bind("id", 7);
    q->Execute();
    ASSERT_TRUE(q->Step());
    EXPECT_EQ(q->ColumnValue(0), sys::Variant(7));
    EXPECT_EQ(q->ColumnValue(1), sys::Variant(1234.5));
    // This is 2^53 + 1. A detour through a double would round it to 9007199254740992.
    EXPECT_EQ(q->ColumnValue(2), sys::Variant(int64_t{9007199254740993}));
    EXPECT_EQ(q->ColumnValue(3), sys::Variant("Ação:not_a_param"));
    // PostgreSQL pads char(2) with blanks, and the driver passes the padding on.
    EXPECT_EQ(q->ColumnValue(4), sys::Variant("S "));
    EXPECT_EQ(q->ColumnValue(5), sys::Variant::FromDateTime(day));
    EXPECT_EQ(q->ColumnValue(6), sys::Variant::FromDateTime(at));
    EXPECT_EQ(q->ColumnValue(7), sys::Variant::FromBytes(bytes));
    // After C++ unescaping the SQL literal is E'it''s \' :x'. In an E string the backslash escapes
    // the quote, so :x is still inside the text; a scanner that ended the literal there would have
    // found a tenth parameter.
    EXPECT_EQ(q->ColumnValue(8), sys::Variant("it's ' :x"));
    EXPECT_EQ(q->ColumnValue(9), sys::Variant(1));
    EXPECT_TRUE(q->ColumnValue(10).IsNull());
    EXPECT_EQ(q->ColumnValue(11), sys::Variant(2469.0));
    EXPECT_FALSE(q->Step());
    // Run again with another value, as a dataset reopening does.
    q->Bind("id", 8);
    // Executing again must discard the finished result and use the new value. No row has id 8, so
    // the very first Step reports the end.
    q->Execute();
    EXPECT_FALSE(q->Step());
}

TEST_F(PgDriverTest, StatementsOfTheSameTextShareTheServersWorkSafely) {
    Admin().Exec(
        "create table again (id integer); insert into again values (1), (2);"
        "alter table again owner to alcadas_clerk");
    auto s = Logon();
    const std::string sql = "select * from again where id >= :id order by id";
    // Two live statements of one text each have their own cursor.
    auto a = s->Prepare(sql);
    auto b = s->Prepare(sql);
    a->Bind("id", 1);
    b->Bind("id", 2);
    a->Execute();
    b->Execute();
    ASSERT_TRUE(a->Step() && b->Step());
    // b was executed after a, yet a still delivers the row for its own value. With one shared
    // cursor the second run would have replaced the first result.
    EXPECT_EQ(a->ColumnValue(0), sys::Variant(1));
    EXPECT_EQ(b->ColumnValue(0), sys::Variant(2));
    // Both statements are released before the table changes, so that the next Prepare of this text
    // can meet server work kept from them.
    a.reset();
    b.reset();
    // A statement kept from before a table change yields the table's new columns.
    Exec(*s, "alter table again add column name varchar(10) default 'x'");
    // PostgreSQL will not run a prepared statement whose result columns have changed since, and
    // the star now covers one column more. The driver therefore has to prepare the text afresh
    // rather than reuse the old statement or its one-column description.
    auto c = s->Prepare(sql);
    c->Bind("id", 2);
    c->Execute();
    ASSERT_EQ(c->ColumnCount(), 2);
    ASSERT_TRUE(c->Step());
    EXPECT_EQ(c->ColumnValue(1), sys::Variant("x"));
    EXPECT_EQ(c->Column(1).size, 10);
    EXPECT_EQ(c->Column(1).baseTable, "public.again");
    EXPECT_EQ(c->Column(1).baseColumn, "name");
}

TEST_F(PgDriverTest, ServerErrorsComeInOracleForm) {
    Admin().Exec(
        "create table errs (id integer primary key, name varchar(3) not null, n numeric(3));"
        "alter table errs owner to alcadas_clerk;"
        "create table secret (x integer)");
    auto s = Logon();
    Exec(*s, "insert into errs values (1, 'a', 1)");
    std::string text;
    EXPECT_EQ(ErrorOf(*s, "insert into errs values (1, 'b', 1)", &text), 1);
    // The name in brackets is the one PostgreSQL gives a primary key by default, the table name
    // followed by _pkey.
    EXPECT_EQ(text, "ORA-00001: unique constraint (errs_pkey) violated");
    // The values sit just past the limits: 'long' has four characters for varchar(3), and 1000
    // needs four digits where numeric(3) ends at 999. The table secret stays with the
    // administrator, so it shows that a forbidden table gives 1031 while an absent one gives 942.
    const struct {
        const char* sql;
        int code;
    } cases[] = {
        {"insert into errs values (2, null, 1)", 1400},
        {"insert into errs values (2, 'long', 1)", 12899},
        {"insert into errs values (2, 'a', 1000)", 1438},
        {"insert into errs values (2, 'a', 'x')", 1722},
        {"select 1 / 0", 1476},
        {"select * from no_such_table", 942},
        {"select no_such_column from errs", 904},
        {"select * from secret", 1031},
        {"selec 1", 900},
        {"select 1; select 2", 900},
        // Any other refusal still carries an Oracle code (and the server's reason).
        {"select $1 is null", 600},
        {"select 1 from errs where n = 'x'::date", 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ErrorOf(*s, c.sql, &text), c.code) << text;
        EXPECT_FALSE(text.empty());
        text.clear();
    }
}

TEST_F(PgDriverTest, AFailingStatementInATransactionIsUndoneAloneAsInOracle) {
    Admin().Exec("create table tx (id integer primary key); alter table tx owner to alcadas_clerk");
    auto s = Logon();
    s->StartTransaction();
    EXPECT_TRUE(s->InTransaction());
    Exec(*s, "insert into tx values (1)");
    // PostgreSQL by itself rejects further statements in a transaction after an error, until a
    // rollback. The driver has to undo the failed statement alone, whether it failed while running
    // or while being prepared, or the insert of 2 would fail as well and the 1 would be lost.
    EXPECT_EQ(ErrorOf(*s, "insert into tx values (1)"), 1);               // fails running
    EXPECT_EQ(ErrorOf(*s, "insert into no_such_table values (1)"), 942);  // fails preparing
    Exec(*s, "insert into tx values (2)");                                // the transaction goes on
    EXPECT_TRUE(Admin().Rows("select id from tx").empty());               // nothing visible yet
    s->Commit();
    EXPECT_FALSE(s->InTransaction());
    EXPECT_EQ(Admin().Rows("select id from tx order by id"), (std::vector<std::string>{"1", "2"}));

    s->StartTransaction();
    Exec(*s, "delete from tx");
    s->Rollback();
    Exec(*s, "insert into tx values (3)");  // outside a transaction: committed at once
    // Rows 1 and 2 show that the delete was undone, and row 3 shows that the session returned to
    // committing each statement by itself.
    EXPECT_EQ(Admin().Rows("select id from tx order by id"),
              (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(PgDriverTest, ALostConnectionRollsBackOnTheServerAndTheConnectionReopens) {
    Admin().Exec("create table lost (id integer); alter table lost owner to alcadas_clerk");
    db::TConnection c;
    c.SetDriverName("PostgreSQL");
    for (const auto& [k, v] : Params()) c.Params().SetValue(k, v);
    c.Open();
    c.StartTransaction();
    c.ExecSQL("insert into lost values (1)");
    // The filter matches the clerk's sessions in this database only, so the administrator's own
    // connection survives to do the later checks.
    Admin().Exec(
        "select pg_terminate_backend(pid) from pg_stat_activity where usename = "
        "'alcadas_clerk' and datname = current_database()");
    std::string text;
    // The two attempts expect different codes. The first statement discovers the loss and gets
    // 3113; the second finds the connection already known as lost and gets 3114.
    try {
        c.ExecSQL("insert into lost values (2)");
        ADD_FAILURE() << "the statement ran on a closed connection";
    } catch (const sys::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "ORA-03113: end-of-file on communication channel");
    }
    try {
        c.ExecSQL("insert into lost values (3)");
        ADD_FAILURE() << "the statement ran on a closed connection";
    } catch (const sys::EDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 3114) << e.what();
    }
    // A transaction whose connection is gone counts as ended. The server has rolled back the row 1
    // that was inserted before the loss, so the table is empty.
    EXPECT_FALSE(c.InTransaction());
    EXPECT_TRUE(Admin().Rows("select id from lost").empty());  // nothing half-written

    // Reconnecting gives a working session again.
    c.Close();
    for (const auto& [k, v] : Params()) c.Params().SetValue(k, v);
    c.Open();
    c.ExecSQL("insert into lost values (:v)", {{"v", 4}});
    // The 4 stands alone: reconnecting repeats neither the lost insert of 1 nor the refused ones
    // of 2 and 3.
    EXPECT_EQ(Admin().Rows("select id from lost"), (std::vector<std::string>{"4"}));
}

TEST_F(PgDriverTest, AWriterWaitingTooLongForALockGetsOra00054) {
    Admin().Exec(
        "create table locked (id integer primary key, n integer);"
        "insert into locked values (1, 0); alter table locked owner to alcadas_clerk");
    auto a = Logon();
    auto b = Logon();
    a->StartTransaction();
    Exec(*a, "update locked set n = 1 where id = 1");
    // The setting belongs to session b alone. Without a limit its update would wait for the row
    // that a has locked, and since both sessions run in this one thread, a could never reach its
    // commit and the test would hang.
    Exec(*b, "set lock_timeout = '200ms'");
    EXPECT_EQ(ErrorOf(*b, "update locked set n = 2 where id = 1"), 54);
    a->Commit();
    // The commit has released the row lock, so the statement that was refused now succeeds, and
    // the final n is 2 rather than the 1 written by a.
    Exec(*b, "update locked set n = 2 where id = 1");
    EXPECT_EQ(Admin().Rows("select n from locked"), (std::vector<std::string>{"2"}));
}

}  // namespace
