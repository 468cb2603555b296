// The data-access layer against the raw SQLite C API on the same database file:
//  - open and fetch 100,000 rows of 20 columns into memory;
//  - apply 1,000 cached updates (two columns each, located by key) in one transaction.
// Both sides read every value into memory in its type (the raw side copies text into
// std::string, numbers into 64-bit values), so the ratio shows what the layer adds.
// The raw side is what a competent engineer would write: storage reserved for all rows,
// the dates parsed into day counts as the layer's fields hold them. The summary at the end
// prints layer time / raw time for each pair (median and minimum over repetitions).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "../ratio_reporter.h"
#include "platform/base/datetime.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"

namespace {

// Keys run from 1 to kRows. The apply benchmarks touch every 50th key up to kUpdates * 50 =
// 50,000, so kRows must stay at or above that product for each update to find its row.
constexpr int kRows = 100000;
constexpr int kUpdates = 1000;

std::string g_path;

// SQLITE_ROW and SQLITE_DONE are normal results of sqlite3_step, so they pass along with
// SQLITE_OK. For another code the message is read from the connection, and the process ends
// without unwinding.
void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// 20 columns: key, 5 amounts NUMBER(12,2), 4 codes NUMBER(8), 6 texts VARCHAR2(40),
// 2 dates, a flag VARCHAR2(1) and a state NUMBER(1).
void CreateDatabase() {
    // main derives the directory to delete from this path, so the database stays in a directory of
    // its own.
    g_path = BenchTempDir("db_bench") + "/bench.db";
    sqlite3* db = nullptr;
    sqlite3_open(g_path.c_str(), &db);
    // In SQLite only a column declared exactly INTEGER PRIMARY KEY becomes the rowid. NUMBER(10)
    // does not, so finding a row by c0 goes through the key's separate index on both sides.
    std::string ddl = "CREATE TABLE bench (c0 NUMBER(10) NOT NULL PRIMARY KEY";
    for (int i = 1; i <= 5; ++i) ddl += ", c" + std::to_string(i) + " NUMBER(12,2)";
    for (int i = 6; i <= 9; ++i) ddl += ", c" + std::to_string(i) + " NUMBER(8)";
    for (int i = 10; i <= 15; ++i) ddl += ", c" + std::to_string(i) + " VARCHAR2(40)";
    ddl += ", c16 DATE, c17 DATE, c18 VARCHAR2(1), c19 NUMBER(1))";
    // The journal mode cannot change inside a transaction, so this comes before BEGIN. WAL is
    // recorded in the database file, so the connections of both sides get it without setting it
    // again.
    Check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db);
    Check(sqlite3_exec(db, ddl.c_str(), nullptr, nullptr, nullptr), db);
    // One transaction covers the whole load; without it each of the 100,000 inserts would commit
    // by itself.
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    std::string ins = "INSERT INTO bench VALUES (?";
    for (int i = 1; i < 20; ++i) ins += ", ?";
    ins += ")";
    Check(sqlite3_prepare_v2(db, ins.c_str(), -1, &st, nullptr), db);
    const char* words[] = {"Parafuso sextavado", "Chapa de aço carbono 3mm", "Óleo lubrificante",
                           "Luva de proteção",   "Cabo flexível 2,5mm",      "Tinta epóxi cinza"};
    // Parameters count from 1 and columns from 0, so parameter i fills column c(i-1): parameters 2
    // to 6 are c1 to c5. Row 1 gets 1 * 1.25 + 2 = 3.25 in c1.
    for (int r = 1; r <= kRows; ++r) {
        sqlite3_bind_int64(st, 1, r);
        for (int i = 2; i <= 6; ++i) sqlite3_bind_double(st, i, r * 1.25 + i);
        for (int i = 7; i <= 10; ++i) sqlite3_bind_int64(st, i, (r * 7 + i) % 99999999);
        for (int i = 11; i <= 16; ++i) {
            const std::string s = std::string(words[(r + i) % 6]) + " " + std::to_string(r);
            // The string dies at the end of each pass, before the step runs, so SQLite must take
            // its own copy. The literals bound below outlive the statement and can be passed as
            // SQLITE_STATIC.
            sqlite3_bind_text(st, i, s.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_bind_text(st, 17, "2024-03-15 10:20:30", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 18, "2025-11-02 08:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 19, r % 2 ? "S" : "N", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 20, r % 3);
        Check(sqlite3_step(st), db);
        // A stepped statement refuses new bindings until it is reset.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

using RawValue = std::variant<std::monostate, int64_t, double, std::string>;

void BM_Fetch_RawSQLite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The connection is opened once, outside the timing. Preparing, filling a fresh vector and
    // releasing it are all timed, matching the Open and Close of the layer's loop.
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        Check(sqlite3_prepare_v2(db, "SELECT * FROM bench", -1, &st, nullptr), db);
        const int n = sqlite3_column_count(st);
        std::vector<RawValue> cells;
        cells.reserve(static_cast<size_t>(kRows) * 20);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                if (i == 16 || i == 17) {  // the dates, read into day counts as the layer does
                    sys::TDateTime d = 0;
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    // A null or unreadable date still adds an empty cell, which keeps the total at
                    // 20 per row for the check below.
                    if (t && sys::TryParseIsoDateTime(t, d))
                        cells.emplace_back(d);
                    else
                        cells.emplace_back();
                    continue;
                }
                // The type is asked per value, not per column: NUMBER columns have numeric
                // affinity, so SQLite stores a whole amount as an integer. In c1, row 4 holds 4 *
                // 1.25 + 2 = 7 as an integer, while row 1 holds 3.25 as a float.
                switch (sqlite3_column_type(st, i)) {
                    case SQLITE_INTEGER:
                        cells.emplace_back(sqlite3_column_int64(st, i));
                        break;
                    case SQLITE_FLOAT:
                        cells.emplace_back(sqlite3_column_double(st, i));
                        break;
                    case SQLITE_NULL:
                        cells.emplace_back();
                        break;
                    default:
                        cells.emplace_back(
                            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                        static_cast<size_t>(sqlite3_column_bytes(st, i))));
                }
            }
        }
        sqlite3_finalize(st);
        // The read loop ends on any result other than a row, so an error midway shows up here as
        // too few cells.
        if (cells.size() != static_cast<size_t>(kRows) * 20) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(cells.data());
    }
    sqlite3_close(db);
}

