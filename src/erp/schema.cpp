#include "erp/schema.h"

#include <filesystem>
#include <iostream>

#include "erp/admin.h"
#include "erp/pg_routines.h"
#include "erp/routines.h"
#include "platform/base/exceptions.h"
#include "platform/db/locator.h"
#include "platform/db/pg_connection.h"
#include "platform/oracle/postgres/pg_names.h"
#include "platform/oracle/translation/sql_dialect.h"

namespace erp {
namespace {

// Tables in creation order. Sizes follow the ERP: codes of companies fit NUMBER(4),
// identifiers NUMBER(10), user names VARCHAR2(30) (Oracle's identifier length).
const char* const kTables[] = {
    // The ERP's per-user settings.
    R"(CREATE TABLE KORVA.USUARIO_PERMISSAO (
  USERNAME VARCHAR2(30) NOT NULL PRIMARY KEY,
  NO_INSERT NUMBER(1) DEFAULT 0 NOT NULL,
  NO_UPDATE NUMBER(1) DEFAULT 0 NOT NULL,
  NO_DELETE NUMBER(1) DEFAULT 0 NOT NULL,
  DATA_CRIACAO DATE
))",
    R"(CREATE TABLE KORVA.USUARIO_EMPRESA (
  USERNAME VARCHAR2(30) NOT NULL,
  CODIGO_EMPRESA NUMBER(4) NOT NULL,
  CONSTRAINT PK_USUARIO_EMPRESA PRIMARY KEY (USERNAME, CODIGO_EMPRESA)
))",
    // Master data the module reads.
    R"(CREATE TABLE KORVA_FIS.EMPRESA (
  CODIGO_EMPRESA NUMBER(4) NOT NULL PRIMARY KEY,
  RAZAO_SOCIAL VARCHAR2(60) NOT NULL,
  NOME_FANTASIA VARCHAR2(40),
  UF CHAR(2),
  CGC VARCHAR2(18)
))",
    R"(CREATE TABLE KORVA_MAT.FAMILIA (
  CODIGO_FAMILIA NUMBER(5) NOT NULL PRIMARY KEY,
  NOME VARCHAR2(60) NOT NULL
))",
    R"(CREATE TABLE KORVA_MAT.GRUPO (
  CODIGO_FAMILIA NUMBER(5) NOT NULL,
  CODIGO_GRUPO NUMBER(5) NOT NULL,
  NOME VARCHAR2(60) NOT NULL,
  CONSTRAINT PK_GRUPO PRIMARY KEY (CODIGO_FAMILIA, CODIGO_GRUPO)
))",
    R"(CREATE TABLE KORVA_GER.OBJETO_CUSTO (
  CODIGO_OBJETO_CUSTO NUMBER(9) NOT NULL PRIMARY KEY,
  DESCRICAO VARCHAR2(80) NOT NULL
))",
    R"(CREATE TABLE KORVA_RH.FUNCIONARIO (
  ID_ENTIDADE NUMBER(10) NOT NULL PRIMARY KEY,
  NOME VARCHAR2(70) NOT NULL,
  USERNAME VARCHAR2(30),
  SITUACAO CHAR(1) DEFAULT 'A' NOT NULL
))",
    // Approval rules.
    R"(CREATE TABLE KORVA_GER.ALCADA_WF (
  ID_ALCADA_WF NUMBER(10) NOT NULL PRIMARY KEY,
  DATA_CRIACAO DATE,
  USUARIO_CRIACAO VARCHAR2(30),
  DATA_ALTERACAO DATE,
  USUARIO_ALTERACAO VARCHAR2(30),
  CODIGO_EMPRESA NUMBER(4) NOT NULL,
  SITUACAO NUMBER(1) DEFAULT 0 NOT NULL,
  ATIVO NUMBER(1) DEFAULT 0 NOT NULL
))",
    R"(CREATE TABLE KORVA_GER.ALCADA_WF_GRUPO (
  ID_ALCADA_WF_GRUPO NUMBER(10) NOT NULL PRIMARY KEY,
  ID_ALCADA_WF NUMBER(10) NOT NULL,
  DATA_CRIACAO DATE,
  USUARIO_CRIACAO VARCHAR2(30),
  DATA_ALTERACAO DATE,
  USUARIO_ALTERACAO VARCHAR2(30),
  CODIGO_FAMILIA NUMBER(5) NOT NULL,
  CODIGO_GRUPO NUMBER(5) NOT NULL,
  ALCADA_VALOR NUMBER(1) DEFAULT 0,
  NIVEL_1 VARCHAR2(30),
  NIVEL_2 VARCHAR2(30),
  NIVEL_3 VARCHAR2(30),
  NIVEL_4 VARCHAR2(30),
  ALTERADO NUMBER(1)
))",
    R"(CREATE TABLE KORVA_GER.ALCADA_WF_GRUPO_VALOR (
  ID_ALCADA_WF_GRUPO_VALOR NUMBER(10) NOT NULL PRIMARY KEY,
  ID_ALCADA_WF_GRUPO NUMBER(10) NOT NULL,
  DATA_CRIACAO DATE,
  USUARIO_CRIACAO VARCHAR2(30),
  DATA_ALTERACAO DATE,
  USUARIO_ALTERACAO VARCHAR2(30),
  ALCADA_VALOR NUMBER(15,2),
  NIVEL_1 VARCHAR2(30),
  NIVEL_2 VARCHAR2(30),
  NIVEL_3 VARCHAR2(30),
  NIVEL_4 VARCHAR2(30),
  ALTERADO NUMBER(1)
))",
    R"(CREATE TABLE KORVA_GER.ALCADA_WF_CUSTO (
  ID_ALCADA_WF_CUSTO NUMBER(10) NOT NULL PRIMARY KEY,
  ID_ALCADA_WF NUMBER(10) NOT NULL,
  DATA_CRIACAO DATE,
  USUARIO_CRIACAO VARCHAR2(30),
  DATA_ALTERACAO DATE,
  USUARIO_ALTERACAO VARCHAR2(30),
  CODIGO_OBJETO_CUSTO NUMBER(9) NOT NULL,
  ALCADA_VALOR NUMBER(1) DEFAULT 0,
  NIVEL_1 VARCHAR2(30),
  NIVEL_2 VARCHAR2(30),
  NIVEL_3 VARCHAR2(30),
  NIVEL_4 VARCHAR2(30),
  ALTERADO NUMBER(1)
))",
    R"(CREATE TABLE KORVA_GER.ALCADA_WF_CUSTO_VALOR (
  ID_ALCADA_WF_CUSTO_VALOR NUMBER(10) NOT NULL PRIMARY KEY,
  ID_ALCADA_WF_CUSTO NUMBER(10) NOT NULL,
  DATA_CRIACAO DATE,
  USUARIO_CRIACAO VARCHAR2(30),
  DATA_ALTERACAO DATE,
  USUARIO_ALTERACAO VARCHAR2(30),
  ALCADA_VALOR NUMBER(15,2),
  NIVEL_1 VARCHAR2(30),
  NIVEL_2 VARCHAR2(30),
  NIVEL_3 VARCHAR2(30),
  NIVEL_4 VARCHAR2(30),
  ALTERADO NUMBER(1)
))",
    // Workflow configuration. A group bundles the workflows of one kind of document
    // (ID_TABELA_BASE 2: purchases of supplies); ORIGEM 'A' marks a group generated from
    // the approval rules (ID_ALCADA_WF names the rule set), anything else one configured
    // by hand. A workflow is one rule (or one value band of a rule); its items are the
    // approvers by level.
    R"(CREATE TABLE KORVA_GER.GRUPO_WORKFLOW (
  ID_GRUPO_WORKFLOW NUMBER(10) NOT NULL PRIMARY KEY,
  ID_TABELA_BASE NUMBER(5) NOT NULL,
  DESCRICAO VARCHAR2(100),
  CODIGO_EMPRESA NUMBER(4),
  ATIVO NUMBER(1) DEFAULT 1 NOT NULL,
  ORIGEM CHAR(1),
  ID_ALCADA_WF NUMBER(10),
  DATA_CRIACAO DATE,
  USUARIO_CRIACAO VARCHAR2(30)
))",
    R"(CREATE TABLE KORVA_GER.WORKFLOW (
  ID_WORKFLOW NUMBER(10) NOT NULL PRIMARY KEY,
  ID_GRUPO_WORKFLOW NUMBER(10) NOT NULL,
  DESCRICAO VARCHAR2(200),
  TIPO_COMPRA CHAR(1) NOT NULL,
  CODIGO_FAMILIA NUMBER(5),
  CODIGO_GRUPO NUMBER(5),
  CODIGO_OBJETO_CUSTO NUMBER(9),
  VALOR_INICIAL NUMBER(15,2),
  VALOR_FINAL NUMBER(15,2),
  ID_REGRA NUMBER(10),
  ID_FAIXA NUMBER(10)
))",
    R"(CREATE TABLE KORVA_GER.WORKFLOW_ITEM (
  ID_WORKFLOW_ITEM NUMBER(10) NOT NULL PRIMARY KEY,
  ID_WORKFLOW NUMBER(10) NOT NULL,
  NIVEL NUMBER(1) NOT NULL,
  USERNAME VARCHAR2(30) NOT NULL
))",
};

