// Benchmarks of the Oracle-dialect engine on a large rule set:
//  - the stock tab's rule query (four (+) outer joins) through the engine session and
//    through the module's path (a data-access query on a connection of a logged-on user
//    with the role), against the equivalent hand-written SQLite query on the raw C API
//    (prepared once, every column read in its type, the date formatted as the engine does);
//  - fetching 100,000 employees into memory: module path against the engine session;
//  - 1,000 inserts in one transaction whose keys come from a sequence (default cache 20,
//    and NOCACHE: one durable write per value) against the same inserts with literal keys;
//  - preparing a statement already seen (translation cache hit), against a first
//    translation.
// The ratios (median and minimum over interleaved repetitions) are printed after the run.
// GCC 12 reports a false "maybe uninitialized" on copies of sys::Variant's std::variant.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "../ratio_reporter.h"
#include "../read_all.h"
#include "module/global_library.h"
#include "platform/base/datetime.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/oracle/engine.h"

namespace {

// The (+) marks keep a rule whose approver is null or unknown: its name columns just come back
// null. The joins on the keys of GRUPO and FAMILIA and on the unique username cannot multiply
// rows, so one rule set yields exactly one row per rule, which the benchmarks check.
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

// Both counts feed the data built in Database() and the expected row count kStockRows. The code
// columns are NUMBER(4), so neither count may pass 9999.
constexpr int kFamilies = 100, kGroupsPerFamily = 50;  // 5,000 family/group pairs
// Also the modulus that picks approver names for the rules, and the exact row count the fetch
// benchmarks demand.
constexpr int kEmployees = 100000;
// The stock queries bind rule set 2 and so read a quarter of the rules; the arithmetic queries
// bind 4 as an upper limit and read them all. Fewer than two sets would leave the stock queries
// without rows.
constexpr int kRuleSets = 4;  // each with a rule for every pair: 20,000 rules

// The user, its password and the role's password are written out again in the CREATE statements of
// Database(), so a change here must be made there too.
const char* kUser = "ANA";
const char* kUserPassword = "Bench#Pw1";
const char* kRolePassword = "BENCHROLE1";

// The folder is made on the first call only. Later calls return the same path, which is how main
// finds the folder to remove at the end.
std::string DbPath() {
    static const std::string dir = BenchTempDir("oracle_bench");
    return dir + "/oracle_bench.db";
}

// Builds the large database once per process.
const std::string& Database() {
    // The static initializer runs the whole build on the first call; every later call just returns
    // the path. main calls it before the run, so no benchmark triggers the build.
    static std::string path = [] {
        std::string p = DbPath();
        oracle::CreateDatabase(p);
        auto admin = oracle::Session::OpenAdministrative(p);
        // The order matters: owners come before their tables, tables before their indexes and
        // grants, the role before the grants that name it. The table registro and the sequences
        // are not granted to the role, so the insert benchmarks need an administrative session.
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
              "(id_alcada_wf)",
              "CREATE TABLE korva_ger.registro (id NUMBER(10) PRIMARY KEY, nome VARCHAR2(40), "
              "valor NUMBER(12,2))",
              "CREATE SEQUENCE korva_ger.sq_registro",
              "CREATE SEQUENCE korva_ger.sq_registro_nocache NOCACHE",
              // The module's kind of session: a user who enables a password-protected role.
              "CREATE USER ana IDENTIFIED BY \"Bench#Pw1\"", "GRANT CREATE SESSION TO ana",
              "CREATE ROLE bench_role IDENTIFIED BY BENCHROLE1",
              "GRANT SELECT ON korva_ger.alcada_wf_grupo TO bench_role",
              "GRANT SELECT ON korva_mat.familia TO bench_role",
              "GRANT SELECT ON korva_mat.grupo TO bench_role",
              "GRANT SELECT ON korva_rh.funcionario TO bench_role", "GRANT bench_role TO ana"})
            admin->Execute(s);
        // One transaction covers all the rows: 100 families, 5,000 groups, 100,000 employees and
        // 20,000 rules. Without it each of these 125,100 inserts would be committed on its own.
        admin->StartTransaction();
        // Each insert is prepared once and bound again for every row, so the loops repeat only
        // binding and execution.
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
            // Every tenth employee has no username, so USR10, USR20 and so on do not exist. The
            // unique index accepts this because nulls do not count as duplicates.
            emp->Bind("u", i % 10 == 0 ? sys::Variant() : sys::Variant("USR" + std::to_string(i)));
            emp->Execute();
        }
        // The alteration date and user are null in every rule, so the nvl calls of the stock query
        // fall back to the creation values and its last-change text is "05/03/2024 14:07 - ANA"
        // throughout.
        auto rule = admin->Prepare(
            "insert into korva_ger.alcada_wf_grupo values (:id, :wf, to_date('2024-03-05 "
            "14:07:09', "
            "'YYYY-MM-DD HH24:MI:SS'), 'ANA', null, null, :f, :g, 0, :n1, :n2, :n3, :n4, 1)");
        // Runs on across the rule sets because it is the primary key: set 1 gets 1 to 5,000, set 2
        // gets 5,001 to 10,000.
        int id = 0;
        for (int wf = 1; wf <= kRuleSets; ++wf)
            for (int f = 1; f <= kFamilies; ++f)
                for (int g = 1; g <= kGroupsPerFamily; ++g) {
                    ++id;
                    rule->Bind("id", id);
                    rule->Bind("wf", wf);
                    rule->Bind("f", f);
                    rule->Bind("g", g);
                    // The multiplier scatters the approvers over the employees and the + 1 keeps
                    // the number in 1 to 100,000. Rule 5,001 gives 35,007 + 1, so USR35008. Rule 7
                    // gives USR50, a name no employee has, so the outer join finds nothing. The
                    // largest product, 20,000 * 13 in the next line, is far below the int limit.
                    rule->Bind("n1", "USR" + std::to_string(id * 7 % kEmployees + 1));
                    rule->Bind("n2", "USR" + std::to_string(id * 13 % kEmployees + 1));
                    // Two rules in three name a user who does not exist and the third has null.
                    // Level 4 is null in every rule, so levels 3 and 4 exercise both ways an outer
                    // join can find no match.
                    rule->Bind("n3", id % 3 ? sys::Variant("NINGUEM") : sys::Variant());
                    rule->Bind("n4", sys::Variant());
                    rule->Execute();
                }
        // Sessions opened later see the rows only once they are committed, so this must come
        // before the path is handed out.
        admin->Commit();
        return p;
    }();
    return path;
}

