// Benchmarks of the Oracle-dialect engine on a large rule set:
//  - the stock tab's rule query (four (+) outer joins) through the engine, against the
//    equivalent hand-written SQLite query run on the raw C API (target: within 1.2x);
//  - arithmetic and aggregates (decimal in the engine) against SQLite's doubles;
//  - preparing a statement already seen (translation cache hit), against a first
//    translation.
// The ratios are printed after the run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "../ratio_reporter.h"
#include "platform/oracle/engine.h"

namespace {

const char* kStockQuery = R"(select a.id_alcada_wf_grupo,
       a.id_alcada_wf,
       a.data_criacao,
       a.usuario_criacao,
       a.data_alteracao,
       a.usuario_alteracao,
       a.codigo_familia,
       a.codigo_grupo,
       a.alcada_valor,
       a.nivel_1,
       a.nivel_2,
       a.nivel_3,
       a.nivel_4,
       f.nome familia_descricao,
       g.nome grupo_descricao,
       to_char(nvl(a.data_alteracao, a.data_criacao), 'DD/MM/YYYY HH24:mi') || ' - ' || nvl(a.usuario_alteracao, a.usuario_criacao) ultima_alteracao,
       nvl(a.alterado,0) alterado,
       n1.nome nome_n1,
       n2.nome nome_n2,
       n3.nome nome_n3,
       n4.nome nome_n4
  from korva_ger.alcada_wf_grupo a,
       KORVA_MAT.FAMILIA f,
       KORVA_MAT.GRUPO g,
       korva_rh.funcionario n1,
       korva_rh.funcionario n2,
       korva_rh.funcionario n3,
       korva_rh.funcionario n4
 where n4.username(+)   = a.nivel_4
   and n3.username(+)   = a.nivel_3
   and n2.username(+)   = a.nivel_2
   and n1.username(+)   = a.nivel_1
   and f.codigo_familia = g.codigo_familia
   and g.codigo_familia = a.codigo_familia
   and g.codigo_grupo   = a.codigo_grupo
   and a.id_alcada_wf   = :id_alcada_wf
order by        a.codigo_familia,
       a.codigo_grupo)";

// The same query written by hand for SQLite.
const char* kRawQuery =
    R"(SELECT a.ID_ALCADA_WF_GRUPO, a.ID_ALCADA_WF, a.DATA_CRIACAO, a.USUARIO_CRIACAO,
  a.DATA_ALTERACAO, a.USUARIO_ALTERACAO, a.CODIGO_FAMILIA, a.CODIGO_GRUPO, a.ALCADA_VALOR,
  a.NIVEL_1, a.NIVEL_2, a.NIVEL_3, a.NIVEL_4, f.NOME, g.NOME,
  strftime('%d/%m/%Y %H:%M', coalesce(a.DATA_ALTERACAO, a.DATA_CRIACAO)) || ' - ' ||
    coalesce(a.USUARIO_ALTERACAO, a.USUARIO_CRIACAO),
  coalesce(a.ALTERADO, 0), n1.NOME, n2.NOME, n3.NOME, n4.NOME
FROM "KORVA_GER.ALCADA_WF_GRUPO" a
JOIN "KORVA_MAT.GRUPO" g ON g.CODIGO_FAMILIA = a.CODIGO_FAMILIA AND g.CODIGO_GRUPO = a.CODIGO_GRUPO
JOIN "KORVA_MAT.FAMILIA" f ON f.CODIGO_FAMILIA = g.CODIGO_FAMILIA
LEFT JOIN "KORVA_RH.FUNCIONARIO" n1 ON n1.USERNAME = a.NIVEL_1
LEFT JOIN "KORVA_RH.FUNCIONARIO" n2 ON n2.USERNAME = a.NIVEL_2
LEFT JOIN "KORVA_RH.FUNCIONARIO" n3 ON n3.USERNAME = a.NIVEL_3
LEFT JOIN "KORVA_RH.FUNCIONARIO" n4 ON n4.USERNAME = a.NIVEL_4
WHERE a.ID_ALCADA_WF = ?1
ORDER BY a.CODIGO_FAMILIA, a.CODIGO_GRUPO)";

constexpr int kFamilies = 100, kGroupsPerFamily = 50;  // 5,000 family/group pairs
constexpr int kEmployees = 100000;
constexpr int kRuleSets = 4;  // each with a rule for every pair: 20,000 rules

