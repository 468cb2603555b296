#include "erp/routines.h"

// GCC 12 reports a false "maybe uninitialized" on copies of sys::Variant's std::variant
// member when a Variant is built from a whole number and copied into bind lists.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "platform/base/variant.h"
#include "platform/oracle/engine.h"

namespace erp {
namespace {

using oracle::Binds;
using oracle::RoutineContext;
using sys::Variant;

// The value of a numeric argument as a whole number; nullopt for null or a fraction.
std::optional<int64_t> WholeNumber(const Variant& v) {
    if (v.IsNull()) return std::nullopt;
    double d = 0;
    try {
        d = v.AsFloat();
    } catch (const sys::Exception&) {
        return std::nullopt;
    }
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e15) return std::nullopt;
    return static_cast<int64_t>(d);
}

std::string SessionUser(RoutineContext& ctx) {
    return ctx.session().User();
}

int64_t NextValue(RoutineContext& ctx, const std::string& sequence) {
    const oracle::Rows r = ctx.Query("SELECT " + sequence + ".NEXTVAL FROM DUAL");
    return r.rows.at(0).at(0).AsInteger();
}

int64_t Count(RoutineContext& ctx, const std::string& sql, const Binds& binds) {
    const oracle::Rows r = ctx.Query(sql, binds);
    return r.rows.empty() ? 0 : r.rows[0][0].AsInteger();
}

// ---- KORVA -------------------------------------------------------------------------

Variant SetNlsParameters(RoutineContext& ctx) {
    // Dates read or written as text without a format follow the Brazilian habit.
    ctx.Execute("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'");
    oracle::Session& s = ctx.session();
    s.SetPackageState(kNlsLanguageKey, Variant("BRAZILIAN PORTUGUESE"));
    s.SetPackageState(kNlsTerritoryKey, Variant("BRAZIL"));
    s.SetPackageState(kNlsDateFormatKey, Variant("DD/MM/YYYY"));
    s.SetPackageState(kNlsNumericCharactersKey, Variant(",."));
    return {};
}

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

Variant GetEmpresa(RoutineContext& ctx) {
    return ctx.session().GetPackageState(kEmpresaStateKey);
}

Variant PermissionFlag(RoutineContext& ctx, const char* column) {
    const oracle::Rows r = ctx.Query(
        std::string("SELECT ") + column + " FROM KORVA.USUARIO_PERMISSAO WHERE USERNAME = :u",
        {{"u", Variant(SessionUser(ctx))}});
    if (r.rows.empty()) return {};
    return r.rows[0][0];
}

Variant PermissaoEmpresa(RoutineContext& ctx) {
    const auto code = WholeNumber(ctx.Arg(0));
    if (!code) return Variant(int64_t{0});
    const int64_t n = Count(ctx,
                            "SELECT COUNT(*) FROM KORVA.USUARIO_EMPRESA "
                            "WHERE USERNAME = :u AND CODIGO_EMPRESA = :c",
                            {{"u", Variant(SessionUser(ctx))}, {"c", Variant(*code)}});
    return Variant(int64_t{n > 0 ? 1 : 0});
}

// ---- KORVA_GER.PKG_REGRAS_WORKFLOW.GERAR_REGRAS --------------------------------------

// An amount as Brazilians write it: "12.500,00".
std::string Reais(double amount) {
    const auto cents = static_cast<int64_t>(std::llround(std::fabs(amount) * 100));
    std::string whole = std::to_string(cents / 100);
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, ".");
    const int64_t c = cents % 100;
    return (amount < 0 ? "-" : "") + whole + "," + (c < 10 ? "0" : "") + std::to_string(c);
}

struct Levels {
    Variant nivel[4];
};

Levels ReadLevels(const std::vector<Variant>& row, size_t first) {
    Levels l;
    for (size_t i = 0; i < 4; ++i) l.nivel[i] = row.at(first + i);
    return l;
}