void ErpRules(db::TConnection& c) {
    using db::DriverType;
    // Both layer benchmarks install these rules before opening a query, so fetching and updating
    // work with the same field types. The Decimal ranges 0-2, 3-4 and 5-8 do not overlap.
    c.MapRules = {
        {DriverType::DecimalHigh, db::ftFloat, 0, 38, 1, 38},
        {DriverType::Decimal, db::ftShortint, 0, 2, 0, 0},
        {DriverType::Decimal, db::ftSmallint, 3, 4, 0, 0},
        {DriverType::Decimal, db::ftInteger, 5, 8, 0, 0},
        {DriverType::DateTime, db::ftTimeStamp, -1, -1, -1, -1},
    };
}

void BM_Fetch_Layer(benchmark::State& state) {
    db::TConnection conn;
    conn.SetDriverName("SQLite");
    conn.Params().SetValue("Database", g_path);
    ErpRules(conn);
    db::TQuery q(&conn);
    q.SQL.SetText("SELECT * FROM bench");
    for (auto _ : state) {
        q.Open();
        if (q.RecordCount() != kRows || q.FieldCount() != 20)
            state.SkipWithError("wrong row count");
        // Closing is needed for the next pass to run the query again.
        q.Close();
    }
}

void BM_Apply_RawSQLite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Static, because the library may call this function several times while it settles the
    // iteration count. Row r gets round + r * 0.5, so its value changes on every pass.
    static int round = 0;
    for (auto _ : state) {
        ++round;
        // IMMEDIATE takes the write lock here instead of at the first update.
        Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        sqlite3_stmt* st = nullptr;
        // Named parameters are numbered by first appearance: :v is 1, :t is 2 and :k is 3, as the
        // bindings below use them.
        Check(sqlite3_prepare_v2(db, "UPDATE bench SET c1 = :v, c10 = :t WHERE c0 = :k", -1, &st,
                                 nullptr),
              db);
        for (int r = 1; r <= kUpdates; ++r) {
            sqlite3_bind_double(st, 1, round + r * 0.5);
            const std::string t = "alterado " + std::to_string(round) + "/" + std::to_string(r);
            sqlite3_bind_text(st, 2, t.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 3, r * 50);
            Check(sqlite3_step(st), db);
            // An update that matches no row still finishes with SQLITE_DONE, so only the change
            // count reveals a missing key.
            if (sqlite3_changes(db) != 1) state.SkipWithError("row not found");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
    sqlite3_close(db);
}

void BM_Apply_Layer(benchmark::State& state) {
    db::TConnection conn;
    conn.SetDriverName("SQLite");
    conn.Params().SetValue("Database", g_path);
    ErpRules(conn);
    db::TQuery q(&conn);
    // Selects keys 50, 100, up to 50,000, the same 1,000 rows the raw side updates. The ordering
    // pairs the record number with the raw loop's r.
    q.SQL.SetText("SELECT * FROM bench WHERE c0 % 50 = 0 AND c0 <= :last ORDER BY c0");
    q.ParamByName("last").SetAsInteger(kUpdates * 50);
    q.SetCachedUpdates(true);
    q.UpdateTableName = "bench";
    // Must be set before Open. The loop takes the where flag from every field, c0 included, so the
    // key's flags have to be assigned after it.
    q.AfterOpen = [](db::TDataSet& ds) {  // rows located by key alone
        for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).ProviderFlags >> db::pfInWhere;
        ds.FieldByName("c0").ProviderFlags = {db::pfInUpdate, db::pfInWhere, db::pfInKey};
    };
    q.Open();
    static int round = 1000000;  // new values on every run, also across repeated runs
    for (auto _ : state) {
        // Editing the cached rows is left out of the time; what is measured is the transaction,
        // the applying and the clearing of the change log.
        state.PauseTiming();
        ++round;
        for (q.First(); !q.Eof(); q.Next()) {
            q.Edit();
            const int r = q.RecNo();
            q.FieldByName("c1").SetAsFloat(round + r * 0.5);
            q.FieldByName("c10").SetAsString("alterado " + std::to_string(round) + "/" +
                                             std::to_string(r));
            q.Post();
        }
        if (q.ChangeCount() != kUpdates) state.SkipWithError("wrong change count");
        state.ResumeTiming();
        conn.StartTransaction();
        const int errors = q.ApplyUpdates(-1);
        conn.Commit();
        // Accepts the applied changes, so the next pass starts with none pending and its count
        // comes to exactly kUpdates again.
        q.CommitUpdates();
        if (errors) state.SkipWithError("apply failed");
    }
}

BENCHMARK(BM_Fetch_RawSQLite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Fetch_Layer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Apply_RawSQLite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Apply_Layer)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    InitBenchmarks(&argc, argv);
    // Must run before the benchmarks, which open the file through g_path.
    CreateDatabase();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Print("open and fetch 100,000 rows x 20 columns, layer / raw SQLite", "BM_Fetch_Layer",
                   "BM_Fetch_RawSQLite", 1.3);
    reporter.Print("apply 1,000 cached updates in one transaction, layer / raw SQLite",
                   "BM_Apply_Layer", "BM_Apply_RawSQLite", 1.5);
    // Setting KEEP to anything, even an empty value, leaves the database in place and prints its
    // path. Otherwise the whole directory goes, including any WAL files beside the database.
    if (std::getenv("KEEP"))
        std::printf("%s\n", g_path.c_str());
    else
        std::filesystem::remove_all(std::filesystem::path(g_path).parent_path());
    return 0;
}
