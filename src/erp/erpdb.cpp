// erpdb: creates, seeds and inspects ERP databases, and runs Oracle-dialect SQL on them.
//
// Secrets never travel on the command line: user passwords come from standard input or
// a file, the password for `sql` from ERPDB_PASSWORD or standard input, and the role
// password from the module's configuration file. None of them is ever printed, the
// passwords used to log on and to enable the role are wiped as soon as they are used, and
// the process is non-dumpable (no core file, no reading of its memory by others; Windows has
// no such setting: there the secrets are only kept short, in locked memory).
#include <strings.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "erp/admin.h"
#include "erp/demo_data.h"
#include "erp/replace_approver.h"
#include "erp/routines.h"
#include "erp/schema.h"
#include "platform/base/config_file.h"
#include "platform/base/system.h"
#include "platform/base/datetime.h"
#include "platform/base/exceptions.h"
#include "platform/base/secret.h"
#include "platform/db/locator.h"
#include "platform/db/pg_connection.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/postgres/pg_names.h"
#include "platform/oracle/postgres/pg_security.h"
#include "rules/authority_matrix.h"
#include "rules/rule_check.h"
#include "rules/rule_reader.h"

namespace {

using sys::Variant;

// ---- secrets -----------------------------------------------------------------------

// Reads one line from standard input; on a terminal, prompts on stderr without echo.
std::string ReadSecretLine(const std::string& prompt) {
    if (sys::StdinIsTerminal()) std::cerr << prompt << std::flush;
    std::string line;
    bool got = false;
    {
        sys::StdinEchoOff quiet;
        got = static_cast<bool>(std::getline(std::cin, line));
    }
    if (!got) throw sys::Exception("No password on standard input");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The password to log on with: ERPDB_PASSWORD, whose value is then wiped from the
// environment, or the first line of standard input (read without any buffer keeping it).
sys::Secret LogonPassword(const std::string& user) {
    if (char* env = std::getenv("ERPDB_PASSWORD")) {
        sys::Secret password{std::string_view(env)};
        sys::Wipe(env, std::strlen(env));
        sys::UnsetEnvironment("ERPDB_PASSWORD");
        return password;
    }
    if (sys::StdinIsTerminal()) std::cerr << "Password for " << user << ": " << std::flush;
    sys::Secret password;
    bool got = false;
    {
        sys::StdinEchoOff quiet;
        got = sys::ReadSecretLine(0, password);
    }
    if (!got) throw sys::Exception("No password on standard input");
    return password;
}

// A user's new password: the first line of `file`, or of standard input.
std::string ReadNewPassword(const std::string& file, const std::string& user) {
    if (file.empty()) return ReadSecretLine("Password for " + user + ": ");
    std::ifstream in(sys::PathFromUtf8(file));
    if (!in) throw sys::Exception("Cannot read the password file " + file);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

erp::Passwords ReadPasswords(const std::string& file) {
    if (file.empty()) {
        if (sys::StdinIsTerminal()) {
            std::cerr << "Passwords of the users, one NAME=password line each (";
            for (const auto& u : erp::DemoUsers()) std::cerr << u.name << " ";
            std::cerr << "), then Ctrl-D:\n";
        }
        sys::StdinEchoOff quiet;
        return erp::ParsePasswords(std::cin);
    }
    std::ifstream in(sys::PathFromUtf8(file));
    if (!in) throw sys::Exception("Cannot read the passwords file " + file);
    return erp::ParsePasswords(in);
}

// ---- databases --------------------------------------------------------------------

bool OnServer(const std::string& path) {
    return db::ParseLocator(path).kind == db::LocatorKind::PostgreSQL;
}

// A database argument: a database file that exists, or a PostgreSQL server's locator
// (whose database is checked when the command logs on). A locator libpq cannot read, or
// one holding a user name or password, is refused with ORA-12154.
const CLI::Validator kDatabase(
    [](std::string& path) -> std::string {
        if (OnServer(path)) return {};
        const std::string file = db::ParseLocator(path).target;
        // Looked at through the system interface: a UTF-8 name reaches Windows as UTF-16.
        std::string error;
        switch (sys::KindOfPath(file, error)) {
            case sys::PathKind::File:
            case sys::PathKind::Other:
                return {};
            case sys::PathKind::Folder:
                return "File is actually a directory: " + file;
            case sys::PathKind::Missing:
                break;
        }
        return error.empty() ? "File does not exist: " + file : error + ": " + file;
    },
    "DATABASE");

// ---- create ------------------------------------------------------------------------

int Create(const std::string& path, bool demo, int64_t size, const std::string& passwordsFile) {
    if (demo && size > 0) throw sys::Exception("--demo and --size exclude each other");
    // Each database has a role password of its own, kept under its name: a database made
    // again at the same place keeps the one the workstations already have.
    const sys::ConfigFile config = sys::ConfigFile::Default();
    const std::string key = db::RolePasswordKey(path);
    std::optional<std::string> rolePassword = config.FindRolePassword(key, true);
    const bool newRolePassword = !rolePassword;
    if (newRolePassword) rolePassword = erp::GenerateRolePassword();

    erp::Passwords passwords;
    if (demo || size > 0) passwords = ReadPasswords(passwordsFile);

    if (OnServer(path)) {
        // The ERP's users must log on to their own database only: before anything is made,
        // the cluster's maintenance databases are closed to PUBLIC (a create that cannot
        // do it stops here).
        db::PgConnection admin(db::ParseLocator(path).target, nullptr, nullptr, "postgres");
        const std::vector<std::string> closed = oracle::PgCloseMaintenanceDatabases(admin.conn());
        for (const std::string& db : closed)
            std::cout << "Revoked CONNECT and TEMP from PUBLIC on the database " << db << "\n";
    }

    erp::RegisterRoutines();
    const erp::CreateUndo undo(path);
    if (demo)
        erp::CreateDemoDatabase(path, *rolePassword, passwords);
    else if (size > 0)
        erp::CreateLargeDatabase(path, *rolePassword, passwords, size);
    else
        erp::CreateEmptyDatabase(path, *rolePassword);

    if (newRolePassword) {
        try {
            config.SetRolePassword(*rolePassword, key);
        } catch (...) {
            // Without the setting nobody could enable the role of this database.
            undo.Run();
            throw;
        }
        std::cout << "Created " << path << "; its role password was written to " << config.Path()
                  << "\n";
    } else {
        std::cout << "Created " << path << " with the role password " << config.Path()
                  << " holds for it\n";
    }
    return 0;
}

// ---- check-server ------------------------------------------------------------------

// Lists what an administrator must not have granted around a server database; 0 when
// nothing is found, 2 when something is.
int CheckServer(const std::string& path) {
    if (!OnServer(path))
        throw sys::Exception("check-server needs a PostgreSQL server database, not a file: " +
                             path);
    const std::string target = db::ParseLocator(path).target;
    db::PgConnection admin(target, nullptr, nullptr);
    const std::vector<std::string> findings =
        oracle::PgServerFindings(admin.conn(), oracle::PgDatabaseName(target));
    for (const std::string& f : findings) std::cout << f << "\n";
    if (findings.empty()) {
        std::cout << "Nothing found that an administrator must not grant\n";
        return 0;
    }
    std::cout << findings.size() << " finding(s): see docs/postgresql-security.md\n";
    return 2;
}

// ---- sql ---------------------------------------------------------------------------

// Statements from standard input, separated by lines holding only "/".
std::vector<std::string> SplitStatements(std::istream& in) {
    std::vector<std::string> out;
    std::string current, line;
    auto flush = [&] {
        if (current.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(current);
        current.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t b = line.find_first_not_of(" \t");
        const size_t e = line.find_last_not_of(" \t");
        if (b != std::string::npos && line.substr(b, e - b + 1) == "/") {
            flush();
            continue;
        }
        current += line;
        current += '\n';
    }
    flush();
    return out;
}

std::string PlainText(const Variant& v) {
    switch (v.type()) {
        case Variant::Type::Null:
            return "";
        case Variant::Type::DateTime:
            return sys::IsoDateTime(v.AsDateTime());
        default:
            return v.AsString();
    }
}

nlohmann::json JsonValue(const Variant& v) {
    switch (v.type()) {
        case Variant::Type::Null:
            return nullptr;
        case Variant::Type::Integer:
            return v.AsInteger();
        case Variant::Type::Float: {
            const double d = v.AsFloat();
            if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15)
                return static_cast<int64_t>(d);
            return d;
        }
        case Variant::Type::DateTime:
            return sys::IsoDateTime(v.AsDateTime());
        default:
            return v.RawText();
    }
}

std::string Dump(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Reports a failed statement: as JSON on stdout, or its text on stderr.
void ReportError(const std::string& message, bool json) {
    if (json)
        std::cout << Dump({{"error", message}}) << "\n";
    else
        std::cerr << message << "\n";
}

// A statement's output, written in pieces of about 64 KiB as whole rows are complete, so
// memory does not grow with the number of rows.
class ResultWriter {
  public:
    std::string text;
    // Marks the end of a complete row; writes what is held once it is large enough.
    void RowDone() {
        rowEnd_ = text.size();
        if (text.size() >= 64 * 1024) Flush();
    }
    void Flush() {
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
        rowEnd_ = 0;
        written_ = true;
    }
    // Drops an incomplete row; true when part of the output was already written.
    bool KeepCompleteRows() {
        text.resize(rowEnd_);
        return written_;
    }

  private:
    size_t rowEnd_ = 0;
    bool written_ = false;
};

// Ends a failed statement's output: JSON closes the object with "error" after the rows
// already written (or is the error alone), plain output writes the rows so far and the
// message goes to stderr.
void EndWithError(ResultWriter& out, const std::string& message, bool json) {
    const bool started = out.KeepCompleteRows();
    if (json) {
        if (started)
            out.text += "],\"error\":" + Dump(message) + "}\n";
        else
            out.text = Dump({{"error", message}}) + "\n";
    }
    out.Flush();
    if (!json) std::cerr << message << "\n";
}

// Runs one statement and prints its result; returns false when it failed. With `json`,
// one object per statement: {"columns":[...],"rows":[[...],...]} or {"rows_affected":n},
// or {"error":text}; a failure after rows were written ends the object with "error".
bool RunStatement(oracle::Session& s, const std::string& sql, const oracle::Binds& binds,
                  bool json) {
    ResultWriter out;
    try {
        auto stmt = s.Prepare(sql);
        // Only the binds that the statement names; the others belong to other statements.
        for (const auto& [name, value] : binds)
            for (const std::string& p : stmt->ParamNames())
                if (strcasecmp(p.c_str(), name.c_str()) == 0) stmt->Bind(p, value);
        stmt->Execute();
        const int n = stmt->ColumnCount();
        if (json) {
            out.text = "{\"columns\":[";
            for (int i = 0; i < n; ++i) out.text += (i ? "," : "") + Dump(stmt->Column(i).name);
            out.text += "],\"rows\":[";
            out.RowDone();
            bool first = true;
            while (n > 0 && stmt->Step()) {
                out.text += first ? "[" : ",[";
                first = false;
                for (int i = 0; i < n; ++i) {
                    if (i) out.text += ',';
                    out.text += Dump(JsonValue(stmt->ColumnValue(i)));
                }
                out.text += ']';
                out.RowDone();
            }
            out.text += ']';
            if (n == 0) out.text += ",\"rows_affected\":" + std::to_string(stmt->RowsAffected());
            out.text += "}\n";
        } else if (n > 0) {
            for (int i = 0; i < n; ++i) out.text += (i ? " | " : "") + stmt->Column(i).name;
            out.text += '\n';
            out.RowDone();
            int64_t rows = 0;
            while (stmt->Step()) {
                for (int i = 0; i < n; ++i) {
                    if (i) out.text += " | ";
                    out.text += PlainText(stmt->ColumnValue(i));
                }
                out.text += '\n';
                out.RowDone();
                ++rows;
            }
            out.text += "(" + std::to_string(rows) + (rows == 1 ? " row)" : " rows)") + "\n";
        } else {
            out.text = std::to_string(stmt->RowsAffected()) + " row(s) affected.\n";
        }
        out.Flush();
        return true;
    } catch (const sys::Exception& e) {
        EndWithError(out, e.Message(), json);
        return false;
    } catch (const std::bad_alloc&) {
        // A statement that runs out of memory fails alone: the batch goes on.
        EndWithError(out, "ORA-04030: out of process memory when trying to run the statement",
                     json);
        return false;
    }
}

// "NAME=VALUE": a number when VALUE reads as one, else text.
oracle::Binds ParseBinds(const std::vector<std::string>& bindings) {
    oracle::Binds binds;
    for (const std::string& binding : bindings) {
        const size_t eq = binding.find('=');
        if (eq == std::string::npos || eq == 0)
            throw sys::Exception("--bind expects NAME=VALUE, got \"" + binding + "\"");
        std::string name = binding.substr(0, eq);
        if (name[0] == ':') name.erase(0, 1);
        const std::string text = binding.substr(eq + 1);
        double number = 0;
        binds.emplace_back(name,
                           sys::TryStrToFloat(text, number) ? Variant(number) : Variant(text));
    }
    return binds;
}

int Sql(const std::string& path, const std::string& user, bool admin, bool role, bool json,
        const std::vector<std::string>& args, const oracle::Binds& binds) {
    erp::RegisterRoutines();
    std::unique_ptr<oracle::Session> session;
    try {
        if (admin) {
            session = oracle::Session::OpenAdministrative(path);
        } else {
            if (user.empty()) throw sys::Exception("--user or --admin is required");
            session = oracle::Session::Logon(path, user, LogonPassword(user).View());
        }
        if (role)
            erp::EnableRole(
                *session,
                sys::ConfigFile::Default().RolePasswordSecret(db::RolePasswordKey(path)).View());
    } catch (const sys::Exception& e) {
        ReportError(e.Message(), json);
        return 1;
    }
    const std::vector<std::string> statements = args.empty() ? SplitStatements(std::cin) : args;
    bool ok = true;
    for (const std::string& sql : statements) ok = RunStatement(*session, sql, binds, json) && ok;
    return ok ? 0 : 1;
}

// ---- administration ---------------------------------------------------------------

std::unique_ptr<oracle::Session> Admin(const std::string& path) {
    erp::RegisterRoutines();
    return oracle::Session::OpenAdministrative(path);
}

// Adds the unique keys of one rule per family and group and per cost object in a rule set.
// Exit status 0 when they are in place, 2 when duplicates stop it (each is listed).
int RuleKeys(const std::string& path) {
    auto a = Admin(path);
    const std::vector<erp::DuplicateRules> found = erp::AddRuleKeys(*a);
    if (found.empty()) {
        std::cout << "rule keys in place: one rule per family and group and per cost object in "
                     "every rule set\n";
        return 0;
    }
    std::cout << found.size()
              << " purchases have more than one rule in a rule set; no key was added. Keep one "
                 "rule of each (in the rule-set editor, or with sql), delete the others, and "
                 "run rule-keys again:\n";
    for (const erp::DuplicateRules& d : found) {
        std::string ids;
        for (int64_t id : d.ruleIds) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
        std::cout << "company " << d.company << ", rule set " << d.ruleSet << " | "
                  << (d.stock ? "família/grupo " + std::to_string(d.code) + "/" +
                                    std::to_string(d.group)
                              : "objeto de custo " + std::to_string(d.code))
                  << " | rules " << ids << "\n";
    }
    return 2;
}

std::string Companies(const std::vector<int64_t>& codes) {
    std::string s;
    for (int64_t c : codes) s += (s.empty() ? "" : ",") + std::to_string(c);
    return s.empty() ? "-" : s;
}

int ListUsers(const std::string& path, bool json) {
    auto admin = Admin(path);
    const auto users = erp::ListUsers(*admin);
    if (json) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& u : users)
            out.push_back({{"name", u.name},
                           {"no_insert", u.flags.noInsert ? 1 : 0},
                           {"no_update", u.flags.noUpdate ? 1 : 0},
                           {"no_delete", u.flags.noDelete ? 1 : 0},
                           {"companies", u.companies}});
        std::cout << Dump(out) << "\n";
        return 0;
    }
    for (const auto& u : users)
        std::cout << u.name << "  no_insert=" << u.flags.noInsert
                  << " no_update=" << u.flags.noUpdate << " no_delete=" << u.flags.noDelete
                  << "  companies=" << Companies(u.companies) << "\n";
    return 0;
}

int SetFlags(const std::string& path, const std::string& name, std::optional<int> noInsert,
             std::optional<int> noUpdate, std::optional<int> noDelete) {
    auto admin = Admin(path);
    const std::string upper = erp::NormalizeUserName(name);
    erp::PermissionFlags flags;
    bool found = false;
    for (const auto& u : erp::ListUsers(*admin))
        if (u.name == upper) {
            flags = u.flags;
            found = true;
        }
    if (!found) throw sys::Exception("User " + upper + " does not exist");
    if (noInsert) flags.noInsert = *noInsert != 0;
    if (noUpdate) flags.noUpdate = *noUpdate != 0;
    if (noDelete) flags.noDelete = *noDelete != 0;
    erp::SetPermissionFlags(*admin, upper, flags);
    std::cout << upper << "  no_insert=" << flags.noInsert << " no_update=" << flags.noUpdate
              << " no_delete=" << flags.noDelete << "\n";
    return 0;
}

int Info(const std::string& path) {
    auto admin = Admin(path);
    const char* const tables[] = {
        "KORVA_FIS.EMPRESA",         "KORVA_MAT.FAMILIA",
        "KORVA_MAT.GRUPO",           "KORVA_GER.OBJETO_CUSTO",
        "KORVA_RH.FUNCIONARIO",      "KORVA_GER.ALCADA_WF",
        "KORVA_GER.ALCADA_WF_GRUPO", "KORVA_GER.ALCADA_WF_GRUPO_VALOR",
        "KORVA_GER.ALCADA_WF_CUSTO", "KORVA_GER.ALCADA_WF_CUSTO_VALOR",
        "KORVA_GER.GRUPO_WORKFLOW",  "KORVA_GER.WORKFLOW",
        "KORVA_GER.WORKFLOW_ITEM",
    };
    for (const char* t : tables) {
        const auto r = admin->Query(std::string("SELECT COUNT(*) FROM ") + t);
        std::cout << t << ": " << r.rows.at(0).at(0).AsInteger() << "\n";
    }
    // A sequence's cache is the number of values a session reserves at once; a killed
    // session leaves up to that many values unused.
    const auto sequences = admin->Query(
        "SELECT SEQUENCE_OWNER || '.' || SEQUENCE_NAME, INCREMENT_BY, CACHE_SIZE "
        "FROM DBA_SEQUENCES ORDER BY 1");
    for (const auto& row : sequences.rows) {
        const int64_t cache = row.at(2).AsInteger();
        std::cout << "sequence " << row.at(0).AsString() << ": increment " << row.at(1).AsInteger()
                  << ", " << (cache > 0 ? "cache " + std::to_string(cache) : std::string("nocache"))
                  << "\n";
    }
    std::cout << "server clock offset: " << admin->ServerClockOffset() << " s\n";
    return 0;
}

// ---- check and export of a company's rule set --------------------------------------

// A session that reads a company's rules: administrative, or the user's own (password as
// for `sql`) with the role enabled, refused when the user may not work with the company.
std::unique_ptr<oracle::Session> RulesSession(const std::string& path, const std::string& user,
                                              bool admin, int64_t company) {
    erp::RegisterRoutines();
    if (admin) return oracle::Session::OpenAdministrative(path);
    if (user.empty()) throw sys::Exception("--user or --admin is required");
    auto session = oracle::Session::Logon(path, user, LogonPassword(user).View());
    erp::EnableRole(
        *session, sys::ConfigFile::Default().RolePasswordSecret(db::RolePasswordKey(path)).View());
    const auto allowed =
        session->Query("SELECT KORVA.PERMISSAO_EMPRESA(:c) FROM DUAL", {{"c", Variant(company)}});
    if (allowed.rows.empty() || allowed.rows[0][0].IsNull() || allowed.rows[0][0].AsInteger() != 1)
        throw sys::Exception("User " + session->User() + " may not work with company " +
                             std::to_string(company));
    return session;
}

rules::RunQuery QueryOn(oracle::Session& s) {
    return [&s](const std::string& sql, const rules::QueryBinds& binds) {
        return s.Query(sql, binds).rows;
    };
}

// The company's rule set: the one given (0: none given), or the company's only one; an
// error naming the company when it has none, or several and none was chosen.
rules::RuleSet CompanyRules(const rules::RunQuery& query, int64_t company, int64_t ruleSet) {
    std::vector<int64_t> ids;
    for (const auto& row : query("SELECT ID_ALCADA_WF FROM KORVA_GER.ALCADA_WF WHERE "
                                 "CODIGO_EMPRESA = :c ORDER BY ID_ALCADA_WF",
                                 {{"c", Variant(company)}}))
        ids.push_back(row[0].AsInteger());
    const std::string named = "Company " + std::to_string(company);
    if (ruleSet != 0) {
        if (std::find(ids.begin(), ids.end(), ruleSet) == ids.end())
            throw sys::Exception("Rule set " + std::to_string(ruleSet) +
                                 " is not a rule set of company " + std::to_string(company));
        return rules::ReadRuleSet(query, ruleSet);
    }
    if (ids.empty()) throw sys::Exception(named + " has no rule set");
    if (ids.size() > 1) {
        std::string list;
        for (int64_t id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
        throw sys::Exception(named + " has several rule sets (" + list +
                             "); choose one with --rule-set");
    }
    return rules::ReadRuleSet(query, ids[0]);
}

// Prints every problem of the company's rule set and its coverage; with `uncovered`, the
// pairs and cost objects without a rule. Exit status 0 without errors (warnings allowed),
// 2 when the rule set has errors.
int Check(const std::string& path, const std::string& user, bool admin, int64_t company,
          int64_t ruleSet, bool uncovered) {
    auto session = RulesSession(path, user, admin, company);
    const rules::RunQuery query = QueryOn(*session);
    const rules::RuleSet set = CompanyRules(query, company, ruleSet);
    const rules::CheckResult r =
        rules::Check(set, rules::ReadEmployees(query, rules::UserNames(set)),
                     rules::ReadFamilyGroups(query), rules::ReadCostObjects(query));
    std::cout << "rule set " << set.id << " of company " << company << ": " << set.rules.size()
              << " rules, " << r.Errors() << " errors, " << r.Warnings() << " warnings\n";
    for (const rules::Problem& p : r.problems)
        std::cout << rules::SeverityText(p.severity) << " | " << p.row << " | " << p.message
                  << "\n";
    std::cout << "coverage: " << r.uncoveredPairs.size() << " family/group pairs and "
              << r.uncoveredCostObjects.size() << " cost objects without a rule\n";
    if (uncovered) {
        for (const rules::FamilyGroup& fg : r.uncoveredPairs)
            std::cout << "no rule | família/grupo " << fg.family << "/" << fg.group << " | "
                      << fg.familyName << " / " << fg.groupName << "\n";
        for (const rules::CostObject& co : r.uncoveredCostObjects)
            std::cout << "no rule | objeto de custo " << co.code << " | " << co.name << "\n";
    }
    return r.Errors() > 0 ? 2 : 0;
}

// Writes the company's authority matrix as CSV to `output`, or to standard output.
int Export(const std::string& path, const std::string& user, bool admin, int64_t company,
           int64_t ruleSet, const std::string& output) {
    auto session = RulesSession(path, user, admin, company);
    const rules::RunQuery query = QueryOn(*session);
    const rules::RuleSet set = CompanyRules(query, company, ruleSet);
    const auto name = query("SELECT RAZAO_SOCIAL FROM KORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :c",
                            {{"c", Variant(company)}});
    const std::string csv = rules::AuthorityMatrixCsv(
        set, name.empty() || name[0][0].IsNull() ? "" : name[0][0].AsString(),
        rules::ReadEmployees(query, rules::UserNames(set)));
    if (output.empty()) {
        std::cout.write(csv.data(), static_cast<std::streamsize>(csv.size()));
        return 0;
    }
    std::ofstream out(sys::PathFromUtf8(output), std::ios::binary | std::ios::trunc);
    if (out) out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
    if (out) out.close();
    if (!out) throw sys::Exception("Cannot write " + output + ": " + std::strerror(errno));
    std::cout << "Wrote the authority matrix of company " << company << " to " << output << "\n";
    return 0;
}

// `check` and `export`: the company's rule set, read as the user or administratively.
void AddRuleCommands(CLI::App& app, int& rc) {
    struct Options {
        std::string path, user, output;
        bool admin = false, uncovered = false;
        int64_t company = 0, ruleSet = 0;
    };
    auto o = std::make_shared<Options>();
    auto common = [o](CLI::App* c) {
        c->add_option("PATH", o->path, "Database file")->required()->check(kDatabase);
        c->add_option("--company", o->company, "Company code")->required();
        c->add_option("--rule-set", o->ruleSet,
                      "The company's rule set (needed when it has several)")
            ->check(CLI::PositiveNumber);
        auto* userOpt =
            c->add_option("--user", o->user, "Log on as USER (password: ERPDB_PASSWORD or stdin)");
        c->add_flag("--admin", o->admin, "Open an administrative session instead of logging on")
            ->excludes(userOpt);
    };
    auto* check = app.add_subcommand("check", "Check a company's rule set and its coverage");
    common(check);
    check->add_flag("--uncovered", o->uncovered,
                    "List the family/group pairs and cost objects without a rule");
    check->callback(
        [o, &rc] { rc = Check(o->path, o->user, o->admin, o->company, o->ruleSet, o->uncovered); });
    auto* exp = app.add_subcommand("export", "Write a company's authority matrix as CSV");
    common(exp);
    exp->add_option("--output", o->output, "CSV file to write (default: standard output)");
    exp->callback(
        [o, &rc] { rc = Export(o->path, o->user, o->admin, o->company, o->ruleSet, o->output); });
}

// `replace-approver`: one approver by another, as the user (password as for `sql`, role
// enabled); see replace_approver.h.
void AddReplaceApproverCommand(CLI::App& app, int& rc) {
    struct Options {
        std::string path, user;
        bool allCompanies = false;
        erp::ReplaceApproverOptions replace;
    };
    auto o = std::make_shared<Options>();
    auto* c = app.add_subcommand("replace-approver",
                                 "Replace an approver at every level that names it (CSV preview)");
    c->add_option("PATH", o->path, "Database file")->required()->check(kDatabase);
    c->add_option("--user", o->user, "Log on as USER (password: ERPDB_PASSWORD or stdin)")
        ->required();
    c->add_option("--from", o->replace.from, "User name of the approver to replace")->required();
    c->add_option("--to", o->replace.to, "User name of the new approver")->required();
    auto* company = c->add_option("--company", o->replace.company, "Only this company's rule sets")
                        ->check(CLI::PositiveNumber);
    c->add_flag("--all-companies", o->allCompanies,
                "Every rule set of the companies the user may work with")
        ->excludes(company);
    c->add_flag("--dry-run", o->replace.dryRun, "Print the preview and change nothing");
    c->add_flag("--include-duplicates", o->replace.includeDuplicates,
                "Also replace where the new approver already stands at another level of the row");
    c->callback([o, &rc] {
        if (o->replace.company == 0 && !o->allCompanies)
            throw sys::Exception("--company or --all-companies is required");
        erp::RegisterRoutines();
        auto session = oracle::Session::Logon(o->path, o->user, LogonPassword(o->user).View());
        erp::EnableRole(*session, sys::ConfigFile::Default().RolePasswordSecret().View());
        rc = erp::ReplaceApprover(*session, o->replace, std::cout, std::cerr);
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Every command may handle a password.
    sys::ProtectProcessMemory();
#ifdef _WIN32
    // What it writes are the same bytes on every system: a matrix written to standard
    // output keeps its own CR LF line ends (no CR added before each LF), the same as one
    // written with --output.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    CLI::App app{"erpdb: create, seed and inspect ERP databases; run Oracle-dialect SQL"};
    // Options are written --name on every system: a path such as /tmp/x.db is an argument,
    // never a Windows-style option.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    int rc = 0;

    // create
    auto* create = app.add_subcommand("create", "Create a database (empty, demo or large)");
    std::string path, passwordsFile;
    bool demo = false;
    int64_t size = 0;
    create->add_option("PATH", path, "Database file or PostgreSQL server locator to create")
        ->required();
    create->add_flag("--demo", demo, "Fill it with the demo ERP");
    create->add_option("--size", size, "Fill it with a large ERP of N employees")
        ->check(CLI::Range(int64_t{100}, int64_t{10'000'000}));
    create->add_option("--passwords-file", passwordsFile,
                       "File of NAME=password lines for the demo users (default: stdin)");
    create->callback([&] { rc = Create(path, demo, size, passwordsFile); });

    // sql
    auto* sql = app.add_subcommand("sql", "Run Oracle-dialect statements");
    std::string user;
    bool admin = false, role = false, json = false;
    std::vector<std::string> statements;
    sql->add_option("PATH", path, "Database file")->required()->check(kDatabase);
    auto* userOpt =
        sql->add_option("--user", user, "Log on as USER (password: ERPDB_PASSWORD or stdin)");
    sql->add_flag("--admin", admin, "Open an administrative session instead of logging on")
        ->excludes(userOpt);
    sql->add_flag("--role", role, "Enable KORVA_USER with the configured role password");
    sql->add_flag("--json", json, "One JSON object per statement");
    std::vector<std::string> bindSpecs;
    sql->add_option("--bind", bindSpecs, "NAME=VALUE for :NAME (numbers bound as numbers)")
        ->allow_extra_args(false);
    sql->add_option("STATEMENT", statements,
                    "Statements (default: stdin, separated by lines holding only /)");
    sql->callback(
        [&] { rc = Sql(path, user, admin, role, json, statements, ParseBinds(bindSpecs)); });

    // user
    auto* userCmd = app.add_subcommand("user", "Manage application users");
    userCmd->require_subcommand(1);
    std::string name, passwordFile;
    auto* userAdd = userCmd->add_subcommand("add", "Create a user (password from stdin or file)");
    userAdd->add_option("PATH", path)->required()->check(kDatabase);
    userAdd->add_option("NAME", name)->required();
    userAdd->add_option("--password-file", passwordFile, "File whose first line is the password");
    userAdd->callback([&] {
        auto a = Admin(path);
        const std::string upper = erp::NormalizeUserName(name);
        erp::CreateUser(*a, upper, ReadNewPassword(passwordFile, upper));
        std::cout << "User " << upper << " created\n";
    });
    auto* userPwd = userCmd->add_subcommand("password", "Change a user's password");
    userPwd->add_option("PATH", path)->required()->check(kDatabase);
    userPwd->add_option("NAME", name)->required();
    userPwd->add_option("--password-file", passwordFile, "File whose first line is the password");
    userPwd->callback([&] {
        auto a = Admin(path);
        const std::string upper = erp::NormalizeUserName(name);
        erp::SetUserPassword(*a, upper, ReadNewPassword(passwordFile, upper));
        std::cout << "Password of " << upper << " changed\n";
    });
    auto* userDrop = userCmd->add_subcommand("drop", "Drop a user");
    userDrop->add_option("PATH", path)->required()->check(kDatabase);
    userDrop->add_option("NAME", name)->required();
    userDrop->callback([&] {
        auto a = Admin(path);
        erp::DropUser(*a, name);
        std::cout << "User " << erp::NormalizeUserName(name) << " dropped\n";
    });
    auto* userList = userCmd->add_subcommand("list", "List users with flags and companies");
    userList->add_option("PATH", path)->required()->check(kDatabase);
    userList->add_flag("--json", json);
    userList->callback([&] { rc = ListUsers(path, json); });

    // permissions
    auto* perm = app.add_subcommand("perm", "Set a user's no-insert/no-update/no-delete flags");
    std::optional<int> noInsert, noUpdate, noDelete;
    perm->add_option("PATH", path)->required()->check(kDatabase);
    perm->add_option("NAME", name)->required();
    perm->add_option("--no-insert", noInsert)->check(CLI::Range(0, 1));
    perm->add_option("--no-update", noUpdate)->check(CLI::Range(0, 1));
    perm->add_option("--no-delete", noDelete)->check(CLI::Range(0, 1));
    perm->callback([&] { rc = SetFlags(path, name, noInsert, noUpdate, noDelete); });

    // company access
    auto* company = app.add_subcommand("company", "Grant or revoke company access");
    company->require_subcommand(1);
    std::vector<int64_t> codes;
    for (const char* verb : {"grant", "revoke"}) {
        auto* c = company->add_subcommand(verb, std::string(verb) + " access to companies");
        c->add_option("PATH", path)->required()->check(kDatabase);
        c->add_option("NAME", name)->required();
        c->add_option("CODE", codes)->required();
        const bool grant = std::string(verb) == "grant";
        c->callback([&, grant] {
            auto a = Admin(path);
            for (int64_t code : codes)
                grant ? erp::GrantCompany(*a, name, code) : erp::RevokeCompany(*a, name, code);
            for (const auto& u : erp::ListUsers(*a))
                if (u.name == erp::NormalizeUserName(name))
                    std::cout << u.name << "  companies=" << Companies(u.companies) << "\n";
        });
    }

    // server clock
    auto* clock = app.add_subcommand("clock", "Show or set the server clock offset");
    std::optional<int64_t> offset;
    clock->add_option("PATH", path)->required()->check(kDatabase);
    clock->add_option("--set", offset, "Offset in seconds (server = workstation + offset)");
    clock->callback([&] {
        auto a = Admin(path);
        if (offset) a->SetServerClockOffset(*offset);
        std::cout << "server clock offset: " << a->ServerClockOffset() << " s\n";
    });

    // role password
    auto* rolePwd = app.add_subcommand(
        "role-password", "Give KORVA_USER a new random password and store it in the config");
    rolePwd->add_option("PATH", path)->required()->check(kDatabase);
    rolePwd->callback([&] {
        auto a = Admin(path);
        const sys::ConfigFile config = sys::ConfigFile::Default();
        // Only this database's entry changes: other databases keep theirs (or the single
        // setting they share).
        const std::string key = db::RolePasswordKey(path);
        const std::optional<std::string> old = config.FindRolePassword(key);
        const std::string password = erp::GenerateRolePassword();
        erp::SetRolePassword(*a, password);
        try {
            config.SetRolePassword(password, key);
        } catch (...) {
            // Keep database and configuration in step: put the known password back.
            if (old) erp::SetRolePassword(*a, *old);
            throw;
        }
        std::cout << "The role password was changed and written to " << config.Path() << "\n";
    });

    // copy
    auto* copy = app.add_subcommand(
        "copy",
        "Copy a database: a file with its sequence store, or a server database on its "
        "server with users and roles of its own (same passwords)");
    std::string target;
    copy->add_option("PATH", path, "Database to copy")->required()->check(kDatabase);
    copy->add_option("TARGET", target, "New database file, or new database of the same server")
        ->required();
    copy->callback([&] {
        oracle::CopyDatabase(path, target);
        // The copy's role has the source's password: a password the source has under its
        // own name is written under the copy's too.
        const sys::ConfigFile config = sys::ConfigFile::Default();
        if (const auto own = config.FindRolePassword(db::RolePasswordKey(path), true))
            config.SetRolePassword(*own, db::RolePasswordKey(target));
        std::cout << "Copied " << path << " to " << target << "\n";
    });

    // info
    auto* info = app.add_subcommand("info", "Row counts, sequences and the server clock offset");
    info->add_option("PATH", path)->required()->check(kDatabase);
    info->callback([&] { rc = Info(path); });

    // check-server
    auto* checkServer = app.add_subcommand(
        "check-server",
        "List what an administrator must not grant around a server database (exit 2 when "
        "anything is found)");
    checkServer->add_option("URI", path, "PostgreSQL server locator")->required()->check(kDatabase);
    checkServer->callback([&] { rc = CheckServer(path); });

    // unique keys of the rules
    auto* ruleKeys = app.add_subcommand(
        "rule-keys",
        "Add the unique keys that allow one rule per family and group or cost object in a "
        "rule set; lists the duplicates that stop it");
    ruleKeys->add_option("PATH", path)->required()->check(kDatabase);
    ruleKeys->callback([&] { rc = RuleKeys(path); });

    AddRuleCommands(app, rc);
    AddReplaceApproverCommand(app, rc);

    try {
        // The arguments as UTF-8 (on Windows from the UTF-16 command line), handed over
        // in the reversed order this form of parse expects, without the program name.
        const std::vector<std::string> args = sys::Utf8Arguments(argc, argv);
        std::vector<std::string> reversed(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const sys::Exception& e) {
        std::cerr << "erpdb: " << e.Message() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "erpdb: " << e.what() << "\n";
        return 1;
    }
    return rc;
}
