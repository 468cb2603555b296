// The erpdb tool, run as a program: creating databases with their configuration file,
// the SQL shell and its JSON output, and the administration commands.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../db/pg_test_util.h"
#include "erp_fixture.h"
#include "platform/base/config_file.h"
#include "platform/base/system.h"
#include "platform/db/locator.h"
#include "platform/oracle/engine.h"
#include "support/child_process.h"

namespace erp_test {
namespace {

struct Result {
    int code = -1;
    std::string out;
};

class ErpdbTool : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = TempRoot() / ("tool-" + std::to_string(counter_++));
        fs::create_directories(dir_);
        config_ = (dir_ / "cfg" / "config.json").string();
    }

    // Runs erpdb with `args`, `input` on standard input and the variable `env` (NAME=value)
    // added, its address space limited to `limitKb` when not 0 (POSIX systems); captures
    // stdout.
    Result Run(const std::vector<std::string>& args, const std::string& input = "",
               const std::string& env = "", size_t limitKb = 0) {
        const fs::path in = dir_ / "stdin.txt";
        std::ofstream(in, std::ios::binary) << input;
        testsupport::ProgramOptions options;
        options.env = {"ALCADAS_CONFIG=" + config_};
        if (!env.empty()) options.env.push_back(env);
        options.input = in.string();
        options.errors = (dir_ / "stderr.txt").string();
        options.addressSpaceLimitKb = limitKb;
        const testsupport::ProgramResult p = testsupport::RunProgram(ERPDB_PATH, args, options);
        std::ifstream err(dir_ / "stderr.txt", std::ios::binary);
        std::stringstream ss;
        ss << err.rdbuf();
        stderr_ = ss.str();
        return Result{p.code, p.out};
    }

    std::string Passwords() const {
        return "ADM_COMPRAS=" + TestSecrets().adm + "\nANALISTA_COMPRAS=" + TestSecrets().analista +
               "\n";
    }

    // One JSON object per line.
    static std::vector<nlohmann::json> Lines(const std::string& out) {
        std::vector<nlohmann::json> v;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) v.push_back(nlohmann::json::parse(line));
        return v;
    }

    fs::path dir_;
    std::string config_;
    std::string stderr_;
    static inline int counter_ = 0;
};

