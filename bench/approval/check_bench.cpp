// The rule-set check on the large database's biggest rule set (company 1: 5,000 stock rules,
// every fifth split into value bands, and its direct-application rules), as the user waits
// for it: the simulation and check window's show step (reading the rule set, the employees
// it names, every family/group pair and cost object through the module's connection,
// checking, and filling the problem and coverage grids), and as `erpdb check` runs it on a
// raw engine session. The baseline is the least any check must do: the same statements with
// the same binds run on a raw engine session of the same user and role, rows fetched and
// nothing else. The summary prints the window's time (target: under a second) and the
// ratios window / raw reading and erpdb path / raw reading, from the one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../large_erp.h"
#include "../ratio_reporter.h"
#include "approval/alcadas_compra.h"
#include "approval/alcadas_compra_simulacao.h"
#include "rules/rule_check.h"
#include "rules/rule_reader.h"

namespace {

// 125,000 employees give 6,250 family/group pairs; company 1's rule set holds four in five.
constexpr int64_t kEmployees = 125000;

LargeErp g_erp;
approval::TF_Alcadas_Compra* g_lista = nullptr;
// The statements one check runs, with their binds, as the erpdb path ran them.
std::vector<std::pair<std::string, oracle::Binds>> g_statements;

std::unique_ptr<oracle::Session> RawSession() {
    return OpenRawSession(g_erp.path, g_erp.passwords["ADM_COMPRAS"], g_erp.role);
}

// The check as erpdb runs it, on `query`.
rules::CheckResult CheckCompany1(const rules::RunQuery& query) {
    const rules::RuleSet set = rules::ReadRuleSet(query, *rules::RuleSetOfCompany(query, 1));
    return rules::Check(set, rules::ReadEmployees(query, rules::UserNames(set)),
                        rules::ReadFamilyGroups(query), rules::ReadCostObjects(query));
}

void Setup() {
    g_erp = OpenLargeErp("check_bench", kEmployees);
    g_lista = ui::CreateForm<approval::TF_Alcadas_Compra>(ui::Application);
    g_lista->MainTable.Locate("CODIGO_EMPRESA", sys::Variant(int64_t{1}));

    auto session = RawSession();
    const rules::CheckResult r =
        CheckCompany1([&](const std::string& sql, const rules::QueryBinds& binds) {
            g_statements.emplace_back(sql, binds);
            return session->Query(sql, binds).rows;
        });
    std::fprintf(stderr,
                 "company 1: %zu statements, %zu problems, %zu pairs and %zu cost objects "
                 "without a rule\n",
                 g_statements.size(), r.problems.size(), r.uncoveredPairs.size(),
                 r.uncoveredCostObjects.size());
}

void BM_Check_RawReading(benchmark::State& state) {
    auto session = RawSession();
    size_t rows = 0;
    for (auto _ : state) {
        rows = ReadAll(*session, g_statements);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Check_Erpdb(benchmark::State& state) {
    auto session = RawSession();
    const rules::RunQuery query = [&](const std::string& sql, const rules::QueryBinds& binds) {
        return session->Query(sql, binds).rows;
    };
    size_t problems = 0;
    for (auto _ : state) {
        problems = CheckCompany1(query).problems.size();
        benchmark::DoNotOptimize(problems);
    }
    state.counters["problems"] = static_cast<double>(problems);
}

void BM_Check_Window(benchmark::State& state) {
    approval::TF_Alcadas_Compra_Simulacao janela(g_lista, nullptr, true);
    for (auto _ : state) {
        janela.FormShow(&janela);
        benchmark::DoNotOptimize(janela.tblProblemas.RecordCount());
    }
    state.counters["problems"] = static_cast<double>(janela.Verificacao().problems.size());
    state.counters["rules"] = static_cast<double>(janela.Regras().rules.size());
}

BENCHMARK(BM_Check_RawReading)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Check_Erpdb)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Check_Window)->Unit(benchmark::kMillisecond)->MinTime(2.0);

double MedianMs(const RatioReporter& r, const std::string& name) {
    for (const auto& [key, s] : r.samples)
        if (key == name || key.rfind(name + "/", 0) == 0) {
            std::vector<double> v = s.real;
            std::sort(v.begin(), v.end());
            return v.empty() ? 0 : v[v.size() / 2];
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    InitBenchmarks(&argc, argv);
    Setup();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double window = MedianMs(reporter, "BM_Check_Window");
    std::printf(
        "Checking company 1's rule set in the window: %.0f ms median (target under 1000 ms: %s)\n",
        window, window > 0 && window < 1000 ? "met" : "NOT met");
    reporter.Print("Check in the window / raw reading of the same rows", "BM_Check_Window",
                   "BM_Check_RawReading");
    reporter.Print("Check as erpdb runs it / raw reading of the same rows", "BM_Check_Erpdb",
                   "BM_Check_RawReading");
    delete g_lista;
    search::DestroiDialogosPesquisa();
    delete module::Global_Library;
    module::Global_Library = nullptr;
    std::filesystem::remove_all(g_erp.dir);
    return 0;
}
