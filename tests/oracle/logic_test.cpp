// Runs the sqllogictest-style files tests/oracle/*.test against the engine.
//
// A file is a sequence of records separated by blank lines:
//
// Each file runs on both backends: a database file, and a database of its own on the
// PostgreSQL cluster of scripts/pg-cluster (skipped without one).
//
//   connect admin                 the administrative session (the default)
//   connect USER PASSWORD         a logged-on session
//   include NAME                  runs the records of another file here
//   statement ok                  the SQL below must succeed
//   statement error ORA-00942     the SQL below must fail with a message starting so
//   query TIRD [rowsort]          the SQL below returns rows; one letter per column gives
//                                 the value's type: T text, I whole number, R float,
//                                 D date-time, ? any (NULL fits every letter)
//   bind NAME TYPE VALUE          (after statement/query) binds float, int, text, date, null
//   columns A | B                 (after query) the result column names
//   ----                          expected rows follow, values separated by " | ",
//                                 NULL for null, dates as YYYY-MM-DD HH:MM:SS
//   onlyif BACKEND REASON         the next record (of any kind) runs on that backend only
//                                 (sqlite, postgresql); the reason says why
//   server                        (PostgreSQL only) the SQL below runs on the server as
//                                 its administrator, outside the engine
//   install routines              (PostgreSQL) installs the test routines' server functions
//                                 into the schemas made so far; nothing on a database file
//
// Test routines in schema KORVA are registered by the runner (see RegisterTestRoutines).
#include <algorithm>
#include <fstream>
#include <sstream>

#include "../db/pg_test_util.h"
#include "oracle_fixture.h"
#include "platform/oracle/postgres/pg_names.h"

namespace {

std::vector<std::string> TestFiles() {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(std::string(TEST_DATA_DIR) + "/oracle"))
        if (e.path().extension() == ".test") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<std::string> Split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + sep.size();
    }
    return out;
}

std::string Render(const sys::Variant& v) {
    switch (v.type()) {
        case sys::Variant::Type::Null:
            return "NULL";
        case sys::Variant::Type::DateTime:
            return sys::IsoDateTime(v.AsDateTime());
        default:
            return v.AsString();
    }
}

bool TypeFits(char letter, const sys::Variant& v) {
    if (v.IsNull() || letter == '?') return true;
    switch (letter) {
        case 'T':
            return v.type() == sys::Variant::Type::String;
        case 'I':
            return v.type() == sys::Variant::Type::Integer;
        case 'R':
            return v.type() == sys::Variant::Type::Float;
        case 'D':
            return v.type() == sys::Variant::Type::DateTime;
    }
    return false;
}

// The routine runs as its server function on a PostgreSQL server (see TestRoutinesSql).
oracle::RoutineDef OnServer(oracle::RoutineDef d, std::vector<std::string> serverState = {}) {
    d.onServer = true;
    d.serverState = std::move(serverState);
    return d;
}

