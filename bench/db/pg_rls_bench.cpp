// What the server's row-level security on the rule tables costs the module (run it
// through scripts/pg-cluster: the server is ALCADAS_TEST_PG): the rule-set editor's
// stock-tab query and "Aplicar" (GERAR_REGRAS, the block that clears the rules' change
// marks, the rule set marked applied, as the list window runs them), both as the demo's
// ADM_COMPRAS with the role enabled, on a large ERP database of the server. Each runs with
// the rule and workflow tables' row-level security as installed, and with it switched off
// by the administrator before the run; the ratio (with / without, median and minimum over
// interleaved repetitions) is printed after the run.
// GCC 12 reports a false "maybe uninitialized" on copies of sys::Variant's std::variant.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../large_erp.h"
#include "../ratio_reporter.h"
#include "approval/alcadas_compra.h"
#include "approval/alcadas_compra_detalhe.h"
#include "platform/db/pg_connection.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/postgres/pg_names.h"

namespace {

// The database's employees: 1,000 family/group pairs and 400 cost objects per rule set.
constexpr int64_t kEmployees = 20000;

const char* const kGuardedTables[] = {
    "korva_ger.alcada_wf",
    "korva_ger.alcada_wf_grupo",
    "korva_ger.alcada_wf_grupo_valor",
    "korva_ger.alcada_wf_custo",
    "korva_ger.alcada_wf_custo_valor",
    "korva_ger.grupo_workflow",
    "korva_ger.workflow",
    "korva_ger.workflow_item",
};

struct Bench {
    std::string name = "alcadas_rls_bench_" + std::to_string(::getpid());
    std::string locator;
    std::string role;
    erp::Passwords passwords;
    std::string stockQuery;
    double ruleSet = 0;
    int64_t stockRows = 0;
    std::unique_ptr<db::PgConnection> admin;
    std::unique_ptr<oracle::Session> user;
};
Bench* g = nullptr;

void RowSecurity(bool on) {
    std::string sql;
    for (const char* t : kGuardedTables)
        sql += std::string("alter table ") + t + (on ? " enable" : " disable") +
               " row level security;";
    g->admin->Command(sql.c_str());
}

void StockQuery(benchmark::State& state, bool rowSecurity) {
    RowSecurity(rowSecurity);
    const oracle::Binds binds = {{"id_alcada_wf", sys::Variant(g->ruleSet)}};
    for (auto _ : state) {
        const auto rows = g->user->Query(g->stockQuery, binds);
        if (static_cast<int64_t>(rows.rows.size()) != g->stockRows)
            state.SkipWithError("wrong row count");
    }
}

void Aplicar(benchmark::State& state, bool rowSecurity) {
    RowSecurity(rowSecurity);
    const std::string id = std::to_string(static_cast<int64_t>(g->ruleSet));
    const std::string unmark =
        "update korva_ger.alcada_wf set situacao = 0 where id_alcada_wf = " + id +
        "; update korva_ger.alcada_wf_grupo set alterado = 1 where id_alcada_wf = " + id +
        "; update korva_ger.alcada_wf_custo set alterado = 1 where id_alcada_wf = " + id +
        "; update korva_ger.alcada_wf_grupo_valor set alterado = 1 where id_alcada_wf_grupo in "
        "(select id_alcada_wf_grupo from korva_ger.alcada_wf_grupo where id_alcada_wf = " +
        id +
        "); update korva_ger.alcada_wf_custo_valor set alterado = 1 where id_alcada_wf_custo in "
        "(select id_alcada_wf_custo from korva_ger.alcada_wf_custo where id_alcada_wf = " +
        id + ")";
    for (auto _ : state) {
        state.PauseTiming();
        g->admin->Command(unmark.c_str());
        state.ResumeTiming();
        g->user->Execute("begin korva_ger.pkg_regras_workflow.gerar_regras(:id_alcada_wf); end;",
                         {{"id_alcada_wf", sys::Variant(g->ruleSet)}});
        g->user->Execute(approval::kLimpaMarcasAplicacao,
                         {{"p_id_alcada_wf", sys::Variant(g->ruleSet)}});
        if (g->user->Execute("update korva_ger.alcada_wf set situacao = 1 where id_alcada_wf = "
                             ":id",
                             {{"id", sys::Variant(g->ruleSet)}}) != 1)
            state.SkipWithError("the rule set was not marked applied");
    }
}

void BM_StockQueryRowSecurity(benchmark::State& state) {
    StockQuery(state, true);
}
void BM_StockQueryNoRowSecurity(benchmark::State& state) {
    StockQuery(state, false);
}
void BM_AplicarRowSecurity(benchmark::State& state) {
    Aplicar(state, true);
}
void BM_AplicarNoRowSecurity(benchmark::State& state) {
    Aplicar(state, false);
}

BENCHMARK(BM_StockQueryRowSecurity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockQueryNoRowSecurity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AplicarRowSecurity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AplicarNoRowSecurity)->Unit(benchmark::kMillisecond);

// The editor's stock-tab query as the module sends it, taken from its window opened on a
// small database file.
std::string ModuleStockQuery() {
    const LargeErp erp = OpenLargeErp("pg_rls_bench", 1000);
    auto* lista = ui::CreateForm<approval::TF_Alcadas_Compra>(ui::Application);
    std::string sql = lista->Detalhe()->Q_Estoque.SQL.Text();
    delete lista;
    search::DestroiDialogosPesquisa();
    delete module::Global_Library;
    module::Global_Library = nullptr;
    std::filesystem::remove_all(erp.dir);
    return sql;
}

void CreateServerDatabase() {
    g->locator = std::string(std::getenv("ALCADAS_TEST_PG")) + " dbname=" + g->name;
    g->role = erp::GenerateRolePassword();
    g->passwords = {{"ADM_COMPRAS", "Adm" + erp::GenerateRolePassword().substr(0, 12)},
                    {"ANALISTA_COMPRAS", "Ana" + erp::GenerateRolePassword().substr(0, 12)}};
    std::fprintf(stderr, "creating a server database of %lld employees...\n",
                 static_cast<long long>(kEmployees));
    erp::CreateLargeDatabase(g->locator, g->role, g->passwords, kEmployees);
    g->admin = std::make_unique<db::PgConnection>(g->locator, nullptr, nullptr);
    g->admin->Command("analyze");
    // The largest rule set.
    db::PgResult r = g->admin->Command(
        "select id_alcada_wf, count(*) from korva_ger.alcada_wf_grupo group by id_alcada_wf "
        "order by 2 desc, 1 limit 1");
    g->ruleSet = std::atof(PQgetvalue(r.get(), 0, 0));
    g->stockRows = std::atoll(PQgetvalue(r.get(), 0, 1));
    g->user = OpenRawSession(g->locator, g->passwords["ADM_COMPRAS"], g->role);
}

void DropServerDatabase() {
    g->user.reset();
    g->admin.reset();
    db::PgConnection c(std::string(std::getenv("ALCADAS_TEST_PG")), nullptr, nullptr, "postgres");
    const std::string suffix = "@" + g->name;
    db::PgResult roles =
        c.Command(("select quote_ident(rolname) from pg_catalog.pg_roles where right(rolname, " +
                   std::to_string(suffix.size()) + ") = '" + suffix + "'")
                      .c_str());
    c.Command(("drop database if exists " + g->name + " with (force)").c_str());
    for (int i = 0; i < PQntuples(roles.get()); ++i)
        c.Command((std::string("drop role ") + PQgetvalue(roles.get(), i, 0)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("ALCADAS_TEST_PG")) {
        std::fprintf(stderr, "pg_rls_bench: no server; run it as: bash scripts/pg-cluster %s\n",
                     argv[0]);
        return 1;
    }
    InitBenchmarks(&argc, argv);
    Bench bench;
    g = &bench;
    bench.stockQuery = ModuleStockQuery();
    CreateServerDatabase();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Print("stock rule query as a user, row-level security / none",
                   "BM_StockQueryRowSecurity", "BM_StockQueryNoRowSecurity", 1.2);
    reporter.Print("\"Aplicar\" as a user, row-level security / none", "BM_AplicarRowSecurity",
                   "BM_AplicarNoRowSecurity", 1.2);
    benchmark::Shutdown();
    DropServerDatabase();
    return 0;
}