TEST_F(ErpdbTool, CreateWritesTheRoleSettingOnceAndNeverShowsIt) {
    const std::string db = (dir_ / "demo.db").string();
    Result r = Run({"create", db, "--demo"}, Passwords());
    ASSERT_EQ(r.code, 0) << r.out << stderr_;
    const std::string role = sys::ConfigFile(config_).RolePassword(db::RolePasswordKey(db));
#ifndef _WIN32  // (on Windows its access list makes it private: tests/base checks it)
    struct stat st {};
    ASSERT_EQ(::stat(config_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    EXPECT_EQ(r.out.find(role), std::string::npos);
    EXPECT_EQ(r.out.find(TestSecrets().adm), std::string::npos);

    // A second database gets a password of its own, under its own name; the first one's
    // stays (also under the relative name of the same file).
    const std::string empty = (dir_ / "empty.db").string();
    r = Run({"create", empty});
    ASSERT_EQ(r.code, 0) << stderr_;
    const std::string other = sys::ConfigFile(config_).RolePassword(db::RolePasswordKey(empty));
    EXPECT_NE(other, role);
    EXPECT_EQ(sys::ConfigFile(config_).RolePassword(db::RolePasswordKey(db)), role);
    // (Relative to the working folder, which the test takes to the database's folder: on
    // Windows the temporary folder may be on another drive than the program's.)
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_.parent_path());
    EXPECT_EQ(db::RolePasswordKey(db),
              db::RolePasswordKey((fs::relative(dir_) / "." / "demo.db").string()));
    fs::current_path(cwd);

    // In a folder with accents (a user's folder): the key is the path's UTF-8 text on every
    // system, so the configuration file stays valid JSON and finds the password again.
    const fs::path accented = dir_ / sys::PathFromUtf8("Relatórios de Março");
    fs::create_directory(accented);
    const std::string third = sys::Utf8FromPath(accented / "terceira.db");
    r = Run({"create", third});
    ASSERT_EQ(r.code, 0) << stderr_;
    EXPECT_NE(db::RolePasswordKey(third).find("Relatórios de Março"), std::string::npos);
    EXPECT_NE(sys::ConfigFile(config_).RolePassword(db::RolePasswordKey(third)), role);

    // The file exists already: refused, and the database is untouched.
    r = Run({"create", db, "--demo"}, Passwords());
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(Run({"sql", db, "--admin", "select count(*) from korva_ger.alcada_wf"}).code, 0);

    // A missing password for a demo user: refused, no file left behind.
    r = Run({"create", (dir_ / "nopass.db").string(), "--demo"}, "ADM_COMPRAS=x\n");
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(fs::exists(dir_ / "nopass.db"));
    // --size builds a large database from the same user passwords (file this time).
    std::ofstream(dir_ / "pw.txt") << Passwords();
    r = Run({"create", (dir_ / "large.db").string(), "--size", "1000", "--passwords-file",
             (dir_ / "pw.txt").string()});
    ASSERT_EQ(r.code, 0) << stderr_;
    r = Run({"sql", (dir_ / "large.db").string(), "--admin", "--json",
             "select count(*) n from korva_rh.funcionario"});
    EXPECT_EQ(Lines(r.out).at(0)["rows"][0][0], 1000);
}

TEST_F(ErpdbTool, SqlPrintsJsonPerStatement) {
    const std::string db = (dir_ / "demo.db").string();
    ASSERT_EQ(Run({"create", db, "--demo"}, Passwords()).code, 0) << stderr_;
    const std::string env = "ERPDB_PASSWORD=" + TestSecrets().adm;

    Result r = Run({"sql", db, "--user", "adm_compras", "--role", "--json",
                    "select codigo_empresa, razao_social, null nada, 2.5 meio from "
                    "korva_fis.empresa where codigo_empresa = 1",
                    "select data_criacao from korva_ger.alcada_wf where id_alcada_wf = 1",
                    "select * from tabela_que_nao_existe",
                    "update korva_ger.alcada_wf set ativo = 1 where id_alcada_wf = 3"},
                   "", env);
    EXPECT_EQ(r.code, 1) << "one statement failed";
    const auto out = Lines(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out;
    EXPECT_EQ(out[0]["columns"],
              nlohmann::json({"CODIGO_EMPRESA", "RAZAO_SOCIAL", "NADA", "MEIO"}));
    EXPECT_EQ(out[0]["rows"],
              nlohmann::json::parse(R"([[1, "Metalúrgica Serra Azul Ltda", null, 2.5]])"));
    const std::string date = out[1]["rows"][0][0];
    EXPECT_EQ(date.size(), 19u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[13], ':');
    EXPECT_EQ(out[2]["error"].get<std::string>().rfind("ORA-00942", 0), 0u) << out[2];
    EXPECT_EQ(out[3]["rows_affected"], 1);

    // Rows are written while they are read: a failure after part of them went out still
    // ends the line as one JSON object, with the rows written so far and the error.
    r = Run({"sql", db, "--admin", "--json",
             "select rpad('x', 4000, 'x') t, 1 / (e.codigo_empresa - 8) q "
             "from korva_fis.empresa e, korva_fis.empresa f"});
    EXPECT_EQ(r.code, 1);
    const auto partial = Lines(r.out);
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_GT(partial[0]["rows"].size(), 16u);
    EXPECT_EQ(partial[0]["error"].get<std::string>().rfind("ORA-01476", 0), 0u)
        << partial[0]["error"];

    // Password and statements on standard input, statements separated by "/" lines.
    r = Run({"sql", db, "--user", "ANALISTA_COMPRAS", "--role", "--json"},
            TestSecrets().analista +
                "\nselect count(*) n\n  from korva_fis.empresa\n where "
                "korva.permissao_empresa(codigo_empresa) = 1\n/\n"
                "begin korva.pkg_korva.set_empresa(4); end;\n/\n"
                "select korva.pkg_korva.get_empresa e from dual\n");
    EXPECT_EQ(r.code, 0) << r.out;
    const auto in = Lines(r.out);
    ASSERT_EQ(in.size(), 3u) << r.out;
    EXPECT_EQ(in[0]["rows"][0][0], 3);
    EXPECT_EQ(in[2]["rows"][0][0], 4);

    // Binds by name, numbers as numbers.
    r = Run({"sql", db, "--user", "ADM_COMPRAS", "--role", "--json", "--bind", "id=2", "--bind",
             ":nome=Vale%", "select count(*) n from korva_ger.alcada_wf where id_alcada_wf = :id",
             "select codigo_empresa from korva_fis.empresa where nome_fantasia like :nome"},
            "", env);
    EXPECT_EQ(r.code, 0) << r.out << stderr_;
    EXPECT_EQ(r.out,
              "{\"columns\":[\"N\"],\"rows\":[[1]]}\n"
              "{\"columns\":[\"CODIGO_EMPRESA\"],\"rows\":[[2]]}\n");

    // Without the role the rule tables are out of reach; a wrong password fails the logon.
    r = Run(
        {"sql", db, "--user", "ADM_COMPRAS", "--json", "select count(*) from korva_ger.alcada_wf"},
        "", env);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(Lines(r.out).at(0).value("error", "").find("ORA-"), std::string::npos);
    r = Run({"sql", db, "--user", "ADM_COMPRAS", "--json", "select 1 from dual"}, "",
            "ERPDB_PASSWORD=errada");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("ORA-01017"), std::string::npos) << r.out;
}

// The administration commands on a database file and on a PostgreSQL server.
class ErpdbOnBothBackends : public ErpdbTool, public ::testing::WithParamInterface<Backend> {
  protected:
    void TearDown() override {
        for (const std::string& name : serverDatabases_) DropServerDatabase(name);
    }
    // A database to make (`what` tells them apart): a file, or a database of the cluster.
    std::string NewDatabase(const std::string& what) {
        if (GetParam() == Backend::SQLite) return (dir_ / (what + ".db")).string();
        serverDatabases_.push_back(ServerDatabaseName("erpdb_" + what));
        DropServerDatabase(serverDatabases_.back());
        return ServerLocator(serverDatabases_.back());
    }
    std::vector<std::string> serverDatabases_;
};

INSTANTIATE_TEST_SUITE_P(Backends, ErpdbOnBothBackends,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), BackendName);