// Stand-ins for ERP routines, enough to exercise calls from SQL and blocks. On a server
// those that touch data or are called from SQL are server functions doing the same.
void RegisterTestRoutines() {
    using oracle::RoutineContext;
    oracle::RegisterRoutine(OnServer(oracle::RoutineDef{"KORVA.PKG_KORVA.SET_EMPRESA",
                                                        false,
                                                        {"EMPRESA"},
                                                        db::DriverType::DecimalHigh,
                                                        [](RoutineContext& c) {
                                                            c.session().SetPackageState(
                                                                "KORVA.EMPRESA", c.Arg("EMPRESA"));
                                                            return sys::Variant();
                                                        }},
                                     {"korva.empresa"}));
    oracle::RegisterRoutine(OnServer(oracle::RoutineDef{
        "KORVA.PKG_KORVA.GET_EMPRESA",
        true,
        {},
        db::DriverType::DecimalHigh,
        [](RoutineContext& c) { return c.session().GetPackageState("KORVA.EMPRESA"); }}));
    for (const char* flag : {"NO_INSERT", "NO_UPDATE", "NO_DELETE"})
        oracle::RegisterRoutine(OnServer(oracle::RoutineDef{
            std::string("KORVA.PKG_KORVA.GET_") + flag,
            true,
            {},
            db::DriverType::DecimalHigh,
            [flag](RoutineContext& c) { return c.session().GetPackageState(flag); }}));
    oracle::RegisterRoutine(
        {"KORVA.SET_NLS_PARAMETERS", false, {}, db::DriverType::DecimalHigh, [](RoutineContext& c) {
             c.Execute("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'");
             return sys::Variant();
         }});
    // Tries to end the transaction from inside a block.
    oracle::RegisterRoutine({"KORVA.PKG_KORVA.COMMIT_NO_MEIO",
                             false,
                             {},
                             db::DriverType::DecimalHigh,
                             [](RoutineContext& c) {
                                 c.Execute("COMMIT");
                                 return sys::Variant();
                             }});
    // Companies 1..50 are allowed, except 3.
    oracle::RegisterRoutine(OnServer(
        oracle::RoutineDef{"KORVA.PERMISSAO_EMPRESA",
                           true,
                           {"P_EMPRESA"},
                           db::DriverType::DecimalHigh,
                           [](RoutineContext& c) {
                               int64_t e = c.Arg(0).AsInteger();
                               return sys::Variant(e >= 1 && e <= 50 && e != 3 ? 1.0 : 0.0);
                           }}));
    // Records its argument in KORVA_GER.CHAMADA (definer's rights: the caller needs no grant).
    oracle::RegisterRoutine(OnServer(
        oracle::RoutineDef{"KORVA_GER.PKG_REGRAS_WORKFLOW.GERAR_REGRAS",
                           false,
                           {"P_ID_ALCADA_WF"},
                           db::DriverType::DecimalHigh,
                           [](RoutineContext& c) {
                               if (c.Arg(0).IsNull())
                                   oracle::RaiseApplicationError(-20010, "Regra não informada");
                               c.Execute("insert into chamada (rotina, valor) values ('GERAR', :v)",
                                         {{"v", c.Arg(0)}});
                               return sys::Variant();
                           }}));
    // Inserts a row, then runs out of memory.
    oracle::RegisterRoutine(OnServer(
        oracle::RoutineDef{"KORVA_GER.SEM_MEMORIA",
                           true,
                           {},
                           db::DriverType::DecimalHigh,
                           [](RoutineContext& c) -> sys::Variant {
                               c.Execute("insert into chamada (rotina, valor) values ('MEM', 1)");
                               throw std::bad_alloc();
                           }}));
    oracle::RegisterRoutine(OnServer(oracle::RoutineDef{
        "KORVA_GER.REGRAS_WORKFLOW.COPIAR_REGRAS",
        false,
        {"P_ID_ALCADA_WF", "P_EMPRESA_DESTINO"},
        db::DriverType::DecimalHigh,
        [](RoutineContext& c) {
            if (c.Arg("P_EMPRESA_DESTINO").AsInteger() == 99)
                oracle::RaiseApplicationError(-20002, "Empresa destino inválida");
            c.Execute("insert into chamada (rotina, valor) values ('COPIAR', :a)",
                      {{"a", c.Arg("P_ID_ALCADA_WF").AsFloat() * 1000 +
                                 c.Arg("P_EMPRESA_DESTINO").AsFloat()}});
            return sys::Variant();
        }}));
}

// The server functions of the stand-ins above.
const char* const kTestRoutinesSql = R"SQL(
create function korva.set_nls_parameters() returns void
language sql as $$ select set_config('ora.nls_date_format', 'DD/MM/YYYY', false) $$;
create function korva."pkg_korva.set_empresa"(empresa numeric) returns void
language plpgsql security definer set search_path = pg_catalog, ora, pg_temp as $$
begin perform set_config('korva.empresa', coalesce($1::text, ''), false); end $$;
create function korva."pkg_korva.get_empresa"() returns numeric
language sql stable security definer set search_path = pg_catalog, ora, pg_temp as
$$ select nullif(current_setting('korva.empresa', true), '')::numeric $$;
create function korva."pkg_korva.get_no_insert"() returns numeric
language sql as $$ select null::numeric $$;
create function korva."pkg_korva.get_no_update"() returns numeric
language sql as $$ select null::numeric $$;
create function korva."pkg_korva.get_no_delete"() returns numeric
language sql as $$ select null::numeric $$;
create function korva.permissao_empresa(p_empresa numeric) returns numeric
language sql as $$ select case when trunc($1) between 1 and 50 and trunc($1) <> 3 then 1 else 0 end $$;
create function korva_ger."pkg_regras_workflow.gerar_regras"(p_id_alcada_wf numeric) returns void
language plpgsql security definer set search_path = pg_catalog, ora, pg_temp as $$
begin
    if $1 is null then
        raise exception using message = 'ORA-20010: Regra não informada';
    end if;
    insert into korva_ger.chamada (rotina, valor) values ('GERAR', $1);
end $$;
create function korva_ger.sem_memoria() returns numeric
language plpgsql security definer set search_path = pg_catalog, ora, pg_temp as $$
begin
    insert into korva_ger.chamada (rotina, valor) values ('MEM', 1);
    raise exception using message = 'ORA-04030: out of process memory when trying to allocate memory';
