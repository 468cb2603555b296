// The translator's PostgreSQL dialect: names written as PostgreSQL folds them, and queries
// that the engine answers on SQLite give the same rows, or the same Oracle error, when
// their PostgreSQL translation runs on a PostgreSQL server holding the same tables and the
// engine's server-side functions (the throw-away cluster of scripts/pg-cluster; skipped
// without one).
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "db/pg_test_util.h"
#include "oracle_fixture.h"
#include "platform/db/pg_driver.h"
#include "platform/oracle/engine_internal.h"
#include "platform/oracle/pg_functions.h"
#include "platform/oracle/pg_names.h"
#include "platform/oracle/sql_dialect.h"

namespace {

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(oracle::SqliteDialect().TableSql(c.owner, c.table), c.sqlite);
        EXPECT_EQ(oracle::PostgresDialect().TableSql(c.owner, c.table), c.postgres);
    }
    EXPECT_EQ(oracle::PostgresDialect().ColumnSql("Obs"), R"("Obs")");
    EXPECT_EQ(oracle::PostgresDialect().ColumnSql("CODIGO_EMPRESA"), R"("codigo_empresa")");
}

TEST(PgNames, UsersAndRolesBelongToTheirDatabase) {
    EXPECT_EQ(oracle::PgRoleName("KORVA_USER", "erp"), "korva_user@erp");
    EXPECT_EQ(oracle::PgRoleName("Ana", "erp"), "Ana@erp");
    EXPECT_EQ(oracle::PgOwnerRole("erp"), "ora$owner@erp");
    EXPECT_EQ(oracle::PgRoleName(std::string(30, 'U'), std::string(32, 'd')).size(), 63u);
    try {
        oracle::PgRoleName(std::string(30, 'U'), std::string(33, 'd'));
        ADD_FAILURE() << "a role name beyond 63 bytes was accepted";
    } catch (const sys::EDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 972);
    }
    EXPECT_EQ(oracle::PgDatabaseName("host=h dbname=erp_1"), "erp_1");
    EXPECT_EQ(oracle::PgDatabaseName("postgresql://h:5432/erp_2?sslmode=disable"), "erp_2");
}

// What a query gave: its rows as text (columns joined by " | ", NULL for null), or the
// text of its error.
struct Outcome {
    std::vector<std::string> rows;
    std::string error;
    bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& o, std::ostream* os) {
    if (!o.error.empty()) *os << "error " << o.error;
    for (auto& r : o.rows) *os << "\n  " << r;
}

// Rows as text: columns joined by " | ", NULL for null.
std::string Row(const std::vector<std::string>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) out += (i ? " | " : "") + values[i];
    return out;
}

struct QueryCase {
    const char* id;
    const char* sql;
    oracle::Binds binds = {};
};

const std::string kTooLong =
    "select '" + std::string(3000, 'x') + "' || '" + std::string(1001, 'y') + "' from dual";

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.id;
}

