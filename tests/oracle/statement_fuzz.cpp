// A bounded random-statement driver for the engine's parser, translator and functions.
//
// Seeds are the statements of the engine's logic tests (the module's statements among
// them). Each input is a seed changed at the token level: tokens dropped, repeated,
// swapped or replaced, pieces of other statements spliced in, hostile pieces inserted
// (long chains, deep nesting, long text, NUL, extreme numbers). Every input runs on an
// administrative session of a fresh ERP database. An input fails the run when it ends
// the process (the sanitizers report it), raises anything but sys::EDatabaseError, or
// is answered with ORA-00600 (an internal error is never an answer to a user).
//
// Usage: oracle_fuzz TESTS_DIR [INPUTS] [SEED]. Deterministic for a given seed and count.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/syntax/syntax_tree.h"

namespace fs = std::filesystem;

namespace {

// Holds what LoadSeeds reads once and the rest of the run leaves unchanged. FreshDatabase replays
// the first list in file order at every rebuild; Mutate draws at random from the second, for the
// base of an input and for text to splice in. Pieces cuts the drawn statements into tokens, Mutate
// changes and joins them, and main runs the result and sorts the outcome into counts and findings.
// A single random generator made in main serves Mutate and Hostile, so adding or removing one draw
// changes the inputs that follow it.
struct Seeds {
    std::vector<std::string> fixture;     // statements that build the ERP database
    std::vector<std::string> statements;  // every statement of the test files
};

// Reads the SQL of each "statement"/"query" record of a logic-test file.
std::vector<std::string> StatementsOf(const fs::path& file) {
    // A file that cannot be opened gives an empty list, not an error, because getline fails at
    // once. main stops the run if no statement was found in any file.
    std::ifstream in(file);
    std::vector<std::string> out;
    std::string line, current;
    bool inSql = false;
    // Closes the statement being collected. Empty text is not stored, so two calls in a row, such
    // as at a blank line and then at the next header, add nothing.
    auto flush = [&] {
        if (!current.empty()) out.push_back(current);
        current.clear();
        inSql = false;
    };
    while (std::getline(in, line)) {
        if (line.rfind("statement", 0) == 0 || line.rfind("query", 0) == 0) {
            flush();
            inSql = true;
            continue;
        }
        if (!inSql) continue;
        // Once the statement is closed, inSql stays false until the next header, which keeps
        // expected results out of the seeds. The lines "query", "select 1", "from dual", "----",
        // "1" give one statement of two lines, "select 1" and "from dual".
        if (line.empty() || line == "----") {
            flush();
            continue;
        }
        // These lines belong to the record but are not SQL, so they are passed over without ending
        // the statement. Reading line[0] is valid because empty lines were handled above.
        if (line.rfind("bind ", 0) == 0 || line.rfind("columns ", 0) == 0 || line[0] == '#')
            continue;
        current += (current.empty() ? "" : "\n") + line;
    }
    // The last statement of a file may have neither a blank line nor a header after it.
    flush();
    return out;
}

Seeds LoadSeeds(const fs::path& dir) {
    Seeds s;
    // Kept apart because its statements must run in their written order. The loop below meets the
    // same file again through its ".inc" extension, so the fixture's statements serve as seeds
    // too.
    s.fixture = StatementsOf(dir / "erp_fixture.inc");
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".test" || e.path().extension() == ".inc")
            for (auto& st : StatementsOf(e.path())) s.statements.push_back(st);
    return s;
}

// Token texts of a statement as written (the engine's own lexer splits it).
std::vector<std::string> Pieces(const std::string& sql) {
    std::vector<std::string> out;
    try {
        // The token offsets point into the original text, so letter case and quotes survive. What
        // lies between tokens is dropped, and Mutate later puts one space there instead.
        for (auto& t : oracle::sql::Tokenize(sql))
            if (t.kind != oracle::sql::TokKind::End)
                out.push_back(sql.substr(t.begin, t.end - t.begin));
    } catch (const sys::EDatabaseError&) {
        // Text the lexer rejects becomes a single piece, so it can still be repeated, replaced or
        // spliced. Nothing was stored before this, as Tokenize throws before the loop starts.
        out.push_back(sql);
    }
    return out;
}

