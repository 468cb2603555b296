// Opening the rule-set editor on the large database's biggest rule set (5,000 stock rules,
// every fifth split into value bands): the editor's show step (company list, both rule
// queries with their fields flagged, the value-band areas of the first rules) against the
// same statements with the same binds run on a raw engine session of the same user with the
// same role. The summary prints editor time / raw time (median and minimum over interleaved
// repetitions) from the one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../large_erp.h"
#include "../ratio_reporter.h"
#include "approval/alcadas_compra.h"
#include "approval/alcadas_compra_detalhe.h"
#include "erp/admin.h"
#include "erp/demo_data.h"
#include "erp/routines.h"
#include "module/global_library.h"
#include "platform/base/config_file.h"
#include "platform/oracle/engine.h"
#include "platform/ui/forms.h"
#include "search/search_dialogs.h"

namespace {

// 125,000 employees give 6,250 family/group pairs; company 1's rule set holds four in five.
constexpr int64_t kEmployees = 125000;

LargeErp g_erp;
approval::TF_Alcadas_Compra* g_lista = nullptr;
// The statements the editor's show step runs, with their binds (band queries only for a
// first rule that has bands, as the editor does).
std::vector<std::pair<std::string, oracle::Binds>> g_statements;

void Setup() {
    g_erp = OpenLargeErp("editor_bench", kEmployees);

    g_lista = ui::CreateForm<approval::TF_Alcadas_Compra>(ui::Application);
    g_lista->MainTable.Locate("ID_ALCADA_WF", sys::Variant(int64_t{1}));
    approval::TF_Alcadas_Compra_Detalhe* ed = g_lista->Detalhe();
    ed->MainTable = &g_lista->MainTable;
    ed->FormShow(ed);
    std::fprintf(stderr, "rule set 1: %d stock rules, %d direct-application rules\n",
                 ed->Q_Estoque.RecordCount(), ed->Q_AplicacaoDireta.RecordCount());
    const oracle::Binds wf = {{"id_alcada_wf", sys::Variant(1.0)}};
    g_statements.push_back({ed->qryEmpresa.SQL.Text(), {}});
    g_statements.push_back({ed->Q_AplicacaoDireta.SQL.Text(), wf});
    if (ed->Q_AplicacaoDiretaValor.Active())
        g_statements.push_back(
            {ed->Q_AplicacaoDiretaValor.SQL.Text(),
             {{"id_alcada_wf_custo",
               sys::Variant(ed->Q_AplicacaoDireta.FieldByName("ID_ALCADA_WF_CUSTO").AsFloat())}}});
    g_statements.push_back({ed->Q_Estoque.SQL.Text(), wf});
    if (ed->Q_EstoqueValor.Active())
        g_statements.push_back(
            {ed->Q_EstoqueValor.SQL.Text(),
             {{"id_alcada_wf_grupo",
               sys::Variant(ed->Q_Estoque.FieldByName("ID_ALCADA_WF_GRUPO").AsFloat())}}});
}

void BM_OpenEditor_RawEngine(benchmark::State& state) {
    auto session = OpenRawSession(g_erp.path, g_erp.passwords["ADM_COMPRAS"], g_erp.role);
    size_t rows = 0;
    for (auto _ : state) {
        rows = ReadAll(*session, g_statements);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_OpenEditor_Editor(benchmark::State& state) {
    approval::TF_Alcadas_Compra_Detalhe* ed = g_lista->Detalhe();
    for (auto _ : state) {
        ed->FormShow(ed);
        benchmark::DoNotOptimize(ed->Q_Estoque.RecordCount());
    }
    state.counters["rows"] =
        ed->qryEmpresa.RecordCount() + ed->Q_Estoque.RecordCount() +
        ed->Q_AplicacaoDireta.RecordCount() +
        (ed->Q_EstoqueValor.Active() ? ed->Q_EstoqueValor.RecordCount() : 0) +
        (ed->Q_AplicacaoDiretaValor.Active() ? ed->Q_AplicacaoDiretaValor.RecordCount() : 0);
}

BENCHMARK(BM_OpenEditor_RawEngine)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenEditor_Editor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    InitBenchmarks(&argc, argv);
    Setup();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Print("Opening the editor on a rule set of 5,000 stock rules: editor / raw engine",
                   "BM_OpenEditor_Editor", "BM_OpenEditor_RawEngine", 1.3);
    delete g_lista;
    search::DestroiDialogosPesquisa();
    delete module::Global_Library;
    module::Global_Library = nullptr;
    std::filesystem::remove_all(g_erp.dir);
    return 0;
}