class PgEmitTest : public OracleTest, public ::testing::WithParamInterface<QueryCase> {
  protected:
    static void SetUpTestSuite() {
        if (pgtest::ClusterConnection().empty()) return;
        database_ = new pgtest::TestDatabase;
        pgtest::Admin(database_->name())
            .Exec(R"(create schema korva_fis;
                     create table korva_fis.empresa (codigo numeric(4) primary key,
                                                     nome varchar(40));
                     create schema korva_ger;
                     create table korva_ger.alcada (id numeric(9) primary key,
                                                    empresa numeric(4), nome varchar(40),
                                                    "Obs" varchar(20));)" +
                  std::string(kRows) + oracle::PgFunctionsSql());
    }
    static void TearDownTestSuite() {
        delete database_;
        database_ = nullptr;
    }
    void SetUp() override {
        REQUIRE_PG_CLUSTER();
        OracleTest::SetUp();
        Admin({"CREATE USER KORVA_FIS NO AUTHENTICATION", "CREATE USER KORVA_GER NO AUTHENTICATION",
               "CREATE TABLE KORVA_FIS.EMPRESA (CODIGO NUMBER(4) PRIMARY KEY, NOME VARCHAR2(40))",
               "CREATE TABLE KORVA_GER.ALCADA (ID NUMBER(9) PRIMARY KEY, EMPRESA NUMBER(4), "
               "NOME VARCHAR2(40), \"Obs\" VARCHAR2(20))"});
        std::string rows = kRows;
        for (size_t start = 0, end; (end = rows.find(';', start)) != std::string::npos;
             start = end + 1)
            admin_->Execute(rows.substr(start, end - start));
    }

    // What `c` gives on the engine on SQLite.
    Outcome OnEngine(const QueryCase& c) {
        Outcome out;
        try {
            for (auto& r : admin_->Query(c.sql, c.binds).rows) {
                std::vector<std::string> values;
                for (auto& v : r) values.push_back(v.IsNull() ? "NULL" : v.AsString());
                out.rows.push_back(Row(values));
            }
        } catch (const sys::EDatabaseError& e) {
            out.error = e.what();
        }
        return out;
    }

    // What `c` gives translated for PostgreSQL and run on the server, in a session whose
    // search_path is the engine's; the emitted text in `emitted`. Binds are sent as text of
    // no declared type, the way the driver sends them; errors are read as the driver
    // reports them.
    Outcome OnServer(const QueryCase& c, std::string& emitted) {
        auto& s = static_cast<oracle::SessionImpl&>(*admin_);
        s.SetDialect(oracle::PostgresDialect());
        auto t = s.Translate(c.sql, false);
        s.SetDialect(oracle::SqliteDialect());
        emitted = t->emittedSql;
        std::vector<std::string> params;
        for (auto& slot : t->slots) {
            EXPECT_EQ(slot.kind, oracle::Slot::Param) << "only binds in these queries";
            const std::string& name = t->paramNames[static_cast<size_t>(slot.param)];
            for (auto& [k, v] : c.binds)
                if (k == name) params.push_back(v.IsNull() ? std::string() : v.AsString());
        }
        std::vector<const char*> values;
        // Empty text is NULL, as the engine binds it.
        for (auto& p : params) values.push_back(p.empty() ? nullptr : p.c_str());
        std::unique_ptr<PGconn, decltype(&PQfinish)> conn(
            PQconnectdb((database_->Locator() + " options='-c search_path=ora'").c_str()),
            &PQfinish);
        std::unique_ptr<PGresult, decltype(&PQclear)> r(
            PQexecParams(conn.get(), emitted.c_str(), static_cast<int>(values.size()), nullptr,
                         values.data(), nullptr, nullptr, 0),
            &PQclear);
        Outcome out;
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
            const char* primary = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
            out.error =
                db::PgError(state ? state : "", primary ? primary : PQerrorMessage(conn.get()))
                    .what();
            return out;
        }
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            std::vector<std::string> row;
            for (int j = 0; j < PQnfields(r.get()); ++j)
                row.push_back(PQgetisnull(r.get(), i, j) ? "NULL" : PQgetvalue(r.get(), i, j));
            out.rows.push_back(Row(row));
        }
        return out;
    }

    static constexpr const char* kRows =
        "insert into korva_fis.empresa values (1, 'Matriz');"
        "insert into korva_fis.empresa values (2, 'Filial');"
        "insert into korva_fis.empresa values (3, null);"
        "insert into korva_ger.alcada values (10, 1, 'Compras', 'x');"
        "insert into korva_ger.alcada values (11, 1, 'Estoque', null);"
        "insert into korva_ger.alcada values (12, 2, 'Frota', 'y');"
        "insert into korva_ger.alcada values (13, null, 'Avulsa', null);";
    static pgtest::TestDatabase* database_;
};
pgtest::TestDatabase* PgEmitTest::database_ = nullptr;

TEST_P(PgEmitTest, SameOutcomeOnTheServer) {
    const QueryCase& c = GetParam();
    const Outcome expected = OnEngine(c);
    std::string emitted;
    EXPECT_EQ(OnServer(c, emitted), expected) << emitted;
    EXPECT_FALSE(expected.rows.empty() && expected.error.empty())
        << "a case must return rows or an error to compare";
}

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
    [](const ::testing::TestParamInfo<QueryCase>& i) { return std::string(i.param.id); });

}  // namespace