// A session of the user with the role enabled.
std::unique_ptr<oracle::Session> UserSession() {
    auto s = oracle::Session::Logon(Database(), kUser, kUserPassword);
    // The select grants belong to bench_role and not to the user, so the queries of this session
    // depend on this statement.
    s->Execute(std::string("SET ROLE bench_role IDENTIFIED BY ") + kRolePassword);
    return s;
}

// The module's connection: driver "Ora", the module's own type mapping, the role enabled.
void OpenModuleConnection(db::TConnection& c) {
    c.SetDriverName("Ora");
    // The module's library object is created just to take its type mapping and is destroyed at the
    // end of this statement. Setting the rules before Open makes the queries below map column
    // types as the module does.
    c.MapRules = module::TGlobal_Library().DBXConnection.MapRules;
    c.Params().SetValue("Database", Database());
    c.Params().SetValue("User_Name", kUser);
    c.Params().SetValue("Password", kUserPassword);
    c.Open();
    // An enabled role belongs to the session, so it has to be set through this same connection and
    // after Open.
    db::TQuery role(&c);
    role.SQL.SetText(std::string("SET ROLE bench_role IDENTIFIED BY ") + kRolePassword);
    role.ExecSQL();
}

// Opens `sql` through the module's path again and again (all rows read into the query).
void ModulePath(benchmark::State& state, const char* sql, int expectedRows,
                const char* param = nullptr) {
    // The connection is declared before the query that points to it, so it is destroyed after it.
    // Logging on and setting the text happen before the loop and are not timed.
    db::TConnection c;
    OpenModuleConnection(c);
    db::TQuery q(&c);
    q.SQL.SetText(sql);
    for (auto _ : state) {
        // The fetch benchmark passes no parameter name and skips this. For the stock query, 2.0
        // selects the second rule set, the same one the engine and raw benchmarks read.
        if (param) q.ParamByName(param).SetAsFloat(2.0);
        q.Open();
        if (q.RecordCount() != expectedRows) state.SkipWithError("wrong row count");
        // Closing makes the next Open run the query again instead of finding it already open.
        q.Close();
    }
}

