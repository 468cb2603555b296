// Connections: parameters, opening on demand, the after-connect step, transactions and
// auto-commit, and the type mapping of result columns.
#include <gtest/gtest.h>

#include "db_test_util.h"

namespace {

using dbtest::Connect;
using dbtest::SetSql;

// The fixture sets up the connection parameters but does not open the connection, so each test
// decides when and how it opens.
class ConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        tmp.Exec(
            "CREATE TABLE t (id NUMBER(10) PRIMARY KEY, nome VARCHAR2(20));"
            "INSERT INTO t VALUES (1, 'um');");
        Connect(conn, tmp.path());
    }
    dbtest::TempDb tmp;
    db::TConnection conn;
};

TEST_F(ConnectionTest, ParamsAreCaseInsensitiveAndChangingOneClosesTheConnection) {
    conn.Params().SetValue("DEFAULT COMPANY", "3");
    EXPECT_EQ(conn.Params().Values("default company"), "3");
    EXPECT_EQ(conn.Params().Values("database"), tmp.path());
    // A parameter that was not set reads as empty text, not as an error.
    EXPECT_EQ(conn.Params().Values("absent"), "");

    conn.Open();
    ASSERT_TRUE(conn.Connected());
    conn.Params().SetValue("Default Company", "3");  // same value: stays open
    EXPECT_TRUE(conn.Connected());
    // A session already open was made with the old value, so a real change closes it and the next
    // opening uses the new one.
    conn.Params().SetValue("default company", "4");
    EXPECT_FALSE(conn.Connected());
    EXPECT_EQ(conn.Params().Values("DEFAULT COMPANY"), "4");
    EXPECT_EQ(conn.Params().All().size(), 2u);  // replaced, not added under a new spelling
}

TEST_F(ConnectionTest, AfterConnectRunsOnEveryOpeningIncludingOnDemand) {
    int runs = 0;
    conn.AfterConnect = [&](db::TConnection& c) {
        ++runs;
        // The connection must already count as open here: the query below opens a closed
        // connection on demand, which would start this handler again from within itself.
        EXPECT_TRUE(c.Connected());
        db::TQuery q(&c);  // statements run on the fresh session
        SetSql(q, "UPDATE t SET nome = 'conectado' WHERE id = 1");
        q.ExecSQL();
    };
    db::TQuery q(&conn);
    SetSql(q, "SELECT nome FROM t");
    // The order is connect, run the handler, then select, which is why the row read below already
    // has the handler's text.
    q.Open();  // opens the closed connection with the stored parameters
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(q.FieldByName("NOME").AsString(), "conectado");

    // This path is only stored, not opened, so it need not exist; it is put back before the next
    // Open.
    conn.Params().SetValue("Database", tmp.path() + "?");  // change closes ...
    EXPECT_FALSE(conn.Connected());
    EXPECT_FALSE(q.Active());  // ... and closes its datasets
    conn.Params().SetValue("Database", tmp.path());
    conn.Open();
    EXPECT_EQ(runs, 2);
}

// The error of the handler's statement comes out of Open unchanged, and the session is closed
// again so that nobody works on a connection whose setup did not finish.
TEST_F(ConnectionTest, AFailingAfterConnectLeavesTheConnectionClosedWithTheError) {
    conn.AfterConnect = [](db::TConnection& c) { c.ExecSQL("SELECT * FROM nao_existe"); };
    try {
        conn.Open();
        FAIL() << "expected the after-connect error";
    } catch (const sys::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "no such table: nao_existe");
    }
    EXPECT_FALSE(conn.Connected());
}

TEST_F(ConnectionTest, QueriesOutliveTheirConnectionSafely) {
    db::TQuery q;
    // Parameter names are parsed from the text alone, so the query can be filled in before it has
    // a connection.
    SetSql(q, "UPDATE t SET nome = :n");
    q.ParamByName("n").SetAsString("x");
    {
        db::TConnection shortLived;
        Connect(shortLived, tmp.path());
        q.SetConnection(&shortLived);
        q.ExecSQL();
        EXPECT_EQ(q.RowsAffected(), 1);
        // Leaves a prepared statement on the connection about to be destroyed. The connection has
        // to release it and detach the query; otherwise the query would keep a dangling pointer.
        q.Prepare();
    }  // destroyed with a prepared query on it
    EXPECT_EQ(q.Connection(), nullptr);
    EXPECT_FALSE(q.Prepared());
    try {
        q.ExecSQL();
        FAIL();
    } catch (const sys::Exception& e) {
        EXPECT_EQ(e.Message(), "No connection set for the query");
    }
}

// Covers three separate failures: no driver chosen, a driver name that is not registered, and a
// database file that does not exist. SQLite can create a missing file on opening; here that has to
// be an error.
TEST_F(ConnectionTest, OpeningErrorsAreClear) {
    db::TConnection none;
    EXPECT_THROW(none.Open(), sys::Exception);
    db::TConnection unknown;
    unknown.SetDriverName("Nope");
    try {
        unknown.Open();
        FAIL();
    } catch (const sys::Exception& e) {
        EXPECT_EQ(e.Message(), "Driver 'Nope' is not registered");
    }
    db::TConnection missing;
    Connect(missing, tmp.path() + ".missing");
    EXPECT_THROW(missing.Open(), sys::EDatabaseError);
    EXPECT_FALSE(missing.Connected());
}