TEST_P(ErpdbOnBothBackends, AdministrationCommands) {
    if (GetParam() == Backend::PostgreSQL) REQUIRE_PG_CLUSTER();
    const std::string db = NewDatabase("demo");
    ASSERT_EQ(Run({"create", db, "--demo"}, Passwords()).code, 0) << stderr_;
    // The demo's applied rule set was generated by the rule generator.
    Result r = Run({"sql", db, "--admin", "--json",
                    "select count(*) from korva_ger.workflow w, korva_ger.grupo_workflow g where "
                    "w.id_grupo_workflow = g.id_grupo_workflow and g.origem = 'A'"});
    EXPECT_GT(Lines(r.out).at(0)["rows"][0][0].get<int>(), 10) << r.out << stderr_;

    ASSERT_EQ(Run({"user", "add", db, "gerente"}, "Gerente-Senha-1\n").code, 0) << stderr_;
    ASSERT_EQ(Run({"perm", db, "GERENTE", "--no-update", "1"}).code, 0) << stderr_;
    ASSERT_EQ(Run({"company", "grant", db, "GERENTE", "3", "5"}).code, 0) << stderr_;
    EXPECT_NE(Run({"company", "grant", db, "GERENTE", "77"}).code, 0) << "no such company";
    r = Run({"user", "list", db, "--json"});
    ASSERT_EQ(r.code, 0);
    const auto users = Lines(r.out).at(0);
    EXPECT_EQ(users.size(), 3u);
    EXPECT_EQ(users[2]["name"], "GERENTE");
    EXPECT_EQ(users[2]["no_update"], 1);
    EXPECT_EQ(users[2]["companies"], nlohmann::json({3, 5}));

    r = Run({"sql", db, "--user", "GERENTE", "--role", "--json",
             "SELECT NVL(korva.pkg_korva.get_NO_UPDATE,0) NO_UPDATE from DUAL"},
            "", "ERPDB_PASSWORD=Gerente-Senha-1");
    EXPECT_EQ(Lines(r.out).at(0)["rows"][0][0], 1) << r.out << stderr_;

    ASSERT_EQ(Run({"user", "password", db, "GERENTE"}, "Nova-Senha-2\n").code, 0);
    EXPECT_EQ(Run({"sql", db, "--user", "GERENTE", "select 1 from dual"}, "",
                  "ERPDB_PASSWORD=Gerente-Senha-1")
                  .code,
              1);

    ASSERT_EQ(Run({"clock", db, "--set", "-7200"}).code, 0);
    EXPECT_EQ(Run({"clock", db}).out, "server clock offset: -7200 s\n");

    // A new role password: the old one stops working, the configuration holds the new one.
    const sys::ConfigFile config(config_);
    const std::string old = config.RolePassword(db::RolePasswordKey(db));
    r = Run({"role-password", db});
    ASSERT_EQ(r.code, 0) << stderr_;
    const std::string now = config.RolePassword(db::RolePasswordKey(db));
    EXPECT_NE(now, old);
    EXPECT_EQ(r.out.find(now), std::string::npos);
    r = Run(
        {"sql", db, "--user", "ADM_COMPRAS", "--role", "select count(*) from korva_ger.alcada_wf"},
        "", "ERPDB_PASSWORD=" + TestSecrets().adm);
    EXPECT_EQ(r.code, 0) << stderr_;

    ASSERT_EQ(Run({"company", "revoke", db, "GERENTE", "5"}).code, 0) << stderr_;
    r = Run({"sql", db, "--user", "GERENTE", "--role", "--json",
             "select codigo_empresa from korva_fis.empresa where "
             "korva.permissao_empresa(codigo_empresa) = 1"},
            "", "ERPDB_PASSWORD=Nova-Senha-2");
    EXPECT_EQ(Lines(r.out).at(0)["rows"], nlohmann::json::parse("[[3]]")) << r.out << stderr_;

    // A copy carries its sequences along: its next values continue the original's.
    const std::string copy = NewDatabase("copy");
    ASSERT_EQ(Run({"copy", db, copy}).code, 0) << stderr_;
    EXPECT_NE(Run({"copy", db, copy}).code, 0) << "the target exists";
    const std::string next = "select korva_ger.sq_alcada_wf.nextval from dual";
    EXPECT_EQ(Run({"sql", copy, "--admin", "--json", next}).out,
              Run({"sql", db, "--admin", "--json", next}).out);
    // The copy's role password is the source's, kept under the copy's own name: a new one
    // for the source leaves the copy working (one workstation, two role passwords).
    ASSERT_EQ(Run({"role-password", db}).code, 0) << stderr_;
    for (const std::string& d : {db, copy}) {
        r = Run({"sql", d, "--user", "ADM_COMPRAS", "--role",
                 "select count(*) from korva_ger.alcada_wf"},
                "", "ERPDB_PASSWORD=" + TestSecrets().adm);
        EXPECT_EQ(r.code, 0) << d << ": " << stderr_;
    }

    // The table counts, then the sequences with their cache.
    r = Run({"info", db});
    EXPECT_NE(r.out.find("KORVA_GER.ALCADA_WF: 3\n"), std::string::npos) << r.out << stderr_;
    EXPECT_NE(r.out.find("sequence KORVA_GER.SQ_ALCADA_WF: increment 1, cache 20\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("sequence KORVA_GER.SQ_WORKFLOW: increment 1, cache 1000\n"),
              std::string::npos)
        << r.out;

    ASSERT_EQ(Run({"user", "drop", db, "GERENTE"}).code, 0);
    EXPECT_EQ(Lines(Run({"user", "list", db, "--json"}).out).at(0).size(), 2u);
}

TEST_F(ErpdbTool, CheckAndExportACompanysRuleSet) {
    const std::string db = (dir_ / "demo.db").string();
    ASSERT_EQ(Run({"create", db, "--demo"}, Passwords()).code, 0) << stderr_;
    // A problem of each severity on company 1's rule set.
    ASSERT_EQ(Run({"sql", db, "--admin",
                   "update korva_ger.alcada_wf_custo set nivel_1 = 'NINGUEM' where "
                   "id_alcada_wf = 1 and codigo_objeto_custo = (select min(codigo_objeto_custo) "
                   "from korva_ger.alcada_wf_custo where id_alcada_wf = 1)"})
                  .code,
              0);
    const std::string env = "ERPDB_PASSWORD=" + TestSecrets().adm;

    Result r = Run({"check", db, "--company", "1", "--user", "adm_compras"}, "", env);
    EXPECT_EQ(r.code, 2) << r.out << stderr_;  // errors found
    EXPECT_EQ(r.out.rfind("rule set 1 of company 1: ", 0), 0u) << r.out;
    EXPECT_NE(
        r.out.find("\nErro | Aplicação direta 1001 (Administração geral) | Nível 1: o usuário "
                   "NINGUEM não corresponde a nenhum funcionário.\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nAviso | "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ncoverage: 18 family/group pairs and 20 cost objects without a rule\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("no rule |"), std::string::npos);
    r = Run({"check", db, "--company", "1", "--admin", "--uncovered"});
    EXPECT_NE(r.out.find("no rule | família/grupo 10/2 | Matérias-primas / Alumínio\n"),
              std::string::npos)
        << r.out;

    // The analyst may not work with company 3; a company without rule set is named.
    r = Run({"check", db, "--company", "3", "--user", "analista_compras"}, TestSecrets().analista);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(stderr_, "erpdb: User ANALISTA_COMPRAS may not work with company 3\n");
    r = Run({"export", db, "--company", "3", "--admin"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(stderr_, "erpdb: Company 3 has no rule set\n");
    // A company with two rule sets: the one to read is chosen, never guessed.
    ASSERT_EQ(Run({"sql", db, "--admin",
                   "insert into korva_ger.alcada_wf (id_alcada_wf, codigo_empresa, situacao, "
                   "ativo) values (77, 1, 0, 0)"})
                  .code,
              0)
        << stderr_;
    r = Run({"check", db, "--company", "1", "--admin"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(stderr_,
              "erpdb: Company 1 has several rule sets (1, 77); choose one with --rule-set\n");
    r = Run({"check", db, "--company", "1", "--admin", "--rule-set", "77"});
    EXPECT_EQ(r.code, 0) << stderr_;
    EXPECT_EQ(r.out.rfind("rule set 77 of company 1: 0 rules, 0 errors", 0), 0u) << r.out;
    r = Run({"export", db, "--company", "2", "--admin", "--rule-set", "77"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(stderr_, "erpdb: Rule set 77 is not a rule set of company 2\n");

    // The matrix on standard output and into a file: the same bytes.
    r = Run({"export", db, "--company", "1", "--rule-set", "1", "--user", "ADM_COMPRAS"}, "", env);
    EXPECT_EQ(r.code, 0) << stderr_;
    EXPECT_EQ(r.out.rfind("\xEF\xBB\xBF"
                          "Empresa;Razão Social;Tipo;Código Família;",
                          0),
              0u);
    EXPECT_NE(r.out.find("\r\n1;Metalúrgica Serra Azul Ltda;Aplicação Direta;;;;;1001;"
                         "Administração geral;Qualquer valor;;1;NINGUEM;\r\n"),
              std::string::npos);
    const std::string file = (dir_ / "matriz.csv").string();
    Result f =
        Run({"export", db, "--company", "1", "--rule-set", "1", "--admin", "--output", file});
    EXPECT_EQ(f.code, 0) << stderr_;
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), r.out);
}

TEST_F(ErpdbTool, RuleKeysListTheDuplicatesThatStopThemAndGoInOnceResolved) {
    const std::string db = (dir_ / "keys.db").string();
    ASSERT_EQ(Run({"create", db, "--demo"}, Passwords()).code, 0) << stderr_;
    // A database made before the keys, where rule set 2 got a second rule for a pair.
    ASSERT_EQ(Run({"sql", db, "--admin", "drop index korva_ger.ux_alcada_wf_grupo_par",
                   "insert into korva_ger.alcada_wf_grupo (id_alcada_wf_grupo, id_alcada_wf, "
                   "codigo_familia, codigo_grupo, alcada_valor) select 9001, id_alcada_wf, "
                   "codigo_familia, codigo_grupo, 0 from korva_ger.alcada_wf_grupo where "
                   "id_alcada_wf_grupo = (select min(id_alcada_wf_grupo) from "
                   "korva_ger.alcada_wf_grupo where id_alcada_wf = 2)"})
                  .code,
              0)
        << stderr_;
    Result r = Run({"rule-keys", db});
    EXPECT_EQ(r.code, 2) << r.out << stderr_;
    EXPECT_EQ(
        r.out.rfind("1 purchases have more than one rule in a rule set; no key was added.", 0), 0u)
        << r.out;
    EXPECT_NE(r.out.find("\ncompany 2, rule set 2 | família/grupo "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", 9001\n"), std::string::npos) << r.out;
    ASSERT_EQ(Run({"sql", db, "--admin",
                   "delete from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = 9001"})
                  .code,
              0);
    r = Run({"rule-keys", db});
    EXPECT_EQ(r.code, 0) << r.out << stderr_;
    EXPECT_EQ(r.out,
              "rule keys in place: one rule per family and group and per cost object in every "
              "rule set\n");
    // In place: a second rule for a pair is refused by the database.
    r = Run({"sql", db, "--admin", "--json",
             "insert into korva_ger.alcada_wf_grupo (id_alcada_wf_grupo, id_alcada_wf, "
             "codigo_familia, codigo_grupo, alcada_valor) select 9002, id_alcada_wf, "
             "codigo_familia, codigo_grupo, 0 from korva_ger.alcada_wf_grupo where "
             "id_alcada_wf_grupo = 1"});
    EXPECT_NE(r.out.find("ORA-00001"), std::string::npos) << r.out;
}

// Mode bits, address-space limits and core files are POSIX's (on Windows the files are
// private through their access list, which tests/base checks).
#ifndef _WIN32
// The permission bits of a file, -1 when there is none.
int ModeOf(const fs::path& f) {
    struct stat st {};
    return ::stat(f.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST_F(ErpdbTool, DatabaseFilesArePrivateAndInfoWarnsWhenTheyAreNot) {
    const mode_t old = ::umask(022);
    const std::string db = (dir_ / "demo.db").string(), copy = (dir_ / "copy.db").string();
    Result r = Run({"create", db, "--demo"}, Passwords());
    ASSERT_EQ(r.code, 0) << stderr_;
    r = Run({"copy", db, copy});
    ::umask(old);
    ASSERT_EQ(r.code, 0) << stderr_;
    for (const std::string& f : {db, db + ".seq", copy, copy + ".seq"})
        EXPECT_EQ(ModeOf(f), 0600) << f;

    ASSERT_EQ(Run({"info", copy}).code, 0);
    EXPECT_EQ(stderr_.find("warning"), std::string::npos) << stderr_;
    ::chmod((copy + ".seq").c_str(), 0644);
    ASSERT_EQ(Run({"info", copy}).code, 0);
    EXPECT_NE(stderr_.find("warning: database file " + copy +
                           ".seq (mode 0644) is readable by other users"),
              std::string::npos)
        << stderr_;
}

TEST_F(ErpdbTool, AStatementOutOfMemoryFailsAloneAndTheBatchGoesOn) {
    const std::string db = (dir_ / "empty.db").string();
    ASSERT_EQ(Run({"create", db}).code, 0) << stderr_;
    // A wide row (1,500 columns of 4,000 characters) needs far more memory than the small
    // statement after it. Under rising limits of address space, some limit lets the program
    // start but not build the wide row: that statement must fail alone and the next one run.
    // At no limit may the program die of it.
    std::string batch = "select ";
    for (int i = 0; i < 1500; ++i)
        batch += (i ? "," : "") + std::string("rpad('x',4000,'y') c") + std::to_string(i);
    batch += " from dual\n/\nselect 1 n from dual\n";
    bool isolated = false;
    for (int limitMb = 30; limitMb <= 400 && !isolated; limitMb += 10) {
        SCOPED_TRACE(limitMb);
        const Result r = Run({"sql", db, "--admin", "--json"}, batch, "",
                             static_cast<size_t>(limitMb) * 1024);
        // Too little to start at all: the program reports that and ends cleanly.
        if (r.out.empty()) {
            EXPECT_TRUE(r.code == 1 || r.code == 127) << r.code << " " << stderr_;
            continue;
        }
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 2u) << r.out.substr(0, 300) << stderr_;
        ASSERT_EQ(lines[1]["rows"], nlohmann::json::parse("[[1]]")) << r.out.substr(0, 300);
        if (lines[0].contains("error")) {
            EXPECT_EQ(lines[0]["error"].get<std::string>().rfind("ORA-04030", 0), 0u);
            EXPECT_EQ(r.code, 1);
            isolated = true;
        }
    }
    EXPECT_TRUE(isolated) << "no limit made the wide statement run out of memory";
}

TEST_F(ErpdbTool, LeavesNoCoreFileWhileItHoldsAPassword) {
    if (!CoreFilesInWorkingFolder()) GTEST_SKIP() << "core files do not go to the working folder";
    const std::string db = (dir_ / "demo.db").string();
    ASSERT_EQ(Run({"create", db, "--demo"}, Passwords()).code, 0) << stderr_;
    const fs::path crash = dir_ / "crash";
    fs::create_directories(crash);
    // It waits for the password on standard input.
    EXPECT_FALSE(LeavesCoreFile(ERPDB_PATH,
                                {"sql", db, "--user", "adm_compras", "select 1 from dual"},
                                {"ALCADAS_CONFIG=" + config_}, crash));
}
#endif

// ---- on a PostgreSQL server

// Refusals that need no server: the error goes to standard error and nothing else is said
// (a password in the locator is never repeated).
TEST_F(ErpdbTool, ServerLocatorsThatCannotBeUsedAreRefusedWithTheirOracleError) {
    const std::string unreachable = "host=127.0.0.1 port=1 dbname=erp connect_timeout=5";
    const std::string withPassword = "postgresql://127.0.0.1/erp?password=Segredo-1";
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"sql", unreachable, "--admin", "select 1 from dual"}, "ORA-12541"},
        {{"clock", unreachable}, "ORA-12541"},
        {{"create", unreachable}, "ORA-12541"},
        {{"info", withPassword}, "ORA-12154"},
        {{"create", withPassword}, "ORA-12154"},
        {{"copy", unreachable, (dir_ / "copia.db").string()}, "ORA-01501"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(stderr_.find(c.error), std::string::npos) << stderr_;
        EXPECT_EQ(stderr_.find("Segredo-1"), std::string::npos) << stderr_;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ErpdbTool, AdministratorCommandsOnAServerDatabase) {
    REQUIRE_PG_CLUSTER();
    pgtest::TestDatabase database("_erpdb");
    oracle::CreateDatabase(database.Locator());
    ASSERT_EQ(Run({"clock", database.Locator(), "--set", "90"}).code, 0) << stderr_;
    EXPECT_EQ(Run({"clock", database.Locator()}).out, "server clock offset: 90 s\n");
    const Result r = Run({"sql", database.Locator(), "--admin", "--json",
                          "select 'a' || null || 'b' ab from dual", "select * from nada"});
    EXPECT_EQ(r.code, 1);
    const auto out = Lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out << stderr_;
    EXPECT_EQ(out[0]["rows"], nlohmann::json::parse(R"([["ab"]])"));
    EXPECT_EQ(out[1]["error"].get<std::string>().rfind("ORA-00942", 0), 0u) << out[1];
}

// On a server, create first closes the cluster's maintenance databases to PUBLIC, and
// check-server lists what an administrator must not grant, failing when it finds any.
TEST_F(ErpdbTool, ServerCreateClosesTheClusterAndCheckServerReports) {
    REQUIRE_PG_CLUSTER();
    pgtest::Admin admin;
    admin.Exec("grant connect, temporary on database template1 to public");
    pgtest::TestDatabase database("_erpdb_chk");
    const std::string db = database.Locator();
    Result r = Run({"create", db, "--demo"}, Passwords());
    ASSERT_EQ(r.code, 0) << stderr_;
    EXPECT_NE(r.out.find("Revoked CONNECT and TEMP from PUBLIC on the database template1\n"),
              std::string::npos)
        << r.out;
    r = Run({"check-server", db});
    EXPECT_EQ(r.code, 0) << r.out << stderr_;
    EXPECT_EQ(r.out, "Nothing found that an administrator must not grant\n");

    const std::string n = database.name();
    const std::string grant = "\"korva_user@" + n + "\" to \"adm_compras@" + n + "\"";
    admin.Exec("grant " + grant);
    r = Run({"check-server", db});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "adm_compras@" + n + " is a member of the password role korva_user@" + n +
                         " (its rights without the password)\n1 finding(s): see "
                         "docs/postgresql-security.md\n");
    admin.Exec("revoke " + grant.substr(0, grant.find(" to ")) + " from " +
               grant.substr(grant.find(" to ") + 4));
    EXPECT_EQ(Run({"check-server", db}).code, 0) << stderr_;
    EXPECT_NE(Run({"check-server", (dir_ / "none.db").string()}).code, 0);
}

// A server database is copied on its server; the copy has the data, and a second copy to
// the same name is refused.
TEST_F(ErpdbTool, CopyOfAServerDatabase) {
    REQUIRE_PG_CLUSTER();
    pgtest::TestDatabase source("_erpdb_src");
    oracle::CreateDatabase(source.Locator());
    {
        auto admin = oracle::Session::OpenAdministrative(source.Locator());
        admin->Execute("CREATE USER KORVA NO AUTHENTICATION");
        admin->Execute("CREATE TABLE KORVA.T (X NUMBER)");
        admin->Execute("INSERT INTO KORVA.T VALUES (7)");
    }
    const struct Dropped {
        std::string name;
        ~Dropped() { pgtest::DropDatabase(name); }
    } copy{source.name() + "_copia"};
    const std::string target = erp_test::ServerLocator(copy.name);
    ASSERT_EQ(Run({"copy", source.Locator(), target}).code, 0) << stderr_;
    const auto out = Lines(Run({"sql", target, "--admin", "--json", "select x from korva.t"}).out);
    ASSERT_EQ(out.size(), 1u) << stderr_;
    EXPECT_EQ(out[0]["rows"].dump(), "[[7]]");
    EXPECT_EQ(Run({"copy", source.Locator(), target}).code, 1);
    EXPECT_NE(stderr_.find("ORA-01501"), std::string::npos) << stderr_;
}

// A create that fails part-way leaves the server as it found it: a database it made is
// dropped with its roles; a database that was there keeps what it held and loses what the
// create made in it.
// --size fills a server database too, through the same users and rule generation, with
// the rows a database file gets (written many to a statement there, so the tables'
// lengths are not multiples of one batch).
TEST_F(ErpdbTool, CreateFillsALargeServerDatabase) {
    REQUIRE_PG_CLUSTER();
    pgtest::TestDatabase database("_erpdb_large");
    std::ofstream(dir_ / "pw.txt") << Passwords();
    const std::string file = (dir_ / "large.db").string();
    for (const std::string& target : {database.Locator(), file}) {
        const Result made = Run({"create", target, "--size", "1000", "--passwords-file",
                                 (dir_ / "pw.txt").string()});
        ASSERT_EQ(made.code, 0) << stderr_;
    }
    const std::vector<std::string> tables = {
        "select * from korva_fis.empresa order by 1",
        "select * from korva_mat.grupo order by 1, 2",
        "select * from korva_ger.objeto_custo order by 1",
        "select * from korva_rh.funcionario order by 1",
        "select * from korva_ger.alcada_wf order by 1",
        "select * from korva_ger.alcada_wf_grupo order by 1",
        "select * from korva_ger.alcada_wf_grupo_valor order by 1",
        "select * from korva_ger.alcada_wf_custo order by 1",
        "select * from korva_ger.alcada_wf_custo_valor order by 1",
        "select count(*), sum(nivel) from korva_ger.workflow_item",
    };
    std::vector<std::string> args = {"sql", "", "--admin", "--json"};
    args.insert(args.end(), tables.begin(), tables.end());
    args[1] = file;
    const std::string onFile = Run(args).out;
    args[1] = database.Locator();
    const std::string onServer = Run(args).out;
    EXPECT_EQ(Lines(onFile).size(), tables.size()) << onFile;
    EXPECT_EQ(Lines(onFile)[3]["rows"].size(), 1000u);
    EXPECT_TRUE(onServer == onFile) << "the server's rows differ from the file's";
    Result r;
    r = Run({"sql", database.Locator(), "--user", "ANALISTA_COMPRAS", "--role", "--json",
             "select count(*) n from korva_rh.funcionario",
             "select count(*) from korva_ger.grupo_workflow where origem = 'A' and ativo = 1"},
            "", "ERPDB_PASSWORD=" + TestSecrets().analista);
    const auto out = Lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out << stderr_;
    EXPECT_EQ(out[0]["rows"][0][0], 1000);
    EXPECT_EQ(out[1]["rows"][0][0], 1);
}

TEST_F(ErpdbTool, AFailedCreateOnAServerLeavesNothingBehind) {
    REQUIRE_PG_CLUSTER();
    pgtest::Admin admin;
    const std::string fresh = "alcadas_test_" + std::to_string(getpid()) + "_erpdb_new";
    const std::string roles = "select rolname from pg_roles where rolname like '%@" + fresh + "'";
    // The configuration cannot be written (its folder would be a file): the create fails
    // after the database was made.
    std::ofstream(dir_ / "file") << "x";
    config_ = (dir_ / "file" / "config.json").string();
    Result r = Run({"create", pgtest::ClusterConnection() + " dbname=" + fresh});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(admin.Rows("select 1 from pg_database where datname = '" + fresh + "'").size(), 0u);
    EXPECT_EQ(admin.Rows(roles).size(), 0u);

    // A database that holds something already; the create fails on the name taken.
    pgtest::TestDatabase existing("_erpdb_old");
    pgtest::Admin inside(existing.name());
    inside.Exec(
        "create schema korva; create table korva.guardado (x int); "
        "insert into korva.guardado values (7)");
    SetUp();
    r = Run({"create", existing.Locator()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(inside.Rows("select x from korva.guardado"), std::vector<std::string>{"7"});
    EXPECT_EQ(inside.Rows("select nspname from pg_namespace where nspname like 'ora%' or "
                          "nspname like 'korva_%'"),
              std::vector<std::string>{});
    EXPECT_EQ(
        admin.Rows("select rolname from pg_roles where rolname like '%@" + existing.name() + "'"),
        std::vector<std::string>{});
}

}  // namespace
}  // namespace erp_test
