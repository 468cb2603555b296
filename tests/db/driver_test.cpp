// The plain SQLite driver: declared types, column origins, values and errors.
#include "platform/db/driver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db_test_util.h"
#include "platform/db/sqlite_driver.h"

namespace {

using db::DriverType;

// Checks the driver at two levels. A table of declared column types goes through the type parser
// alone, with no database behind it. Then statements are prepared, bound, executed and stepped on
// real files, and their column descriptions, values and error codes are compared. The driver has
// to be registered before a session can be created by name, and the fixture's tables are made with
// raw SQLite so that the set-up does not rest on the code being tested.
struct DeclCase {
    const char* id;
    const char* declared;
    DriverType type;
    int precision, scale, size;
};

class DeclaredTypeTest : public testing::TestWithParam<DeclCase> {};

// A precision or scale of -1 in the table means that the declaration gave none. Size is filled for
// the sized character types and is 0 for the others.
TEST_P(DeclaredTypeTest, Parses) {
    const DeclCase& c = GetParam();
    db::ColumnInfo info;
    db::DescribeDeclaredType(c.declared, info);
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.precision, c.precision);
    EXPECT_EQ(info.scale, c.scale);
    EXPECT_EQ(info.size, c.size);
}

// The scale chooses between the two decimal types: NUMBER(10,2) is DecimalHigh, while NUMBER(8, 0)
// with its written zero is Decimal just like number(5). A bare NUMBER sets no limit on fractions,
// so it is DecimalHigh too. The ids become test names, which must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Types, DeclaredTypeTest,
    testing::Values(DeclCase{"number_p_s", "NUMBER(10,2)", DriverType::DecimalHigh, 10, 2, 0},
                    DeclCase{"number_p", "number(5)", DriverType::Decimal, 5, 0, 0},
                    DeclCase{"number_p_0", "NUMBER(8, 0)", DriverType::Decimal, 8, 0, 0},
                    DeclCase{"number_bare", "NUMBER", DriverType::DecimalHigh, -1, -1, 0},
                    DeclCase{"decimal", "DECIMAL(3)", DriverType::Decimal, 3, 0, 0},
                    DeclCase{"varchar2", "VARCHAR2(40)", DriverType::String, -1, -1, 40},
                    DeclCase{"char", "CHAR(1)", DriverType::String, -1, -1, 1},
                    DeclCase{"date", "DATE", DriverType::DateTime, -1, -1, 0},
                    DeclCase{"timestamp", "TIMESTAMP", DriverType::DateTime, -1, -1, 0},
                    DeclCase{"clob", "CLOB", DriverType::Memo, -1, -1, 0},
                    DeclCase{"text", "TEXT", DriverType::Memo, -1, -1, 0},
                    DeclCase{"blob", "BLOB", DriverType::Blob, -1, -1, 0},
                    DeclCase{"integer", "INTEGER", DriverType::Integer, -1, -1, 0},
                    DeclCase{"real", "REAL", DriverType::Float, -1, -1, 0},
                    DeclCase{"double", "DOUBLE PRECISION", DriverType::Float, -1, -1, 0}),
    [](const testing::TestParamInfo<DeclCase>& i) { return std::string(i.param.id); });

class SqliteDriverTest : public testing::Test {
  protected:
    void SetUp() override {
        db::RegisterSQLiteDriver();
        tmp.Exec(
            "CREATE TABLE fam (cod NUMBER(4) NOT NULL PRIMARY KEY, nome VARCHAR2(40));"
            "CREATE TABLE grp (id NUMBER(10) NOT NULL, cod NUMBER(4), valor NUMBER(12,2), "
            "  quando DATE, memo CLOB, dados BLOB);"
            "INSERT INTO fam VALUES (1, 'Metais');"
            "INSERT INTO grp VALUES (7, 1, 10.5, '2024-02-29 13:45:10', 'texto', x'00ff');");
        session = db::CreateDriver("sqlite")->Connect({{"Database", tmp.path()}});
    }
    // Declared before the session so that it is destroyed after it: the database is closed before
    // its folder is removed.
    dbtest::TempDb tmp;
    std::unique_ptr<db::Session> session;
};