TEST_F(ConnectionTest, TransactionsCommitRollBackAndAutoCommitOutsideThem) {
    db::TConnection other;
    Connect(other, tmp.path());
    // Reads through a second connection with a fresh query each time, so it sees only what the
    // first connection has committed.
    auto nameSeenByOther = [&] {
        db::TQuery q(&other);
        SetSql(q, "SELECT nome FROM t WHERE id = 1");
        q.Open();
        return q.FieldByName("nome").AsString();
    };

    conn.ExecSQL("UPDATE t SET nome = 'auto' WHERE id = 1");
    EXPECT_EQ(nameSeenByOther(), "auto");  // committed on its own
    // A statement runs once: a second run of this insert would break the key.
    EXPECT_EQ(conn.ExecSQL("INSERT INTO t (id, nome) SELECT max(id) + 1, 'uma vez' FROM t"), 1);
    EXPECT_EQ(tmp.Scalar("SELECT count(*) FROM t WHERE nome = 'uma vez'"), "1");

    conn.StartTransaction();
    EXPECT_TRUE(conn.InTransaction());
    // Transactions do not nest: a second start throws and leaves the first one running, as the
    // rollback below shows.
    EXPECT_THROW(conn.StartTransaction(), sys::Exception);
    conn.ExecSQL("UPDATE t SET nome = :n WHERE id = 1", {{"n", "desfeito"}});
    conn.Rollback();
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(tmp.Scalar("SELECT nome FROM t"), "auto");

    conn.StartTransaction();
    conn.ExecSQL("UPDATE t SET nome = 'gravado' WHERE id = 1");
    conn.Commit();
    EXPECT_EQ(nameSeenByOther(), "gravado");
    // The transaction ended with the commit above, so both calls have nothing to end and throw
    // instead of passing silently.
    EXPECT_THROW(conn.Commit(), sys::Exception);
    EXPECT_THROW(conn.Rollback(), sys::Exception);

    conn.StartTransaction();
    conn.ExecSQL("UPDATE t SET nome = 'perdido' WHERE id = 1");
    conn.Close();  // closing rolls back
    EXPECT_EQ(tmp.Scalar("SELECT nome FROM t"), "gravado");
}

// The declared type and the value are pasted into the SQL as they stand, so a text value brings
// its own quotes, as in "'x'". The field type and the storage type are separate expectations:
// NUMBER(10) stays ftBCD yet holds an Integer.
struct MapCase {
    const char* id;
    const char* declared;
    const char* value;
    db::TFieldType type;
    sys::Variant::Type storage;
};

class TypeMappingTest : public testing::TestWithParam<MapCase> {};

TEST_P(TypeMappingTest, MapsByDriverTypePrecisionAndScale) {
    const MapCase& c = GetParam();
    // Each case gets a database of its own, so the table m can be created anew every time.
    dbtest::TempDb tmp;
    tmp.Exec(std::string("CREATE TABLE m (c ") + c.declared + "); INSERT INTO m VALUES (" +
             c.value + ");");
    db::TConnection conn;
    Connect(conn, tmp.path());
    conn.MapRules = dbtest::ErpMapRules();
    db::TQuery q(&conn);
    SetSql(q, "SELECT c FROM m");
    q.Open();
    // Comparing the type names instead of the enum values makes a failure readable.
    EXPECT_EQ(db::FieldTypeName(q.Fields(0).DataType()), std::string(db::FieldTypeName(c.type)));
    EXPECT_EQ(q.Fields(0).Value().type(), c.storage);
}

// The declaration decides, not the value: 5 in a NUMBER(15,2) column is still a Float. Without a
// scale the precision picks the type: 1 and 2 digits give ftShortint, 4 ftSmallint and 8
// ftInteger, while 10 matches no rule and stays ftBCD.
INSTANTIATE_TEST_SUITE_P(
    ErpRules, TypeMappingTest,
    testing::Values(
        MapCase{"scale_to_float", "NUMBER(15,2)", "5", db::ftFloat, sys::Variant::Type::Float},
        MapCase{"p2_to_shortint", "NUMBER(2)", "12", db::ftShortint, sys::Variant::Type::Integer},
        MapCase{"p1_to_shortint", "NUMBER(1)", "1", db::ftShortint, sys::Variant::Type::Integer},
        MapCase{"p4_to_smallint", "NUMBER(4)", "1234", db::ftSmallint, sys::Variant::Type::Integer},
        MapCase{"p8_to_integer", "NUMBER(8)", "12345678", db::ftInteger,
                sys::Variant::Type::Integer},
        MapCase{"p10_keeps_bcd", "NUMBER(10)", "12", db::ftBCD, sys::Variant::Type::Integer},
        MapCase{"bare_number_keeps_fmtbcd", "NUMBER", "1.5", db::ftFMTBcd,
                sys::Variant::Type::Float},
        MapCase{"date_to_timestamp", "DATE", "'2024-01-02 03:04:05'", db::ftTimeStamp,
                sys::Variant::Type::DateTime},
        MapCase{"varchar_keeps_string", "VARCHAR2(5)", "'x'", db::ftString,
                sys::Variant::Type::String}),
    [](const testing::TestParamInfo<MapCase>& i) { return std::string(i.param.id); });

// Calls the mapping directly with a hand-made column, so no database is needed. The same NUMBER(2)
// column is ftBCD with an empty rule list and ftShortint with the rules.
TEST(TypeMapping, WithoutRulesColumnsKeepTheDriverType) {
    db::ColumnInfo c;
    c.type = db::DriverType::Decimal;
    c.precision = 2;
    c.scale = 0;
    EXPECT_EQ(db::MapFieldType({}, c), db::ftBCD);
    EXPECT_EQ(db::MapFieldType(dbtest::ErpMapRules(), c), db::ftShortint);
    c.precision = -1;  // not reported: a bounded rule does not apply
    EXPECT_EQ(db::MapFieldType(dbtest::ErpMapRules(), c), db::ftBCD);
}

}  // namespace