end $$;
create function korva_ger."regras_workflow.copiar_regras"(p_id_alcada_wf numeric,
    p_empresa_destino numeric) returns void
language plpgsql security definer set search_path = pg_catalog, ora, pg_temp as $$
begin
    if $2 = 99 then
        raise exception using message = 'ORA-20002: Empresa destino inválida';
    end if;
    insert into korva_ger.chamada (rotina, valor) values ('COPIAR', $1 * 1000 + $2);
end $$;
)SQL";

using Param = std::tuple<std::string, std::string>;  // backend, file

class LogicTest : public OracleTest, public ::testing::WithParamInterface<Param> {
  protected:
    void SetUp() override {
        backend_ = std::get<0>(GetParam());
        if (backend_ == "sqlite") return OracleTest::SetUp();
        REQUIRE_PG_CLUSTER();
        database_ = "alcadas_logic_" + std::to_string(getpid()) + "_" + std::get<1>(GetParam());
        pgtest::Admin().Exec("drop database if exists " + database_ + " with (force)");
        path_ = pgtest::ClusterConnection() + " dbname=" + database_;
        oracle::CreateDatabase(path_);
        admin_ = oracle::Session::OpenAdministrative(path_);
    }
    void TearDown() override {
        sessions_.clear();
        OracleTest::TearDown();
        if (database_.empty()) return;
        pgtest::Admin admin;
        admin.Exec("drop database if exists " + database_ + " with (force)");
        pgtest::DropRolesOf(admin, database_);
    }
    void RunFile(const std::string& name);
    std::string backend_;
    std::string database_;  // on the server
    oracle::Session* current_ = nullptr;
    std::vector<std::unique_ptr<oracle::Session>> sessions_;
};