struct Band {
    int64_t id = 0;
    Variant amount;
    Levels levels;
};

// Writes one workflow and one item per approver level that holds a user name.
void WriteWorkflow(RoutineContext& ctx, int64_t groupId, const std::string& kind,
                   const std::string& description, const Binds& keys, int64_t ruleId,
                   const Variant& bandId, const Variant& from, const Variant& to,
                   const Levels& levels) {
    const int64_t wfId = NextValue(ctx, "KORVA_GER.SQ_WORKFLOW");
    Binds b = {{"id", Variant(wfId)},
               {"grupo", Variant(groupId)},
               {"descricao", Variant(description)},
               {"tipo", Variant(kind)},
               {"regra", Variant(ruleId)},
               {"faixa", bandId},
               {"inicial", from},
               {"final", to}};
    b.insert(b.end(), keys.begin(), keys.end());
    ctx.Execute(
        "INSERT INTO KORVA_GER.WORKFLOW (ID_WORKFLOW, ID_GRUPO_WORKFLOW, DESCRICAO, "
        "TIPO_COMPRA, CODIGO_FAMILIA, CODIGO_GRUPO, CODIGO_OBJETO_CUSTO, VALOR_INICIAL, "
        "VALOR_FINAL, ID_REGRA, ID_FAIXA) VALUES (:id, :grupo, :descricao, :tipo, :familia, "
        ":grupo_material, :objeto, :inicial, :final, :regra, :faixa)",
        b);
    for (int level = 1; level <= 4; ++level) {
        const Variant& user = levels.nivel[level - 1];
        if (user.IsNull() || user.AsString().empty()) continue;
        ctx.Execute(
            "INSERT INTO KORVA_GER.WORKFLOW_ITEM (ID_WORKFLOW_ITEM, ID_WORKFLOW, NIVEL, "
            "USERNAME) VALUES (KORVA_GER.SQ_WORKFLOW_ITEM.NEXTVAL, :wf, :nivel, :usuario)",
            {{"wf", Variant(wfId)}, {"nivel", Variant(level)}, {"usuario", user}});
    }
}

// The workflows of one rule: one for the rule itself, or one per value band, each band
// covering the amounts above the previous band's amount up to its own.
void WriteRuleWorkflows(RoutineContext& ctx, int64_t groupId, const std::string& kind,
                        const std::string& description, const Binds& keys, int64_t ruleId,
                        bool split, const Levels& ruleLevels, const std::vector<Band>& bands) {
    if (!split || bands.empty()) {
        WriteWorkflow(ctx, groupId, kind, description, keys, ruleId, Variant(), Variant(),
                      Variant(), ruleLevels);
        return;
    }
    Variant from(0.0);
    for (const Band& band : bands) {
        WriteWorkflow(ctx, groupId, kind, description + " até R$ " + Reais(band.amount.AsFloat()),
                      keys, ruleId, Variant(band.id), from, band.amount, band.levels);
        from = band.amount;
    }
}

// Reads the value bands of the rules of a rule set, ordered by amount, by rule.
std::map<int64_t, std::vector<Band>> ReadBands(RoutineContext& ctx, const std::string& bandTable,
                                               const std::string& bandKey,
                                               const std::string& ruleTable,
                                               const std::string& ruleKey, const Variant& id) {
    const oracle::Rows r =
        ctx.Query("SELECT V." + ruleKey + ", V." + bandKey +
                      ", V.ALCADA_VALOR, V.NIVEL_1, V.NIVEL_2, V.NIVEL_3, V.NIVEL_4 FROM " +
                      bandTable + " V WHERE V." + ruleKey + " IN (SELECT R." + ruleKey + " FROM " +
                      ruleTable + " R WHERE R.ID_ALCADA_WF = :id) ORDER BY V." + ruleKey +
                      ", V.ALCADA_VALOR, V." + bandKey,
                  {{"id", id}});
    std::map<int64_t, std::vector<Band>> byRule;
    for (const auto& row : r.rows) {
        Band b;
        b.id = row[1].AsInteger();
        b.amount = row[2];
        if (b.amount.IsNull() || b.amount.AsFloat() <= 0)
            oracle::RaiseApplicationError(
                -20005, "Faixa de valor " + std::to_string(b.id) +
                            " sem valor de alçada maior que zero; corrija-a antes de aplicar as "
                            "regras.");
        b.levels = ReadLevels(row, 3);
        byRule[row[0].AsInteger()].push_back(std::move(b));
    }
    return byRule;
}

