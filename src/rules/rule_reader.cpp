/*
 * Reads rule sets, employees, catalogue lists and applied workflows by running SELECTs through the
 * caller's RunQuery and turning rows into plain structures. Columns are taken by position, so each
 * SELECT list and the indexes below it must change together. Text, Whole and LevelsAt turn nulls
 * into empty text or 0. ReadRuleSet joins two queries per kind of rule in memory, by rule id;
 * UserNames then gives the names that ReadEmployees looks up. No state is kept between calls.
 */
#include "rules/rule_reader.h"

#include <map>

namespace rules {
namespace {

using sys::Variant;

// A null becomes empty text, which the rest of the code takes as "no approver at this level".
std::string Text(const Variant& v) {
    return v.IsNull() ? std::string() : v.AsString();
}

int64_t Whole(const Variant& v) {
    return v.IsNull() ? 0 : v.AsInteger();
}

// Expects the four levels in adjacent columns from `first` on; at() throws if the SELECT has too
// few columns.
Approvers LevelsAt(const std::vector<Variant>& row, size_t first) {
    Approvers a;
    for (size_t i = 0; i < 4; ++i) a[i] = Text(row.at(first + i));
    return a;
}

// The bands of the rule set's rules of one kind, by rule id.
std::map<int64_t, std::vector<Band>> ReadBands(const RunQuery& query, const std::string& bandTable,
                                               const std::string& bandKey,
                                               const std::string& ruleTable,
                                               const std::string& ruleKey, int64_t id) {
    // Table and column names are joined into the text because a bind can stand for a value but not
    // for a name; callers pass literals. The inner SELECT limits the bands to rules of this set.
    const QueryRows rows =
        query("SELECT V." + ruleKey + ", V." + bandKey +
                  ", V.ALCADA_VALOR, V.NIVEL_1, V.NIVEL_2, V.NIVEL_3, V.NIVEL_4 FROM " + bandTable +
                  " V WHERE V." + ruleKey + " IN (SELECT R." + ruleKey + " FROM " + ruleTable +
                  " R WHERE R.ID_ALCADA_WF = :id) ORDER BY V." + ruleKey + ", V." + bandKey,
              {{"id", Variant(id)}});
    std::map<int64_t, std::vector<Band>> byRule;
    for (const auto& row : rows) {
        Band b;
        b.id = Whole(row[1]);
        // A null amount leaves the field unset, which keeps "no amount" apart from an amount of
        // zero.
        if (!row[2].IsNull()) b.amount = row[2].AsFloat();
        b.levels = LevelsAt(row, 3);
        // The query's order carries over, so each rule's bands are in ascending order of band id.
        byRule[Whole(row[0])].push_back(std::move(b));
    }
    return byRule;
}

}  // namespace

RuleSet ReadRuleSet(const RunQuery& query, int64_t id) {
    RuleSet set;
    set.id = id;
    const QueryRows head =
        query("SELECT CODIGO_EMPRESA FROM KORVA_GER.ALCADA_WF WHERE ID_ALCADA_WF = :id",
              {{"id", Variant(id)}});
    if (head.empty()) return set;
    set.company = Whole(head[0][0]);

    // One query fetches the bands of all stock rules at once, instead of one query per rule.
    auto stockBands =
        ReadBands(query, "KORVA_GER.ALCADA_WF_GRUPO_VALOR", "ID_ALCADA_WF_GRUPO_VALOR",
                  "KORVA_GER.ALCADA_WF_GRUPO", "ID_ALCADA_WF_GRUPO", id);
    for (const auto& row :
         query("SELECT A.ID_ALCADA_WF_GRUPO, A.CODIGO_FAMILIA, A.CODIGO_GRUPO, "
               "NVL(A.ALCADA_VALOR, 0), A.NIVEL_1, A.NIVEL_2, A.NIVEL_3, A.NIVEL_4, F.NOME, G.NOME "
               "FROM KORVA_GER.ALCADA_WF_GRUPO A, KORVA_MAT.FAMILIA F, KORVA_MAT.GRUPO G "
               "WHERE A.ID_ALCADA_WF = :id AND F.CODIGO_FAMILIA(+) = A.CODIGO_FAMILIA "
               "AND G.CODIGO_FAMILIA(+) = A.CODIGO_FAMILIA AND G.CODIGO_GRUPO(+) = A.CODIGO_GRUPO "
               "ORDER BY A.CODIGO_FAMILIA, A.CODIGO_GRUPO, A.ID_ALCADA_WF_GRUPO",
               {{"id", Variant(id)}})) {
        Rule r;
        r.kind = Kind::Stock;
        r.id = Whole(row[0]);
        r.family = Whole(row[1]);
        r.group = Whole(row[2]);
        // NVL turns a null flag into 0, and just the value 1 marks the rule as split.
        r.split = Whole(row[3]) == 1;
        r.levels = LevelsAt(row, 4);
        r.familyName = Text(row[8]);
        r.groupName = Text(row[9]);
        // Moving empties the map's entry, so this counts on each rule id coming back in a single
        // row. A rule without bands keeps its empty list.
        if (auto it = stockBands.find(r.id); it != stockBands.end())
            r.bands = std::move(it->second);
        set.rules.push_back(std::move(r));
    }

    // The cost-object bands get a map of their own, so an id that occurs in both rule tables
    // cannot mix up their bands.
    auto costBands = ReadBands(query, "KORVA_GER.ALCADA_WF_CUSTO_VALOR", "ID_ALCADA_WF_CUSTO_VALOR",
                               "KORVA_GER.ALCADA_WF_CUSTO", "ID_ALCADA_WF_CUSTO", id);
    for (const auto& row :
         query("SELECT A.ID_ALCADA_WF_CUSTO, A.CODIGO_OBJETO_CUSTO, NVL(A.ALCADA_VALOR, 0), "
               "A.NIVEL_1, A.NIVEL_2, A.NIVEL_3, A.NIVEL_4, O.DESCRICAO "
               "FROM KORVA_GER.ALCADA_WF_CUSTO A, KORVA_GER.OBJETO_CUSTO O "
               "WHERE A.ID_ALCADA_WF = :id AND O.CODIGO_OBJETO_CUSTO(+) = A.CODIGO_OBJETO_CUSTO "
               "ORDER BY A.CODIGO_OBJETO_CUSTO, A.ID_ALCADA_WF_CUSTO",
               {{"id", Variant(id)}})) {
        Rule r;
        r.kind = Kind::Direct;
        r.id = Whole(row[0]);
        r.costObject = Whole(row[1]);
        r.split = Whole(row[2]) == 1;
        // This SELECT has one key column fewer than the stock one, so the levels start at 3 and
        // the name is at 7.
        r.levels = LevelsAt(row, 3);
        r.costObjectName = Text(row[7]);
        if (auto it = costBands.find(r.id); it != costBands.end()) r.bands = std::move(it->second);
        set.rules.push_back(std::move(r));
    }
    return set;
}

std::optional<int64_t> RuleSetOfCompany(const RunQuery& query, int64_t company) {
    const QueryRows r =
        query("SELECT MIN(ID_ALCADA_WF) FROM KORVA_GER.ALCADA_WF WHERE CODIGO_EMPRESA = :empresa",
              {{"empresa", Variant(company)}});
    // MIN without GROUP BY returns one row even when nothing matches, holding null; the null test
    // is therefore what detects a company without a rule set.
    if (r.empty() || r[0][0].IsNull()) return std::nullopt;
    return r[0][0].AsInteger();
}

std::set<std::string> UserNames(const RuleSet& set) {
    std::set<std::string> users;
    auto add = [&](const Approvers& a) {
        for (const std::string& u : a)
            if (!u.empty()) users.insert(u);
    };
    for (const Rule& r : set.rules) {
        // The rule's own levels are taken even when it is split, so the result can hold users who
        // are not in force. The set drops repeats.
        add(r.levels);
        for (const Band& b : r.bands) add(b.levels);
    }
    return users;
}

Employees ReadEmployees(const RunQuery& query, const std::set<std::string>& users) {
    // In batches of bound names, so the statement stays short whatever the count.
    constexpr size_t kBatch = 200;
    Employees out;
    auto it = users.begin();
    // With no users the loop never runs, which avoids the invalid statement "IN ()". With 450
    // names it runs three times, for 200, 200 and 50.
    while (it != users.end()) {
        std::string sql =
            "SELECT USERNAME, NOME, SITUACAO FROM KORVA_RH.FUNCIONARIO WHERE USERNAME IN (";
        QueryBinds binds;
        // `it` moves on across batches while `i` restarts, so each statement uses its own u0, u1
        // and so on. The bind name must match the placeholder without its colon.
        for (size_t i = 0; i < kBatch && it != users.end(); ++i, ++it) {
            const std::string name = "u" + std::to_string(i);
            sql += (i ? ", :" : ":") + name;
            binds.emplace_back(name, Variant(*it));
        }
        sql += ")";
        // Names that the query does not return get no entry; Check reports them as unknown users.
        for (const auto& row : query(sql, binds))
            out[Text(row[0])] = Employee{Text(row[1]), Text(row[2])};
    }
    return out;
}

// The join here is an inner one: a group whose family has no row is left out, unlike in
// ReadRuleSet, where the rule stays with empty names.
std::vector<FamilyGroup> ReadFamilyGroups(const RunQuery& query) {
    std::vector<FamilyGroup> out;
    for (const auto& row : query(
             "SELECT G.CODIGO_FAMILIA, G.CODIGO_GRUPO, F.NOME, G.NOME "
             "FROM KORVA_MAT.GRUPO G, KORVA_MAT.FAMILIA F "
             "WHERE F.CODIGO_FAMILIA = G.CODIGO_FAMILIA ORDER BY G.CODIGO_FAMILIA, G.CODIGO_GRUPO",
             {}))
        out.push_back(FamilyGroup{Whole(row[0]), Whole(row[1]), Text(row[2]), Text(row[3])});
    return out;
}

std::vector<CostObject> ReadCostObjects(const RunQuery& query) {
    std::vector<CostObject> out;
    for (const auto& row :
         query("SELECT CODIGO_OBJETO_CUSTO, DESCRICAO FROM KORVA_GER.OBJETO_CUSTO "
               "ORDER BY CODIGO_OBJETO_CUSTO",
               {}))
        out.push_back(CostObject{Whole(row[0]), Text(row[1])});
    return out;
}

namespace {
// The company's active workflow groups of purchases of supplies generated from rules.
constexpr const char* kAppliedGroups =
    "FROM KORVA_GER.GRUPO_WORKFLOW G WHERE G.ID_TABELA_BASE = 2 AND G.ATIVO = 1 "
    "AND G.ORIGEM = 'A' AND G.CODIGO_EMPRESA = :empresa";
}  // namespace

// With several matching groups, the one with the lowest id supplies the rule set. The shared
// kAppliedGroups text needs the alias G in the SELECT and a bind named empresa.
AppliedWorkflow ReadAppliedWorkflow(const RunQuery& query, int64_t company) {
    AppliedWorkflow out;
    const QueryRows r = query(
        std::string("SELECT G.ID_ALCADA_WF ") + kAppliedGroups + " ORDER BY G.ID_GRUPO_WORKFLOW",
        {{"empresa", Variant(company)}});
    if (r.empty()) return out;
    out.applied = true;
    // A null rule set id gives 0 while `applied` stays true.
    out.ruleSetId = Whole(r[0][0]);
    return out;
}

std::vector<Stretch> ReadAppliedStretches(const RunQuery& query, int64_t company,
                                          const Purchase& p) {
    QueryBinds binds = {{"empresa", Variant(company)}};
    std::string key;
    // The condition and its binds are chosen together, so the statement names just the parameters
    // that are bound. The purchase's values go in as binds and the condition itself is fixed text.
    if (p.kind == Kind::Stock) {
        key = "W.TIPO_COMPRA = 'E' AND W.CODIGO_FAMILIA = :familia AND W.CODIGO_GRUPO = :grupo";
        binds.emplace_back("familia", Variant(p.family));
        binds.emplace_back("grupo", Variant(p.group));
    } else {
        key = "W.TIPO_COMPRA = 'D' AND W.CODIGO_OBJETO_CUSTO = :objeto";
        binds.emplace_back("objeto", Variant(p.costObject));
    }
    // Gives one row per workflow and level. The outer join keeps a workflow without items as a
    // single row with a null level.
    const QueryRows rows = query(
        "SELECT W.ID_WORKFLOW, W.VALOR_INICIAL, W.VALOR_FINAL, NVL(W.ID_FAIXA, 0), I.NIVEL, "
        "I.USERNAME, NVL(W.ID_REGRA, 0) FROM KORVA_GER.WORKFLOW W, KORVA_GER.WORKFLOW_ITEM I "
        "WHERE W.ID_GRUPO_WORKFLOW IN (SELECT G.ID_GRUPO_WORKFLOW " +
            std::string(kAppliedGroups) + ") AND " + key +
            " AND I.ID_WORKFLOW(+) = W.ID_WORKFLOW ORDER BY W.ID_WORKFLOW, I.NIVEL",
        binds);
    std::vector<Stretch> out;
    // Starts at a value that counts on no workflow having the id -1, so the first row opens a
    // stretch.
    int64_t current = -1;
    for (const auto& row : rows) {
        const int64_t wf = Whole(row[0]);
        // Rows of one workflow must be adjacent, which the ORDER BY ensures: levels 1 and 2 of a
        // workflow arrive as two rows and fill one stretch. Without that order a workflow could be
        // split over several stretches.
        if (wf != current) {
            current = wf;
            Stretch s;
            s.from = row[1].IsNull() ? 0 : ToCents(row[1].AsFloat());
            // A null final value leaves the stretch without an upper limit.
            if (!row[2].IsNull()) s.to = ToCents(row[2].AsFloat());
            s.bandId = Whole(row[3]);
            s.ruleId = Whole(row[6]);
            out.push_back(std::move(s));
        }
        const int64_t level = Whole(row[4]);
        // Skips the 0 that a null level becomes, and keeps other numbers from writing outside the
        // four places.
        if (level >= 1 && level <= 4)
            out.back().levels[static_cast<size_t>(level - 1)] = Text(row[5]);
    }
    return out;
}

}  // namespace rules
