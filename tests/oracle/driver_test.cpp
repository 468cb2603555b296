// The engine through the data-access driver interface: connecting, column metadata,
// binds, statement reuse, transactions, two sessions and two processes on one file.
#include <cmath>
#include <set>

#include "oracle_fixture.h"
#include "support/child_process.h"

namespace {

// Gives each test a table owned by KORVA_GER, a user without a logon, and a user ana who holds
// only the rights granted here. The tests therefore also depend on the grants: ana can change rows
// and draw sequence values but owns nothing.
class DriverTest : public OracleTest {
  protected:
    void SetUp() override {
        OracleTest::SetUp();
        oracle::RegisterOracleDriver();
        Admin({"CREATE USER KORVA_GER NO AUTHENTICATION", "CREATE USER ana IDENTIFIED BY \"pw\"",
               "GRANT CREATE SESSION TO ana",
               "CREATE TABLE korva_ger.regra (id NUMBER(10) PRIMARY KEY, situacao NUMBER(1) "
               "DEFAULT 0, "
               "valor NUMBER(15,2), taxa NUMBER, nome VARCHAR2(40) NOT NULL, uf CHAR(2), criado "
               "DATE, obs CLOB)",
               "CREATE SEQUENCE korva_ger.sq_regra",
               "GRANT SELECT, INSERT, UPDATE, DELETE ON korva_ger.regra TO ana",
               "GRANT SELECT ON korva_ger.sq_regra TO ana"});
    }
    // Each call makes an independent session on the same file, which the tests with two sessions
    // rely on. The driver is found by name without regard to case: "ora" here, "Ora" in the tests
    // below.
    std::unique_ptr<db::Session> Connect(const std::string& user = "ana",
                                         const std::string& pw = "pw") {
        return db::CreateDriver("ora")->Connect(
            {{"Database", "sqlite:" + path_}, {"User_Name", user}, {"Password", pw}});
    }
};

TEST_F(DriverTest, ConnectChecksCredentialsAndLocator) {
    EXPECT_NO_THROW(Connect());
    // Passwords are case-sensitive: "PW" does not match the "pw" the user was created with.
    EXPECT_ORA(Connect("ana", "PW"), "ORA-01017");
    // A path without the "sqlite:" prefix is also taken as a database file; connecting to a
    // missing one fails instead of creating it.
    EXPECT_ORA(db::CreateDriver("Ora")->Connect(
                   {{"Database", path_ + ".missing"}, {"User_Name", "ana"}, {"Password", "pw"}}),
               "ORA-01034");
    // The top-level domain .invalid is reserved and never resolves, so this fails without
    // depending on a real server.
    EXPECT_ORA(
        db::CreateDriver("Ora")->Connect(
            {{"Database", "postgres://host.invalid/db"}, {"User_Name", "ana"}, {"Password", "pw"}}),
        "ORA-12545");
    // A user and password inside the locator are refused with a different error from an
    // unreachable host; credentials belong in their own settings.
    EXPECT_ORA(
        db::CreateDriver("Ora")->Connect(
            {{"Database", "postgres://ana:pw@host/db"}, {"User_Name", "ana"}, {"Password", "pw"}}),
        "ORA-12154");
}

TEST_F(DriverTest, ColumnMetadataFollowsDeclaredTypes) {
    auto s = Connect();
    // The statement is only prepared, never executed, and the table is empty, so the metadata must
    // come from the declarations and not from values. The grouping lists every plain column
    // because count(*) stands beside them.
    auto st = s->Prepare(
        "select r.id, r.situacao, r.valor, r.taxa, r.nome, r.uf, r.criado, r.obs, nvl(r.situacao, "
        "0) sit, "
        "to_char(r.criado, 'DD/MM/YYYY') dia, count(*) over_all, sysdate agora "
        "from korva_ger.regra r group by r.id, r.situacao, r.valor, r.taxa, r.nome, r.uf, "
        "r.criado, r.obs");
    struct Expect {
        const char* name;
        db::DriverType type;
        int precision, scale, size;
        bool computed;
    };
    // A precision or scale of -1 means none is declared, as for plain NUMBER and the types that
    // are not numeric; size is 0 except for strings. NVL keeps the NUMBER(1) of its argument,
    // giving Decimal 1,0, yet the column counts as computed and so has no base table.
    const Expect expected[] = {
        {"ID", db::DriverType::Decimal, 10, 0, 0, false},
        {"SITUACAO", db::DriverType::Decimal, 1, 0, 0, false},
        {"VALOR", db::DriverType::DecimalHigh, 15, 2, 0, false},
        {"TAXA", db::DriverType::DecimalHigh, -1, -1, 0, false},
        {"NOME", db::DriverType::String, -1, -1, 40, false},
        {"UF", db::DriverType::String, -1, -1, 2, false},
        {"CRIADO", db::DriverType::DateTime, -1, -1, 0, false},
        {"OBS", db::DriverType::Memo, -1, -1, 0, false},
        {"SIT", db::DriverType::Decimal, 1, 0, 0, true},
        {"DIA", db::DriverType::String, -1, -1, 75, true},
        {"OVER_ALL", db::DriverType::Float, -1, -1, 0, true},
        {"AGORA", db::DriverType::DateTime, -1, -1, 0, true},
    };
    ASSERT_EQ(st->ColumnCount(), 12);
    for (int i = 0; i < 12; ++i) {
        const auto& c = st->Column(i);
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(c.name, expected[i].name);
        EXPECT_EQ(c.type, expected[i].type);
        EXPECT_EQ(c.precision, expected[i].precision);
        EXPECT_EQ(c.scale, expected[i].scale);
        EXPECT_EQ(c.size, expected[i].size);
        EXPECT_EQ(c.computed(), expected[i].computed);
        EXPECT_EQ(c.baseTable, expected[i].computed ? "" : "KORVA_GER.REGRA");
    }
    EXPECT_EQ(st->Column(0).baseColumn, "ID");
    // Column 4 is NOME, declared NOT NULL.
    EXPECT_FALSE(st->Column(4).nullable);
}

TEST_F(DriverTest, ValuesBindsAndReuse) {
    auto s = Connect();
    auto ins = s->Prepare(
        "insert into korva_ger.regra (id, valor, taxa, nome, uf, criado, obs) "
        "values (korva_ger.sq_regra.nextval, :valor, :taxa, :nome, :uf, :criado, :obs)");
    // Names are listed in order of appearance, without the colon and in the case written in the
    // SQL.
    EXPECT_EQ(ins->ParamNames(),
              (std::vector<std::string>{"valor", "taxa", "nome", "uf", "criado", "obs"}));
    EXPECT_ORA(ins->Bind("nao_existe", 1), "ORA-01036");
    // Binding accepts another case and a leading colon: "VALOR" and ":taxa" reach the parameters
    // listed above as valor and taxa.
    ins->Bind("VALOR", 10.0);
    ins->Bind(":taxa", 0.125);
    ins->Bind("nome", std::string("Ação"));
    ins->Bind("uf", std::string("S"));
    // The 750 milliseconds are given on purpose: a DATE holds whole seconds, so 14:07:09.750 is
    // read back below as 14:07:09.
    ins->Bind("criado",
              sys::Variant::FromDateTime(sys::EncodeDateTime({2024, 3, 5, 14, 7, 9, 750})));
    // The failed run must not draw from the sequence, since the first stored row is expected to
    // have id 1.
    EXPECT_ORA(ins->Execute(), "ORA-01008: not all variables bound (obs)");
    // Empty text satisfies the check for unbound variables even though it is stored as NULL.
    ins->Bind("obs", std::string(""));
    ins->Execute();
    EXPECT_EQ(ins->RowsAffected(), 1);
    // Only valor and nome are bound again; the other parameters keep their values from the first
    // run, otherwise this run would fail with ORA-01008.
    ins->Bind("valor", sys::Variant());
    ins->Bind("nome", std::string("Segunda"));
    ins->Execute();  // the same statement runs again with new values

    auto q = s->Prepare(
        "select id, situacao, valor, taxa, nome, uf, criado, obs from korva_ger.regra order by id");
    q->Execute();
    ASSERT_TRUE(q->Step());
    EXPECT_EQ(q->ColumnValue(0), sys::Variant(int64_t{1}));  // NUMBER(p,0): whole numbers
    EXPECT_EQ(q->ColumnValue(1), sys::Variant(int64_t{0}));  // the column default
    EXPECT_EQ(q->ColumnValue(2), sys::Variant(10.0));        // NUMBER(p,s): floating point
    EXPECT_EQ(q->ColumnValue(3), sys::Variant(0.125));
    EXPECT_EQ(q->ColumnValue(4), sys::Variant("Ação"));
    EXPECT_EQ(q->ColumnValue(5), sys::Variant("S "));  // CHAR is blank-padded
    ASSERT_EQ(q->ColumnValue(6).type(), sys::Variant::Type::DateTime);
    EXPECT_EQ(sys::IsoDateTime(q->ColumnValue(6).AsDateTime()),
              "2024-03-05 14:07:09");         // whole seconds
    EXPECT_TRUE(q->ColumnValue(7).IsNull());  // '' is NULL
    ASSERT_TRUE(q->Step());
    EXPECT_TRUE(q->ColumnValue(2).IsNull());
    EXPECT_FALSE(q->Step());
    q->Execute();  // re-run after the cursor ended
    EXPECT_TRUE(q->Step());
    q->Reset();
}

TEST_F(DriverTest, TransactionsAndAutoCommit) {
    auto s = Connect();
    auto other = Connect();
    // Prepares a new statement on every call and drops it on return, so no cursor stays open
    // between the counts.
    auto count = [](db::Session& x) {
        auto q = x.Prepare("select count(*) from korva_ger.regra");
        q->Execute();
        q->Step();
        return q->ColumnValue(0).AsInteger();
    };
    s->Prepare("insert into korva_ger.regra (id, nome) values (1, 'a')")->Execute();
    EXPECT_EQ(count(*other), 1);  // auto-commit outside a transaction
    s->StartTransaction();
    EXPECT_TRUE(s->InTransaction());
    s->Prepare("insert into korva_ger.regra (id, nome) values (2, 'b')")->Execute();
    // A session sees its own uncommitted row, while the other one still counts 1.
    EXPECT_EQ(count(*s), 2);
    EXPECT_EQ(count(*other), 1);  // not yet committed
    s->Rollback();
    EXPECT_FALSE(s->InTransaction());
    // Only row 2 is undone; row 1 was committed before the transaction began.
    EXPECT_EQ(count(*s), 1);
    s->StartTransaction();
    s->Prepare("update korva_ger.regra set nome = 'c' where id = 1")->Execute();
    s->Commit();
    auto q = other->Prepare("select nome from korva_ger.regra where id = :id");
    // A floating-point 1.0 matches the whole number stored in the NUMBER(10) key.
    q->Bind("ID", 1.0);
    q->Execute();
    ASSERT_TRUE(q->Step());
    EXPECT_EQ(q->ColumnValue(0).AsString(), "c");
}

TEST_F(DriverTest, SysdateFollowsTheServerClockOffset) {
    auto s = oracle::Session::Logon(path_, "ana", "pw");
    auto at = [&] { return s->Query("select sysdate from dual").rows.at(0).at(0).AsDateTime(); };
    double before = sys::Now();
    double now = at();
    // SYSDATE has no fraction of a second, so it may lag the local clock by almost one second; two
    // are allowed.
    EXPECT_LT(std::fabs(now - before) * 86400.0, 2.0);
    EXPECT_NEAR(std::round(now * 86400.0), now * 86400.0, 1e-3);  // whole seconds
    // The administrative session sets the offset while s is already logged on, and s must follow
    // without a new logon.
    admin_->SetServerClockOffset(4 * 3600);
    EXPECT_EQ(s->ServerClockOffset(), 4 * 3600);
    double shifted = at();
    // The difference in days times 24 gives hours; 0.01 hour leaves 36 seconds of slack.
    EXPECT_NEAR((shifted - sys::Now()) * 24.0, 4.0, 0.01);
}

// A child that logs on as ana (args: database, count) and stores `count` values of the
// sequence in the table.
const testsupport::ChildBody kStoreValues(
    "store-values", [](const testsupport::ChildArgs& args, testsupport::PipeWriter&) {
        // The child logs on by itself, so the two processes share only the database file.
        auto s = oracle::Session::Logon(args.at(0), "ana", "pw");
        for (int i = 0, n = std::stoi(args.at(1)); i < n; ++i)
            s->Execute(
                "insert into korva_ger.regra (id, nome) values (korva_ger.sq_regra.nextval, "
                "'filho')");
        return 0;
    });

TEST_F(DriverTest, TwoProcessesNeverShareASequenceValue) {
    const int kEach = 60;
    // Started before the parent draws its own values, so that both processes can compete for the
    // sequence.
    testsupport::ChildProcess child = kStoreValues.Start({path_, std::to_string(kEach)});
    std::set<int64_t> mine;
    {
        auto s = oracle::Session::Logon(path_, "ana", "pw");
        for (int i = 0; i < kEach; ++i)
            mine.insert(
                s->Query("select korva_ger.sq_regra.nextval from dual").rows[0][0].AsInteger());
    }
    // The rows are read only after the child has ended, when all its inserts are committed. A
    // failed child stops the test here, as the comparison would mean nothing.
    ASSERT_EQ(child.Wait().code, 0);
    auto rows = admin_->Query("select id from korva_ger.regra");
    ASSERT_EQ(rows.rows.size(), static_cast<size_t>(kEach));
    for (auto& r : rows.rows) EXPECT_EQ(mine.count(r[0].AsInteger()), 0u) << r[0].AsInteger();
    // A set drops duplicates, so 60 entries prove that no value came twice within this process
    // either; gaps are allowed.
    EXPECT_EQ(mine.size(), static_cast<size_t>(kEach));
}

}  // namespace