Variant GerarRegras(RoutineContext& ctx) {
    const Variant& idArg = ctx.Arg(0);
    const auto id = WholeNumber(idArg);
    const std::string notFound = "Regras de alçada " + idArg.AsString() + " não encontradas.";
    if (!id) oracle::RaiseApplicationError(-20001, notFound);
    const Variant rid(*id);
    const oracle::Rows set = ctx.Query(
        "SELECT CODIGO_EMPRESA FROM KORVA_GER.ALCADA_WF WHERE ID_ALCADA_WF = :id", {{"id", rid}});
    if (set.rows.empty()) oracle::RaiseApplicationError(-20001, notFound);
    const Variant empresa = set.rows[0][0];
    const std::string user = SessionUser(ctx);

    // Replace the configuration generated before for this rule set or this company.
    const std::string oldGroups =
        "SELECT G.ID_GRUPO_WORKFLOW FROM KORVA_GER.GRUPO_WORKFLOW G "
        "WHERE G.ID_TABELA_BASE = 2 AND G.ORIGEM = 'A' "
        "AND (G.ID_ALCADA_WF = :id OR G.CODIGO_EMPRESA = :empresa)";
    const Binds oldBinds = {{"id", rid}, {"empresa", empresa}};
    ctx.Execute(
        "DELETE FROM KORVA_GER.WORKFLOW_ITEM WHERE ID_WORKFLOW IN (SELECT W.ID_WORKFLOW FROM "
        "KORVA_GER.WORKFLOW W WHERE W.ID_GRUPO_WORKFLOW IN (" +
            oldGroups + "))",
        oldBinds);
    ctx.Execute("DELETE FROM KORVA_GER.WORKFLOW WHERE ID_GRUPO_WORKFLOW IN (" + oldGroups + ")",
                oldBinds);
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

    // Stock rules.
    const auto stockBands =
        ReadBands(ctx, "KORVA_GER.ALCADA_WF_GRUPO_VALOR", "ID_ALCADA_WF_GRUPO_VALOR",
                  "KORVA_GER.ALCADA_WF_GRUPO", "ID_ALCADA_WF_GRUPO", rid);
    const oracle::Rows stock = ctx.Query(
        "SELECT ID_ALCADA_WF_GRUPO, CODIGO_FAMILIA, CODIGO_GRUPO, NVL(ALCADA_VALOR, 0), "
        "NIVEL_1, NIVEL_2, NIVEL_3, NIVEL_4 FROM KORVA_GER.ALCADA_WF_GRUPO "
        "WHERE ID_ALCADA_WF = :id ORDER BY CODIGO_FAMILIA, CODIGO_GRUPO, ID_ALCADA_WF_GRUPO",
        {{"id", rid}});
    static const std::vector<Band> kNoBands;
    for (const auto& row : stock.rows) {
        const int64_t ruleId = row[0].AsInteger();
        const auto it = stockBands.find(ruleId);
        WriteRuleWorkflows(
            ctx, groupId, "E",
            "Estoque - família " + row[1].AsString() + ", grupo " + row[2].AsString(),
            {{"familia", row[1]}, {"grupo_material", row[2]}, {"objeto", Variant()}}, ruleId,
            row[3].AsInteger() == 1, ReadLevels(row, 4),
            it == stockBands.end() ? kNoBands : it->second);
    }

    // Direct-application rules.
    const auto costBands =
        ReadBands(ctx, "KORVA_GER.ALCADA_WF_CUSTO_VALOR", "ID_ALCADA_WF_CUSTO_VALOR",
                  "KORVA_GER.ALCADA_WF_CUSTO", "ID_ALCADA_WF_CUSTO", rid);
    const oracle::Rows cost = ctx.Query(
        "SELECT ID_ALCADA_WF_CUSTO, CODIGO_OBJETO_CUSTO, NVL(ALCADA_VALOR, 0), "
        "NIVEL_1, NIVEL_2, NIVEL_3, NIVEL_4 FROM KORVA_GER.ALCADA_WF_CUSTO "
        "WHERE ID_ALCADA_WF = :id ORDER BY CODIGO_OBJETO_CUSTO, ID_ALCADA_WF_CUSTO",
        {{"id", rid}});
    for (const auto& row : cost.rows) {
        const int64_t ruleId = row[0].AsInteger();
        const auto it = costBands.find(ruleId);
        WriteRuleWorkflows(
            ctx, groupId, "D", "Aplicação direta - objeto de custo " + row[1].AsString(),
            {{"familia", Variant()}, {"grupo_material", Variant()}, {"objeto", row[1]}}, ruleId,
            row[2].AsInteger() == 1, ReadLevels(row, 3),
            it == costBands.end() ? kNoBands : it->second);
    }
    return {};
}