TEST_F(SqliteDriverTest, DescribesColumnsWithOriginAndTypes) {
    auto st = session->Prepare(
        "SELECT g.id, g.valor, g.quando, f.nome, g.id * 2 AS dobro, g.memo, g.dados "
        "FROM grp g JOIN fam f ON f.cod = g.cod");
    // The statement runs before its columns are read, because g.id * 2 has no declared type and
    // takes one from its value in the first row, 7 * 2 = 14.
    st->Execute();
    ASSERT_EQ(st->ColumnCount(), 7);
    EXPECT_EQ(st->Column(0).name, "id");
    EXPECT_EQ(st->Column(0).baseTable, "grp");
    EXPECT_EQ(st->Column(0).baseColumn, "id");
    EXPECT_FALSE(st->Column(0).nullable);
    EXPECT_EQ(st->Column(0).type, DriverType::Decimal);
    EXPECT_EQ(st->Column(1).type, DriverType::DecimalHigh);
    EXPECT_EQ(st->Column(1).precision, 12);
    EXPECT_TRUE(st->Column(1).nullable);
    EXPECT_EQ(st->Column(3).baseTable, "fam");
    EXPECT_EQ(st->Column(3).size, 40);
    EXPECT_TRUE(st->Column(4).computed());
    EXPECT_EQ(st->Column(4).type, DriverType::Integer);  // typed from its first value

    // Finding that type must not use up the row: the single joined row still arrives with the
    // first Step, and the second one reports the end.
    ASSERT_TRUE(st->Step());
    EXPECT_EQ(st->ColumnValue(0), sys::Variant(int64_t{7}));
    EXPECT_EQ(st->ColumnValue(1), sys::Variant(10.5));
    const sys::Variant when = st->ColumnValue(2);
    ASSERT_EQ(when.type(), sys::Variant::Type::DateTime);
    EXPECT_EQ(sys::IsoDateTime(when.AsDateTime()), "2024-02-29 13:45:10");
    EXPECT_EQ(st->ColumnValue(3), sys::Variant("Metais"));
    EXPECT_EQ(st->ColumnValue(5), sys::Variant("texto"));
    EXPECT_EQ(st->ColumnValue(6), sys::Variant::FromBytes(std::string("\0\xff", 2)));
    EXPECT_FALSE(st->Step());
}

TEST_F(SqliteDriverTest, DateTimesRoundTripWithMilliseconds) {
    const sys::TDateTime t = sys::EncodeDateTime({2025, 1, 31, 23, 59, 58, 250});
    auto ins = session->Prepare("INSERT INTO grp (id, quando) VALUES (8, :q)");
    ins->Bind("Q", sys::Variant::FromDateTime(t));
    ins->Execute();
    EXPECT_EQ(ins->RowsAffected(), 1);
    auto st = session->Prepare("SELECT quando FROM grp WHERE id = 8");
    st->Execute();
    ASSERT_TRUE(st->Step());
    EXPECT_NEAR(st->ColumnValue(0).AsDateTime(), t, 1e-9);
    // Reading with raw SQLite checks the stored text itself, which a matching mistake in writing
    // and reading could hide from the comparison above.
    EXPECT_EQ(tmp.Scalar("SELECT quando FROM grp WHERE id = 8"), "2025-01-31 23:59:58.250");
}

TEST_F(SqliteDriverTest, ErrorsKeepTheDatabaseCodeAndText) {
    try {
        session->Prepare("SELECT * FROM nao_existe");
        FAIL() << "expected an error";
    } catch (const sys::EDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 1);
        EXPECT_EQ(e.Message(), "no such table: nao_existe");
    }
    auto st = session->Prepare("INSERT INTO fam VALUES (:c, :n)");
    st->Bind("c", 1);
    EXPECT_THROW(st->Bind("x", 1), sys::EDatabaseError);
    try {
        // SQLite takes an unbound parameter as NULL, so a forgotten Bind could pass unnoticed. The
        // driver refuses to run instead and names the parameter, here :n.
        st->Execute();
        FAIL() << "expected an error";
    } catch (const sys::EDatabaseError& e) {
        EXPECT_NE(e.Message().find("'n'"), std::string::npos) << e.Message();
    }
    // The statement stays usable after the refusal and still holds c = 1, a key the fixture has
    // already inserted, so now the database itself rejects the row.
    st->Bind("n", "dup");
    try {
        st->Execute();
        FAIL() << "expected an error";
    } catch (const sys::EDatabaseError& e) {
        // This is SQLite's extended result code, which tells a primary key violation from other
        // broken constraints.
        EXPECT_EQ(e.ErrorCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_NE(e.Message().find("UNIQUE constraint failed"), std::string::npos);
    }
}

TEST(SqliteDriver, RefusesAMissingFileUnlessAskedToCreate) {
    db::RegisterSQLiteDriver();
    auto driver = db::CreateDriver("SQLite");
    const testsupport::TempDir dir("db-test");
    const std::string path = dir / "missing.db";
    EXPECT_THROW(driver->Connect({{"Database", path}}), sys::EDatabaseError);
    // The refused logon must not leave an empty database behind, as SQLite's default open mode
    // would do for a missing path.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_NO_THROW(driver->Connect({{"Database", path}, {"OpenMode", "Create"}}));
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
