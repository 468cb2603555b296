// The translator's PostgreSQL dialect: names written as PostgreSQL folds them, and queries
// that the engine answers on SQLite give the same rows, or the same Oracle error, when
// their PostgreSQL translation runs on a PostgreSQL server holding the same tables and the
// engine's server-side functions (the throw-away cluster of scripts/pg-cluster; skipped
// without one).
// GCC 12 reports a false "maybe uninitialized" inside std::regex's compiler when
// optimising with sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <strings.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "db/pg_test_util.h"
#include "oracle_fixture.h"
#include "platform/db/pg_driver.h"
#include "platform/oracle/execution/session.h"
#include "platform/oracle/postgres/pg_dialect.h"
#include "platform/oracle/postgres/pg_functions.h"
#include "platform/oracle/postgres/pg_names.h"
#include "platform/oracle/sqlite/sqlite_backend.h"
#include "platform/oracle/translation/sql_dialect.h"

namespace {

// SQLite gets one quoted identifier with the owner and table joined by a dot, PostgreSQL a quoted
// schema and a quoted table. The expected PostgreSQL names swap case at the two ends: all upper
// case becomes lower (ALCADA_WF to alcada_wf), all lower case becomes upper (of_emp to OF_EMP),
// and mixed case stays. A quote inside a name is doubled on both backends.
TEST(SqlDialect, WritesNamesAsEachBackendStoresThem) {
    struct Case {
        const char *owner, *table, *sqlite, *postgres;
    };
    const Case cases[] = {
        {"KORVA_GER", "ALCADA_WF", R"("KORVA_GER.ALCADA_WF")", R"("korva_ger"."alcada_wf")"},
        // A quoted Oracle name with lower-case letters keeps its case.
        {"KORVA", "Minha Tabela", R"("KORVA.Minha Tabela")", R"("korva"."Minha Tabela")"},
        // Letters beyond ASCII fold too, as PostgreSQL keeps what a user types.
        {"KORVA", "AÇÃO", R"("KORVA.AÇÃO")", R"("korva"."ação")"},
        {"KORVA", R"(A"B)", R"("KORVA.A""B")", R"("korva"."a""b")"},
        {"KORVA", "T1$#", R"("KORVA.T1$#")", R"("korva"."t1$#")"},
        // Quoted in lower case: apart from the unquoted name on the server too.
        {"KORVA", "of_emp", R"("KORVA.of_emp")", R"("korva"."OF_EMP")"},
    };
    // The two dialect objects are asked about the same owner and table, so a new row of the table
    // checks both spellings. The trace names the table, since the expectations themselves are the
    // same lines for every row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(oracle::SqliteDialect().TableSql(c.owner, c.table), c.sqlite);
        EXPECT_EQ(oracle::PostgresDialect().TableSql(c.owner, c.table), c.postgres);
    }
    // Columns follow the same folding as tables: the mixed-case name keeps its letters, the
    // upper-case one is written in lower case.
    EXPECT_EQ(oracle::PostgresDialect().ColumnSql("Obs"), R"("Obs")");
    EXPECT_EQ(oracle::PostgresDialect().ColumnSql("CODIGO_EMPRESA"), R"("codigo_empresa")");
}

// An alias becomes the result column's name, so unlike a table or column name it is quoted without
// folding its case. PostgreSQL cuts identifiers at 63 bytes, which would make two long names with
// a common beginning the same; the dialect therefore has to shorten them itself.
TEST(SqlDialect, ColumnAliasesFitPostgresIdentifiers) {
    const auto& pg = oracle::PostgresDialect();
    // Exactly 63 bytes is the longest name that must pass through unchanged; the two quotes around
    // it do not count towards the limit.
    const std::string shortName = std::string(63, 'A');
    EXPECT_EQ(pg.ColumnAlias(shortName), "\"" + shortName + "\"");
    // Two long names with one prefix stay apart, within 63 bytes, whole characters kept.
    const std::string a = std::string(45, 'A') + "ÇÇ" + std::string(30, 'X');
    // Each name is 45 + 4 + 30 = 79 bytes, as Ç takes two bytes in UTF-8. They differ only from
    // byte 50 on, well inside the limit, yet share the first 49 bytes, which is more than the
    // shortened alias keeps of them.
    const std::string b = std::string(45, 'A') + "ÇÇ" + std::string(30, 'Y');
    EXPECT_NE(pg.ColumnAlias(a), pg.ColumnAlias(b));
    // The same name must give the same alias on each call, so the part that tells long names apart
    // has to be derived from the name and not from a counter.
    EXPECT_EQ(pg.ColumnAlias(a), pg.ColumnAlias(a));
    // The limit is 63 bytes for the name, plus 2 for the quotes that are part of the returned
    // text.
    EXPECT_LE(pg.ColumnAlias(a).size(), 63u + 2);
    // The 47 characters checked are the opening quote, 45 times A and the $ that starts the
    // distinguishing part. The first Ç occupies bytes 46 and 47 of the name, so a cut after byte
    // 46 would leave half a character; the alias must stop before it.
    EXPECT_EQ(pg.ColumnAlias(a).substr(0, 47), "\"" + std::string(45, 'A') + "$");
    // The SQLite dialect keeps the 79-byte name whole, so shortening belongs to the PostgreSQL
    // dialect alone.
    EXPECT_EQ(oracle::SqliteDialect().ColumnAlias(a), "\"" + a + "\"");
}

// PgName and OracleName must be inverses, or a name read from the server's catalog would not match
// the engine's. The list holds upper, lower and mixed case, letters beyond ASCII, digits and
// signs, and a name with a dot in it.
TEST(PgNames, EveryNameReadsBackAsItWasWritten) {
    for (const std::string name : {"ALCADA_WF", "of_emp", "col2", "Col", "AÇÃO", "ação", "T1$#",
                                   "t1$#", "_1", "pkg.member"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(oracle::OracleName(oracle::PgName(name)), name);
    }
    // The round trip already implies this, but the pair shows why lower case is turned into upper:
    // with plain folding, the quoted col2 and the unquoted COL2 would both be col2 on the server.
    EXPECT_NE(oracle::PgName("col2"), oracle::PgName("COL2"));
    // What the server holds in lower case is the unquoted name, as it always was.
    EXPECT_EQ(oracle::OracleName("of_emp"), "OF_EMP");
}

// Roles in PostgreSQL belong to the whole server and not to one database, so the database's name
// is added after an @. Two databases can then each have a KORVA_USER. The user part is folded as
// other names are: upper case becomes lower, Ana stays.
TEST(PgNames, UsersAndRolesBelongToTheirDatabase) {
    EXPECT_EQ(oracle::PgRoleName("KORVA_USER", "erp"), "korva_user@erp");
    EXPECT_EQ(oracle::PgRoleName("Ana", "erp"), "Ana@erp");
    EXPECT_EQ(oracle::PgOwnerRole("erp"), "ora$owner@erp");
    // The longest name that fits: 30 bytes of user, 1 for the @ and 32 of database make 63.
    EXPECT_EQ(oracle::PgRoleName(std::string(30, 'U'), std::string(32, 'd')).size(), 63u);
    // One more byte in the database's name makes 64. The name has to be refused with code 972 and
    // not shortened, because a shortened role name could be that of another user or database.
    try {
        oracle::PgRoleName(std::string(30, 'U'), std::string(33, 'd'));
        ADD_FAILURE() << "a role name beyond 63 bytes was accepted";
    } catch (const sys::EDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 972);
    }
    // Both forms of a libpq connection string are read, keyword=value pairs and the URI. In the
    // URI the name ends at the question mark, so the sslmode option is not taken as part of it.
    EXPECT_EQ(oracle::PgDatabaseName("host=h dbname=erp_1"), "erp_1");
    EXPECT_EQ(oracle::PgDatabaseName("postgresql://h:5432/erp_2?sslmode=disable"), "erp_2");
}

// What a query gave: its rows as text (columns joined by " | ", NULL for null), or the
// text of its error.
struct Outcome {
    // Compared in order, so a query that gives several different rows needs an ORDER BY that
    // settles their order; without one the two backends may return the same rows in different
    // orders.
    std::vector<std::string> rows;
    // Empty when the statement succeeded. It holds the whole message and not just the code, so the
    // server's errors must be worded as the engine's are.
    std::string error;
    bool operator==(const Outcome&) const = default;
};
// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it
// must stay in the namespace of Outcome. Each row goes on a line of its own, which lets the two
// sides be compared by eye.
void PrintTo(const Outcome& o, std::ostream* os) {
    if (!o.error.empty()) *os << "error " << o.error;
    for (auto& r : o.rows) *os << "\n  " << r;
}

// Rows as text: columns joined by " | ", NULL for null.
std::string Row(const std::vector<std::string>& values) {
    std::string out;
    // The separator goes before each value but the first, so an empty list gives an empty string
    // and a single column stands alone.
    for (size_t i = 0; i < values.size(); ++i) out += (i ? " | " : "") + values[i];
    return out;
}

// One parameter of PgEmitTest. The fields from binds on have defaults, so a plain query needs just
// an id and a text. A case that sets the date format but has no DML must give an explicit nullptr
// for dml, as to_char_session_format does, because the fields are filled by position.
struct QueryCase {
    // Becomes part of the test's name through CaseName. GoogleTest wants such names unique within
    // one instantiation and made of letters, digits and underscores.
    const char* id;
    // A pointer that owns nothing: the text must outlive the case. String literals do; a
    // std::string passed with c_str() has to stay alive and unchanged until the case has run.
    const char* sql;
    // Names without the colon, paired with values. Run matches them to the statement's parameters
    // without regard to case.
    oracle::Binds binds = {};
    // A statement run before the query in the same transaction (rolled back on the
    // server) with the binds, which the query then does without; its error, if any, is
    // the outcome.
    const char* dml = nullptr;
    // The session's date format, when not the default.
    const char* nlsDateFormat = nullptr;
};

// 3000 + 1001 = 4001 characters, one more than the 4000 bytes of Oracle's usual text limit, while
// each literal alone is below it; the concatenation has to notice. It lives at namespace scope
// because QueryCase keeps just a pointer to its characters.
const std::string kTooLong =
    "select '" + std::string(3000, 'x') + "' || '" + std::string(1001, 'y') + "' from dual";

// Without this GoogleTest would print the parameter as a dump of its bytes, pointers included,
// which differ from run to run.
void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.id;
}