const char* const kIndexes[] = {
    "CREATE INDEX KORVA.IX_USUARIO_EMPRESA_EMP ON KORVA.USUARIO_EMPRESA (CODIGO_EMPRESA)",
    // A database user is one employee: the approvers' outer joins by user name rely on it.
    "CREATE UNIQUE INDEX KORVA_RH.IX_FUNCIONARIO_USERNAME ON KORVA_RH.FUNCIONARIO (USERNAME)",
    "CREATE INDEX KORVA_GER.IX_ALCADA_WF_EMPRESA ON KORVA_GER.ALCADA_WF (CODIGO_EMPRESA)",
    "CREATE INDEX KORVA_GER.IX_ALCADA_WF_GRUPO_WF ON KORVA_GER.ALCADA_WF_GRUPO (ID_ALCADA_WF)",
    "CREATE INDEX KORVA_GER.IX_ALCADA_WF_GRUPO_FG ON KORVA_GER.ALCADA_WF_GRUPO "
    "(CODIGO_FAMILIA, CODIGO_GRUPO)",
    "CREATE INDEX KORVA_GER.IX_ALCADA_WF_GRUPO_VALOR ON KORVA_GER.ALCADA_WF_GRUPO_VALOR "
    "(ID_ALCADA_WF_GRUPO)",
    "CREATE INDEX KORVA_GER.IX_ALCADA_WF_CUSTO_WF ON KORVA_GER.ALCADA_WF_CUSTO (ID_ALCADA_WF)",
    "CREATE INDEX KORVA_GER.IX_ALCADA_WF_CUSTO_OC ON KORVA_GER.ALCADA_WF_CUSTO "
    "(CODIGO_OBJETO_CUSTO)",
    "CREATE INDEX KORVA_GER.IX_ALCADA_WF_CUSTO_VALOR ON KORVA_GER.ALCADA_WF_CUSTO_VALOR "
    "(ID_ALCADA_WF_CUSTO)",
    // One rule per purchase in a rule set (see AddRuleKeys).
    "CREATE UNIQUE INDEX KORVA_GER.UX_ALCADA_WF_GRUPO_PAR ON KORVA_GER.ALCADA_WF_GRUPO "
    "(ID_ALCADA_WF, CODIGO_FAMILIA, CODIGO_GRUPO)",
    "CREATE UNIQUE INDEX KORVA_GER.UX_ALCADA_WF_CUSTO_OBJETO ON KORVA_GER.ALCADA_WF_CUSTO "
    "(ID_ALCADA_WF, CODIGO_OBJETO_CUSTO)",
    "CREATE INDEX KORVA_GER.IX_GRUPO_WORKFLOW_BASE ON KORVA_GER.GRUPO_WORKFLOW "
    "(ID_TABELA_BASE, ATIVO)",
    "CREATE INDEX KORVA_GER.IX_GRUPO_WORKFLOW_ALCADA ON KORVA_GER.GRUPO_WORKFLOW (ID_ALCADA_WF)",
    "CREATE INDEX KORVA_GER.IX_WORKFLOW_GRUPO ON KORVA_GER.WORKFLOW (ID_GRUPO_WORKFLOW)",
    "CREATE INDEX KORVA_GER.IX_WORKFLOW_ITEM_WF ON KORVA_GER.WORKFLOW_ITEM (ID_WORKFLOW)",
};