namespace {

TEST_F(DriverTest, StatementOutlivingItsSessionFailsCleanly) {
    auto s = Connect();
    auto q = s->Prepare("select id from korva_ger.regra");
    q->Execute();
    // Ends the session while q still has an open cursor. The statement must notice this and report
    // an error on both Step and Execute instead of using the lost session.
    s.reset();
    EXPECT_ORA(q->Step(), "ORA-03114: not connected to ORACLE");
    EXPECT_ORA(q->Execute(), "ORA-03114");
    q.reset();  // releases the last handle on the closed connection
}

}  // namespace

namespace {

// One thread, two sessions: the second cannot write while the first holds the write
// lock. It waits the busy timeout and fails with Oracle's lock error instead of hanging;
// reading and drawing sequence values go on meanwhile.
TEST_F(DriverTest, WriterWaitingOnAnotherSessionFailsAfterTheTimeout) {
    auto a = Connect();
    auto b = Connect();
    a->StartTransaction();
    // This insert takes the write lock, which a holds until its Commit below.
    a->Prepare("insert into korva_ger.regra (id, nome) values (1, 'a')")->Execute();
    auto read = b->Prepare("select count(*) from korva_ger.regra");
    read->Execute();
    ASSERT_TRUE(read->Step());
    // The reader is not blocked and sees the last committed state, without a's pending row.
    EXPECT_EQ(read->ColumnValue(0).AsInteger(), 0);
    read->Reset();
    auto seq = b->Prepare("select korva_ger.sq_regra.nextval from dual");
    EXPECT_NO_THROW(seq->Execute());
    seq->Reset();
    // With a single thread, a cannot commit while b waits, so the timeout is the only way out of
    // this call.
    EXPECT_ORA(b->Prepare("insert into korva_ger.regra (id, nome) values (2, 'b')")->Execute(),
               "ORA-00054");
    a->Commit();
    // The same insert now succeeds, which shows that the lock error left session b usable.
    b->Prepare("insert into korva_ger.regra (id, nome) values (2, 'b')")->Execute();
}

}  // namespace