// Runs each case twice and compares the outcomes: OnEngine on a fresh SQLite database per test,
// OnServer on a PostgreSQL database shared by the whole suite. The two must hold the same tables
// and rows, so changes on the server are rolled back, while the engine's file is thrown away after
// the test. The TEST_F suites further down use aliases of this class; they are separate suites
// with a server database of their own, and must not call GetParam, as they have no parameter.
class PgEmitTest : public OracleTest, public ::testing::WithParamInterface<QueryCase> {
  protected:
    // Runs once for each suite, so each instantiation starts with a new database. The tables are
    // the PostgreSQL counterparts of those in SetUp (NUMBER as numeric, VARCHAR2 as varchar, DATE
    // as timestamp(0)); a column changed in one place must be changed in the other, or the insert
    // statements of kRows, which name no columns, and the comparisons no longer match.
    static void SetUpTestSuite() {
        // Leaves database_ null when there is no cluster; the tests themselves are then skipped in
        // SetUp, before they use it.
        if (pgtest::ClusterConnection().empty()) return;
        database_ = new pgtest::TestDatabase;
        pgtest::Admin(database_->name())
            .Exec(R"(create schema korva_fis;
                     create table korva_fis.empresa (codigo numeric(4) primary key,
                                                     nome varchar(40));
                     create schema korva_ger;
                     create table korva_ger.alcada (id numeric(9) primary key,
                                                    empresa numeric(4), nome varchar(40),
                                                    "Obs" varchar(20));
                     create table korva_ger.movto (id numeric(9) primary key, data timestamp(0),
                                                   valor numeric(9,2), sigla char(4),
                                                   texto varchar(20));
                     create sequence korva_ger.sq_movto;)" +
                  std::string(kRows) + oracle::PgFunctionsSql());
    }
    // The pointer is shared by the suites that follow, so it is set to null after the delete. In a
    // run without a cluster it is null already, and the delete does nothing.
    static void TearDownTestSuite() {
        delete database_;
        database_ = nullptr;
    }
    void SetUp() override {
        REQUIRE_PG_CLUSTER();
        // The base class's set-up has to be called by name, as this override replaces it. It opens
        // admin_, which the statements below run on, so it must come before them.
        OracleTest::SetUp();
        Admin({"CREATE USER KORVA_FIS NO AUTHENTICATION", "CREATE USER KORVA_GER NO AUTHENTICATION",
               "CREATE TABLE KORVA_FIS.EMPRESA (CODIGO NUMBER(4) PRIMARY KEY, NOME VARCHAR2(40))",
               "CREATE TABLE KORVA_GER.ALCADA (ID NUMBER(9) PRIMARY KEY, EMPRESA NUMBER(4), "
               "NOME VARCHAR2(40), \"Obs\" VARCHAR2(20))",
               "CREATE TABLE KORVA_GER.MOVTO (ID NUMBER(9) PRIMARY KEY, DATA DATE, "
               "VALOR NUMBER(9,2), SIGLA CHAR(4), TEXTO VARCHAR2(20))",
               "CREATE SEQUENCE KORVA_GER.SQ_MOVTO"});
        // The server takes kRows as one text, but here the statements run one at a time, so the
        // text is cut at each semicolon. Hence each statement in kRows must end with one, and no
        // text value may contain one: it would be cut in two there. The loop stops when no
        // semicolon is left.
        std::string rows = kRows;
        for (size_t start = 0, end; (end = rows.find(';', start)) != std::string::npos;
             start = end + 1)
            admin_->Execute(rows.substr(start, end - start));
    }

    // What `c` gives on the engine on SQLite.
    Outcome OnEngine(const QueryCase& c) {
        // Nothing is undone here: a changed date format or inserted row stays in the session. For
        // the parameterized cases that does no harm, as each has its own database; a test that
        // calls this in a loop has to expect what earlier calls left.
        Outcome out;
        try {
            if (c.nlsDateFormat)
                admin_->Execute(std::string("ALTER SESSION SET NLS_DATE_FORMAT = '") +
                                c.nlsDateFormat + "'");
            // The binds go to the DML when there is one, and the query below then gets an empty
            // list. An error here skips the query and becomes the outcome, which RunOnServer
            // matches by returning early.
            if (c.dml) admin_->Execute(c.dml, c.binds);
            for (auto& r : admin_->Query(c.sql, c.dml ? oracle::Binds{} : c.binds).rows) {
                std::vector<std::string> values;
                // A null is spelled out so that it shows in the row's text, in the same way Rows
                // writes it for the server.
                for (auto& v : r) values.push_back(v.IsNull() ? "NULL" : v.AsString());
                out.rows.push_back(Row(values));
            }
        } catch (const sys::EDatabaseError& e) {
            out.error = e.what();
        }
        return out;
    }

    // What `c` gives translated for PostgreSQL and run on the server, in a session whose
    // search_path and date format are the engine's (rolled back at the end); the emitted
    // text in `emitted`. Binds are sent as text of no declared type, the way the driver
    // sends them, SYSDATE as the current time; errors are read as the driver reports them;
    // numbers and truth values are read as the driver reads them into the engine's values.
    Outcome OnServer(const QueryCase& c, std::string& emitted) {
        // The translator and the check for unbound variables raise exceptions, while the server's
        // own errors come back from RunOnServer as an Outcome. Turning the exceptions into the
        // same form here lets a statement refused before it reaches the server be compared like
        // one refused by it.
        try {
            return RunOnServer(c, emitted);
        } catch (const sys::EDatabaseError& e) {  // refused by the translator
            Outcome out;
            out.error = e.what();
            return out;
        }
    }
    Outcome RunOnServer(const QueryCase& c, std::string& emitted) {
        // The owner closes the connection on each way out of the method, errors included. Closing
        // it with the transaction still open is what rolls the work back; no rollback is sent. The
        // search_path lets the emitted text call the ora_ functions without naming their schema,
        // while the tables are written with theirs.
        std::unique_ptr<PGconn, decltype(&PQfinish)> conn(
            PQconnectdb((database_->Locator() + " options='-c search_path=ora'").c_str()),
            &PQfinish);
        // The transaction keeps a case's DML from the later cases of the suite. It does not cover
        // sequences: PostgreSQL does not take back a nextval, while the engine's sequence starts
        // afresh in each test. A second case of one suite drawing from sq_movto would therefore
        // get a higher number on the server than on the engine.
        Result(PQexec(conn.get(), "begin"), &PQclear);
        if (c.nlsDateFormat) {
            const char* value = c.nlsDateFormat;
            // The format travels as a parameter, so quotes in it need no escaping. The last
            // argument, false, sets it for the session and not just for the current transaction.
            Result(PQexecParams(conn.get(), "select set_config('ora.nls_date_format', $1, false)",
                                1, nullptr, &value, nullptr, nullptr, 0),
                   &PQclear);
        }
        if (c.dml) {
            Result r = Run(conn.get(), c.dml, c.binds, emitted);
            // PGRES_COMMAND_OK is the status of a statement that returns no rows. A failed
            // statement leaves the transaction aborted, and the query after it would just report
            // that; returning here keeps the DML's own error as the outcome.
            if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) return Error(conn.get(), r.get());
        }
        // Same rule as in OnEngine: after a DML the query has no binds. Run appends to emitted, so
        // a failure message shows both translated statements.
        Result r = Run(conn.get(), c.sql, c.dml ? oracle::Binds{} : c.binds, emitted);
        return Rows(conn.get(), r.get());
    }

    // The rows of a query's result, or its error.
    static Outcome Rows(PGconn* conn, PGresult* r) {
        // PGRES_TUPLES_OK is given to queries even when they find no row, so an empty result is
        // not mistaken for an error; any other status is read as one.
        if (PQresultStatus(r) != PGRES_TUPLES_OK) return Error(conn, r);
        Outcome out;
        for (int i = 0; i < PQntuples(r); ++i) {
            std::vector<std::string> row;
            for (int j = 0; j < PQnfields(r); ++j) {
                // libpq returns an empty string for a null value, so the null test has to come
                // first to tell the two apart.
                std::string v = PQgetisnull(r, i, j) ? "NULL" : PQgetvalue(r, i, j);
                // The type numbers of numeric and boolean in PostgreSQL's catalog, which are fixed
                // for built-in types.
                const Oid numeric = 1700, boolean = 16;
                // The server writes a numeric with the column's scale, so valor 12.5 arrives as
                // 12.50. Passing it through a double and Variant gives it the engine's spelling.
                // Whole numbers are left as text, since a double would round those beyond 2^53.
                // The word NULL has neither a point nor a small e, so it does not reach stod.
                if (PQftype(r, j) == numeric && v.find_first_of(".e") != std::string::npos)
                    v = sys::Variant(std::stod(v)).AsString();
                // The server writes truth values as t and f, where the engine has 1 and 0. They
                // turn up when a condition stands in the select list, as in the like case. The
                // null test keeps NULL from becoming 0.
                if (PQftype(r, j) == boolean && v != "NULL") v = v == "t" ? "1" : "0";
                row.push_back(v);
            }
            out.rows.push_back(Row(row));
        }
        return out;
    }

    using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

    // `sql` translated for PostgreSQL by the engine's session (which stays on SQLite).
    std::shared_ptr<oracle::Translation> TranslateForServer(const std::string& sql) {
        // The cast relies on admin_ being a SessionImpl, because SetDialect and Translate are not
        // part of the calls made through Session here. Using the engine's own session means the
        // names are resolved against the tables that SetUp created on SQLite.
        auto& s = static_cast<oracle::SessionImpl&>(*admin_);
        s.SetDialect(oracle::PostgresDialect());
        // A destructor puts the SQLite dialect back, so it happens also when Translate raises an
        // error. Otherwise the session's next statement would be translated for PostgreSQL and run
        // on SQLite.
        struct Restore {
            oracle::SessionImpl& s;
            ~Restore() { s.SetDialect(oracle::SqliteDialect()); }
        } restore{s};
        // The result is computed before restore is destroyed, so the translation is made in the
        // PostgreSQL dialect and the session is back on SQLite when the caller gets it.
        return s.Translate(sql, false);
    }

    // Translates `sql` for PostgreSQL and runs it with `binds`.
    Result Run(PGconn* conn, const char* sql, const oracle::Binds& binds, std::string& emitted) {
        // A statement the translator refuses raises here, before anything is sent; callers catch
        // it as EDatabaseError. The emitted text is noted before the run, so it is at hand for the
        // failure message when the server refuses it.
        auto t = TranslateForServer(sql);
        emitted += t->emittedSql + "\n";
        std::vector<std::string> params;
        // The slots are the values the emitted text expects, in the order of its $1, $2 and so on;
        // one string is pushed per slot, so the positions match. Besides the statement's own binds
        // there are values the engine supplies itself, the current time and the user's name.
        for (auto& slot : t->slots) {
            if (slot.kind == oracle::Slot::Sysdate) {
                // Sent in the text form in which the engine stores dates. The engine takes its own
                // time when it runs the statement, a moment earlier, so a case can use SYSDATE
                // only where that difference does not show, as in trunc(sysdate) - trunc(sysdate).
                params.push_back(oracle::DateToStored(sys::Now()));
                continue;
            }
            if (slot.kind == oracle::Slot::User) {
                params.push_back(admin_->User());
                continue;
            }
            // Guards the index below, which has a meaning just for a Param slot. A new kind of
            // slot in the translator has to get a branch of its own above.
            EXPECT_EQ(slot.kind, oracle::Slot::Param) << "only binds, SYSDATE and USER here";
            const std::string& name = t->paramNames[static_cast<size_t>(slot.param)];
            // Oracle's bind names do not depend on case, so a statement with :N finds the bind
            // called n.
            auto bound = std::find_if(binds.begin(), binds.end(), [&](auto& b) {
                return strcasecmp(b.first.c_str(), name.c_str()) == 0;
            });
            // As the engine checks before running a statement.
            if (bound == binds.end())
                oracle::OraError(1008, "not all variables bound (" + name + ")");
            // A null value becomes an empty string here and a null pointer below, the same way an
            // empty text bind does: Oracle does not tell the two apart.
            params.push_back(bound->second.IsNull() ? std::string() : bound->second.AsString());
        }
        // Filled in a second pass, when params has its final size. Pointers taken while params was
        // still growing could be left dangling when the vector moves its strings.
        std::vector<const char*> values;
        // Empty text is NULL, as the engine binds it.
        for (auto& p : params) values.push_back(p.empty() ? nullptr : p.c_str());
        // The first nullptr leaves the parameter types to the server, which derives them from
        // where each $n stands. The last 0 asks for the results as text, which Rows depends on.
        return Result(PQexecParams(conn, t->emittedSql.c_str(), static_cast<int>(values.size()),
                                   nullptr, values.data(), nullptr, nullptr, 0),
                      &PQclear);
    }

    // Copies every table of the engine's database to the server, as the plan maps its types.
    void CopyTables(PGconn* conn) {
        // Used by the record tests, where the tables come from the test files and are not known
        // beforehand. It reads their description from the engine, creates them on the server and
        // copies the rows. It returns nothing because the ASSERT macros leave the method with a
        // plain return; the caller goes on after such a failure.
        auto& s = static_cast<oracle::SessionImpl&>(*admin_);
        const auto& pg = oracle::PostgresDialect();
        // The dictionary view gives the tables of all owners, which the administrator can see; the
        // details of the columns come from the engine's own description, found by owner and name.
        for (auto& row : admin_->Query("select owner, table_name from dba_tables").rows) {
            const oracle::TableMeta* t = s.FindTable(row[0].AsString(), row[1].AsString());
            ASSERT_NE(t, nullptr);
            std::string cols, params, select;
            for (auto& c : t->columns) {
                // NUMBER(9,2) becomes numeric(9,2), a NUMBER without precision becomes a plain
                // numeric, and a scale below zero is written as 0. DATE has seconds but no
                // fractions, hence timestamp(0). A type not named here falls back to text.
                std::string type =
                    c.type == "NUMBER"
                        ? (c.precision > 0 ? "numeric(" + std::to_string(c.precision) + "," +
                                                 std::to_string(std::max(c.scale, 0)) + ")"
                                           : "numeric")
                    : c.type == "VARCHAR2" ? "varchar(" + std::to_string(c.size) + ")"
                    : c.type == "CHAR"     ? "char(" + std::to_string(c.size) + ")"
                    : c.type == "DATE"     ? "timestamp(0)"
                    : c.type == "BLOB"     ? "bytea"
                                           : "text";
                // The column's name goes through the dialect, as in translated queries, so that
                // both find the same column. The type text needs no quoting, being built above
                // from fixed words and numbers.
                cols += (cols.empty() ? "" : ", ") + pg.ColumnSql(c.name) + " " + type;
                params += (params.empty() ? "$" : ", $") + std::to_string(params.size() / 4 + 1);
                // This list is for the engine, so the Oracle name is quoted as it stands, without
                // the folding that cols gets.
                select += (select.empty() ? "" : ", ") + oracle::QuoteIdentifier(c.name);
            }
            // An owner may have several tables, so the schema may exist already from an earlier
            // round. PgName folds the owner as TableSql does; a schema created under another
            // spelling would not be found by the create table that follows.
            pgtest::Admin(database_->name())
                .Exec("create schema if not exists " +
                      oracle::QuoteIdentifier(oracle::PgName(t->owner)) + "; create table " +
                      pg.TableSql(t->owner, t->name) + " (" + cols + ")");
            params.clear();
            // One placeholder per column, $1 up to the number of columns, in the order of
            // t->columns.
            for (size_t i = 0; i < t->columns.size(); ++i)
                params += (i ? ", $" : "$") + std::to_string(i + 1);
            // No column names are given: the insert relies on the create table, the select and the
            // placeholders all following the order of t->columns.
            const std::string insert =
                "insert into " + pg.TableSql(t->owner, t->name) + " values (" + params + ")";
            for (auto& values :
                 admin_
                     ->Query("select " + select + " from " + oracle::QuoteIdentifier(t->owner) +
                             "." + oracle::QuoteIdentifier(t->name))
                     .rows) {
                // Owns the texts that the pointers in p refer to. It is filled completely first
                // and then left alone until the insert has run, as growing it could move the
                // strings.
                std::vector<std::string> text;
                for (auto& v : values) text.push_back(v.AsString());
                std::vector<const char*> p;
                // A null must be sent as a null pointer; the empty string that would stand for it
                // otherwise is not a valid number or date for the server.
                for (size_t i = 0; i < values.size(); ++i)
                    p.push_back(values[i].IsNull() ? nullptr : text[i].c_str());
                Result res(PQexecParams(conn, insert.c_str(), static_cast<int>(p.size()), nullptr,
                                        p.data(), nullptr, nullptr, 0),
                           &PQclear);
                // A row that is refused ends the copy with the server's message, since comparisons
                // on half-copied tables would just add misleading failures.
                ASSERT_EQ(PQresultStatus(res.get()), PGRES_COMMAND_OK) << PQerrorMessage(conn);
            }
        }
    }

    // Turns a failed result into the message the driver would give: PgError maps the SQLSTATE and
    // the server's primary message. The exception is built for its text and not thrown.
    static Outcome Error(PGconn* conn, PGresult* r) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        Outcome out;
        // The two fields are null when the failure did not come from the server as an error
        // report, for example on a lost connection; then the connection's own message is used with
        // an empty state.
        out.error =
            db::PgError(state ? state : "", primary ? primary : PQerrorMessage(conn)).what();
        return out;
    }

    // Read by both databases, so it has to be valid for each: plain inserts, dates in the form
    // both accept, and a semicolon after each statement and nowhere else. The rows hold what the
    // cases need: nulls in various columns, a negative number, LIKE's wildcards and a backslash,
    // letters with unusual case mappings, and CHAR values shorter than their column.
    static constexpr const char* kRows =
        "insert into korva_fis.empresa values (1, 'Matriz');"
        "insert into korva_fis.empresa values (2, 'Filial');"
        "insert into korva_fis.empresa values (3, null);"
        "insert into korva_ger.alcada values (10, 1, 'Compras', 'x');"
        "insert into korva_ger.alcada values (11, 1, 'Estoque', null);"
        "insert into korva_ger.alcada values (12, 2, 'Frota', 'y');"
        "insert into korva_ger.alcada values (13, null, 'Avulsa', null);"
        "insert into korva_ger.movto values (1, '2024-01-31 10:30:00', 12.5, 'AB', 'Ação Ünica');"
        "insert into korva_ger.movto values (2, '2024-02-29 00:00:00', -0.25, 'ABCD', 'x%y_z\\w');"
        "insert into korva_ger.movto values (3, '1999-12-31 23:59:59', 1234567.89, null, "
        "'straße ǅ i̇');"
        "insert into korva_ger.movto values (4, null, null, 'A', null);";
    // Static because GoogleTest makes a new fixture object for each test, while the server
    // database has to last for the suite.
    static pgtest::TestDatabase* database_;
};
pgtest::TestDatabase* PgEmitTest::database_ = nullptr;