// One rule set has a rule for every pair: 100 * 50 = 5,000 rows.
constexpr int kStockRows = kFamilies * kGroupsPerFamily;

void BM_StockQueryEngine(benchmark::State& state) {
    auto s = UserSession();
    for (auto _ : state) {
        // Preparing is part of each timed round. The text never changes, so from the second round
        // on the translation comes from the cache.
        auto st = s->Prepare(kStockQuery);
        st->Bind("id_alcada_wf", 2.0);
        st->Execute();
        if (ReadAll(*st) != kStockRows) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_StockQueryEngine)->Unit(benchmark::kMillisecond);

void BM_StockQueryModulePath(benchmark::State& state) {
    ModulePath(state, kStockQuery, kStockRows, "id_alcada_wf");
}
BENCHMARK(BM_StockQueryModulePath)->Unit(benchmark::kMillisecond);

// The raw side reads what the engine hands out: numbers, text, and the dates parsed into
// day counts.
void BM_StockQueryRawSqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    // Opens the very file the engine built, read-only, so both sides read the same rows.
    sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // The raw query can name the tables because the engine stores each one under owner and name
    // joined in a single identifier, such as "KORVA_GER.ALCADA_WF_GRUPO". The statement is
    // prepared once, outside the timed loop.
    if (sqlite3_prepare_v2(db, kRawQuery, -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    const int n = sqlite3_column_count(st);
    // One row of 21 values, overwritten by each row read, so this side does not keep the result
    // set in memory.
    std::vector<sys::Variant> row(static_cast<size_t>(n));
    for (auto _ : state) {
        sqlite3_bind_double(st, 1, 2.0);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                sys::Variant& v = row[static_cast<size_t>(c)];
                // SQLite gives each value its own storage type, so the type is asked for every
                // value and not once per column.
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_NULL:
                        v = sys::Variant();
                        break;
                    case SQLITE_INTEGER:
                        v = sys::Variant(static_cast<int64_t>(sqlite3_column_int64(st, c)));
                        break;
                    case SQLITE_FLOAT:
                        v = sys::Variant(sqlite3_column_double(st, c));
                        break;
                    default: {
                        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                        // The length is read after the text because sqlite3_column_text may
                        // convert the value, and the byte count has to be that of the converted
                        // text.
                        const int len = sqlite3_column_bytes(st, c);
                        sys::TDateTime d = 0;
                        // Columns count from 0, so 2 and 4 are the third and fifth of the query.
                        // The alteration date is null in all of this data and takes the null case,
                        // which leaves one date to parse per row. Text that does not parse as a
                        // date is kept as text.
                        if ((c == 2 || c == 4) &&  // DATA_CRIACAO, DATA_ALTERACAO
                            sys::TryParseIsoDateTime(std::string(t, static_cast<size_t>(len)), d))
                            v = sys::Variant::FromDateTime(d);
                        else
                            v = sys::Variant(std::string(t, static_cast<size_t>(len)));
                    }
                }
            }
            // Keeps the compiler from dropping the reads, whose values are not used otherwise.
            benchmark::DoNotOptimize(row.data());
            ++rows;
        }
        // Rewinds the statement so that the next round can bind and step it again.
        sqlite3_reset(st);
        if (rows != kStockRows) state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_StockQueryRawSqlite)->Unit(benchmark::kMillisecond);

const char* kEmployees100k = "select * from korva_rh.funcionario";