// What the role may do. The module reads the master data, maintains the rule tables,
// and on deactivation reads and empties the generated workflow group.
const char* const kGrants[] = {
    "GRANT SELECT ON KORVA_FIS.EMPRESA TO KORVA_USER",
    "GRANT SELECT ON KORVA_MAT.FAMILIA TO KORVA_USER",
    "GRANT SELECT ON KORVA_MAT.GRUPO TO KORVA_USER",
    "GRANT SELECT ON KORVA_GER.OBJETO_CUSTO TO KORVA_USER",
    "GRANT SELECT ON KORVA_RH.FUNCIONARIO TO KORVA_USER",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON KORVA_GER.ALCADA_WF TO KORVA_USER",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON KORVA_GER.ALCADA_WF_GRUPO TO KORVA_USER",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON KORVA_GER.ALCADA_WF_GRUPO_VALOR TO KORVA_USER",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON KORVA_GER.ALCADA_WF_CUSTO TO KORVA_USER",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON KORVA_GER.ALCADA_WF_CUSTO_VALOR TO KORVA_USER",
    "GRANT SELECT, UPDATE ON KORVA_GER.GRUPO_WORKFLOW TO KORVA_USER",
    "GRANT SELECT, DELETE ON KORVA_GER.WORKFLOW TO KORVA_USER",
    "GRANT SELECT, DELETE ON KORVA_GER.WORKFLOW_ITEM TO KORVA_USER",
    "GRANT EXECUTE ON KORVA.SET_NLS_PARAMETERS TO KORVA_USER",
    "GRANT EXECUTE ON KORVA.PKG_KORVA TO KORVA_USER",
    "GRANT EXECUTE ON KORVA.PERMISSAO_EMPRESA TO KORVA_USER",
    "GRANT EXECUTE ON KORVA_GER.PKG_REGRAS_WORKFLOW TO KORVA_USER",
    "GRANT EXECUTE ON KORVA_GER.REGRAS_WORKFLOW TO KORVA_USER",
};

}  // namespace