TEST_P(PgEmitTest, SameOutcomeOnTheServer) {
    const QueryCase& c = GetParam();
    // The engine on SQLite is the reference; the case tables hold no expected values.
    const Outcome expected = OnEngine(c);
    std::string emitted;
    // The emitted text is streamed after the comparison has run, so a failure shows the PostgreSQL
    // that gave the differing outcome.
    EXPECT_EQ(OnServer(c, emitted), expected) << emitted;
    // Two empty outcomes are equal, so a case whose condition matches nothing would pass without
    // testing anything.
    EXPECT_FALSE(expected.rows.empty() && expected.error.empty())
        << "a case must return rows or an error to compare";
}

// Names each case by its id, so that a single one can be picked with a test filter, instead of by
// its position, which shifts when a case is added.
std::string CaseName(const ::testing::TestParamInfo<QueryCase>& i) {
    return i.param.id;
}

// Queries on the shared rows. In number_bind_forms, +1.1e1 is 11, .12E2 is 12 and the empty text
// is null, so the ids 11 and 12 match. In rownum_limits a row gets its number only if it passes:
// of the four rows, rownum <= 3 lets through 3, < 2.5 lets through 2, > 1 none, <> 4 stops after
// 3, and a null limit none.
INSTANTIATE_TEST_SUITE_P(
    Queries, PgEmitTest,
    ::testing::Values(
        QueryCase{"where_literal",
                  "select id, nome from korva_ger.alcada where empresa = 1 order by id"},
        QueryCase{
            "quoted_column",
            "select a.\"Obs\" from korva_ger.alcada a where a.\"Obs\" is not null order by 1"},
        QueryCase{"star", "select * from korva_fis.empresa order by codigo"},
        QueryCase{"outer_join",
                  "select a.id, e.nome from korva_ger.alcada a, korva_fis.empresa e "
                  "where a.empresa = e.codigo(+) order by a.id"},
        QueryCase{"ansi_join",
                  "select e.nome, a.nome from korva_fis.empresa e join korva_ger.alcada a "
                  "on a.empresa = e.codigo order by 2"},
        QueryCase{"nulls_sort_first_descending",
                  "select empresa, id from korva_ger.alcada order by empresa desc, id"},
        QueryCase{"group_having",
                  "select empresa, count(*) from korva_ger.alcada group by empresa "
                  "having count(*) > 1"},
        QueryCase{"in_subquery",
                  "select id from korva_ger.alcada where empresa in "
                  "(select codigo from korva_fis.empresa where nome is not null) order by id"},
        QueryCase{"correlated_exists",
                  "select e.codigo from korva_fis.empresa e where not exists "
                  "(select 1 from korva_ger.alcada a where a.empresa = e.codigo) order by 1"},
        QueryCase{"minus",
                  "select codigo from korva_fis.empresa minus "
                  "select empresa from korva_ger.alcada"},
        QueryCase{"text_bind",
                  "select nome from korva_ger.alcada where nome > :n order by 1",
                  {{"n", sys::Variant(std::string("Estoque"))}}},
        // Binds and text compared with numbers are read as numbers, by ora_to_number.
        QueryCase{"number_binds",
                  "select id from korva_ger.alcada where id between :lo and :hi order by id",
                  {{"lo", sys::Variant(int64_t{11})}, {"hi", sys::Variant(std::string(" 12 "))}}},
        QueryCase{"number_bind_forms",
                  "select id from korva_ger.alcada where id in (:a, :b, :c) order by id",
                  {{"a", sys::Variant(std::string("+1.1e1"))},
                   {"b", sys::Variant(std::string(".12E2"))},
                   {"c", sys::Variant(std::string(""))}}},
        QueryCase{"number_bind_not_a_number",
                  "select id from korva_ger.alcada where id = :x",
                  {{"x", sys::Variant(std::string("12a"))}}},
        QueryCase{"number_text_not_a_number",
                  "select id from korva_ger.alcada where empresa = '1,0'"},
        // || reads NULL as '', numbers as Oracle writes them; all NULL gives NULL.
        QueryCase{"concat",
                  "select nome || '-' || \"Obs\", 'n' || id || ':' || 0.5 || -0.25 || 1.50, "
                  "\"Obs\" || null from korva_ger.alcada order by id"},
        QueryCase{"concat_too_long", kTooLong.c_str()},
        QueryCase{"rownum_limits",
                  "select (select count(*) from korva_ger.alcada where rownum <= :n), "
                  "(select count(*) from korva_ger.alcada where rownum < 2.5), "
                  "(select count(*) from korva_ger.alcada where rownum > 1), "
                  "(select count(*) from korva_ger.alcada where rownum <> 4 and rownum >= 1), "
                  "(select count(*) from korva_ger.alcada where rownum <= :none) from dual",
                  {{"n", sys::Variant(int64_t{3})}, {"none", sys::Variant()}}},
        // Arithmetic: exact whole numbers, 15 significant digits, text read as numbers.
        QueryCase{"arithmetic",
                  "select id + 1, id * 0.1 + 0.2, id / 4, (id - :t) * 3 / 7, id - 0.5 - :t + 1, "
                  "empresa * 2.5, nome || (id / 3) from korva_ger.alcada order by id",
                  {{"t", sys::Variant(std::string(" 2.5"))}}},
        QueryCase{"substr_length",
                  "select substr(nome, 2, 3), substr(nome, -3), substr(nome, 0, 2), "
                  "substr(nome, 2.9, 1.9), substr(nome, 10), substr(nome, 2, 0), "
                  "substr(nome, :p), substr(id, 2), length(nome), length(\"Obs\"), "
                  "length(id * 1.5), length(substr(nome, 9)) from korva_ger.alcada order by id",
                  {{"p", sys::Variant(std::string("-2"))}}},
        QueryCase{"division_by_zero", "select id / (empresa - 1) from korva_ger.alcada"},
        QueryCase{"division_by_zero_in_chain",
                  "select id * 2 / (empresa - empresa) / 3 from korva_ger.alcada"},
        QueryCase{"arithmetic_text_not_a_number", "select id + nome from korva_ger.alcada"},
        QueryCase{
            "scalar_subquery",
            "select a.id, (select e.nome from korva_fis.empresa e where e.codigo = a.empresa) "
            "from korva_ger.alcada a order by 1"},
        QueryCase{"scalar_subquery_two_rows",
                  "select (select id from korva_ger.alcada where empresa = 1) from dual"}),
    CaseName);