// ---- KORVA_GER.REGRAS_WORKFLOW.COPIAR_REGRAS ------------------------------------------

// Copies the rules of one kind with their value bands into the new rule set.
void CopyRules(RoutineContext& ctx, const Variant& source, const Variant& target,
               const Variant& user, const std::string& ruleTable, const std::string& ruleKey,
               const std::string& ruleSequence, const std::string& keyColumns,
               const std::string& bandTable, const std::string& bandKey,
               const std::string& bandSequence) {
    const oracle::Rows rules = ctx.Query("SELECT " + ruleKey + " FROM " + ruleTable +
                                             " WHERE ID_ALCADA_WF = :id ORDER BY " + ruleKey,
                                         {{"id", source}});
    for (const auto& row : rules.rows) {
        const Variant newId(NextValue(ctx, ruleSequence));
        ctx.Execute("INSERT INTO " + ruleTable + " (" + ruleKey +
                        ", ID_ALCADA_WF, DATA_CRIACAO, USUARIO_CRIACAO, " + keyColumns +
                        ", ALCADA_VALOR, NIVEL_1, NIVEL_2, NIVEL_3, NIVEL_4, ALTERADO) "
                        "SELECT :novo, :destino, SYSDATE, :usuario, " +
                        keyColumns + ", ALCADA_VALOR, NIVEL_1, NIVEL_2, NIVEL_3, NIVEL_4, 1 FROM " +
                        ruleTable + " WHERE " + ruleKey + " = :antigo",
                    {{"novo", newId}, {"destino", target}, {"usuario", user}, {"antigo", row[0]}});
        ctx.Execute("INSERT INTO " + bandTable + " (" + bandKey + ", " + ruleKey +
                        ", DATA_CRIACAO, USUARIO_CRIACAO, ALCADA_VALOR, NIVEL_1, NIVEL_2, "
                        "NIVEL_3, NIVEL_4, ALTERADO) SELECT " +
                        bandSequence +
                        ".NEXTVAL, :novo, SYSDATE, :usuario, ALCADA_VALOR, NIVEL_1, NIVEL_2, "
                        "NIVEL_3, NIVEL_4, 1 FROM " +
                        bandTable + " WHERE " + ruleKey + " = :antigo",
                    {{"novo", newId}, {"usuario", user}, {"antigo", row[0]}});
    }
}