const std::vector<std::string>& SchemaNames() {
    static const std::vector<std::string> names = {"KORVA", "KORVA_FIS", "KORVA_MAT", "KORVA_GER",
                                                   "KORVA_RH"};
    return names;
}

const std::vector<std::string>& SequenceNames() {
    static const std::vector<std::string> names = {
        "KORVA_GER.SQ_ALCADA_WF",
        "KORVA_GER.SQ_ALCADA_WF_GRUPO",
        "KORVA_GER.SQ_ALCADA_WF_GRUPO_VALOR",
        "KORVA_GER.SQ_ALCADA_WF_CUSTO",
        "KORVA_GER.SQ_ALCADA_WF_CUSTO_VALOR",
        "KORVA_GER.SQ_GRUPO_WORKFLOW",
        "KORVA_GER.SQ_WORKFLOW",
        "KORVA_GER.SQ_WORKFLOW_ITEM",
    };
    return names;
}

void CreateTables(oracle::Session& admin) {
    for (const char* ddl : kTables) admin.Execute(ddl);
    for (const char* ddl : kIndexes) admin.Execute(ddl);
}

void CreateSchemaObjects(oracle::Session& admin, const std::string& rolePassword) {
    RegisterRoutines();
    for (const std::string& schema : SchemaNames())
        admin.Execute("CREATE USER " + schema + " NO AUTHENTICATION");
    CreateTables(admin);
    // On a server the routines are its functions, which the grants below name.
    if (oracle::OnServer(admin)) InstallServerRoutines(admin);
    CreateRole(admin, rolePassword);
}