const std::vector<std::string>& Dictionary() {
    // Built on the first call and shared after that. An entry may be one token or a whole
    // fragment, and Mutate treats both as one piece. The entry with a NUL passes its length of 5
    // (two quotes, a, NUL, b), because a std::string made from a plain literal would end at the
    // NUL.
    static const std::vector<std::string> words = {"select",
                                                   "from",
                                                   "where",
                                                   "dual",
                                                   "(",
                                                   ")",
                                                   ",",
                                                   "+",
                                                   "-",
                                                   "*",
                                                   "/",
                                                   "||",
                                                   "=",
                                                   "<>",
                                                   "<",
                                                   ">=",
                                                   "and",
                                                   "or",
                                                   "not",
                                                   "null",
                                                   "''",
                                                   "'x'",
                                                   "'2024-02-30'",
                                                   "0",
                                                   "1",
                                                   "-1",
                                                   "0.1",
                                                   "1e126",
                                                   "9999999999999999999999",
                                                   "rownum",
                                                   "rownum <= 2",
                                                   "korva_ger.sq_alcada_wf.nextval",
                                                   "korva_ger.sq_alcada_wf.currval",
                                                   "count(*)",
                                                   "sum(1)",
                                                   "max(",
                                                   "group by 1",
                                                   "order by 1",
                                                   "having",
                                                   "distinct",
                                                   "union",
                                                   "union all",
                                                   "minus",
                                                   "intersect",
                                                   "in (select 1 from dual)",
                                                   "exists (select 1 from dual)",
                                                   "case when 1 = 1 then 'a' else 'b' end",
                                                   "decode(1, '1', 2)",
                                                   "to_date('31/02/2024', 'DD/MM/YYYY')",
                                                   "to_char(sysdate, 'FMDD')",
                                                   "to_number('x')",
                                                   "substr('abc', -5, 9)",
                                                   "lpad('x', 5000)",
                                                   "nvl(",
                                                   "sysdate",
                                                   "user",
                                                   ":b",
                                                   "(+)",
                                                   "begin",
                                                   "end;",
                                                   "declare v varchar2(2); begin v := 'abc'; end;",
                                                   "k.",
                                                   "\"Q\"",
                                                   ";",
                                                   "..",
                                                   std::string("'a\0b'", 5),
                                                   "'\xc3\xa7\xc3\xa3'",
                                                   "\xff",
                                                   "left join",
                                                   "on",
                                                   "join",
                                                   "as",
                                                   "between 1 and 2",
                                                   "like '%'",
                                                   "is null",
                                                   "escape '\\'",
                                                   "instr('a','b')",
                                                   "chr(0)"};
    return words;
}

// Returns one oversized fragment, which Mutate inserts as a single piece. The size n lies between
// 50 and 3000, and the shapes whose unit is a whole select divide it to stay smaller.
std::string Hostile(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> kind(0, 7);
    std::uniform_int_distribution<int> count(50, 3000);
    int n = count(rng);
    std::string s;
    switch (kind(rng)) {
        case 0:
            for (int i = 0; i < n; ++i) s += i ? "+1" : "1";
            return s;
        case 1:
            for (int i = 0; i < n; ++i) s += i ? "||'a'" : "'a'";
            return s;
        case 2:
            for (int i = 0; i < n; ++i) s += "(";
            s += "1";
            for (int i = 0; i < n; ++i) s += ")";
            return s;
        case 3:
            // Nests scalar subqueries n / 10 deep, so 5 to 300 levels. Both loops must use the
            // same count to keep the parentheses balanced.
            for (int i = 0; i < n / 10; ++i) s += "(select ";
            s += "1";
            for (int i = 0; i < n / 10; ++i) s += " from dual)";
            return s;
        case 4:
            // One literal of 150 to 9000 characters between its quotes.
            return "'" + std::string(static_cast<size_t>(n) * 3, 'x') + "'";
        case 5:
            for (int i = 0; i < n; ++i) s += i ? " and 1=1" : "1=1";
            return s;
        case 6:
            // Chains n / 5 selects, so 10 to 600 branches in one statement.
            for (int i = 0; i < n / 5; ++i)
                s += i ? " union all select 1 from dual" : "select 1 from dual";
            return s;
        default:
            for (int i = 0; i < n; ++i) s += "not ";
            return s + "1=1";
    }
}

std::string Mutate(const Seeds& seeds, std::mt19937_64& rng) {
    // Draws an index from 0 to n - 1. n must not be 0, as n - 1 would wrap round to the largest
    // size_t; the callers below check for empty lists or rely on main's check of the seeds.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::vector<std::string> t = Pieces(seeds.statements[pick(seeds.statements.size())]);
    // Gives 0, 1 or 2 changes, so about a third of the inputs are a seed that differs only in its
    // spacing.
    int steps = static_cast<int>(pick(3));
    for (int k = 0; k < steps; ++k) {
        // The seed may have no tokens, or the step before may have erased the last one; the draw
        // on the next line needs at least one.
        if (t.empty()) t.push_back("select");
        size_t at = pick(t.size());
        switch (pick(8)) {
            case 0:
                t.erase(t.begin() + static_cast<long>(at));
                break;
            case 1:
                // Repeats the token in front of itself. Inserting an element of the same vector is
                // allowed even when the storage has to grow.
                t.insert(t.begin() + static_cast<long>(at), t[at]);
                break;
            case 2:
                std::swap(t[at], t[pick(t.size())]);
                break;
            case 3:
                t[at] = Dictionary()[pick(Dictionary().size())];
                break;
            case 4:
                t.insert(t.begin() + static_cast<long>(at),
                         Dictionary()[pick(Dictionary().size())]);
                break;
            case 5: {
                auto other = Pieces(seeds.statements[pick(seeds.statements.size())]);
                if (other.empty()) break;
                size_t from = pick(other.size());
                // Takes 1 to 12 tokens, cut short at the end of the other statement. With 10
                // tokens and from = 7, at most 3 are taken, so the range never runs past the end.
                size_t len = std::min(other.size() - from, 1 + pick(12));
                t.insert(t.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                         other.begin() + static_cast<long>(from + len));
                break;
            }
            case 6:
                t.insert(t.begin() + static_cast<long>(at), Hostile(rng));
                break;
            default:
                break;  // the seed itself, now and then
        }
    }
    std::string out;
    for (auto& p : t) out += (out.empty() ? "" : " ") + p;
    return out;
}

