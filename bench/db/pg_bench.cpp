// The PostgreSQL driver against libpq used by hand, on a large rule set in a database of
// its own on the server named by ALCADAS_TEST_PG (run it through scripts/pg-cluster):
//  - the stock tab's rule query (the rules of one rule set with family, group and the
//    names of four approver levels: two joins and four outer joins, 5,000 rows), and
//  - the "Contendo" search over 100,000 employees (upper(nome) like '%SILVA%'),
//  - 1,000 inserts in one transaction (the driver's savepoint per statement),
// each written for PostgreSQL, run through the driver (statement of the same text prepared
// again each time, as a dataset reopening does; every value read) and through libpq by
// hand (prepared once, every value converted to the same values the driver hands out).
// The two queries also run on the engine on the server, in the module's Oracle dialect as
// the rule-set editor and the search dialog send them, through the same driver interface,
// on tables the engine's DDL made.
// The ratios (median and minimum over interleaved repetitions) are printed after the run.
// GCC 12 reports a false "maybe uninitialized" on copies of sys::Variant's std::variant.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../large_erp.h"
#include "../ratio_reporter.h"
#include "../read_all.h"
#include "approval/alcadas_compra.h"
#include "approval/alcadas_compra_detalhe.h"
#include "erp/schema.h"
#include "platform/base/datetime.h"
#include "platform/base/exceptions.h"
#include "platform/db/driver.h"
#include "platform/db/pg_driver.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/postgres/pg_names.h"
#include "platform/oracle/translation/sql_dialect.h"
#include "search/search_clause.h"
#include "search/search_dialogs.h"

namespace {

constexpr int kStockRows = 100 * 50;  // one rule per family and group

const char* kStockQuery =
    R"(select a.id_alcada_wf_grupo, a.id_alcada_wf, a.data_criacao, a.usuario_criacao,
  a.data_alteracao, a.usuario_alteracao, a.codigo_familia, a.codigo_grupo, a.alcada_valor,
  a.nivel_1, a.nivel_2, a.nivel_3, a.nivel_4, f.nome familia_descricao, g.nome grupo_descricao,
  to_char(coalesce(a.data_alteracao, a.data_criacao), 'DD/MM/YYYY HH24:MI') || ' - ' ||
    coalesce(a.usuario_alteracao, a.usuario_criacao) ultima_alteracao,
  coalesce(a.alterado, 0) alterado, n1.nome nome_n1, n2.nome nome_n2, n3.nome nome_n3,
  n4.nome nome_n4
from korva_ger.alcada_wf_grupo a
join korva_mat.grupo g on g.codigo_familia = a.codigo_familia and g.codigo_grupo = a.codigo_grupo
join korva_mat.familia f on f.codigo_familia = g.codigo_familia
left join korva_rh.funcionario n1 on n1.username = a.nivel_1
left join korva_rh.funcionario n2 on n2.username = a.nivel_2
left join korva_rh.funcionario n3 on n3.username = a.nivel_3
left join korva_rh.funcionario n4 on n4.username = a.nivel_4
where a.id_alcada_wf = :id_alcada_wf
order by a.codigo_familia, a.codigo_grupo)";

const char* kSearchQuery =
    "select id_entidade, nome, username from korva_rh.funcionario "
    "where situacao = 'A' and username is not null and upper(nome) like :w order by nome";

// The large database: the tables made by the engine's DDL (so that its catalogue knows
// them) in schemas made beforehand, filled with the server's own row generators.
const char* kRows = R"(
insert into korva_mat.familia select f, 'Família ' || f from generate_series(1, 100) f;
insert into korva_mat.grupo select f, g, 'Grupo ' || f || '.' || g
  from generate_series(1, 100) f, generate_series(1, 50) g;
insert into korva_rh.funcionario select i,
  case when i % 7 = 0 then 'Maria da Silva ' || i else 'Funcionário ' || i end,
  case when i % 10 = 0 then null else 'USR' || i end, 'A'
  from generate_series(1, 100000) i;
insert into korva_ger.alcada_wf_grupo
  select row_number() over (), wf, timestamp '2024-03-05 14:07:09', 'ANA', null, null, f, g, 0,
    'USR' || ((wf * 5000 + f * 50 + g) * 7 % 100000 + 1),
    'USR' || ((wf * 5000 + f * 50 + g) * 13 % 100000 + 1),
    case when g % 3 = 0 then null else 'NINGUEM' end, null, 1
  from generate_series(1, 4) wf, generate_series(1, 100) f, generate_series(1, 50) g;
create table korva_ger.registro (id numeric(10) primary key, nome varchar(40));
analyze;
)";

using Conn = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Conn Connect(const std::string& dbname) {
    const char* cluster = std::getenv("ALCADAS_TEST_PG");
    const char* keys[] = {"dbname", "dbname", nullptr};
    const char* values[] = {cluster ? cluster : "", dbname.c_str(), nullptr};
    Conn c(PQconnectdbParams(keys, values, 1), &PQfinish);
    if (PQstatus(c.get()) != CONNECTION_OK) {
        std::fprintf(stderr, "pg_bench: %s", PQerrorMessage(c.get()));
        std::exit(1);
    }
    PQsetNoticeProcessor(
        c.get(), [](void*, const char*) {}, nullptr);
    return c;
}

