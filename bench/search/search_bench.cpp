// A "Contendo" search over 100,000 employees: the multi-choice dialog's search (text
// rebuilt with the filter, the word bound, every matching row read into the dialog's
// query) and the single-choice dialog's search (the same through the provider into its
// in-memory dataset), against the same statement with the same bound value run on the raw
// engine session. The summary prints dialog time / raw time from the one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "../ratio_reporter.h"
#include "erp/admin.h"
#include "erp/demo_data.h"
#include "erp/routines.h"
#include "module/global_library.h"
#include "platform/base/config_file.h"
#include "platform/oracle/engine.h"
#include "search/search_clause.h"
#include "search/search_dialogs.h"
#include "support/temp_dir.h"

namespace {

constexpr int64_t kEmployees = 100000;
const char* kStatement =
    "select id_entidade \"ID\", nome \"Nome\", username \"Username\"   from korva_rh.funcionario "
    "where situacao = 'A' and username is not null order by 2";
const char* kWord = "silva";

// The database's folder, removed at exit.
testsupport::TempDir g_dir("search-bench");
std::string g_path, g_config;
erp::Passwords g_passwords;
std::string g_role;
std::string g_reportSql, g_singleSql;

void Setup() {
    erp::RegisterRoutines();
    oracle::RegisterOracleDriver();
    g_path = g_dir / "large.db";
    g_config = g_dir / "config.json";
    g_role = erp::GenerateRolePassword();
    g_passwords = {{"ADM_COMPRAS", "Adm" + erp::GenerateRolePassword().substr(0, 12)},
                   {"ANALISTA_COMPRAS", "Ana" + erp::GenerateRolePassword().substr(0, 12)}};
    std::fprintf(stderr, "creating a database of %lld employees...\n",
                 static_cast<long long>(kEmployees));
    erp::CreateLargeDatabase(g_path, g_role, g_passwords, kEmployees);
    sys::ConfigFile(g_config).SetRolePassword(g_role);

    module::Global_Library = new module::TGlobal_Library(g_config);
    auto& p = module::Global_Library->DBXConnection.Params();
    p.SetValue("Database", g_path);
    p.SetValue("User_Name", "ADM_COMPRAS");
    p.SetValue("Password", g_passwords["ADM_COMPRAS"]);
    p.SetValue(module::kParamDefaultCompany, "1");
    module::Global_Library->DBXConnection.Open();
    search::CriaDialogosPesquisa(ui::Application);
}

// Puts the multi-choice dialog in the state the user leaves it in before pressing
// "Localizar": statement, search column "Nome", "Contendo", upper case, the word.
search::TF_PesquisaGlobalXEReport& Report() {
    auto& d = *search::F_PesquisaGlobalXEReport;
    d.parametrosPesquisa.Sql = kStatement;
    d.pnlAtivo->SetVisible(false);
    d.ComboBox1->SetItems({"ID", "Nome", "Username"});
    d.ComboBox1->SetItemIndex(1);
    d.ComboBox2->SetItemIndex(2);
    d.Word_Search->SetText(kWord);
    return d;
}

// The same for the single-choice dialog, whose text `Open` would have written.
search::TF_PesquisaGlobalXE& Single() {
    auto& d = *search::F_PesquisaGlobalXE;
    d.query.SQL.Clear();
    for (const char* l :
         {"SELECT * FROM (", kStatement, ")", search::kMarcaWhere, search::kMarcaOrderBy})
        d.query.SQL.Add(l);
    d.ComboBox1->SetItems({"ID", "Nome", "Username"});
    d.ComboBox1->SetItemIndex(1);
    d.ComboBox2->SetItemIndex(2);
    d.Word_Search->SetText(kWord);
    return d;
}

// Runs one search; several rows end it with the silent abort, as in the dialog.
template <class D>
int Search(D& d) {
    try {
        d.B_LocalizaClick(d.B_Localiza);
    } catch (const sys::EAbort&) {
    }
    return 0;
}

void BM_Search_RawEngine(benchmark::State& state) {
    auto session = oracle::Session::Logon(g_path, "ADM_COMPRAS", g_passwords["ADM_COMPRAS"]);
    session->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + g_role + "\"");
    const oracle::Binds binds = {{search::kParametroPesquisa, sys::Variant("%SILVA%")}};
    size_t rows = 0;
    for (auto _ : state) {
        oracle::Rows r = session->Query(g_reportSql, binds);
        rows = r.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Search_MultiChoiceDialog(benchmark::State& state) {
    auto& d = Report();
    for (auto _ : state) benchmark::DoNotOptimize(Search(d));
    state.counters["rows"] = d.Query.RecordCount();
}

void BM_Search_RawEngine_SingleChoiceText(benchmark::State& state) {
    auto session = oracle::Session::Logon(g_path, "ADM_COMPRAS", g_passwords["ADM_COMPRAS"]);
    session->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + g_role + "\"");
    const oracle::Binds binds = {{search::kParametroPesquisa, sys::Variant("%SILVA%")}};
    size_t rows = 0;
    for (auto _ : state) {
        oracle::Rows r = session->Query(g_singleSql, binds);
        rows = r.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Search_SingleChoiceDialog(benchmark::State& state) {
    auto& d = Single();
    for (auto _ : state) benchmark::DoNotOptimize(Search(d));
    state.counters["rows"] = d.cdsMain.RecordCount();
}

BENCHMARK(BM_Search_RawEngine)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Search_MultiChoiceDialog)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Search_RawEngine_SingleChoiceText)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Search_SingleChoiceDialog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Setup();
    // The statements exactly as the dialogs send them (taken from one search each).
    Search(Report());
    g_reportSql = search::F_PesquisaGlobalXEReport->Query.SQL.Text();
    Search(Single());
    g_singleSql = search::F_PesquisaGlobalXE->query.SQL.Text();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* what, const std::string& dialog, const std::string& raw) {
        double real = 0, cpu = 0;
        if (!reporter.Ratio(dialog + "/min_time:2.000", raw + "/min_time:2.000", real, cpu)) return;
        std::printf("%s: dialog / raw engine = %.2fx real time, %.2fx CPU time\n", what, real, cpu);
    };
    ratio("\"Contendo\" search over 100,000 employees, multi-choice dialog",
          "BM_Search_MultiChoiceDialog", "BM_Search_RawEngine");
    ratio("\"Contendo\" search over 100,000 employees, single-choice dialog",
          "BM_Search_SingleChoiceDialog", "BM_Search_RawEngine_SingleChoiceText");

    search::DestroiDialogosPesquisa();
    delete module::Global_Library;
    module::Global_Library = nullptr;
    return 0;
}