std::string DbPath() {
    return (std::filesystem::temp_directory_path() / "oracle_bench.db").string();
}

void RemoveFiles(const std::string& p) {
    for (const char* s : {"", "-wal", "-shm", ".seq", ".seq-wal", ".seq-shm"})
        std::filesystem::remove(p + s);
}

// Builds the large database once per process.
const std::string& Database() {
    static std::string path = [] {
        std::string p = DbPath();
        RemoveFiles(p);
        oracle::CreateDatabase(p);
        auto admin = oracle::Session::OpenAdministrative(p);
        for (const char* s :
             {"CREATE USER KORVA_GER NO AUTHENTICATION", "CREATE USER KORVA_MAT NO AUTHENTICATION",
              "CREATE USER korva_rh NO AUTHENTICATION",
              "CREATE TABLE KORVA_MAT.FAMILIA (CODIGO_FAMILIA NUMBER(4) PRIMARY KEY, NOME "
              "VARCHAR2(40))",
              "CREATE TABLE KORVA_MAT.GRUPO (CODIGO_FAMILIA NUMBER(4), CODIGO_GRUPO NUMBER(4), "
              "NOME VARCHAR2(40), "
              "PRIMARY KEY (CODIGO_FAMILIA, CODIGO_GRUPO))",
              "CREATE TABLE korva_rh.funcionario (id_entidade NUMBER(10) PRIMARY KEY, nome "
              "VARCHAR2(60), "
              "username VARCHAR2(30), situacao CHAR(1))",
              "CREATE UNIQUE INDEX korva_rh.ix_funcionario_username ON korva_rh.funcionario "
              "(username)",
              "CREATE TABLE korva_ger.alcada_wf_grupo (id_alcada_wf_grupo NUMBER(10) PRIMARY KEY, "
              "id_alcada_wf NUMBER(10) NOT NULL, data_criacao DATE, usuario_criacao VARCHAR2(30), "
              "data_alteracao DATE, usuario_alteracao VARCHAR2(30), codigo_familia NUMBER(4), "
              "codigo_grupo NUMBER(4), alcada_valor NUMBER(1), nivel_1 VARCHAR2(30), nivel_2 "
              "VARCHAR2(30), "
              "nivel_3 VARCHAR2(30), nivel_4 VARCHAR2(30), alterado NUMBER(1))",
              "CREATE INDEX korva_ger.ix_alcada_wf_grupo ON korva_ger.alcada_wf_grupo "
              "(id_alcada_wf)"})
            admin->Execute(s);
        admin->StartTransaction();
        auto fam = admin->Prepare("insert into KORVA_MAT.FAMILIA values (:c, :n)");
        auto grp = admin->Prepare("insert into KORVA_MAT.GRUPO values (:f, :g, :n)");
        for (int f = 1; f <= kFamilies; ++f) {
            fam->Bind("c", f);
            fam->Bind("n", "Família " + std::to_string(f));
            fam->Execute();
            for (int g = 1; g <= kGroupsPerFamily; ++g) {
                grp->Bind("f", f);
                grp->Bind("g", g);
                grp->Bind("n", "Grupo " + std::to_string(f) + "." + std::to_string(g));
                grp->Execute();
            }
        }
        auto emp = admin->Prepare("insert into korva_rh.funcionario values (:i, :n, :u, 'A')");
        for (int i = 1; i <= kEmployees; ++i) {
            emp->Bind("i", i);
            emp->Bind("n", "Funcionário " + std::to_string(i));
            emp->Bind("u", i % 10 == 0 ? sys::Variant() : sys::Variant("USR" + std::to_string(i)));
            emp->Execute();
        }
        auto rule = admin->Prepare(
            "insert into korva_ger.alcada_wf_grupo values (:id, :wf, to_date('2024-03-05 "
            "14:07:09', "
            "'YYYY-MM-DD HH24:MI:SS'), 'ANA', null, null, :f, :g, 0, :n1, :n2, :n3, :n4, 1)");
        int id = 0;
        for (int wf = 1; wf <= kRuleSets; ++wf)
            for (int f = 1; f <= kFamilies; ++f)
                for (int g = 1; g <= kGroupsPerFamily; ++g) {
                    ++id;
                    rule->Bind("id", id);
                    rule->Bind("wf", wf);
                    rule->Bind("f", f);
                    rule->Bind("g", g);
                    rule->Bind("n1", "USR" + std::to_string(id * 7 % kEmployees + 1));
                    rule->Bind("n2", "USR" + std::to_string(id * 13 % kEmployees + 1));
                    rule->Bind("n3", id % 3 ? sys::Variant("NINGUEM") : sys::Variant());
                    rule->Bind("n4", sys::Variant());
                    rule->Execute();
                }
        admin->Commit();
        return p;
    }();
    return path;
}

