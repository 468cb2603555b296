// Replacing one approver across every rule set of the large database (125,000 employees):
// the replacement as the window applies it (rights checked again, each cell written only
// where it still names the old approver, its row stamped, the rule sets marked), through the
// module's connection and as `erpdb replace-approver` runs it on a raw engine session,
// against the least the same change needs: the same updates written by hand, in one
// transaction, on a raw engine session of the same user and role.
//
// Each iteration replaces the approver and then puts it back (two replacements), so every
// iteration starts from the same data. The summary prints the ratios from the one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../large_erp.h"
#include "../ratio_reporter.h"
#include "approval/alcadas_compra_substituicao.h"
#include "rules/approver_replacement.h"

namespace {

constexpr int64_t kEmployees = 125000;
constexpr const char* kNovo = "BENCH_NOVO";

LargeErp g_erp;
std::string g_antigo;
// The two replacements of an iteration: the approver to the new one, and back.
rules::ReplacementPreview g_ida, g_volta;

std::unique_ptr<oracle::Session> RawSession() {
    return OpenRawSession(g_erp.path, g_erp.passwords["ADM_COMPRAS"], g_erp.role);
}

rules::ReplacementDatabase Raw(oracle::Session& s) {
    rules::ReplacementDatabase d;
    d.query = [&s](const std::string& sql, const rules::QueryBinds& b) {
        return s.Query(sql, b).rows;
    };
    d.execute = [&s](const std::string& sql, const rules::QueryBinds& b) {
        return s.Execute(sql, b);
    };
    d.begin = [&s] { s.StartTransaction(); };
    d.commit = [&s] { s.Commit(); };
    d.rollback = [&s] {
        if (s.InTransaction()) s.Rollback();
    };
    return d;
}

rules::ReplacementPreview Previa(oracle::Session& s, const std::string& de,
                                 const std::string& para) {
    rules::ReplacementRequest r;
    r.from = de;
    r.to = para;
    r.scope = rules::ReplacementScope::AllCompanies;
    return rules::PreviewReplacement(Raw(s).query, r);
}

void Setup() {
    g_erp = OpenLargeErp("replace_bench", kEmployees);
    {
        auto admin = oracle::Session::OpenAdministrative(g_erp.path);
        admin->Execute(
            "INSERT INTO KORVA_RH.FUNCIONARIO (ID_ENTIDADE, NOME, USERNAME, SITUACAO) VALUES "
            "(9999999, 'Novo Aprovador de Teste', :u, 'A')",
            {{"u", sys::Variant(kNovo)}});
        // The approver named at the most levels of stock rules (an active employee).
        const auto r = admin->Query(
            "SELECT G.NIVEL_1, COUNT(*) FROM KORVA_GER.ALCADA_WF_GRUPO G, KORVA_RH.FUNCIONARIO F "
            "WHERE F.USERNAME = G.NIVEL_1 AND F.SITUACAO = 'A' GROUP BY G.NIVEL_1 "
            "ORDER BY 2 DESC, 1");
        g_antigo = r.rows.at(0).at(0).AsString();
    }
    auto s = RawSession();
    g_ida = Previa(*s, g_antigo, kNovo);
    const rules::ReplacementResult feito = rules::ApplyReplacement(Raw(*s), g_ida);
    g_volta = Previa(*s, kNovo, g_antigo);
    rules::ApplyReplacement(Raw(*s), g_volta);
    std::fprintf(stderr, "replacing %s: %zu cells of %zu rules and bands in %zu rule sets\n",
                 g_antigo.c_str(), feito.cells, feito.rows, feito.ruleSets.size());
}

// The same updates written by hand: one per cell, then one per rule set, in a transaction.
void PorExtenso(oracle::Session& s, const rules::ReplacementPreview& p) {
    static const char* const kTabela[2][2] = {
        {"KORVA_GER.ALCADA_WF_GRUPO", "KORVA_GER.ALCADA_WF_GRUPO_VALOR"},
        {"KORVA_GER.ALCADA_WF_CUSTO", "KORVA_GER.ALCADA_WF_CUSTO_VALOR"}};
    static const char* const kChave[2][2] = {{"ID_ALCADA_WF_GRUPO", "ID_ALCADA_WF_GRUPO_VALOR"},
                                             {"ID_ALCADA_WF_CUSTO", "ID_ALCADA_WF_CUSTO_VALOR"}};
    s.StartTransaction();
    for (const rules::ReplacementCell& c : p.cells) {
        const int k = c.kind == rules::Kind::Stock ? 0 : 1;
        const int b = c.bandId != 0 ? 1 : 0;
        const std::string n = "NIVEL_" + std::to_string(c.level);
        s.Execute(std::string("UPDATE ") + kTabela[k][b] + " SET " + n +
                      " = :para, ALTERADO = 1, DATA_CRIACAO = SYSDATE, USUARIO_CRIACAO = USER "
                      "WHERE " +
                      kChave[k][b] + " = :id AND " + n + " = :de",
                  {{"para", sys::Variant(p.request.to)},
                   {"id", sys::Variant(b ? c.bandId : c.ruleId)},
                   {"de", sys::Variant(p.request.from)}});
    }
    for (int64_t id : p.RuleSetsToApply())
        s.Execute(
            "UPDATE KORVA_GER.ALCADA_WF SET SITUACAO = 2, DATA_ALTERACAO = SYSDATE, "
            "USUARIO_ALTERACAO = USER WHERE ID_ALCADA_WF = :id",
            {{"id", sys::Variant(id)}});
    s.Commit();
}

void BM_Replace_RawUpdates(benchmark::State& state) {
    auto s = RawSession();
    for (auto _ : state) {
        PorExtenso(*s, g_ida);
        PorExtenso(*s, g_volta);
    }
    state.counters["cells"] = static_cast<double>(2 * g_ida.cells.size());
}

void BM_Replace_Window(benchmark::State& state) {
    const rules::ReplacementDatabase base = approval::BaseSubstituicao();
    size_t cells = 0;
    for (auto _ : state) {
        cells = rules::ApplyReplacement(base, g_ida).cells;
        cells += rules::ApplyReplacement(base, g_volta).cells;
    }
    state.counters["cells"] = static_cast<double>(cells);
}

void BM_Replace_Erpdb(benchmark::State& state) {
    auto s = RawSession();
    const rules::ReplacementDatabase base = Raw(*s);
    size_t cells = 0;
    for (auto _ : state) {
        cells = rules::ApplyReplacement(base, g_ida).cells;
        cells += rules::ApplyReplacement(base, g_volta).cells;
    }
    state.counters["cells"] = static_cast<double>(cells);
}

// For information: the preview (every cell naming the approver in every rule set).
void BM_Replace_Preview(benchmark::State& state) {
    auto s = RawSession();
    size_t cells = 0;
    for (auto _ : state) cells = Previa(*s, g_antigo, kNovo).cells.size();
    state.counters["cells"] = static_cast<double>(cells);
}

BENCHMARK(BM_Replace_RawUpdates)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Replace_Window)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Replace_Erpdb)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Replace_Preview)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    InitBenchmarks(&argc, argv);
    Setup();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Print("Replacing an approver in the window / the same updates by hand",
                   "BM_Replace_Window", "BM_Replace_RawUpdates", 1.3);
    reporter.Print("Replacing an approver as erpdb runs it / the same updates by hand",
                   "BM_Replace_Erpdb", "BM_Replace_RawUpdates", 1.3);
    search::DestroiDialogosPesquisa();
    delete module::Global_Library;
    module::Global_Library = nullptr;
    std::filesystem::remove_all(g_erp.dir);
    return 0;
}
