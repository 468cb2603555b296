/*
 * Implements the ERP's stored routines as C++ bodies that run SQL through a RoutineContext, and
 * registers them under their qualified names. Each body takes its arguments by position, works as
 * the session's user, and returns a Variant that is empty for procedures. The company chosen for a
 * session is shared between calls as package state. The two larger routines turn a rule set into
 * approval workflows and copy a rule set to another company; they report refusals as numbered
 * application errors. RegisterRoutines ties names, parameter lists and bodies together, so the
 * order of names there must match the argument positions read here.
 */
#include "erp/routines.h"

// GCC 12 reports a false "maybe uninitialized" on copies of sys::Variant's std::variant
// member when a Variant is built from a whole number and copied into bind lists.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cmath>
#include <optional>
#include <vector>

#include "erp/pg_routines.h"
#include "platform/base/variant.h"
#include "platform/oracle/engine.h"
#include "rules/approval_rules.h"
#include "rules/rule_reader.h"

namespace erp {
namespace {

using oracle::Binds;
using oracle::RoutineContext;
using sys::Variant;

// The value of a numeric argument as a whole number; nullopt for null or a fraction.
std::optional<int64_t> WholeNumber(const Variant& v) {
    if (v.IsNull()) return std::nullopt;
    double d = 0;
    // Text that is not a number counts as no value, so that each caller can answer with its own
    // error or default.
    try {
        d = v.AsFloat();
    } catch (const sys::Exception&) {
        return std::nullopt;
    }
    // The limit lies just under 2^53 (about 9.007e15), below which a double holds every whole
    // number exactly, so the cast loses nothing. 12.0 passes as 12; 12.5, an infinity and 1e16
    // give nullopt.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e15) return std::nullopt;
    return static_cast<int64_t>(d);
}

// The one source of the user name for both the permission queries and the USUARIO_CRIACAO columns,
// so no routine takes it as an argument.
std::string SessionUser(RoutineContext& ctx) {
    return ctx.session().User();
}

// A sequence name cannot be a bind variable, so it is spliced into the SQL; callers pass constants
// from this code, and must go on doing so. A result without a row throws from at().
int64_t NextValue(RoutineContext& ctx, const std::string& sequence) {
    const oracle::Rows r = ctx.Query("SELECT " + sequence + ".NEXTVAL FROM DUAL");
    return r.rows.at(0).at(0).AsInteger();
}

// Expects a query whose first column is the count; a result without rows counts as 0.
int64_t Count(RoutineContext& ctx, const std::string& sql, const Binds& binds) {
    const oracle::Rows r = ctx.Query(sql, binds);
    return r.rows.empty() ? 0 : r.rows[0][0].AsInteger();
}

// ---- KORVA -------------------------------------------------------------------------

Variant SetNlsParameters(RoutineContext& ctx) {
    // Dates read or written as text without a format follow the Brazilian habit.
    ctx.Execute("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'");
    // The ALTER SESSION above covers the date format alone. Language, territory and separators are
    // recorded as package state under their own keys, and the date format is recorded again there,
    // so the two date formats must be changed together.
    oracle::Session& s = ctx.session();
    s.SetPackageState(kNlsLanguageKey, Variant("BRAZILIAN PORTUGUESE"));
    s.SetPackageState(kNlsTerritoryKey, Variant("BRAZIL"));
    s.SetPackageState(kNlsDateFormatKey, Variant("DD/MM/YYYY"));
    // The decimal separator comes first and the group separator second, so 1234.5 is written
    // 1.234,5.
    s.SetPackageState(kNlsNumericCharactersKey, Variant(",."));
    return {};
}

// Stores the session's company. Null clears it, and the whole numbers 0 to 9999 are accepted; -1,
// 10000 and 12.5 raise -20001. The error is raised before the state is written, so a refused code
// leaves the earlier company in place.
Variant SetEmpresa(RoutineContext& ctx) {
    const Variant& arg = ctx.Arg(0);
    if (arg.IsNull()) {
        ctx.session().SetPackageState(kEmpresaStateKey, Variant());
        return {};
    }
    const auto code = WholeNumber(arg);
    if (!code || *code < 0 || *code > 9999)
        oracle::RaiseApplicationError(-20001, "Código de empresa inválido: " + arg.AsString());
    ctx.session().SetPackageState(kEmpresaStateKey, Variant(*code));
    return {};
}

// Gives back what SetEmpresa stored: a whole number, or null once the company has been cleared.
Variant GetEmpresa(RoutineContext& ctx) {
    return ctx.session().GetPackageState(kEmpresaStateKey);
}

// The column name is spliced into the SQL and comes from the fixed list in RegisterRoutines; the
// user name is bound. A user without a row gets null rather than 0, which lets a caller tell a
// missing row from a flag that is off.
Variant PermissionFlag(RoutineContext& ctx, const char* column) {
    const oracle::Rows r = ctx.Query(
        std::string("SELECT ") + column + " FROM KORVA.USUARIO_PERMISSAO WHERE USERNAME = :u",
        {{"u", Variant(SessionUser(ctx))}});
    if (r.rows.empty()) return {};
    return r.rows[0][0];
}

Variant PermissaoEmpresa(RoutineContext& ctx) {
    const auto code = WholeNumber(ctx.Arg(0));
    // A null or fractional code answers 0, the same as a company the user does not have, instead
    // of raising an error.
    if (!code) return Variant(int64_t{0});
    const int64_t n = Count(ctx,
                            "SELECT COUNT(*) FROM KORVA.USUARIO_EMPRESA "
                            "WHERE USERNAME = :u AND CODIGO_EMPRESA = :c",
                            {{"u", Variant(SessionUser(ctx))}, {"c", Variant(*code)}});
    return Variant(int64_t{n > 0 ? 1 : 0});
}

// ---- KORVA_GER.PKG_REGRAS_WORKFLOW.GERAR_REGRAS --------------------------------------

using Levels = rules::Approvers;

// Writes one workflow and one item per approver level that holds a user name.
void WriteWorkflow(RoutineContext& ctx, int64_t groupId, const std::string& kind,
                   const std::string& description, const Binds& keys, int64_t ruleId,
                   const Variant& bandId, const Variant& from, const Variant& to,
                   const Levels& levels) {
    // Drawn before the insert because both the workflow row and its items below carry this id.
    const int64_t wfId = NextValue(ctx, "KORVA_GER.SQ_WORKFLOW");
    Binds b = {{"id", Variant(wfId)},
               {"grupo", Variant(groupId)},
               {"descricao", Variant(description)},
               {"tipo", Variant(kind)},
               {"regra", Variant(ruleId)},
               {"faixa", bandId},
               {"inicial", from},
               {"final", to}};
    // The statement names three binds that the list above lacks: familia, grupo_material and
    // objeto. The caller's keys must supply all of them, with null for those that do not apply.
    b.insert(b.end(), keys.begin(), keys.end());
    ctx.Execute(
        "INSERT INTO KORVA_GER.WORKFLOW (ID_WORKFLOW, ID_GRUPO_WORKFLOW, DESCRICAO, "
        "TIPO_COMPRA, CODIGO_FAMILIA, CODIGO_GRUPO, CODIGO_OBJETO_CUSTO, VALOR_INICIAL, "
        "VALOR_FINAL, ID_REGRA, ID_FAIXA) VALUES (:id, :grupo, :descricao, :tipo, :familia, "
        ":grupo_material, :objeto, :inicial, :final, :regra, :faixa)",
        b);
    // Levels are numbered 1 to 4 but stored at 0 to 3. An empty level is skipped without
    // renumbering the rest: users at the first and third places give items with NIVEL 1 and 3. If
    // all four are empty, the workflow row stands without items.
    for (int level = 1; level <= 4; ++level) {
        const std::string& user = levels[static_cast<size_t>(level - 1)];
        if (user.empty()) continue;
        ctx.Execute(
            "INSERT INTO KORVA_GER.WORKFLOW_ITEM (ID_WORKFLOW_ITEM, ID_WORKFLOW, NIVEL, "
            "USERNAME) VALUES (KORVA_GER.SQ_WORKFLOW_ITEM.NEXTVAL, :wf, :nivel, :usuario)",
            {{"wf", Variant(wfId)}, {"nivel", Variant(level)}, {"usuario", Variant(user)}});
    }
}

// The workflows of one rule: one per stretch of amounts that the rule enforces (the rule
// itself, or each of its value bands), as the shared matching logic defines them.
void WriteRuleWorkflows(RoutineContext& ctx, int64_t groupId, const rules::Rule& rule) {
    const bool stock = rule.kind == rules::Kind::Stock;
    const std::string kind = stock ? "E" : "D";
    const std::string description =
        stock ? "Estoque - família " + std::to_string(rule.family) + ", grupo " +
                    std::to_string(rule.group)
              : "Aplicação direta - objeto de custo " + std::to_string(rule.costObject);
    // The keys that the other kind of rule uses are bound as null, so one INSERT in WriteWorkflow
    // serves both kinds.
    const Binds keys = stock ? Binds{{"familia", Variant(rule.family)},
                                     {"grupo_material", Variant(rule.group)},
                                     {"objeto", Variant()}}
                             : Binds{{"familia", Variant()},
                                     {"grupo_material", Variant()},
                                     {"objeto", Variant(rule.costObject)}};
    for (const rules::Stretch& s : rules::Stretches(rule)) {
        // A stretch without an upper end is stored with null band, start and end, and its
        // description carries no amount.
        if (!s.to) {
            WriteWorkflow(ctx, groupId, kind, description, keys, rule.id, Variant(), Variant(),
                          Variant(), s.levels);
            continue;
        }
        // Stretches count in cents while the table holds reais: a stretch from 50000 to 150000 is
        // stored as 500.00 to 1500.00. The upper end is also added to the description, which tells
        // apart the workflows of one rule's bands.
        WriteWorkflow(ctx, groupId, kind, description + " até R$ " + rules::Reais(*s.to), keys,
                      rule.id, Variant(s.bandId), Variant(static_cast<double>(s.from) / 100.0),
                      Variant(static_cast<double>(*s.to) / 100.0), s.levels);
    }
}

// Rebuilds the generated workflows of one rule set in a fixed order: find the set, delete what was
// generated earlier, insert a new group, read and check the rules, then write their workflows
// under that group.
Variant GerarRegras(RoutineContext& ctx) {
    const Variant& idArg = ctx.Arg(0);
    const auto id = WholeNumber(idArg);
    // Built from the argument as passed, since the same text serves both an id that is not a whole
    // number and one that matches no rule set.
    const std::string notFound = "Regras de alçada " + idArg.AsString() + " não encontradas.";
    if (!id) oracle::RaiseApplicationError(-20001, notFound);
    const Variant rid(*id);
    const oracle::Rows set = ctx.Query(
        "SELECT CODIGO_EMPRESA FROM KORVA_GER.ALCADA_WF WHERE ID_ALCADA_WF = :id", {{"id", rid}});
    if (set.rows.empty()) oracle::RaiseApplicationError(-20001, notFound);
    // The company comes from the rule set itself, not from the company chosen in the session.
    const Variant empresa = set.rows[0][0];
    const std::string user = SessionUser(ctx);

    // Replace the configuration generated before for this rule set or this company.
    const std::string oldGroups =
        "SELECT G.ID_GRUPO_WORKFLOW FROM KORVA_GER.GRUPO_WORKFLOW G "
        "WHERE G.ID_TABELA_BASE = 2 AND G.ORIGEM = 'A' "
        "AND (G.ID_ALCADA_WF = :id OR G.CODIGO_EMPRESA = :empresa)";
    // Matching the company as well as the rule set also removes groups generated from another rule
    // set of the same company.
    const Binds oldBinds = {{"id", rid}, {"empresa", empresa}};
    // The deletes go from items to workflows to groups. The first two find their rows through the
    // group table, so deleting the groups first would leave the subqueries empty and the dependent
    // rows behind.
    ctx.Execute(
        "DELETE FROM KORVA_GER.WORKFLOW_ITEM WHERE ID_WORKFLOW IN (SELECT W.ID_WORKFLOW FROM "
        "KORVA_GER.WORKFLOW W WHERE W.ID_GRUPO_WORKFLOW IN (" +
            oldGroups + "))",
        oldBinds);
    ctx.Execute("DELETE FROM KORVA_GER.WORKFLOW WHERE ID_GRUPO_WORKFLOW IN (" + oldGroups + ")",
                oldBinds);
    // Repeats the condition of oldGroups, and the two must stay the same. ID_TABELA_BASE = 2 and
    // ORIGEM = 'A' are also the values the INSERT below writes, which keeps the deletes to groups
    // marked like those made here.
    ctx.Execute(
        "DELETE FROM KORVA_GER.GRUPO_WORKFLOW WHERE ID_TABELA_BASE = 2 AND ORIGEM = 'A' "
        "AND (ID_ALCADA_WF = :id OR CODIGO_EMPRESA = :empresa)",
        oldBinds);

    const int64_t groupId = NextValue(ctx, "KORVA_GER.SQ_GRUPO_WORKFLOW");
    ctx.Execute(
        "INSERT INTO KORVA_GER.GRUPO_WORKFLOW (ID_GRUPO_WORKFLOW, ID_TABELA_BASE, DESCRICAO, "
        "CODIGO_EMPRESA, ATIVO, ORIGEM, ID_ALCADA_WF, DATA_CRIACAO, USUARIO_CRIACAO) "
        "VALUES (:id, 2, :descricao, :empresa, 1, 'A', :alcada, SYSDATE, :usuario)",
        {{"id", Variant(groupId)},
         {"descricao", Variant("Alçadas de Compras Suprimentos - empresa " + empresa.AsString())},
         {"empresa", empresa},
         {"alcada", rid},
         {"usuario", Variant(user)}});

    // Every rule and band as the shared matching logic reads them; a band without a
    // positive amount would leave a gap in the amounts, so nothing is generated (the
    // rule-set check reports the same list of bands).
    const rules::RuleSet ruleSet =
        rules::ReadRuleSet([&ctx](const std::string& sql,
                                  const rules::QueryBinds& b) { return ctx.Query(sql, b).rows; },
                           *id);
    // This check comes after the deletes and the group's insert, so when it raises, the earlier
    // configuration remains only if those changes are rolled back.
    const std::vector<rules::Refusal> refused = rules::GenerationRefusals(ruleSet);
    // The message names the first refused band even if the list holds several, so correcting that
    // one may bring up the next.
    if (!refused.empty())
        oracle::RaiseApplicationError(
            -20005, "Faixa de valor " + std::to_string(refused.front().band->id) +
                        " sem valor de alçada maior que zero; corrija-a antes de aplicar "
                        "as regras.");
    // All the workflows share the group inserted above; a rule set without rules leaves that group
    // empty.
    for (const rules::Rule& rule : ruleSet.rules) WriteRuleWorkflows(ctx, groupId, rule);
    return {};
}

// ---- KORVA_GER.REGRAS_WORKFLOW.COPIAR_REGRAS ------------------------------------------

// Copies the rules of one kind with their value bands into the new rule set, each in the
// order of its keys (the new keys are drawn in that order).
void CopyRules(RoutineContext& ctx, const Variant& source, const Variant& target,
               const Variant& user, const std::string& ruleTable, const std::string& ruleKey,
               const std::string& ruleSequence, const std::string& keyColumns,
               const std::string& bandTable, const std::string& bandKey,
               const std::string& bandSequence) {
    // Table, key and sequence names are spliced into the SQL and come from the constants in
    // CopiarRegras. The old keys are read in full before the loop inserts into the same table, so
    // the new rows are not visited as sources.
    const oracle::Rows rules = ctx.Query("SELECT " + ruleKey + " FROM " + ruleTable +
                                             " WHERE ID_ALCADA_WF = :id ORDER BY " + ruleKey,
                                         {{"id", source}});
    for (const auto& row : rules.rows) {
        const Variant newId(NextValue(ctx, ruleSequence));
        // The row is copied inside the database. keyColumns stands in both the column list and the
        // SELECT, which keeps the values lined up with their columns. The copy gets a new key,
        // set, date and user, and ALTERADO is 1 whatever the source held.
        ctx.Execute("INSERT INTO " + ruleTable + " (" + ruleKey +
                        ", ID_ALCADA_WF, DATA_CRIACAO, USUARIO_CRIACAO, " + keyColumns +
                        ", ALCADA_VALOR, NIVEL_1, NIVEL_2, NIVEL_3, NIVEL_4, ALTERADO) "
                        "SELECT :novo, :destino, SYSDATE, :usuario, " +
                        keyColumns + ", ALCADA_VALOR, NIVEL_1, NIVEL_2, NIVEL_3, NIVEL_4, 1 FROM " +
                        ruleTable + " WHERE " + ruleKey + " = :antigo",
                    {{"novo", newId}, {"destino", target}, {"usuario", user}, {"antigo", row[0]}});
        // The band table refers to its rule by a column with the same name as the rule table's
        // key, so ruleKey serves both tables.
        const oracle::Rows bands =
            ctx.Query("SELECT " + bandKey + " FROM " + bandTable + " WHERE " + ruleKey +
                          " = :antigo ORDER BY " + bandKey,
                      {{"antigo", row[0]}});
        // Bands are looked up by the old rule's key but written with the new one: if rule 40 with
        // bands 7 and 9 becomes rule 101, its bands get two fresh keys, in that order, and both
        // point to 101.
        for (const auto& band : bands.rows)
            ctx.Execute("INSERT INTO " + bandTable + " (" + bandKey + ", " + ruleKey +
                            ", DATA_CRIACAO, USUARIO_CRIACAO, ALCADA_VALOR, NIVEL_1, NIVEL_2, "
                            "NIVEL_3, NIVEL_4, ALTERADO) SELECT :faixa, :novo, SYSDATE, :usuario, "
                            "ALCADA_VALOR, NIVEL_1, NIVEL_2, NIVEL_3, NIVEL_4, 1 FROM " +
                            bandTable + " WHERE " + bandKey + " = :antiga",
                        {{"faixa", Variant(NextValue(ctx, bandSequence))},
                         {"novo", newId},
                         {"usuario", user},
                         {"antiga", band[0]}});
    }
}

// Copies a rule set to a company that has none. The four checks, with errors -20001 to -20004, all
// come before the first sequence value and insert, so a refused call has written nothing.
Variant CopiarRegras(RoutineContext& ctx) {
    const Variant& srcArg = ctx.Arg(0);
    const Variant& destArg = ctx.Arg(1);
    const auto src = WholeNumber(srcArg);
    // An argument that is not a whole number yields an empty result here, so it meets the same
    // error as an id that does not exist.
    const oracle::Rows source =
        src ? ctx.Query("SELECT ATIVO FROM KORVA_GER.ALCADA_WF WHERE ID_ALCADA_WF = :id",
                        {{"id", Variant(*src)}})
            : oracle::Rows{};
    if (source.rows.empty())
        oracle::RaiseApplicationError(
            -20001, "Regras de alçada de origem " + srcArg.AsString() + " não encontradas.");

    const auto dest = WholeNumber(destArg);
    // The test of dest must come first: it stops the evaluation before *dest is read from an empty
    // optional.
    if (!dest || Count(ctx, "SELECT COUNT(*) FROM KORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :c",
                       {{"c", Variant(*dest)}}) == 0)
        oracle::RaiseApplicationError(-20002,
                                      "Empresa destino " + destArg.AsString() + " não cadastrada.");
    const Variant destino(*dest);
    // Rule sets are counted whatever their ATIVO value, so an inactive one also blocks the copy.
    if (Count(ctx, "SELECT COUNT(*) FROM KORVA_GER.ALCADA_WF WHERE CODIGO_EMPRESA = :c",
              {{"c", destino}}) > 0)
        oracle::RaiseApplicationError(-20003, "Empresa destino " + destino.AsString() +
                                                  " já possui regras de alçada cadastradas.");
    const Variant user(SessionUser(ctx));
    if (Count(ctx,
              "SELECT COUNT(*) FROM KORVA.USUARIO_EMPRESA WHERE USERNAME = :u "
              "AND CODIGO_EMPRESA = :c",
              {{"u", user}, {"c", destino}}) == 0)
        oracle::RaiseApplicationError(
            -20004, "Usuário sem permissão para a empresa destino " + destino.AsString() + ".");

    // The new set starts with SITUACAO 0 and takes ATIVO from the source. Its row goes in before
    // the rules, which carry its id.
    const Variant newSet(NextValue(ctx, "KORVA_GER.SQ_ALCADA_WF"));
    ctx.Execute(
        "INSERT INTO KORVA_GER.ALCADA_WF (ID_ALCADA_WF, DATA_CRIACAO, USUARIO_CRIACAO, "
        "CODIGO_EMPRESA, SITUACAO, ATIVO) VALUES (:id, SYSDATE, :usuario, :empresa, 0, :ativo)",
        {{"id", newSet}, {"usuario", user}, {"empresa", destino}, {"ativo", source.rows[0][0]}});
    // src holds a value here, because without one the source rows would have been empty and the
    // first check would have raised.
    const Variant srcId(*src);
    // Rules keyed by family and group are copied first, then those keyed by cost object, each with
    // its own tables and sequences. No workflow is generated for the new set here; that takes a
    // GERAR_REGRAS call with its id.
    CopyRules(ctx, srcId, newSet, user, "KORVA_GER.ALCADA_WF_GRUPO", "ID_ALCADA_WF_GRUPO",
              "KORVA_GER.SQ_ALCADA_WF_GRUPO", "CODIGO_FAMILIA, CODIGO_GRUPO",
              "KORVA_GER.ALCADA_WF_GRUPO_VALOR", "ID_ALCADA_WF_GRUPO_VALOR",
              "KORVA_GER.SQ_ALCADA_WF_GRUPO_VALOR");
    CopyRules(ctx, srcId, newSet, user, "KORVA_GER.ALCADA_WF_CUSTO", "ID_ALCADA_WF_CUSTO",
              "KORVA_GER.SQ_ALCADA_WF_CUSTO", "CODIGO_OBJETO_CUSTO",
              "KORVA_GER.ALCADA_WF_CUSTO_VALOR", "ID_ALCADA_WF_CUSTO_VALOR",
              "KORVA_GER.SQ_ALCADA_WF_CUSTO_VALOR");
    return {};
}

// The names in params follow the positions the body reads: the first is Arg(0), the second Arg(1).
oracle::RoutineDef Procedure(std::string name, std::vector<std::string> params,
                             std::function<Variant(RoutineContext&)> body) {
    oracle::RoutineDef d;
    d.name = std::move(name);
    d.isFunction = false;
    d.params = std::move(params);
    d.body = std::move(body);
    return d;
}

// Every function registered through this helper declares the same decimal result type, including
// the flags and the 0 or 1 of PERMISSAO_EMPRESA.
oracle::RoutineDef Function(std::string name, std::vector<std::string> params,
                            std::function<Variant(RoutineContext&)> body) {
    oracle::RoutineDef d = Procedure(std::move(name), std::move(params), std::move(body));
    d.isFunction = true;
    d.resultType = db::DriverType::DecimalHigh;
    return d;
}

// The routine's server function does its work on a PostgreSQL server (pg_routines.h).
oracle::RoutineDef OnServer(oracle::RoutineDef d, std::vector<std::string> serverState = {}) {
    // The C++ body stays in the definition beside the flag. serverState names the server settings
    // the routine works with; it is empty unless the caller passes some.
    d.onServer = true;
    d.serverState = std::move(serverState);
    return d;
}

}  // namespace

void RegisterRoutines() {
    // Sets the engine's own session state: its C++ body runs on a server too.
    oracle::RegisterRoutine(Procedure("KORVA.SET_NLS_PARAMETERS", {}, SetNlsParameters));
    // SET_EMPRESA is the one registration that lists a server setting, the one holding the
    // session's company.
    oracle::RegisterRoutine(OnServer(
        Procedure("KORVA.PKG_KORVA.SET_EMPRESA", {"EMPRESA"}, SetEmpresa), {kEmpresaSetting}));
    oracle::RegisterRoutine(OnServer(Function("KORVA.PKG_KORVA.GET_EMPRESA", {}, GetEmpresa)));
    // Each flag gives both the routine's name and the column it reads: NO_INSERT becomes
    // GET_NO_INSERT. The lambda keeps a copy of the pointer, which stays valid after the loop
    // because it points to a string literal.
    for (const char* flag : {"NO_INSERT", "NO_UPDATE", "NO_DELETE"})
        oracle::RegisterRoutine(
            OnServer(Function(std::string("KORVA.PKG_KORVA.GET_") + flag, {},
                              [flag](RoutineContext& c) { return PermissionFlag(c, flag); })));
    oracle::RegisterRoutine(
        OnServer(Function("KORVA.PERMISSAO_EMPRESA", {"CODIGO_EMPRESA"}, PermissaoEmpresa)));
    oracle::RegisterRoutine(OnServer(
        Procedure("KORVA_GER.PKG_REGRAS_WORKFLOW.GERAR_REGRAS", {"P_ID_ALCADA_WF"}, GerarRegras)));
    // The source rule set comes first and the destination company second, as CopiarRegras reads
    // them.
    oracle::RegisterRoutine(
        OnServer(Procedure("KORVA_GER.REGRAS_WORKFLOW.COPIAR_REGRAS",
                           {"P_ID_ALCADA_WF", "P_EMPRESA_DESTINO"}, CopiarRegras)));
}

}  // namespace erp