// The wrappers on the module's hot paths (comparisons with converted values, UPPER,
// concatenation, NVL, arithmetic, written values) are SQL functions the planner inlines:
// the plan computes their bodies, with no call of the wrapper per row.
using PgInlineTest = PgEmitTest;
// An inlined function leaves no trace in the plan, whose output expressions then show its body
// instead. So the test looks for the wrapper's name in the plan and fails if it is still there. A
// change to a function's definition that stops the inlining, such as making it volatile or strict
// where its body is not, shows up here and not as a wrong result.
TEST_F(PgInlineTest, HotPathWrappersAreInlined) {
    struct Case {
        const char* sql;
        const char* wrapper;
    };
    // The opening parenthesis is part of the text sought, so that a longer function name with the
    // same beginning does not count. The last case leaves it out and forbids all names starting
    // with ora_. The queries have no binds, because explain is sent below without parameters.
    const Case cases[] = {
        {"select upper(nome) from korva_ger.alcada", "ora_upper("},
        {"select lower(nome) from korva_ger.alcada", "ora_lower("},
        {"select nome || ' - ' || \"Obs\" from korva_ger.alcada", "ora_concat("},
        {"select nome || id from korva_ger.alcada", "ora_concat("},
        {"select 'n' || id from korva_ger.alcada", "ora_text("},
        {"select id + 0.5, id * 1.5 from korva_ger.alcada", "ora_add("},
        {"select lpad(nome, 10) from korva_ger.alcada", "ora_lpad("},
        {"select to_char(data, 'DD/MM/YYYY') from korva_ger.movto", "ora_to_char_date("},
        {"select nvl(texto, 'x'), decode(sigla, 'AB', 1, 2) from korva_ger.movto", "ora_"},
    };
    // One connection serves the whole table, since explain without analyze plans the queries and
    // changes nothing.
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(
        PQconnectdb((database_->Locator() + " options='-c search_path=ora'").c_str()), &PQfinish);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto t = TranslateForServer(c.sql);
        // The verbose option makes explain list the output expressions of each step; without it a
        // function in the select list would not appear in the plan, and the test would pass
        // whatever the planner did.
        Result r(PQexec(conn.get(), ("explain (verbose) " + t->emittedSql).c_str()), &PQclear);
        // A refused statement has no plan to search, and an empty plan would pass the check below.
        ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQerrorMessage(conn.get());
        std::string plan;
        // Explain returns one line of the plan per row, in a single column.
        for (int i = 0; i < PQntuples(r.get()); ++i)
            plan += PQgetvalue(r.get(), i, 0) + std::string("\n");
        EXPECT_EQ(plan.find(c.wrapper), std::string::npos) << plan;
    }
}