void CreateSequences(oracle::Session& admin, const SequenceStarts& starts) {
    for (const std::string& name : SequenceNames()) {
        const auto it = starts.find(name);
        const int64_t start = it == starts.end() ? 1 : it->second;
        // Each reservation of values is a write to disk. The sequences drawn for every
        // generated or copied row (workflows, their items, copied rules and bands) reserve
        // 1,000 values at a time; the rule set and workflow group sequences, drawn once per
        // run, keep Oracle's default of 20.
        const bool perRow =
            name != "KORVA_GER.SQ_ALCADA_WF" && name != "KORVA_GER.SQ_GRUPO_WORKFLOW";
        admin.Execute("CREATE SEQUENCE " + name + " START WITH " + std::to_string(start) +
                      " INCREMENT BY 1 CACHE " + (perRow ? "1000" : "20"));
    }
}

void GrantRolePrivileges(oracle::Session& admin) {
    for (const char* ddl : kGrants) admin.Execute(ddl);
    // Only the rule sequences are drawn by the module; the workflow ones by the routines.
    for (size_t i = 0; i < 5; ++i)
        admin.Execute("GRANT SELECT ON " + SequenceNames()[i] + " TO KORVA_USER");
}

std::vector<DuplicateRules> FindDuplicateRules(oracle::Session& session) {
    std::vector<DuplicateRules> out;
    for (const bool stock : {true, false}) {
        const std::string table = stock ? "KORVA_GER.ALCADA_WF_GRUPO" : "KORVA_GER.ALCADA_WF_CUSTO";
        const std::string key = stock ? "ID_ALCADA_WF_GRUPO" : "ID_ALCADA_WF_CUSTO";
        const std::string codes =
            stock ? "R.CODIGO_FAMILIA, R.CODIGO_GRUPO" : "R.CODIGO_OBJETO_CUSTO, 0";
        // Rules whose pair another rule of the same rule set has, by pair then rule.
        const oracle::Rows rows = session.Query(
            "SELECT R.ID_ALCADA_WF, A.CODIGO_EMPRESA, " + codes + ", R." + key + " FROM " + table +
            " R, KORVA_GER.ALCADA_WF A WHERE A.ID_ALCADA_WF(+) = R.ID_ALCADA_WF AND "
            "EXISTS (SELECT 1 FROM " +
            table + " O WHERE O.ID_ALCADA_WF = R.ID_ALCADA_WF AND O." + key + " <> R." + key +
            " AND " +
            (stock ? "O.CODIGO_FAMILIA = R.CODIGO_FAMILIA AND O.CODIGO_GRUPO = R.CODIGO_GRUPO"
                   : "O.CODIGO_OBJETO_CUSTO = R.CODIGO_OBJETO_CUSTO") +
            ") ORDER BY 1, 3, 4, 5");
        for (const auto& r : rows.rows) {
            const int64_t set = r[0].AsInteger(), code = r[2].AsInteger(), group = r[3].AsInteger();
            if (out.empty() || out.back().stock != stock || out.back().ruleSet != set ||
                out.back().code != code || out.back().group != group)
                out.push_back(DuplicateRules{
                    stock, set, r[1].IsNull() ? 0 : r[1].AsInteger(), code, group, {}});
            out.back().ruleIds.push_back(r[4].AsInteger());
        }
    }
    return out;
}

