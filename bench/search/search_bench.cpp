// "Iniciado", "Finalizado" and "Contendo" searches over 100,000 employees: the multi-choice
// dialog's search (text rebuilt with the filter, the word bound, every matching row read
// into the dialog's query) and the single-choice dialog's search (the same through the
// provider into its in-memory dataset), against
//  - the same statement with the same bound value on the engine session, and
//  - a hand-written SQLite query giving the same rows with the same case rules (upper case
//    by ICU's simple per-character mapping, case-sensitive LIKE), prepared once, every
//    row read into values.
// The summary prints the ratios (median and minimum over interleaved repetitions).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "../large_erp.h"
#include "../ratio_reporter.h"
#include "erp/admin.h"
#include "erp/demo_data.h"
#include "erp/routines.h"
#include "module/global_library.h"
#include "platform/base/config_file.h"
#include "platform/oracle/engine.h"
#include "search/search_clause.h"
#include "search/search_dialogs.h"

namespace {

constexpr int64_t kEmployees = 100000;
const char* kStatement =
    "select id_entidade \"ID\", nome \"Nome\", username \"Username\"   from korva_rh.funcionario "
    "where situacao = 'A' and username is not null order by 2";

LargeErp g_erp;
std::string g_reportSql[3], g_singleSql[3];

void Setup() {
    g_erp = OpenLargeErp("search_bench", kEmployees);
}

// The operators, in the order of the dialogs' operator list, with the bound words.
const char* const kOperators[] = {"Iniciado", "Finalizado", "Contendo"};
const char* const kWords[] = {"ana", "lima", "silva"};
const char* const kPatterns[] = {"ANA%", "%LIMA", "%SILVA%"};

// Puts the multi-choice dialog in the state the user leaves it in before pressing
// "Localizar": statement, search column "Nome", the operator, upper case, the word.
search::TF_PesquisaGlobalXEReport& Report(int op) {
    auto& d = *search::F_PesquisaGlobalXEReport;
    d.parametrosPesquisa.Sql = kStatement;
    d.pnlAtivo->SetVisible(false);
    d.ComboBox1->SetItems({"ID", "Nome", "Username"});
    d.ComboBox1->SetItemIndex(1);
    d.ComboBox2->SetItemIndex(op);
    d.Word_Search->SetText(kWords[op]);
    return d;
}

// The same for the single-choice dialog, whose text `Open` would have written.
search::TF_PesquisaGlobalXE& Single(int op) {
    auto& d = *search::F_PesquisaGlobalXE;
    d.query.SQL.Clear();
    for (const char* l :
         {"SELECT * FROM (", kStatement, ")", search::kMarcaWhere, search::kMarcaOrderBy})
        d.query.SQL.Add(l);
    d.ComboBox1->SetItems({"ID", "Nome", "Username"});
    d.ComboBox1->SetItemIndex(1);
    d.ComboBox2->SetItemIndex(op);
    d.Word_Search->SetText(kWords[op]);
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

void EngineSearch(benchmark::State& state, const std::string& sql) {
    auto session =
        oracle::Session::Logon(g_erp.path, "ADM_COMPRAS", g_erp.passwords["ADM_COMPRAS"]);
    session->Execute("SET ROLE KORVA_USER IDENTIFIED BY \"" + g_erp.role + "\"");
    const oracle::Binds binds = {
        {search::kParametroPesquisa, sys::Variant(kPatterns[state.range(0)])}};
    size_t rows = 0;
    for (auto _ : state) {
        oracle::Rows r = session->Query(sql, binds);
        rows = r.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Search_RawEngine(benchmark::State& state) {
    EngineSearch(state, g_reportSql[state.range(0)]);
}

void BM_Search_RawEngine_SingleChoiceText(benchmark::State& state) {
    EngineSearch(state, g_singleSql[state.range(0)]);
}

// Upper case of UTF-8 text by ICU's simple per-character mapping (what the engine's UPPER
// does), for the hand-written query; ASCII letters are mapped directly.
void IcuUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* in = reinterpret_cast<const uint8_t*>(sqlite3_value_text(argv[0]));
    if (!in) return sqlite3_result_null(ctx);
    const int32_t n = sqlite3_value_bytes(argv[0]);
    std::string out;
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n;) {
        if (in[i] < 0x80) {
            const char c = static_cast<char>(in[i++]);
            out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            continue;
        }
        UChar32 c;
        U8_NEXT(in, i, n, c);
        uint8_t buf[4];
        int32_t k = 0;
        UBool err = false;
        U8_APPEND(buf, k, 4, c < 0 ? 0xFFFD : u_toupper(c), err);
        if (!err) out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(k));
    }
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void BM_Search_RawSqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(g_erp.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_create_function(db, "icu_upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            IcuUpper, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT ID_ENTIDADE, NOME, USERNAME FROM \"KORVA_RH.FUNCIONARIO\" "
                           "WHERE SITUACAO = 'A' AND USERNAME IS NOT NULL AND icu_upper(NOME) "
                           "LIKE ?1 ORDER BY NOME",
                           -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, kPatterns[state.range(0)], -1, SQLITE_STATIC);
        std::vector<sys::Variant> cells;
        while (sqlite3_step(st) == SQLITE_ROW) {
            cells.emplace_back(static_cast<int64_t>(sqlite3_column_int64(st, 0)));
            for (int c = 1; c <= 2; ++c)
                cells.emplace_back(
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                static_cast<size_t>(sqlite3_column_bytes(st, c))));
        }
        sqlite3_reset(st);
        rows = cells.size() / 3;
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_Search_MultiChoiceDialog(benchmark::State& state) {
    auto& d = Report(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Search(d));
    state.counters["rows"] = d.Query.RecordCount();
}

void BM_Search_SingleChoiceDialog(benchmark::State& state) {
    auto& d = Single(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Search(d));
    state.counters["rows"] = d.cdsMain.RecordCount();
}

BENCHMARK(BM_Search_RawSqlite)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_RawEngine)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_MultiChoiceDialog)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_RawEngine_SingleChoiceText)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_SingleChoiceDialog)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    InitBenchmarks(&argc, argv);
    Setup();
    // The statements exactly as the dialogs send them (taken from one search each).
    for (int op = 0; op < 3; ++op) {
        Search(Report(op));
        g_reportSql[op] = search::F_PesquisaGlobalXEReport->Query.SQL.Text();
        Search(Single(op));
        g_singleSql[op] = search::F_PesquisaGlobalXE->query.SQL.Text();
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int op = 0; op < 3; ++op) {
        const std::string arg = "/" + std::to_string(op);
        const std::string what = std::string("\"") + kOperators[op] + "\" over 100,000 employees, ";
        reporter.Print(what + "multi-choice dialog / hand-written SQLite",
                       "BM_Search_MultiChoiceDialog" + arg, "BM_Search_RawSqlite" + arg, 1.3);
        reporter.Print(what + "single-choice dialog / hand-written SQLite",
                       "BM_Search_SingleChoiceDialog" + arg, "BM_Search_RawSqlite" + arg, 1.3);
        reporter.Print(what + "engine session / hand-written SQLite", "BM_Search_RawEngine" + arg,
                       "BM_Search_RawSqlite" + arg);
        reporter.Print(what + "multi-choice dialog / engine session",
                       "BM_Search_MultiChoiceDialog" + arg, "BM_Search_RawEngine" + arg);
        reporter.Print(what + "single-choice dialog / engine session",
                       "BM_Search_SingleChoiceDialog" + arg,
                       "BM_Search_RawEngine_SingleChoiceText" + arg);
    }

    search::DestroiDialogosPesquisa();
    delete module::Global_Library;
    module::Global_Library = nullptr;
    std::filesystem::remove_all(g_erp.dir);
    return 0;
}