void Run(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    if (!ok) {
        std::fprintf(stderr, "pg_bench: %s", PQerrorMessage(c));
        std::exit(1);
    }
}

const std::string& DatabaseName() {
    static const std::string name = "alcadas_bench_" + std::to_string(getpid());
    return name;
}

std::string Locator() {
    return std::string(std::getenv("ALCADAS_TEST_PG")) + " dbname=" + DatabaseName();
}

void CreateDatabase() {
    oracle::CreateDatabase(Locator());
    {
        // The owners' schemas and tables as the engine makes them (owned by its owner role).
        auto admin = oracle::Session::OpenAdministrative(Locator());
        for (const std::string& schema : erp::SchemaNames())
            admin->Execute("CREATE USER " + schema + " NO AUTHENTICATION");
        erp::CreateTables(*admin);
    }
    Conn c = Connect(DatabaseName());
    Run(c.get(), kRows);
}

// The database with the role that owns the engine's objects in it.
void DropDatabase() {
    Conn c = Connect("postgres");
    Run(c.get(), "drop database if exists " + DatabaseName() + " with (force)");
    Run(c.get(),
        "drop role if exists " + oracle::QuoteIdentifier(oracle::PgOwnerRole(DatabaseName())));
}

std::unique_ptr<db::Session> DriverSession() {
    return db::CreateDriver("PostgreSQL")->Connect({{"Database", Locator()}});
}

// `sql` on a driver session as a dataset runs it: prepared again each time, every value read.
void DriverQuery(benchmark::State& state, db::Session& s, const std::string& sql, const char* param,
                 const sys::Variant& value, int expectedRows) {
    for (auto _ : state) {
        auto st = s.Prepare(sql);
        st->Bind(param, value);
        st->Execute();
        if (ReadAll(*st) != expectedRows) state.SkipWithError("wrong row count");
    }
}

// The hand-written side: `sql` with `$1` prepared once; each value converted to what the
// driver hands out (whole numbers, text, date-times) by the result's column types.
void RawQuery(benchmark::State& state, const char* sql, const char* value, int expectedRows) {
    Conn c = Connect(DatabaseName());
    PGresult* prepared = PQprepare(c.get(), "q", sql, 1, nullptr);
    if (PQresultStatus(prepared) != PGRES_COMMAND_OK) state.SkipWithError(PQerrorMessage(c.get()));
    PQclear(prepared);
    for (auto _ : state) {
        PGresult* r = PQexecPrepared(c.get(), "q", 1, &value, nullptr, nullptr, 0);
        const int rows = PQntuples(r), cols = PQnfields(r);
        std::vector<sys::Variant> row(static_cast<size_t>(cols));
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < cols; ++j) {
                sys::Variant& v = row[static_cast<size_t>(j)];
                if (PQgetisnull(r, i, j)) {
                    v = sys::Variant();
                    continue;
                }
                const char* t = PQgetvalue(r, i, j);
                switch (PQftype(r, j)) {
                    case 1700:  // numeric
                        v = sys::Variant(static_cast<int64_t>(std::strtoll(t, nullptr, 10)));
                        break;
                    case 1114: {  // timestamp
                        sys::TDateTime d = 0;
                        sys::TryParseIsoDateTime(t, d);
                        v = sys::Variant::FromDateTime(d);
                        break;
                    }
                    default:
                        v = sys::Variant(std::string(t, static_cast<size_t>(PQgetlength(r, i, j))));
                }
            }
            benchmark::DoNotOptimize(row.data());
        }
        PQclear(r);
        if (rows != expectedRows) state.SkipWithError("wrong row count");
    }
}

// Employees whose name holds SILVA and who have a user name.
constexpr int kSearchRows = 100000 / 7 - 100000 / 70;

// The module's statements, as the rule-set editor and the search dialog send them.
std::string g_moduleStockQuery, g_moduleSearchQuery;