void LogicTest::RunFile(const std::string& name) {
    std::string file = std::string(TEST_DATA_DIR) + "/oracle/" + name;
    std::ifstream in(file);
    ASSERT_TRUE(in) << "cannot open " << file;
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    size_t i = 0;
    auto where = [&](size_t line) { return name + ":" + std::to_string(line + 1); };
    while (i < lines.size()) {
        std::string head = Trim(lines[i]);
        if (head.empty() || head[0] == '#') {
            ++i;
            continue;
        }
        size_t headLine = i++;
        if (head.rfind("onlyif ", 0) == 0) {
            auto parts = Split(head.substr(7), " ");
            ASSERT_TRUE((parts[0] == "sqlite" || parts[0] == "postgresql") && parts.size() > 1)
                << where(headLine) << ": onlyif needs a backend and a reason";
            if (parts[0] == backend_) continue;
            // Passes over the next record: its lines (a query's expected rows too) up to an
            // empty one.
            while (i < lines.size() && Trim(lines[i]).empty()) ++i;
            while (i < lines.size() && !lines[i].empty()) ++i;
            continue;
        }
        if (head == "server") {
            ASSERT_EQ(backend_, "postgresql") << where(headLine) << ": server SQL without onlyif";
            std::string sqlText;
            while (i < lines.size() && !lines[i].empty()) sqlText += lines[i++] + "\n";
            pgtest::Admin(database_).Exec(sqlText);
            // A new administrative session reads the catalogue changed behind the engine.
            const bool wasAdmin = current_ == admin_.get();
            admin_ = oracle::Session::OpenAdministrative(path_);
            if (wasAdmin) current_ = admin_.get();
            continue;
        }
        if (head == "install routines") {
            if (backend_ == "postgresql") oracle::InstallServerCode(*admin_, kTestRoutinesSql);
            continue;
        }
        if (head.rfind("connect ", 0) == 0) {
            auto parts = Split(head.substr(8), " ");
            if (parts[0] == "admin") {
                current_ = admin_.get();
            } else {
                sessions_.push_back(
                    oracle::Session::Logon(path_, parts[0], parts.size() > 1 ? parts[1] : ""));
                current_ = sessions_.back().get();
            }
            continue;
        }
        if (head.rfind("include ", 0) == 0) {
            RunFile(Trim(head.substr(8)));
            continue;
        }
        bool isQuery = head.rfind("query", 0) == 0;
        bool expectError = head.rfind("statement error", 0) == 0;
        ASSERT_TRUE(isQuery || expectError || head == "statement ok")
            << where(headLine) << ": bad record " << head;
        oracle::Binds binds;
        std::vector<std::string> columns;
        bool checkColumns = false;
        while (i < lines.size() &&
               (lines[i].rfind("bind ", 0) == 0 || lines[i].rfind("columns ", 0) == 0)) {
            if (lines[i].rfind("columns ", 0) == 0) {
                columns = Split(lines[i].substr(8), " | ");
                checkColumns = true;
            } else {
                std::string rest = lines[i].substr(5);
                size_t sp1 = rest.find(' ');
                size_t sp2 = rest.find(' ', sp1 + 1);
                std::vector<std::string> parts = {rest.substr(0, sp1),
                                                  rest.substr(sp1 + 1, sp2 - sp1 - 1)};
                std::string value = sp2 == std::string::npos ? "" : rest.substr(sp2 + 1);
                sys::Variant v;
                if (parts[1] == "float")
                    v = sys::Variant(std::stod(value));
                else if (parts[1] == "int")
                    v = sys::Variant(static_cast<int64_t>(std::stoll(value)));
                else if (parts[1] == "text")
                    v = sys::Variant(value);
                else if (parts[1] == "date") {
                    // "YYYY-MM-DD HH:MM:SS[.mmm]": a fraction of a second may be given.
                    sys::TDateTime d;
                    size_t dot = value.find('.');
                    EXPECT_TRUE(sys::TryParseIsoDateTime(value.substr(0, dot), d)) << where(i);
                    if (dot != std::string::npos) d += std::stod("0" + value.substr(dot)) / 86400.0;
                    v = sys::Variant::FromDateTime(d);
                }
                binds.emplace_back(parts[0], v);
            }
            ++i;
        }
        std::string sqlText;
        // A record ends at an empty line; a line of blanks belongs to the SQL text.
        while (i < lines.size() && !lines[i].empty() && lines[i] != "----") {
            sqlText += (Trim(lines[i]).empty() ? "" : lines[i]) + "\n";
            ++i;
        }
        std::vector<std::string> expected;
        if (isQuery) {
            ASSERT_TRUE(i < lines.size() && lines[i] == "----")
                << where(headLine) << ": query without ----";
            ++i;
            while (i < lines.size() && !lines[i].empty()) expected.push_back(lines[i++]);
        }
        SCOPED_TRACE(where(headLine) + "\n" + sqlText);
        if (expectError) {
            std::string prefix = Trim(head.substr(15));
            try {
                current_->Execute(sqlText, binds);
                ADD_FAILURE() << where(headLine) << ": expected error " << prefix;
            } catch (const sys::EDatabaseError& e) {
                EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix)
                    << where(headLine) << ": " << e.what();
            }
            continue;
        }
        if (!isQuery) {
            try {
                current_->Execute(sqlText, binds);
            } catch (const std::exception& e) {
                ADD_FAILURE() << where(headLine) << ": " << e.what();
            }
            continue;
        }
        auto words = Split(head, " ");
        std::string types = words.size() > 1 ? words[1] : "";
        bool rowsort = std::find(words.begin(), words.end(), "rowsort") != words.end();
        oracle::Rows rows;
        try {
            rows = current_->Query(sqlText, binds);
        } catch (const std::exception& e) {
            ADD_FAILURE() << where(headLine) << ": " << e.what();
            continue;
        }
        EXPECT_EQ(rows.columns.size(), types.size()) << where(headLine) << ": column count";
        if (checkColumns) {
            std::vector<std::string> got;
            for (auto& c : rows.columns) got.push_back(c.name);
            EXPECT_EQ(got, columns) << where(headLine) << ": column names";
        }
        std::vector<std::string> actual;
        for (auto& r : rows.rows) {
            std::string line;
            for (size_t c = 0; c < r.size(); ++c) {
                line += (c ? " | " : "") + Render(r[c]);
                if (c < types.size()) {
                    EXPECT_TRUE(TypeFits(types[c], r[c]))
                        << where(headLine) << ": column " << c + 1 << " value " << Render(r[c])
                        << " does not fit type " << types[c];
                }
            }
            actual.push_back(line);
        }
        if (rowsort) {
            std::sort(actual.begin(), actual.end());
            std::sort(expected.begin(), expected.end());
        }
        // A single expected line "*" accepts any one row (values that depend on the clock).
        if (expected.size() == 1 && expected[0] == "*") {
            EXPECT_EQ(actual.size(), 1u) << where(headLine);
        } else {
            EXPECT_EQ(actual, expected) << where(headLine);
        }
    }
}

TEST_P(LogicTest, File) {
    RegisterTestRoutines();
    current_ = admin_.get();
    RunFile(std::get<1>(GetParam()) + ".test");
}

INSTANTIATE_TEST_SUITE_P(Files, LogicTest,
                         ::testing::Combine(::testing::Values("sqlite", "postgresql"),
                                            ::testing::ValuesIn(TestFiles())),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param);
                         });

}  // namespace