Variant CopiarRegras(RoutineContext& ctx) {
    const Variant& srcArg = ctx.Arg(0);
    const Variant& destArg = ctx.Arg(1);
    const auto src = WholeNumber(srcArg);
    const oracle::Rows source =
        src ? ctx.Query("SELECT ATIVO FROM KORVA_GER.ALCADA_WF WHERE ID_ALCADA_WF = :id",
                        {{"id", Variant(*src)}})
            : oracle::Rows{};
    if (source.rows.empty())
        oracle::RaiseApplicationError(
            -20001, "Regras de alçada de origem " + srcArg.AsString() + " não encontradas.");

    const auto dest = WholeNumber(destArg);
    if (!dest || Count(ctx, "SELECT COUNT(*) FROM KORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :c",
                       {{"c", Variant(*dest)}}) == 0)
        oracle::RaiseApplicationError(-20002,
                                      "Empresa destino " + destArg.AsString() + " não cadastrada.");
    const Variant destino(*dest);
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

    const Variant newSet(NextValue(ctx, "KORVA_GER.SQ_ALCADA_WF"));
    ctx.Execute(
        "INSERT INTO KORVA_GER.ALCADA_WF (ID_ALCADA_WF, DATA_CRIACAO, USUARIO_CRIACAO, "
        "CODIGO_EMPRESA, SITUACAO, ATIVO) VALUES (:id, SYSDATE, :usuario, :empresa, 0, :ativo)",
        {{"id", newSet}, {"usuario", user}, {"empresa", destino}, {"ativo", source.rows[0][0]}});
    const Variant srcId(*src);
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

oracle::RoutineDef Procedure(std::string name, std::vector<std::string> params,
                             std::function<Variant(RoutineContext&)> body) {
    oracle::RoutineDef d;
    d.name = std::move(name);
    d.isFunction = false;
    d.params = std::move(params);
    d.body = std::move(body);
    return d;
}

oracle::RoutineDef Function(std::string name, std::vector<std::string> params,
                            std::function<Variant(RoutineContext&)> body) {
    oracle::RoutineDef d = Procedure(std::move(name), std::move(params), std::move(body));
    d.isFunction = true;
    d.resultType = db::DriverType::DecimalHigh;
    return d;
}

}  // namespace

void RegisterRoutines() {
    oracle::RegisterRoutine(Procedure("KORVA.SET_NLS_PARAMETERS", {}, SetNlsParameters));
    oracle::RegisterRoutine(Procedure("KORVA.PKG_KORVA.SET_EMPRESA", {"EMPRESA"}, SetEmpresa));
    oracle::RegisterRoutine(Function("KORVA.PKG_KORVA.GET_EMPRESA", {}, GetEmpresa));
    oracle::RegisterRoutine(Function("KORVA.PKG_KORVA.GET_NO_INSERT", {}, [](RoutineContext& c) {
        return PermissionFlag(c, "NO_INSERT");
    }));
    oracle::RegisterRoutine(Function("KORVA.PKG_KORVA.GET_NO_UPDATE", {}, [](RoutineContext& c) {
        return PermissionFlag(c, "NO_UPDATE");
    }));
    oracle::RegisterRoutine(Function("KORVA.PKG_KORVA.GET_NO_DELETE", {}, [](RoutineContext& c) {
        return PermissionFlag(c, "NO_DELETE");
    }));
    oracle::RegisterRoutine(
        Function("KORVA.PERMISSAO_EMPRESA", {"CODIGO_EMPRESA"}, PermissaoEmpresa));
    oracle::RegisterRoutine(
        Procedure("KORVA_GER.PKG_REGRAS_WORKFLOW.GERAR_REGRAS", {"P_ID_ALCADA_WF"}, GerarRegras));
    oracle::RegisterRoutine(Procedure("KORVA_GER.REGRAS_WORKFLOW.COPIAR_REGRAS",
                                      {"P_ID_ALCADA_WF", "P_EMPRESA_DESTINO"}, CopiarRegras));
}

}  // namespace erp