// Every query of the engine's data-driven test files that reads no table (DUAL alone)
// gives the engine's rows or error on the server too.
using PgFilesTest = PgEmitTest;
TEST_F(PgFilesTest, DualQueriesOfTheTestFiles) {
    // Finds the name after each FROM or JOIN. In trim('x' from 'xxaxx') the FROM is followed by a
    // quote and not by a name, so such a query still counts as reading no table.
    const std::regex source(R"(\b(from|join)\s+([A-Za-z_][A-Za-z0-9_$#.]*))", std::regex::icase);
    // Leaves out queries on sequences, whose values depend on earlier draws, and those with binds,
    // which this test does not read from the file. The bind pattern also matches a colon in a time
    // mask such as HH24:MI, so those queries are passed over as well.
    const std::regex state(R"(nextval|currval|:\w)", std::regex::icase);
    int compared = 0;
    for (const char* file : {"semantics", "dialect", "correctness", "must_fail"}) {
        // TEST_DATA_DIR is set by the build, so the files are found from whatever directory the
        // test runs in.
        std::ifstream in(std::string(TEST_DATA_DIR) + "/oracle/" + file + ".test");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        for (size_t i = 0; i < lines.size(); ++i) {
            // Records start with one of these two words. Statements expected to fail are included
            // because their error has to be the same on both sides; those expected to succeed are
            // not queries to compare.
            if (lines[i].rfind("query", 0) != 0 && lines[i].rfind("statement error", 0) != 0)
                continue;
            std::string sql;
            size_t k = i + 1;
            // The SQL ends at a blank line, at the ---- before the expected rows, or at the end of
            // the file. The columns lines are instructions to the files' own runner and not part
            // of the statement.
            for (; k < lines.size() && !lines[k].empty() && lines[k] != "----"; ++k)
                if (lines[k].rfind("columns ", 0) != 0) sql += lines[k] + "\n";
            // Starts out true for a SELECT, and one table other than DUAL makes it false for good.
            // A query without any FROM stays true.
            bool onlyDual = sql.rfind("select", 0) == 0 || sql.rfind("SELECT", 0) == 0;
            for (std::sregex_iterator m(sql.begin(), sql.end(), source), end; m != end; ++m) {
                std::string name = (*m)[2];
                for (auto& ch : name) ch = static_cast<char>(std::toupper(ch));
                onlyDual = onlyDual && name == "DUAL";
            }
            // The engine's whole numbers are 64-bit: ABS of the smallest overflows there,
            // where the server computes it exactly, as Oracle does.
            bool known = sql.find("abs(-9223372036854775807 - 1)") != std::string::npos;
            if (!onlyDual || known || std::regex_search(sql, state)) continue;
            SCOPED_TRACE(std::string(file) + ".test line " + std::to_string(i + 1) + ": " + sql);
            // The case points into sql, which lives until the end of this round, after both runs.
            QueryCase c{"file", sql.c_str()};
            const Outcome expected = OnEngine(c);
            std::string emitted;
            EXPECT_EQ(OnServer(c, emitted), expected) << emitted;
            ++compared;
        }
    }
    // Without this check a moved file or a changed record format would leave nothing to compare,
    // and the test would pass.
    EXPECT_GT(compared, 30) << "the test files' queries on DUAL were not found";
}

// A record of a data-driven test file: its first line, binds and SQL text.
struct Record {
    // The first line tells a query from a statement and whether an error is expected; the SQL
    // keeps its line breaks, and each line ends with one.
    std::string head, sql;
    oracle::Binds binds;
};

// The records of tests/oracle/`file`, included files in place.
std::vector<Record> Records(const std::string& file) {
    // Parses a file into records and leaves out the expected rows, since the callers compare two
    // backends with each other. Lines that start no record, such as comments, are passed over.
    std::ifstream in(std::string(TEST_DATA_DIR) + "/oracle/" + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<Record> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& head = lines[i];
        // The included file's records go in at the place of the line, so set-up statements come
        // before the queries that need them. The name starts after the 8 characters of "include "
        // and is taken from the same folder. As the function calls itself, files must not include
        // each other in a circle.
        if (head.rfind("include ", 0) == 0) {
            auto inner = Records(head.substr(8));
            out.insert(out.end(), inner.begin(), inner.end());
        }
        if (head.rfind("query", 0) != 0 && head.rfind("statement", 0) != 0) continue;
        Record r{head, "", {}};
        // Moves the outer loop's index, so that the record's lines are not looked at again as
        // possible first lines. The record has copied its first line by then.
        for (++i; i < lines.size() && !lines[i].empty() && lines[i] != "----"; ++i) {
            std::istringstream words(lines[i]);
            // The first word of the line decides what it is: a columns instruction, a bind, or a
            // piece of the SQL, which is then kept whole with its spacing.
            std::string first, name, type, value;
            words >> first;
            if (first == "columns") continue;
            if (first != "bind") {
                r.sql += lines[i] + "\n";
                continue;
            }
            words >> name >> type;
            // Takes the rest of the line, so a text value may contain blanks; just those before it
            // are skipped.
            std::getline(words >> std::ws, value);
            sys::TDateTime d;
            // The condition for a date also does the parsing, so d has its value when FromDateTime
            // reads it. The first 19 characters are those of a date with seconds, such as
            // 2024-01-31 10:30:00. An unknown type, or a date that cannot be read, gives a null
            // value.
            r.binds.emplace_back(
                name, type == "float"  ? sys::Variant(std::stod(value))
                      : type == "int"  ? sys::Variant(static_cast<int64_t>(std::stoll(value)))
                      : type == "text" ? sys::Variant(value)
                      : type == "date" && sys::TryParseIsoDateTime(value.substr(0, 19), d)
                          ? sys::Variant::FromDateTime(d)
                          : sys::Variant());
        }
        while (i < lines.size() && !lines[i].empty()) ++i;  // the expected rows
        out.push_back(r);
    }
    return out;
}