// Runs a query through the engine each round, reading every value.
void RunEngineQuery(benchmark::State& state, const char* text, const char* bind, double value) {
    auto s = oracle::Session::OpenAdministrative(Database());
    int64_t rows = 0;
    for (auto _ : state) {
        auto st = s->Prepare(text);
        st->Bind(bind, value);
        st->Execute();
        while (st->Step())
            for (int c = 0; c < st->ColumnCount(); ++c)
                benchmark::DoNotOptimize(st->ColumnValue(c));
        ++rows;
    }
    state.SetItemsProcessed(rows);
}

// Runs a hand-written query on the raw C API each round, reading every value.
void RunRawQuery(benchmark::State& state, const char* sql, double value) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    for (auto _ : state) {
        sqlite3_bind_double(st, 1, value);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(st, c));
            }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_StockQueryEngine(benchmark::State& state) {
    RunEngineQuery(state, kStockQuery, "id_alcada_wf", 2.0);
}
BENCHMARK(BM_StockQueryEngine)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StockQueryRawSqlite(benchmark::State& state) {
    RunRawQuery(state, kRawQuery, 2.0);
}
BENCHMARK(BM_StockQueryRawSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Arithmetic and aggregates over the rule table: the engine's decimal arithmetic (exact
// integers, fractions to 15 significant digits, exact sums) against SQLite's doubles.
const char* kSumQuery =
    "select count(*), sum(alcada_valor * 1.5 + 0.1), avg(id_alcada_wf_grupo / 3), "
    "sum(codigo_familia + codigo_grupo) from korva_ger.alcada_wf_grupo where id_alcada_wf <= :wf";
const char* kRawSumQuery =
    "SELECT count(*), sum(ALCADA_VALOR * 1.5 + 0.1), avg(ID_ALCADA_WF_GRUPO / 3.0), "
    "sum(CODIGO_FAMILIA + CODIGO_GRUPO) FROM \"KORVA_GER.ALCADA_WF_GRUPO\" WHERE ID_ALCADA_WF <= ?1";

void BM_ArithmeticEngine(benchmark::State& state) {
    RunEngineQuery(state, kSumQuery, "wf", 4.0);
}
BENCHMARK(BM_ArithmeticEngine)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ArithmeticRawSqlite(benchmark::State& state) {
    RunRawQuery(state, kRawSumQuery, 4.0);
}
BENCHMARK(BM_ArithmeticRawSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PrepareCached(benchmark::State& state) {
    auto s = oracle::Session::OpenAdministrative(Database());
    s->Prepare(kStockQuery);
    for (auto _ : state) benchmark::DoNotOptimize(s->Prepare(kStockQuery));
}
BENCHMARK(BM_PrepareCached)->Unit(benchmark::kMicrosecond);

void BM_PrepareFirstTime(benchmark::State& state) {
    auto s = oracle::Session::OpenAdministrative(Database());
    int n = 0;
    for (auto _ : state) {
        // A comment makes each text new, so each round parses and translates.
        std::string text = std::string(kStockQuery) + " -- " + std::to_string(++n);
        benchmark::DoNotOptimize(s->Prepare(text));
    }
}
BENCHMARK(BM_PrepareFirstTime)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Database();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b) {
        double real = 0, cpu = 0;
        if (!reporter.Ratio(a, b, real, cpu)) return;
        // CPU time is the steadier measure on a shared machine; both are shown.
        std::printf("ratio %s / %s = %.3f (real), %.3f (cpu)\n", a, b, real, cpu);
    };
    ratio("BM_StockQueryEngine/min_time:2.000", "BM_StockQueryRawSqlite/min_time:2.000");
    ratio("BM_PrepareCached", "BM_PrepareFirstTime");
    ratio("BM_ArithmeticEngine/min_time:2.000", "BM_ArithmeticRawSqlite/min_time:2.000");
    benchmark::Shutdown();
    RemoveFiles(DbPath());
    return 0;
}