std::vector<DuplicateRules> AddRuleKeys(oracle::Session& admin) {
    std::vector<DuplicateRules> found = FindDuplicateRules(admin);
    if (!found.empty()) return found;
    for (const char* ddl : kIndexes) {
        const std::string text = ddl;
        if (text.find("KORVA_GER.UX_ALCADA_WF_") == std::string::npos) continue;
        try {
            admin.Execute(text);
        } catch (const sys::Exception& e) {
            // Made already: ORA-00955 on a file; a server reports its own SQLSTATE 42P07.
            const auto* db = dynamic_cast<const sys::EDatabaseError*>(&e);
            const bool made = (db != nullptr && db->ErrorCode() == 955) ||
                              e.Message().find("42P07") != std::string::npos;
            if (!made) throw;
        }
    }
    return found;
}

void RemoveDatabaseFiles(const std::string& path) {
    for (const std::string& f : oracle::DatabaseFiles(path)) {
        std::error_code ec;
        std::filesystem::remove(f, ec);
    }
}

namespace {

// The owner of the database that `target` names on its server; empty when there is no
// such database.
std::string ServerDatabaseOwner(const std::string& target) {
    const std::string name = oracle::PgDatabaseName(target);
    db::PgConnection admin(target, nullptr, nullptr, "postgres");
    const char* params[] = {name.c_str()};
    db::PgResult r = admin.Params(
        "SELECT pg_catalog.pg_get_userbyid(datdba) FROM pg_catalog.pg_database "
        "WHERE datname = $1",
        1, params);
    return PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
}

// The roles of the engine's database `name` (its owner, users and roles): "...@name".
std::vector<std::string> DatabaseRoles(db::PgConnection& c, const std::string& name) {
    const std::string suffix = "@" + name;
    const char* params[] = {suffix.c_str()};
    db::PgResult r = c.Params(
        "SELECT rolname FROM pg_catalog.pg_roles WHERE right(rolname, length($1)) = $1", 1, params);
    std::vector<std::string> roles;
    for (int i = 0; i < PQntuples(r.get()); ++i) roles.push_back(PQgetvalue(r.get(), i, 0));
    return roles;
}

}  // namespace

CreateUndo::CreateUndo(std::string path) : path_(std::move(path)) {
    const db::Locator l = db::ParseLocator(path_);
    server_ = l.kind == db::LocatorKind::PostgreSQL;
    if (server_) previousOwner_ = ServerDatabaseOwner(l.target);
}

void CreateUndo::Run() const noexcept {
    if (!server_) return RemoveDatabaseFiles(path_);
    try {
        const std::string target = db::ParseLocator(path_).target;
        const std::string name = oracle::PgDatabaseName(target);
        if (!previousOwner_.empty()) {
            // The database stays: it goes back to its owner, what the engine's roles own in
            // it is dropped, then the roles.
            db::PgConnection c(target, nullptr, nullptr);
            c.Command("ALTER DATABASE " + oracle::QuoteIdentifier(name) + " OWNER TO " +
                      oracle::QuoteIdentifier(previousOwner_));
            for (const std::string& role : DatabaseRoles(c, name))
                c.Command("DROP OWNED BY " + oracle::QuoteIdentifier(role) + " CASCADE");
            for (const std::string& role : DatabaseRoles(c, name))
                c.Command("DROP ROLE " + oracle::QuoteIdentifier(role));
            return;
        }
        db::PgConnection admin(target, nullptr, nullptr, "postgres");
        admin.Command("DROP DATABASE IF EXISTS " + oracle::QuoteIdentifier(name) + " WITH (FORCE)");
        for (const std::string& role : DatabaseRoles(admin, name))
            admin.Command("DROP ROLE " + oracle::QuoteIdentifier(role));
    } catch (const sys::Exception& e) {
        std::cerr << "The half-made database could not be removed: " << e.Message() << "\n";
    }
}

void CreateEmptyDatabase(const std::string& path, const std::string& rolePassword) {
    const CreateUndo undo(path);
    oracle::CreateDatabase(path);
    try {
        auto admin = oracle::Session::OpenAdministrative(path);
        CreateSchemaObjects(*admin, rolePassword);
        CreateSequences(*admin);
        GrantRolePrivileges(*admin);
    } catch (...) {
        // A half-built database is of no use to anyone: leave nothing of it behind.
        undo.Run();
        throw;
    }
}

}  // namespace erp