std::unique_ptr<oracle::Session> FreshDatabase(const std::string& path, const Seeds& seeds) {
    // Clears the database file and the files beside it, so no state from the previous database
    // carries over. fs::remove only returns false for a file that is not there, which makes the
    // first call work as well.
    for (const char* suffix : {"", "-wal", "-shm", ".seq", ".seq-wal", ".seq-shm"})
        fs::remove(path + suffix);
    oracle::CreateDatabase(path);
    auto s = oracle::Session::OpenAdministrative(path);
    for (auto& st : seeds.fixture) {
        // A fixture statement the engine refuses is skipped and the rest still run. Any other
        // exception leaves this function and is not recorded as a finding.
        try {
            s->Execute(st, {});
        } catch (const sys::EDatabaseError&) {
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: oracle_fuzz TESTS_DIR [INPUTS] [SEED]\n";
        return 2;
    }
    Seeds seeds = LoadSeeds(fs::path(argv[1]) / "oracle");
    long inputs = argc > 2 ? std::stol(argv[2]) : 2000;
    uint64_t seed = argc > 3 ? std::stoull(argv[3]) : 14;
    if (seeds.statements.empty()) {
        std::cerr << "no seed statements found\n";
        return 2;
    }
    // Memory-backed when the machine has it: every statement commits with a sync.
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    // The process id in the name keeps runs at the same time out of each other's files.
    std::string dir = (base / ("oracle_fuzz_" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);
    std::string path = dir + "/fuzz.db";
    std::mt19937_64 rng(seed);
    std::map<std::string, std::string> findings;  // message -> first input
    std::map<std::string, long> codes;
    auto session = FreshDatabase(path, seeds);
    for (long i = 0; i < inputs; ++i) {
        // A fresh database now and then, as inputs drop users and tables.
        if (i > 0 && i % 500 == 0) {
            // The old session must go first. In the assignment alone, FreshDatabase would delete
            // and recreate the files while that session was still open on them.
            session.reset();
            session = FreshDatabase(path, seeds);
        }
        std::string sql = Mutate(seeds, rng);
        try {
            // Chosen by the first letters of the mutated text, in these two spellings only. A seed
            // that began with "select" goes to Execute once its first token is erased or another
            // is put before it.
            if (sql.rfind("select", 0) == 0 || sql.rfind("SELECT", 0) == 0)
                session->Query(sql, {});
            else
                session->Execute(sql, {});
            ++codes["ok"];
        } catch (const sys::EDatabaseError& e) {
            std::string msg = e.what();
            // The first nine characters hold a code such as ORA-00942, so errors are counted by
            // code, whatever their details.
            ++codes[msg.substr(0, 9)];
            // A database error without an "ORA-" code also counts as a finding. emplace keeps the
            // first input for each message and ignores later ones, so a repeated failure is listed
            // once.
            if (msg.rfind("ORA-00600", 0) == 0 || msg.rfind("ORA-", 0) != 0)
                findings.emplace(msg.substr(0, 120), sql.substr(0, 400));
        } catch (const std::exception& e) {
            // These exceptions are not added to codes, so the printed counts can sum to less than
            // the number of inputs.
            findings.emplace(std::string("exception: ") + e.what(), sql.substr(0, 400));
        }
        // Drops what the input left uncommitted, so the next one starts outside a transaction.
        // Committed changes stay until the next rebuild.
        if (session->InTransaction()) session->Rollback();
    }
    // Closes the database before its directory is deleted.
    session.reset();
    fs::remove_all(dir);
    std::cout << inputs << " inputs run (seed " << seed << ", " << seeds.statements.size()
              << " seed statements)\n";
    for (auto& [code, n] : codes) std::cout << "  " << code << ": " << n << "\n";
    for (auto& [msg, sql] : findings)
        std::cout << "FINDING " << msg << "\n  input: " << sql << "\n";
    // The exit status is 0 without findings and 1 with them; 2 is kept for a run that could not
    // start.
    return findings.empty() ? 0 : 1;
}