// The records of the engine's data-driven test files on both backends. The shared fixture
// runs on the engine and its tables are copied to the server (the plan's types); then
// every query gives the same rows or error on the server, and every INSERT, UPDATE,
// DELETE and ALTER SESSION runs on both. Everything runs as the administrator (SET ROLE
// is passed over). A file is followed up to its first statement of another kind (users,
// grants, DDL, PL/SQL), after which the two databases would differ.
using PgRecordsTest = PgEmitTest;
// Works in two phases per file. Up to the first query, statements build the fixture on the engine
// alone; at that query the tables are copied, and from then on each change must run on both sides.
// It drops the schemas that SetUpTestSuite made, which does not reach the parameterized cases, as
// this suite has a server database of its own.
TEST_F(PgRecordsTest, TestFilesGiveTheEngineOutcome) {
    const std::regex drawsSequences(R"(nextval|currval)", std::regex::icase);
    for (const char* file :
         {"semantics", "dialect", "correctness", "module_queries", "dml", "must_fail"}) {
        SCOPED_TRACE(file);
        // Closes the session on the previous file's database, so that each test file starts on an
        // empty database of its own and later files do not see earlier tables.
        admin_.reset();
        const std::string path = dir_ / (std::string(file) + ".db");
        oracle::CreateDatabase(path);
        admin_ = oracle::Session::OpenAdministrative(path);
        // Removes the tables of the previous file, or of the suite's set-up in the first round;
        // otherwise CopyTables would find them there. The schema ora stays, as the functions in it
        // are needed by all files.
        pgtest::Admin(database_->name())
            .Exec(
                "do $$ declare s text; begin for s in select nspname from pg_namespace where "
                "nspname like 'korva%' loop execute format('drop schema %I cascade', s); "
                "end loop; end $$");
        // A new connection per file, so that a date format set by one file does not reach the
        // next. No transaction is opened here: each change is kept for the queries after it, and a
        // statement that fails as expected does not cause the following ones to be refused.
        std::unique_ptr<PGconn, decltype(&PQfinish)> conn(
            PQconnectdb((database_->Locator() + " options='-c search_path=ora'").c_str()),
            &PQfinish);
        bool copied = false;
        int compared = 0;
        for (const Record& r : Records(std::string(file) + ".test")) {
            std::string first = r.sql.substr(0, r.sql.find_first_of(" \n"));
            for (auto& ch : first) ch = static_cast<char>(std::tolower(ch));
            // A SELECT may also stand under a statement line, for instance when the file expects
            // it to fail. It is compared like a query.
            const bool query = r.head.rfind("query", 0) == 0 || first == "select";
            // The fixture phase: the server needs none of these statements, because it gets their
            // result with the copy.
            if (!copied && !query) {
                try {
                    admin_->Execute(r.sql, r.binds);
                } catch (const sys::EDatabaseError&) {  // a refusal the file expects
                }
                continue;
            }
            if (!copied) {
                // Done as late as possible, so that the copy includes all rows the fixture
                // inserted.
                CopyTables(conn.get());
                copied = true;
            }
            // CopyTables does not bring sequences to the server. The record is passed over on both
            // sides, changes included, so the tables stay alike.
            if (std::regex_search(r.sql, drawsSequences)) continue;
            SCOPED_TRACE(r.sql);
            std::string emitted;
            if (query) {
                QueryCase c{"record", r.sql.c_str(), r.binds};
                const Outcome expected = OnEngine(c);
                Outcome got;
                try {
                    // Uses Run on the connection of this file and not OnServer, which would open
                    // its own and roll back. Refusals by the translator therefore have to be
                    // caught here.
                    Result res = Run(conn.get(), r.sql.c_str(), r.binds, emitted);
                    got = Rows(conn.get(), res.get());
                } catch (const sys::EDatabaseError& e) {
                    got.error = e.what();
                }
                EXPECT_EQ(got, expected) << emitted;
                ++compared;
            } else if (first == "insert" || first == "update" || first == "delete") {
                // Just the errors are compared, as neither side gives rows; what was written shows
                // in the queries that follow. A refused change must be refused by both, or the
                // tables differ from here on.
                Outcome expected, got;
                try {
                    admin_->Execute(r.sql, r.binds);
                } catch (const sys::EDatabaseError& e) {
                    expected.error = e.what();
                }
                try {
                    Result res = Run(conn.get(), r.sql.c_str(), r.binds, emitted);
                    if (PQresultStatus(res.get()) != PGRES_COMMAND_OK)
                        got = Error(conn.get(), res.get());
                } catch (const sys::EDatabaseError& e) {
                    got.error = e.what();
                }
                EXPECT_EQ(got, expected) << emitted;
            } else if (std::regex_match(
                           r.sql,
                           std::regex(R"(alter session set nls_date_format *= *'([^']*)'\s*)",
                                      std::regex::icase))) {
                admin_->Execute(r.sql);
                // Takes the text between the two quotes, which the pattern has just made sure are
                // there. The engine reads the statement itself, while the server gets the bare
                // mask as a setting.
                std::string mask = r.sql.substr(r.sql.find('\'') + 1);
                mask.resize(mask.find('\''));
                const char* value = mask.c_str();
                Result(
                    PQexecParams(conn.get(), "select set_config('ora.nls_date_format', $1, false)",
                                 1, nullptr, &value, nullptr, nullptr, 0),
                    &PQclear);
            } else if (first != "set") {  // SET ROLE: the administrator reads everything anyway
                // Running such a statement on the engine alone would make later differences
                // meaningless, so the rest of the file is left out.
                break;
            }
        }
        // Guards against a file that can no longer be read, or that stops before its first query,
        // passing without a comparison.
        EXPECT_GT(compared, 0) << "no query of the file was compared";
    }
}

// Values written by INSERT and UPDATE: numbers rounded to the column's scale and checked
// against its precision, text checked against its size (CHAR padded), dates read from
// the stored form or the session's format.
const char* kInserted =
    "select id, valor, sigla || '|', texto, data from korva_ger.movto "
    "where id >= 5 order by id";
// kInserted reads ids from 5 on, so it shows what the case added to the four rows of kRows. For
// NUMBER(9,2), 9999999.996 rounds to 10000000.00, which needs eight digits before the point where
// seven fit, while -9999999.994 rounds to -9999999.99 and fits. The text in text_too_long has 21
// characters for a column of 20, and char_too_long adds a fifth to ABCD. In sequence_values a new
// sequence gives id 101 and valor 1.
INSTANTIATE_TEST_SUITE_P(
    WrittenValues, PgEmitTest,
    ::testing::Values(
        QueryCase{"insert_values",
                  kInserted,
                  {{"v", sys::Variant(std::string(" 12.345"))},
                   {"t", sys::Variant(std::string("ok"))},
                   {"d", sys::Variant(std::string("15/03/24"))}},
                  "insert into korva_ger.movto (id, valor, sigla, texto, data) "
                  "values (5, :v, 'x', :t, :d)"},
        QueryCase{"insert_select_and_defaults",
                  kInserted,
                  {},
                  "insert into korva_ger.movto (id, valor, sigla, texto, data) select id + 5, "
                  "id * 1.005, id, nome, to_date('2024-03-01') from korva_ger.alcada"},
        QueryCase{"insert_negative_rounding",
                  kInserted,
                  {{"v", sys::Variant(-9999999.994)}},
                  "insert into korva_ger.movto (id, valor) values (5, :v)"},
        QueryCase{"update_values",
                  "select id, valor, texto, data from korva_ger.movto order by id",
                  {},
                  "update korva_ger.movto set valor = valor * 2, texto = texto || '!', "
                  "data = data + 1 where id < 3"},
        QueryCase{"number_beyond_precision",
                  kInserted,
                  {},
                  "insert into korva_ger.movto (id, valor) values (5, 9999999.996)"},
        QueryCase{"number_not_a_number",
                  kInserted,
                  {},
                  "insert into korva_ger.movto (id, valor) values (5, 'doze')"},
        QueryCase{"text_too_long",
                  kInserted,
                  {{"t", sys::Variant(std::string("ação ação ação ação ç"))}},
                  "insert into korva_ger.movto (id, texto) values (5, :t)"},
        QueryCase{"char_too_long",
                  kInserted,
                  {},
                  "update korva_ger.movto set sigla = sigla || 'x' where id = 2"},
        QueryCase{"date_not_valid",
                  kInserted,
                  {},
                  "insert into korva_ger.movto (id, data) values (5, '31/02/24')"},
        QueryCase{"date_from_a_number",
                  kInserted,
                  {},
                  "insert into korva_ger.movto (id, data) values (5, 20240101)"},
        // The row's NEXTVAL is drawn once; CURRVAL reads it.
        QueryCase{"sequence_values",
                  kInserted,
                  {},
                  "insert into korva_ger.movto (id, valor) values (korva_ger.sq_movto.nextval + "
                  "100, korva_ger.sq_movto.currval)"},
        QueryCase{"currval_before_nextval", "select korva_ger.sq_movto.currval from dual"},
        QueryCase{"date_in_session_format",
                  kInserted,
                  {},
                  "insert into korva_ger.movto (id, data) values (5, '2023-12-01 08:00')",
                  "YYYY-MM-DD HH24:MI"}),
    CaseName);