void BM_StockQueryPgDriver(benchmark::State& state) {
    DriverQuery(state, *DriverSession(), kStockQuery, "id_alcada_wf", 2, kStockRows);
}
// The engine on the server, through the driver interface the module's datasets use; the
// rule set's key bound as the editor binds it (a float field's value).
void BM_StockQueryEngine(benchmark::State& state) {
    DriverQuery(state, *oracle::Session::OpenAdministrative(Locator()), g_moduleStockQuery,
                "id_alcada_wf", 2.0, kStockRows);
}
void BM_StockQueryRawLibpq(benchmark::State& state) {
    std::string sql = kStockQuery;
    sql.replace(sql.find(":id_alcada_wf"), 13, "$1");
    RawQuery(state, sql.c_str(), "2", kStockRows);
}
void BM_SearchContendoPgDriver(benchmark::State& state) {
    DriverQuery(state, *DriverSession(), kSearchQuery, "w", "%SILVA%", kSearchRows);
}
void BM_SearchContendoEngine(benchmark::State& state) {
    DriverQuery(state, *oracle::Session::OpenAdministrative(Locator()), g_moduleSearchQuery,
                search::kParametroPesquisa, "%SILVA%", kSearchRows);
}
void BM_SearchContendoRawLibpq(benchmark::State& state) {
    std::string sql = kSearchQuery;
    sql.replace(sql.find(":w"), 2, "$1");
    RawQuery(state, sql.c_str(), "%SILVA%", kSearchRows);
}
// 1,000 inserts in one transaction: through the driver each runs under a savepoint of its
// own (undone alone on failure, as in Oracle); by hand one plain statement each.
constexpr int kInserts = 1000;

void BM_InsertsPgDriver(benchmark::State& state) {
    auto s = DriverSession();
    for (auto _ : state) {
        s->StartTransaction();
        for (int i = 0; i < kInserts; ++i) {
            auto st = s->Prepare("insert into korva_ger.registro values (:id, :nome)");
            st->Bind("id", i);
            st->Bind("nome", "Registro");
            st->Execute();
        }
        s->Rollback();
    }
}
void BM_InsertsRawLibpq(benchmark::State& state) {
    Conn c = Connect(DatabaseName());
    PQclear(PQprepare(c.get(), "i", "insert into korva_ger.registro values ($1, $2)", 2, nullptr));
    for (auto _ : state) {
        PQclear(PQexec(c.get(), "begin"));
        for (int i = 0; i < kInserts; ++i) {
            const std::string id = std::to_string(i);
            const char* values[] = {id.c_str(), "Registro"};
            PGresult* r = PQexecPrepared(c.get(), "i", 2, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK) state.SkipWithError("insert failed");
            PQclear(r);
        }
        PQclear(PQexec(c.get(), "rollback"));
    }
}

// Takes the module's two statements from its windows, opened on a small database file: the
// editor's stock-tab query and the multi-choice search dialog's text after a "Contendo"
// search for "silva" in the employees' names.
void TakeModuleStatements() {
    const LargeErp erp = OpenLargeErp("pg_bench", 1000);
    auto* lista = ui::CreateForm<approval::TF_Alcadas_Compra>(ui::Application);
    g_moduleStockQuery = lista->Detalhe()->Q_Estoque.SQL.Text();
    auto& d = *search::F_PesquisaGlobalXEReport;
    d.parametrosPesquisa.Sql =
        "select id_entidade \"ID\", nome \"Nome\", username \"Username\" from "
        "korva_rh.funcionario where situacao = 'A' and username is not null order by 2";
    d.pnlAtivo->SetVisible(false);
    d.ComboBox1->SetItems({"ID", "Nome", "Username"});
    d.ComboBox1->SetItemIndex(1);
    d.ComboBox2->SetItemIndex(2);  // "Contendo"
    d.Word_Search->SetText("silva");
    try {
        d.B_LocalizaClick(d.B_Localiza);
    } catch (const sys::EAbort&) {  // several rows found: the dialog stays open
    }
    g_moduleSearchQuery = d.Query.SQL.Text();
    delete lista;
    search::DestroiDialogosPesquisa();
    delete module::Global_Library;
    module::Global_Library = nullptr;
    std::filesystem::remove_all(erp.dir);
}

BENCHMARK(BM_StockQueryPgDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockQueryRawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockQueryEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchContendoPgDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchContendoRawLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchContendoEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertsPgDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertsRawLibpq)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("ALCADAS_TEST_PG")) {
        std::fprintf(stderr, "pg_bench: no server; run it as: bash scripts/pg-cluster %s\n",
                     argv[0]);
        return 1;
    }
    InitBenchmarks(&argc, argv);
    db::RegisterPostgreSQLDriver();
    TakeModuleStatements();
    CreateDatabase();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Print("stock rule query, PostgreSQL driver / libpq by hand", "BM_StockQueryPgDriver",
                   "BM_StockQueryRawLibpq", 1.2);
    reporter.Print("\"Contendo\" search, PostgreSQL driver / libpq by hand",
                   "BM_SearchContendoPgDriver", "BM_SearchContendoRawLibpq", 1.2);
    reporter.Print("stock rule query, engine on the server / libpq by hand", "BM_StockQueryEngine",
                   "BM_StockQueryRawLibpq", 1.2);
    reporter.Print("\"Contendo\" search, engine on the server / libpq by hand",
                   "BM_SearchContendoEngine", "BM_SearchContendoRawLibpq", 1.2);
    reporter.Print("1,000 inserts in one transaction, PostgreSQL driver / libpq by hand",
                   "BM_InsertsPgDriver", "BM_InsertsRawLibpq");
    benchmark::Shutdown();
    DropDatabase();
    return 0;
}