void BM_Fetch100kEngine(benchmark::State& state) {
    auto s = UserSession();
    for (auto _ : state) {
        auto st = s->Prepare(kEmployees100k);
        st->Execute();
        // Every value kept, in one block reserved for all rows.
        const size_t n = static_cast<size_t>(st->ColumnCount());
        // Four columns by 100,000 rows make 400,000 values. The block is created and released
        // within each round, so its cost is part of the time.
        std::vector<sys::Variant> cells(n * kEmployees);
        size_t rows = 0;
        // The row limit is tested before Step, so a longer result cannot write past the block. Row
        // r starts at cell n * r: with four columns, row 2 fills cells 8 to 11.
        while (rows < static_cast<size_t>(kEmployees) && st->Step())
            st->ColumnValues(&cells[n * rows++]);
        // Too few rows fail the first test. With the exact number, one more Step must find
        // nothing, which catches a result that is too long.
        if (rows != static_cast<size_t>(kEmployees) || st->Step())
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_Fetch100kEngine)->Unit(benchmark::kMillisecond);

void BM_Fetch100kModulePath(benchmark::State& state) {
    ModulePath(state, kEmployees100k, kEmployees);
}
BENCHMARK(BM_Fetch100kModulePath)->Unit(benchmark::kMillisecond);

// 1,000 inserts, each committed on its own or all in one transaction; `key` is the key
// expression of each row.
void Inserts(benchmark::State& state, const std::string& key, bool oneTransaction) {
    // The key is pasted into the SQL as an expression: either the placeholder :id, bound for each
    // row below, or a sequence's nextval, which the engine evaluates during the insert.
    auto s = oracle::Session::OpenAdministrative(Database());
    auto st = s->Prepare("insert into korva_ger.registro (id, nome, valor) values (" + key +
                         ", :nome, :valor)");
    // Static, so the keys go on rising when the library calls this function again for further
    // repetitions, and both literal-key benchmarks share the count.
    static int64_t literal = 0;
    for (auto _ : state) {
        if (oneTransaction) s->StartTransaction();
        for (int i = 0; i < 1000; ++i) {
            // Literal keys start at 1,000,000,001, away from the low values of the sequences and
            // still within NUMBER(10). The sum is made in 64 bits because the counter is int64_t.
            if (key == ":id") st->Bind("id", sys::Variant(++literal + 1000000000));
            st->Bind("nome", sys::Variant("Registro"));
            st->Bind("valor", sys::Variant(i * 1.5));
            st->Execute();
        }
        // The commit falls inside the timed part, so the transaction's durable write is counted.
        if (oneTransaction) s->Commit();
        // Emptying the table is not timed, and gives every round the same empty table to insert
        // into.
        state.PauseTiming();
        s->Execute("delete from korva_ger.registro");
        state.ResumeTiming();
    }
}
// Inserts compares its key with this exact text to decide whether to bind one; a different
// placeholder name would leave the key unbound.
const char* kLiteral = ":id";
const char* kCached = "korva_ger.sq_registro.nextval";
const char* kNoCache = "korva_ger.sq_registro_nocache.nextval";
// The second argument becomes part of the benchmark's name, here "Inserts/LiteralKeys". main looks
// the results up by these names, so renaming one means changing its Print call.
BENCHMARK_CAPTURE(Inserts, LiteralKeys, kLiteral, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Inserts, SequenceKeys, kCached, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Inserts, SequenceKeysNoCache, kNoCache, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Inserts, LiteralKeysOneTransaction, kLiteral, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Inserts, SequenceKeysOneTransaction, kCached, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Inserts, SequenceKeysNoCacheOneTransaction, kNoCache, true)
    ->Unit(benchmark::kMillisecond);

// Arithmetic and aggregates over the rule table: the engine's decimal arithmetic (exact
// integers, fractions to 15 significant digits, exact sums) against SQLite's doubles.
const char* kSumQuery =
    "select count(*), sum(alcada_valor * 1.5 + 0.1), avg(id_alcada_wf_grupo / 3), "
    "sum(codigo_familia + codigo_grupo) from korva_ger.alcada_wf_grupo where id_alcada_wf <= :wf";
// The 3.0 is needed because SQLite divides integers to an integer, 1 / 3 = 0, where the Oracle
// dialect gives a fraction. Over all 20,000 rules the average is 10,000.5 / 3 = 3,333.5, and the
// sum of the codes is 4 * 380,000 = 1,520,000.
const char* kRawSumQuery =
    "SELECT count(*), sum(ALCADA_VALOR * 1.5 + 0.1), avg(ID_ALCADA_WF_GRUPO / 3.0), "
    "sum(CODIGO_FAMILIA + CODIGO_GRUPO) FROM \"KORVA_GER.ALCADA_WF_GRUPO\" WHERE ID_ALCADA_WF <= "
    "?1";

void BM_ArithmeticEngine(benchmark::State& state) {
    auto s = oracle::Session::OpenAdministrative(Database());
    for (auto _ : state) {
        auto st = s->Prepare(kSumQuery);
        // The query takes sets up to this number, so 4 covers the whole table. Aggregates without
        // a group by return a single row, hence the check for 1.
        st->Bind("wf", 4.0);
        st->Execute();
        if (ReadAll(*st) != 1) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_ArithmeticEngine)->Unit(benchmark::kMillisecond);

void BM_ArithmeticRawSqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, kRawSumQuery, -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    for (auto _ : state) {
        sqlite3_bind_double(st, 1, 4.0);
        // Reading the four results as doubles and handing them to DoNotOptimize keeps them from
        // being discarded; the single result row is not checked here.
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(sqlite3_column_double(st, c));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_ArithmeticRawSqlite)->Unit(benchmark::kMillisecond);

void BM_PrepareCached(benchmark::State& state) {
    auto s = oracle::Session::OpenAdministrative(Database());
    // Done once before the loop to fill the translation cache, so every timed call is a hit. The
    // statements are never executed, only created and destroyed.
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
    InitBenchmarks(&argc, argv);
    // The driver has to be registered before any benchmark opens a connection with the driver name
    // "Ora".
    oracle::RegisterOracleDriver();
    Database();
    // The reporter collects the results during the run, so the Print calls come after it. Each
    // names the numerator's benchmark first and then the one it is divided by.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Print("arithmetic and aggregates, engine (decimal) / raw SQLite (doubles)",
                   "BM_ArithmeticEngine", "BM_ArithmeticRawSqlite");
    reporter.Print("stock rule query, engine session / raw SQLite", "BM_StockQueryEngine",
                   "BM_StockQueryRawSqlite", 1.2);
    // The engine session was the numerator above and is the base here, which separates the cost of
    // the module's data-access layer from that of the engine.
    reporter.Print("stock rule query, module path / engine session", "BM_StockQueryModulePath",
                   "BM_StockQueryEngine", 1.2);
    reporter.Print("stock rule query, module path / raw SQLite", "BM_StockQueryModulePath",
                   "BM_StockQueryRawSqlite");
    reporter.Print("fetch 100,000 employees, module path / engine session",
                   "BM_Fetch100kModulePath", "BM_Fetch100kEngine", 1.2);
    reporter.Print("1,000 inserts each committed, sequence keys (cache 20) / literal keys",
                   "Inserts/SequenceKeys", "Inserts/LiteralKeys", 1.2);
    reporter.Print("1,000 inserts each committed, sequence keys (NOCACHE) / literal keys",
                   "Inserts/SequenceKeysNoCache", "Inserts/LiteralKeys");
    // In one transaction the literal side has one durable write in all; the sequence side
    // one more per 20 values (one per value with NOCACHE).
    reporter.Print("1,000 inserts in one transaction, sequence keys (cache 20) / literal keys",
                   "Inserts/SequenceKeysOneTransaction", "Inserts/LiteralKeysOneTransaction");
    reporter.Print("1,000 inserts in one transaction, sequence keys (NOCACHE) / literal keys",
                   "Inserts/SequenceKeysNoCacheOneTransaction",
                   "Inserts/LiteralKeysOneTransaction");
    reporter.Print("prepare, translation cache hit / first translation", "BM_PrepareCached",
                   "BM_PrepareFirstTime");
    benchmark::Shutdown();
    // Removes the whole temporary folder, with the database and whatever SQLite left beside it. It
    // comes last because the benchmarks open the file from there.
    std::filesystem::remove_all(std::filesystem::path(DbPath()).parent_path());
    return 0;
}