// NVL, NVL2, COALESCE, DECODE, NULLIF, CASE, GREATEST/LEAST, LIKE and comparisons that
// convert text: the other values take the type of the first.
INSTANTIATE_TEST_SUITE_P(
    Conditionals, PgEmitTest,
    ::testing::Values(
        QueryCase{"nvl_coalesce",
                  "select nvl(texto, 'vazio'), nvl(valor, 0), nvl(texto, id), nvl(valor, :n), "
                  "nvl2(sigla, 'tem', 'não'), nvl2(valor, valor, :n), coalesce(valor, id), "
                  "coalesce(texto, :t, 'z'), nvl(data, to_date('2000-01-01')) "
                  "from korva_ger.movto order by id",
                  {{"n", sys::Variant(std::string("7.5"))}, {"t", sys::Variant()}}},
        QueryCase{"decode",
                  "select decode(texto, null, 'nulo', 'outro'), decode(id, 1, 'um', 2, 'dois'), "
                  "decode(valor, null, -1, 12.5, id, valor * 2), decode(id, '3', 'três', :x, "
                  "'bind', 0), decode(data, '2024-02-29', 'bissexto', 'não') "
                  "from korva_ger.movto order by id",
                  {{"x", sys::Variant(std::string("4"))}}},
        QueryCase{"decode_not_a_number",
                  "select decode(id, 1, 'um', 'x', 'xis') from korva_ger.movto"},
        // Binds that only IS NULL, NVL2, DECODE or an aggregate read (the module's
        // all-fields WHERE compares old values this way).
        QueryCase{"untyped_binds",
                  "select id, nvl2(:a, 'a', 'b'), decode(:b, null, 'nulo', 'x'), nvl(:a, 0), "
                  "coalesce(:b, :a, 2.5), decode(id, 1, :a, 2, 0), nvl2(id, :b, 3), "
                  "(select count(:a) from dual) from korva_ger.movto where (:a is null or "
                  "texto = :a) and :b is null order by id",
                  {{"a", sys::Variant()}, {"b", sys::Variant()}}},
        QueryCase{"binds_first",
                  "select nvl(:a, 0), coalesce(:b, :a, 2.5), decode(id, 1, :a, 2, 0), "
                  "nvl2(id, :b, 3) from korva_ger.movto order by id",
                  {{"a", sys::Variant(std::string("1.50"))}, {"b", sys::Variant()}}},
        QueryCase{"nullif_case",
                  "select nullif(id, 1), nullif(texto, :t), case when id <= 2 then valor else :n "
                  "end, case id when 1 then 'um' when 2 then null else 'outro' end, "
                  "case when valor < 0 then 'negativo' end from korva_ger.movto order by id",
                  {{"t", sys::Variant(std::string("Ação Ünica"))},
                   {"n", sys::Variant(std::string("8"))}}},
        QueryCase{"greatest_least",
                  "select greatest(id, 2, valor), least(id, 2.5), greatest(texto, 'b'), "
                  "least(data, to_date('2024-02-01')), greatest(id, null) "
                  "from korva_ger.movto order by id"},
        QueryCase{"like",
                  "select id, texto like 'x%', texto like :p, texto like 'x\\%', texto like "
                  "'x!%y%' escape '!', texto like '%' || null, id like '1%', texto not like "
                  "'_ç%' from korva_ger.movto order by id",
                  {{"p", sys::Variant(std::string("%_z\\w"))}}},
        QueryCase{"like_in_where",
                  "select id from korva_ger.movto where texto like :p or id like :q order by 1",
                  {{"p", sys::Variant(std::string("%ç%"))}, {"q", sys::Variant(std::string("4"))}}},
        QueryCase{"like_escape_before_other",
                  "select id from korva_ger.movto where texto like 'a!b' escape '!'"},
        QueryCase{"like_escape_too_long",
                  "select id from korva_ger.movto where texto like 'a' escape '!!'"},
        // A CHAR column equals a bound value only with its trailing blanks.
        QueryCase{
            "char_compared_with_binds",
            "select id, sigla || '|', decode(sigla, 'AB', 'ab', :b, 'b', 'outra') from "
            "korva_ger.movto where sigla = :a or sigla = 'AB' or :b = sigla or sigla in "
            "(:a, 'AB') order by id",
            {{"a", sys::Variant(std::string("ABCD"))}, {"b", sys::Variant(std::string("A"))}}},
        QueryCase{"text_compared_with_numbers",
                  "select id from korva_ger.alcada where id > '11' and :e < empresa + 1 "
                  "order by 1",
                  {{"e", sys::Variant(std::string("1"))}}}),
    CaseName);

// Dates: arithmetic, the date functions, TO_CHAR and TO_DATE with masks and the session's
// date format, and their errors.
INSTANTIATE_TEST_SUITE_P(
    Dates, PgEmitTest,
    ::testing::Values(
        QueryCase{"arithmetic",
                  "select data + 1, data - 0.5, data + 1/24, 1 + data, data - :n, "
                  "data - to_date('2024-01-01'), to_date('2024-01-01') - data, data - data "
                  "from korva_ger.movto order by id",
                  {{"n", sys::Variant(std::string("1.25"))}}},
        QueryCase{"months",
                  "select add_months(data, 1), add_months(data, -1.7), add_months(data, 12), "
                  "last_day(data), months_between(data, to_date('2024-01-15')), "
                  "months_between(to_date('2024-04-30'), data), months_between(data, data - 3) "
                  "from korva_ger.movto order by id"},
        QueryCase{"next_day_and_trunc",
                  "select next_day(data, 'fri'), next_day(data, 'MONDAY '), next_day(data, 'su'), "
                  "trunc(data), trunc(data, 'MM'), trunc(data, 'yyyy'), trunc(data, 'HH24'), "
                  "trunc(data, 'mi') from korva_ger.movto order by id"},
        QueryCase{"next_day_not_a_day", "select next_day(data, 'x') from korva_ger.movto"},
        QueryCase{"trunc_unknown_unit", "select trunc(data, 'Q') from korva_ger.movto"},
        QueryCase{"sysdate",
                  "select count(*), trunc(sysdate) - trunc(sysdate) from korva_ger.movto "
                  "where data < sysdate and sysdate - data > 1"},
        QueryCase{"to_char",
                  "select to_char(data, 'DD/MM/YYYY HH24:MI:SS'), to_char(data, "
                  "'fmDD \"de\" Month YYYY'), to_char(data, 'Dy, DD Mon RR HH12:MI AM'), "
                  "to_char(data, 'DDD D YYY Y day'), to_char(data, 'FMMONTH fmDD'), "
                  "to_char(data, 'mon-yy pm'), to_char(data), data || '' "
                  "from korva_ger.movto order by id"},
        // Masks of numeric elements only go to the server's own to_char.
        QueryCase{"to_char_numeric_masks",
                  "select to_char(data, 'DD/MM/YYYY HH24:mi'), to_char(data, 'yyyy-mm-dd'), "
                  "to_char(data, 'HH24:MI:SS.'), to_char(data, 'DDMMYYYY'), "
                  "to_char(data, 'SSSSS'), to_char(data, 'MMDD'), to_char(data, ' ') "
                  "from korva_ger.movto order by id"},
        QueryCase{"to_char_session_format",
                  "select to_char(data), to_date('2024-05-06 07:08'), data || '' from "
                  "korva_ger.movto where data > '2024-02-01 00:00' order by 1",
                  {},
                  nullptr,
                  "YYYY-MM-DD HH24:MI"},
        QueryCase{"to_char_bad_mask", "select to_char(data, 'DD/QQ') from korva_ger.movto"},
        QueryCase{"to_char_open_quote", "select to_char(data, 'DD \"x') from korva_ger.movto"},
        QueryCase{"to_date",
                  "select to_date('31/01/2024', 'DD/MM/YYYY'), to_date('5-mar-99', 'DD-MON-RR'), "
                  "to_date('05.03.49', 'DD/MM/RR'), to_date('05/03/50', 'dd/mm/rr'), "
                  "to_date('05/03/50', 'DD/MM/YY'), to_date(' 7 / 4 /2024 3:05 pm', "
                  "'DD/MM/YYYY HH:MI AM'), to_date('12 AM 1 JANUARY 2024', 'HH AM DD MONTH YYYY'), "
                  "to_date('2024-02-10'), to_date('10/02/24'), to_date('2020', 'YYYY'), "
                  "to_date(:d, 'DD/MM/YYYY') from dual",
                  {{"d", sys::Variant(std::string("01/12/2025"))}}},
        QueryCase{"to_date_day_beyond_month",
                  "select to_date('31/02/2024', 'DD/MM/YYYY') from dual"},
        QueryCase{"to_date_text_left", "select to_date('2024x', 'YYYY') from dual"},
        QueryCase{"to_date_no_digits", "select to_date('ab', 'DD') from dual"},
        QueryCase{"to_date_month_13", "select to_date('13/13/2024', 'DD/MM/YYYY') from dual"},
        QueryCase{"to_date_not_a_month", "select to_date('1 XYZ', 'DD MON') from dual"},
        QueryCase{"to_date_no_meridian", "select to_date('10 XX', 'HH AM') from dual"},
        QueryCase{"to_date_hour_13", "select to_date('13 PM', 'HH AM') from dual"},
        QueryCase{"to_date_hour_25", "select to_date('25', 'HH24') from dual"},
        QueryCase{"to_date_minute_60", "select to_date('60', 'MI') from dual"},
        QueryCase{"to_date_day_32", "select to_date('32', 'DD') from dual"},
        QueryCase{"to_date_letter_for_separator", "select to_date('01x02', 'DD/MM') from dual"},
        QueryCase{"to_date_in_session_format", "select to_date('31/12/99') from dual"}),
    CaseName);

// Numbers: TO_CHAR masks, TO_NUMBER, rounding, MOD, POWER, SQRT and the other built-ins,
// SUM and AVG.
INSTANTIATE_TEST_SUITE_P(
    Numbers, PgEmitTest,
    ::testing::Values(
        QueryCase{"to_char",
                  "select to_char(valor, '999G999D99'), to_char(valor, 'FM9990.00'), "
                  "to_char(valor, '0000'), to_char(valor, 'S999.9'), to_char(valor, '99.9MI'), "
                  "to_char(valor, 'FM999'), to_char(valor, '9'), to_char(valor, '9.99S'), "
                  "to_char(valor, 'FM9,999,999.99'), to_char(valor), to_char(id * 1.5), "
                  "to_char(:v, 'FM990.0') from korva_ger.movto order by id",
                  {{"v", sys::Variant(std::string("3.25"))}}},
        QueryCase{"to_char_zero_and_text",
                  "select to_char(0, '999'), to_char(0, '990.99'), to_char(-0.004, '0.00'), "
                  "to_char('12.5', '00.00'), to_char(:d, 'DD/MM'), to_char(:d), to_char(:n) "
                  "from dual",
                  {{"d", sys::Variant(std::string("2024-06-07 00:00:00"))},
                   {"n", sys::Variant(std::string("42"))}}},
        QueryCase{"to_char_bad_mask", "select to_char(valor, 'X99') from korva_ger.movto"},
        QueryCase{"to_char_two_points", "select to_char(valor, '9.9.9') from korva_ger.movto"},
        QueryCase{"to_number",
                  "select to_number(' 12.5 '), to_number('-1e3'), to_number(:x), "
                  "to_number(null) from dual",
                  {{"x", sys::Variant(std::string(".5"))}}},
        QueryCase{"to_number_not_a_number", "select to_number('1.2.3') from dual"},
        QueryCase{
            "rounding",
            "select round(valor), round(valor, 1), round(valor, -2), trunc(valor, 1), "
            "trunc(valor), round(-2.5), trunc(-1.5), round(:x, 1), round(1.005, 2), "
            "round(id / 3, 3), trunc(id / 3, :p) from korva_ger.movto order by id",
            {{"x", sys::Variant(std::string("2.45"))}, {"p", sys::Variant(std::string("2"))}}},
        QueryCase{
            "builtins",
            "select mod(id, 3), mod(-7, 3), mod(7, 0), mod(id * 2.5, 2), power(2, 10), "
            "power(1.1, 2), power(2, 0.5), sqrt(2), sqrt(16), sqrt(-1), abs(valor), "
            "sign(valor), ceil(valor), floor(valor), abs(:x) from korva_ger.movto order by id",
            {{"x", sys::Variant(std::string("-3.5"))}}},
        QueryCase{"sum_avg",
                  "select sum(valor), avg(valor), sum(id / 3), avg(id), sum(distinct id), "
                  "count(valor), sum(null), avg(:x) from korva_ger.movto",
                  {{"x", sys::Variant(std::string("2"))}}},
        QueryCase{"sum_avg_groups",
                  "select empresa, sum(id * 0.1), avg(id / 7) from korva_ger.alcada "
                  "group by empresa order by 1"},
        QueryCase{"sum_of_text", "select sum(texto) from korva_ger.movto"}),
    CaseName);

// Text: case mapping independent of the server's locale, INSTR, padding, trimming,
// REPLACE, TRANSLATE, CHR/ASCII, and CHAR operands with their trailing blanks.
INSTANTIATE_TEST_SUITE_P(
    Text, PgEmitTest,
    ::testing::Values(
        QueryCase{"case_mapping",
                  "select upper(texto), lower(texto), initcap(texto), upper(id * 1.5), "
                  "initcap('o rato-roeu 2a ROUPA'), lower('ÀÉÎÕÜ İ ǅ'), upper('ǆ ß ﬁ') "
                  "from korva_ger.movto order by id"},
        QueryCase{"instr",
                  "select instr(nome, 'a'), instr(nome, 'a', 1, 2), instr(nome, 'a', -1), "
                  "instr(nome, 'a', -1, 2), instr(nome, 'z'), instr(nome, 'a', 0), "
                  "instr(nome, null), instr(nome, 'o', :p), instr(id, 1) from korva_ger.alcada "
                  "order by id",
                  {{"p", sys::Variant(std::string("3"))}}},
        QueryCase{"instr_occurrence_zero", "select instr(nome, 'a', 1, 0) from korva_ger.alcada"},
        QueryCase{"padding",
                  "select lpad(nome, 10, '*'), rpad(nome, 3), lpad(nome, 0), lpad(id, 5, 0), "
                  "rpad(nome, 10, 'ab'), lpad(nome, 12.9, '-'), rpad(nome, :n, '.'), "
                  "lpad(nome, 5, null) from korva_ger.alcada order by id",
                  {{"n", sys::Variant(std::string("8"))}}},
        QueryCase{"trimming",
                  "select trim(' a b '), ltrim('xxab', 'x'), rtrim('abyy', 'y'), "
                  "trim('x' from 'xxaxx'), trim(leading '0' from '00120'), "
                  "trim(trailing 0 from 1200), trim('   '), ltrim(texto, 'x') "
                  "from korva_ger.movto order by id"},
        QueryCase{"replace_translate",
                  "select replace(nome, 'o', '0'), replace(nome, 'o'), replace(nome, null, 'x'), "
                  "replace(nome, nome, null), translate(nome, 'aeo', 'AE'), "
                  "translate(nome, 'a', null), replace(id, 1, 'um') from korva_ger.alcada "
                  "order by id"},
        QueryCase{"replace_too_long", "select replace(rpad('a', 3000, 'a'), 'a', 'bb') from dual"},
        QueryCase{"chr_ascii",
                  "select chr(65), chr(231), chr(65.9), ascii('A'), ascii('ç'), ascii(texto), "
                  "ascii(id) from korva_ger.movto order by id"},
        QueryCase{"char_operands",
                  "select sigla || '|', length(sigla), concat(sigla, 'x'), substr(sigla, 2) || "
                  "'|', upper(sigla) || '|', replace(sigla, ' ', '_'), instr(sigla, ' ') "
                  "from korva_ger.movto order by id"}),
    CaseName);

// What SQLite and PostgreSQL read differently beyond single functions: DUAL without
// FROM, constants in GROUP BY, many ROWNUM conditions, long result names.
INSTANTIATE_TEST_SUITE_P(
    Blocks, PgEmitTest,
    ::testing::Values(
        QueryCase{"dual_alone",
                  "select 1 + 1, 'x' || null, 2147483647 + 1, 2147483647 * -2 - 1 from dual "
                  "where 1 = 1"},
        QueryCase{"group_by_constant",
                  "select 1, count(*) from korva_ger.alcada group by 1, empresa order by 2"},
        QueryCase{"many_rownum_conditions",
                  "select id from korva_ger.alcada where rownum > 0 and rownum <= 3 and "
                  "rownum < 10 and rownum <> 7 and rownum between 1 and :n order by id",
                  {{"n", sys::Variant(std::string("2"))}}},
        QueryCase{"long_result_names",
                  "select * from (select nome || 'um nome de coluna muito longo que passa do "
                  "limite de sessenta e tres A', nome || 'um nome de coluna muito longo que "
                  "passa do limite de sessenta e tres B' from korva_ger.alcada) order by 1"}),
    CaseName);

}  // namespace
