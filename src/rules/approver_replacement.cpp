/*
 * Replaces one approver by another across the levels of rules and value bands, in two steps.
 * PreviewReplacement reads the rule sets, the user's rights and the rows naming the old approver,
 * and turns each matching level into a cell with a warning and a selection. The selection may be
 * changed before ApplyReplacement takes the preview and writes the selected cells in one
 * transaction. As data can change between the two steps, applying checks rights and the new
 * approver again, and each cell's UPDATE still requires the old name. The text functions at the
 * end put cells and results into words, and the CSV reuses them.
 */
#include "rules/approver_replacement.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/base/exceptions.h"
#include "rules/authority_matrix.h"

namespace rules {
namespace {

using sys::Variant;

// A null column reads as empty text, which is how Approvers marks a level without approver.
std::string Text(const Variant& v) {
    return v.IsNull() ? std::string() : v.AsString();
}

// Null reads as 0, the value bandId uses for a rule's own levels. The number passes through a
// double, which is exact for whole numbers up to 2^53.
int64_t Whole(const Variant& v) {
    return v.IsNull() ? 0 : static_cast<int64_t>(v.AsFloat());
}

// The four tables that hold approver levels, with what a cell needs to name its row.
struct LevelTable {
    Kind kind;
    bool band;
    const char* table;  // where the levels are
    const char* key;    // its key column
};
// One entry per pair of kind and band. TableOf returns a reference into this array, and
// ApplyReplacement computes the table's index from that reference, so it must not return a copy.
const LevelTable kTables[] = {
    {Kind::Stock, false, "KORVA_GER.ALCADA_WF_GRUPO", "ID_ALCADA_WF_GRUPO"},
    {Kind::Stock, true, "KORVA_GER.ALCADA_WF_GRUPO_VALOR", "ID_ALCADA_WF_GRUPO_VALOR"},
    {Kind::Direct, false, "KORVA_GER.ALCADA_WF_CUSTO", "ID_ALCADA_WF_CUSTO"},
    {Kind::Direct, true, "KORVA_GER.ALCADA_WF_CUSTO_VALOR", "ID_ALCADA_WF_CUSTO_VALOR"},
};

// A cell with a band id belongs to the band table of its kind, and one with bandId 0 to the rule
// table.
const LevelTable& TableOf(const ReplacementCell& c) {
    for (const LevelTable& t : kTables)
        if (t.kind == c.kind && t.band == (c.bandId != 0)) return t;
    return kTables[0];
}

// Rows of one table naming `from` at any level: rule set, rule id, band id (0), band
// amount (null), the rule's key and names, then the four levels.
std::string CellsSql(const LevelTable& t) {
    // Both kinds and both row types must yield the same twelve columns, because PreviewReplacement
    // reads them by position: 0 to 3 are ids and amount, 4 to 7 key and names, 8 to 11 the levels.
    const bool stock = t.kind == Kind::Stock;
    const std::string rule = stock ? "KORVA_GER.ALCADA_WF_GRUPO" : "KORVA_GER.ALCADA_WF_CUSTO";
    const std::string ruleKey = stock ? "ID_ALCADA_WF_GRUPO" : "ID_ALCADA_WF_CUSTO";
    std::string sql = "SELECT R.ID_ALCADA_WF, R." + ruleKey + ", ";
    // A rule's own row has no band, so 0 and NULL hold the places of band id and amount.
    sql += t.band ? std::string("X.") + t.key + ", X.ALCADA_VALOR, " : "0, NULL, ";
    // A direct rule has one key and one name; 0 and NULL fill the second places, which keeps
    // NIVEL_1 at position 8.
    if (stock)
        sql += "R.CODIGO_FAMILIA, R.CODIGO_GRUPO, F.NOME, G.NOME, ";
    else
        sql += "R.CODIGO_OBJETO_CUSTO, 0, O.DESCRICAO, NULL, ";
    // X: the row whose levels are read (the band, or the rule itself).
    const std::string x = t.band ? "X" : "R";
    sql +=
        x + ".NIVEL_1, " + x + ".NIVEL_2, " + x + ".NIVEL_3, " + x + ".NIVEL_4 FROM " + rule + " R";
    if (t.band) sql += ", " + std::string(t.table) + " X";
    sql += stock ? ", KORVA_MAT.FAMILIA F, KORVA_MAT.GRUPO G" : ", KORVA_GER.OBJETO_CUSTO O";
    // The parentheses hold the ORs together. Without them the join conditions added below with AND
    // would bind to the NIVEL_4 test alone.
    sql += " WHERE (" + x + ".NIVEL_1 = :de OR " + x + ".NIVEL_2 = :de OR " + x +
           ".NIVEL_3 = :de OR " + x + ".NIVEL_4 = :de)";
    // Ties each band to its own rule; without it a matching band would be paired with every rule
    // in the table.
    if (t.band) sql += " AND X." + ruleKey + " = R." + ruleKey;
    // The (+) outer joins keep a row whose family, group or cost object has no record, so its cell
    // is still listed, with an empty name.
    if (stock)
        sql +=
            " AND F.CODIGO_FAMILIA(+) = R.CODIGO_FAMILIA AND G.CODIGO_FAMILIA(+) = "
            "R.CODIGO_FAMILIA AND G.CODIGO_GRUPO(+) = R.CODIGO_GRUPO";
    else
        sql += " AND O.CODIGO_OBJETO_CUSTO(+) = R.CODIGO_OBJETO_CUSTO";
    return sql;
}

struct RuleSetRow {
    int64_t company = 0;
    std::string companyName;
};

// Every rule set with its company (name empty when the company is missing).
std::map<int64_t, RuleSetRow> ReadRuleSets(const RunQuery& query) {
    std::map<int64_t, RuleSetRow> out;
    for (const auto& row : query(
             "SELECT W.ID_ALCADA_WF, W.CODIGO_EMPRESA, E.RAZAO_SOCIAL FROM KORVA_GER.ALCADA_WF W, "
             "KORVA_FIS.EMPRESA E WHERE E.CODIGO_EMPRESA(+) = W.CODIGO_EMPRESA",
             {}))
        out[Whole(row[0])] = RuleSetRow{Whole(row[1]), Text(row[2])};
    return out;
}

// The companies the session's user may work with.
std::set<int64_t> PermittedCompanies(const RunQuery& query) {
    std::set<int64_t> out;
    for (const auto& row : query("SELECT CODIGO_EMPRESA FROM KORVA_FIS.EMPRESA WHERE "
                                 "KORVA.PERMISSAO_EMPRESA(CODIGO_EMPRESA) = 1",
                                 {}))
        out.insert(Whole(row[0]));
    return out;
}

// True when the session's user may not change records (KORVA.USUARIO_PERMISSAO).
bool MayNotUpdate(const RunQuery& query) {
    // NVL turns an unset value into 0, so only an explicit 1 blocks changes.
    const QueryRows r =
        query("SELECT NVL(KORVA.PKG_KORVA.GET_NO_UPDATE, 0) NO_UPDATE FROM DUAL", {});
    return !r.empty() && Whole(r[0][0]) == 1;
}

std::string NoUpdateText() {
    return "O usuário não tem permissão para alterar alçadas.";
}

std::string NoCompanyText(int64_t company) {
    return "O usuário não tem permissão para a empresa " + std::to_string(company) + ".";
}

// Refuses a new approver that is not an active employee with a user name.
Employee CheckNewApprover(const RunQuery& query, const std::string& to) {
    // The lookup uses the exact user name. The message then tells a name without an employee from
    // an employee whose state is not "A".
    const Employees found = ReadEmployees(query, {to});
    const auto it = found.find(to);
    if (it == found.end() || it->second.state != "A")
        throw sys::Exception("O novo aprovador precisa ser um funcionário ativo com usuário: " +
                             to + (it == found.end() ? " não é funcionário." : " não está ativo."));
    return it->second;
}

// Text made only of blanks becomes empty, which PreviewReplacement refuses as a missing approver.
// In " ANA " the first letter is at 1 and the last at 3, so substr(1, 3) gives "ANA".
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

// Uses the same test by which ApplyReplacement skips cells and CellAction names the action. These
// and RuleSetsToApply must stay alike, or the preview would announce other writes than those made.
size_t ReplacementPreview::ToApply() const {
    size_t n = 0;
    for (const ReplacementCell& c : cells)
        if (c.selected && c.warning != CellWarning::NoPermission) ++n;
    return n;
}

std::set<int64_t> ReplacementPreview::RuleSetsToApply() const {
    std::set<int64_t> out;
    for (const ReplacementCell& c : cells)
        if (c.selected && c.warning != CellWarning::NoPermission) out.insert(c.ruleSet);
    return out;
}

ReplacementPreview PreviewReplacement(const RunQuery& query, const ReplacementRequest& request) {
    ReplacementPreview p;
    p.request = request;
    // The trimmed names are stored in the preview itself, so the comparison with the levels, the
    // texts and the later UPDATE all use the same values.
    p.request.from = Trim(request.from);
    p.request.to = Trim(request.to);
    const std::string& from = p.request.from;
    const std::string& to = p.request.to;
    if (from.empty()) throw sys::Exception(kMsgEscolhaAtual);
    if (to.empty()) throw sys::Exception(kMsgEscolhaNovo);
    if (from == to) throw sys::Exception(kMsgMesmoAprovador);
    p.toEmployee = CheckNewApprover(query, to);
    // Unlike the new approver, the old one may have no employee: fromEmployee then stays empty and
    // ApproverText says so.
    if (const Employees e = ReadEmployees(query, {from}); !e.empty())
        p.fromEmployee = e.begin()->second;

    const std::map<int64_t, RuleSetRow> ruleSets = ReadRuleSets(query);
    const std::set<int64_t> permitted = PermittedCompanies(query);
    const bool noUpdate = MayNotUpdate(query);
    // In the RuleSet scope a company without permission is no refusal: its cells are listed with
    // NoPermission. The Company scope refuses it here, and AllCompanies leaves it out through
    // inScope.
    switch (request.scope) {
        case ReplacementScope::RuleSet:
            if (!ruleSets.count(request.ruleSet))
                throw sys::Exception("A alçada " + std::to_string(request.ruleSet) +
                                     " não existe.");
            break;
        case ReplacementScope::Company:
            if (!permitted.count(request.company))
                throw sys::Exception(NoCompanyText(request.company));
            if (std::none_of(ruleSets.begin(), ruleSets.end(),
                             [&](const auto& rs) { return rs.second.company == request.company; }))
                throw sys::Exception("A empresa " + std::to_string(request.company) +
                                     " não tem alçada.");
            break;
        case ReplacementScope::AllCompanies:
            break;
    }
    auto inScope = [&](int64_t ruleSet, const RuleSetRow& rs) {
        switch (request.scope) {
            case ReplacementScope::RuleSet:
                return ruleSet == request.ruleSet;
            case ReplacementScope::Company:
                return rs.company == request.company;
            case ReplacementScope::AllCompanies:
                return permitted.count(rs.company) > 0;
        }
        return false;
    };

    for (const LevelTable& t : kTables) {
        for (const auto& row : query(CellsSql(t), {{"de", Variant(from)}})) {
            const int64_t ruleSet = Whole(row[0]);
            const auto rs = ruleSets.find(ruleSet);
            // The queries return matching rows of all rule sets, and the scope is applied here. A
            // row whose rule set is not in the map has no known company and is skipped too.
            if (rs == ruleSets.end() || !inScope(ruleSet, rs->second)) continue;
            ReplacementCell base;
            base.company = rs->second.company;
            base.companyName = rs->second.companyName;
            base.ruleSet = ruleSet;
            base.kind = t.kind;
            base.ruleId = Whole(row[1]);
            base.bandId = Whole(row[2]);
            // A null amount stays unset instead of becoming 0, so CellBand can tell a band without
            // amount from one with a zero.
            if (t.band && !row[3].IsNull()) base.bandAmount = row[3].AsFloat();
            if (t.kind == Kind::Stock) {
                base.family = Whole(row[4]);
                base.group = Whole(row[5]);
                base.familyName = Text(row[6]);
                base.groupName = Text(row[7]);
            } else {
                base.costObject = Whole(row[4]);
                base.costObjectName = Text(row[6]);
            }
            Approvers levels;
            for (size_t i = 0; i < 4; ++i) levels[i] = Text(row[8 + i]);
            // One row can yield several cells. With levels ANA, RUI, ANA and none, replacing ANA
            // by RUI gives cells for levels 1 and 3, both with otherLevel 2.
            for (size_t i = 0; i < 4; ++i) {
                if (levels[i] != from) continue;
                ReplacementCell c = base;
                c.level = static_cast<int>(i + 1);
                // The test for 0 keeps the first match, so otherLevel is the lowest other level
                // that holds the new approver.
                for (size_t j = 0; j < 4; ++j)
                    if (j != i && levels[j] == to && c.otherLevel == 0)
                        c.otherLevel = static_cast<int>(j + 1);
                // The missing right is tested before the duplicate because selecting the cell
                // cannot override it. A cell with both problems must not end up as a Duplicate,
                // which the user could select and apply.
                if (noUpdate || !permitted.count(c.company)) {
                    c.warning = CellWarning::NoPermission;
                    c.noRightWhy = noUpdate ? NoUpdateText() : NoCompanyText(c.company);
                } else if (c.otherLevel != 0) {
                    c.warning = CellWarning::Duplicate;
                }
                c.selected = c.warning == CellWarning::None;
                p.cells.push_back(std::move(c));
            }
        }
    }
    // False sorts before true, so a rule's own levels precede its bands, and -1.0 puts a band
    // without amount ahead of those from zero up. Key fields that a kind does not use are 0 and
    // leave the order to the others.
    auto order = [](const ReplacementCell& c) {
        return std::make_tuple(c.company, c.ruleSet, c.kind == Kind::Stock ? 0 : 1, c.family,
                               c.group, c.costObject, c.ruleId, c.bandId != 0,
                               c.bandAmount.value_or(-1.0), c.bandId, c.level);
    };
    std::sort(
        p.cells.begin(), p.cells.end(),
        [&](const ReplacementCell& a, const ReplacementCell& b) { return order(a) < order(b); });
    return p;
}

ReplacementResult ApplyReplacement(const ReplacementDatabase& db,
                                   const ReplacementPreview& preview) {
    const std::string& from = preview.request.from;
    const std::string& to = preview.request.to;
    ReplacementResult result;
    db.begin();
    try {
        const std::set<int64_t> ruleSets = preview.RuleSetsToApply();
        // With nothing to apply, the checks and updates are skipped and an empty transaction is
        // committed; the zero counts make DescribeResult say that no level was changed.
        if (!ruleSets.empty()) {
            // Rights and the new approver may have changed since the preview.
            if (MayNotUpdate(db.query)) throw sys::Exception(NoUpdateText());
            std::set<int64_t> companies;
            for (const ReplacementCell& c : preview.cells)
                if (c.selected && c.warning != CellWarning::NoPermission)
                    companies.insert(c.company);
            // Only companies with cells to write are checked, so a listed cell without permission
            // does not stop the others.
            for (int64_t company : companies) {
                const QueryRows r = db.query("SELECT KORVA.PERMISSAO_EMPRESA(:c) FROM DUAL",
                                             {{"c", Variant(company)}});
                if (r.empty() || Whole(r[0][0]) != 1) throw sys::Exception(NoCompanyText(company));
            }
            // Called for its exception alone; the employee it returns is not needed here.
            CheckNewApprover(db.query, to);
        }
        // Rules and bands are in different tables, whose ids may coincide, so a row is identified
        // by table index and id. Two levels changed in one row count as two cells but one row.
        std::set<std::pair<int, int64_t>> rows;
        for (const ReplacementCell& c : preview.cells) {
            if (!c.selected || c.warning == CellWarning::NoPermission) continue;
            const LevelTable& t = TableOf(c);
            const std::string level = "NIVEL_" + std::to_string(c.level);
            const int64_t id = c.bandId != 0 ? c.bandId : c.ruleId;
            // The condition on the old name means that no row matches when the level was changed
            // or the row deleted after the preview. The count is then 0, and the throw also undoes
            // the cells already written.
            const int64_t n =
                db.execute(std::string("UPDATE ") + t.table + " SET " + level +
                               " = :para, ALTERADO = 1, DATA_CRIACAO = SYSDATE, "
                               "USUARIO_CRIACAO = USER WHERE " +
                               t.key + " = :id AND " + level + " = :de",
                           {{"para", Variant(to)}, {"id", Variant(id)}, {"de", Variant(from)}});
            if (n != 1)
                throw sys::Exception("A linha " + CellTab(c) + " " + CellRow(c) + " (" +
                                     CellBand(c) + ", nível " + std::to_string(c.level) +
                                     ") da empresa " + std::to_string(c.company) +
                                     " foi alterada ou excluída depois da prévia.");
            ++result.cells;
            rows.emplace(static_cast<int>(&t - kTables), id);
            result.ruleSets.insert(c.ruleSet);
            result.companies.insert(c.company);
        }
        // The set holds each rule set once, so it is marked a single time however many of its
        // cells were written. The marks share the cells' transaction, so neither is stored without
        // the other.
        for (int64_t ruleSet : result.ruleSets)
            if (db.execute("UPDATE KORVA_GER.ALCADA_WF SET SITUACAO = 2, DATA_ALTERACAO = SYSDATE, "
                           "USUARIO_ALTERACAO = USER WHERE ID_ALCADA_WF = :id",
                           {{"id", Variant(ruleSet)}}) != 1)
                throw sys::Exception("A alçada " + std::to_string(ruleSet) +
                                     " foi excluída depois da prévia.");
        result.rows = rows.size();
        db.commit();
    } catch (const std::exception& e) {
        // The reason given is the failure's own, also when the rollback fails too (a lost
        // connection: the server then undoes the transaction itself).
        try {
            db.rollback();
        } catch (const std::exception&) {
        }
        // A sys::Exception gives its text through Message(); other standard exceptions give
        // what().
        const auto* s = dynamic_cast<const sys::Exception*>(&e);
        throw sys::Exception("A substituição foi desfeita e nenhuma alteração foi gravada. " +
                             (s ? s->Message() : std::string(e.what())));
    }
    return result;
}

// ---- texts

std::string ApproverText(const std::string& user, const Employee& employee) {
    if (user.empty()) return "";
    if (employee.name.empty()) return user + " (usuário sem funcionário)";
    return employee.name + " (" + user + ")";
}

std::string CellTab(const ReplacementCell& c) {
    return c.kind == Kind::Stock ? "Estoque" : "Aplicação Direta";
}

std::string CellRow(const ReplacementCell& c) {
    if (c.kind == Kind::Stock)
        return std::to_string(c.family) + "/" + std::to_string(c.group) + " - " + c.familyName +
               " / " + c.groupName;
    return std::to_string(c.costObject) + " - " + c.costObjectName;
}

std::string CellBand(const ReplacementCell& c) {
    // The band id is tested before the amount, because a rule's own levels have no amount either
    // and would otherwise read as "Faixa sem valor".
    if (c.bandId == 0) return "Qualquer valor";
    if (!c.bandAmount) return "Faixa sem valor";
    return "Até R$ " + Reais(ToCents(*c.bandAmount));
}

std::string CellWarningText(const ReplacementCell& c) {
    switch (c.warning) {
        case CellWarning::None:
            return "";
        case CellWarning::Duplicate:
            return "O novo aprovador já está no nível " + std::to_string(c.otherLevel) +
                   " desta linha.";
        case CellWarning::NoPermission:
            return c.noRightWhy;
    }
    return "";
}

std::string CellAction(const ReplacementCell& c) {
    return c.selected && c.warning != CellWarning::NoPermission ? "Substituir" : "Ignorar";
}

std::string ReplacementCsv(const ReplacementPreview& p) {
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of the
    // accented text.
    std::string out = "\xEF\xBB\xBF";
    auto line = [&](const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) out += ';';
            out += CsvField(fields[i]);
        }
        out += "\r\n";
    };
    line({"Empresa", "Razão Social", "Alçada", "Tipo", "Regra", "Faixa", "Nível", "Antes", "Depois",
          "Ação", "Aviso"});
    // Computed once, since all cells of a preview replace the same approver by the same new one.
    const std::string before = ApproverText(p.request.from, p.fromEmployee);
    const std::string after = ApproverText(p.request.to, p.toEmployee);
    for (const ReplacementCell& c : p.cells)
        line({std::to_string(c.company), c.companyName, std::to_string(c.ruleSet), CellTab(c),
              CellRow(c), CellBand(c), std::to_string(c.level), before, after, CellAction(c),
              CellWarningText(c)});
    return out;
}

std::string DescribeResult(const ReplacementResult& r) {
    if (r.cells == 0) return "Nenhum nível de aprovação foi alterado.";
    std::string companies;
    size_t i = 0;
    for (int64_t c : r.companies) {
        // The last company is joined with " e " and those between with a comma: 1, 2 and 3 give
        // "1, 2 e 3". The set supplies them in ascending order.
        if (i > 0) companies += i + 1 == r.companies.size() ? " e " : ", ";
        companies += std::to_string(c);
        ++i;
    }
    const size_t n = r.ruleSets.size();
    // Each count picks its own singular or plural: 2 cells in 1 row of 1 rule set give "2 níveis
    // de 1 regra ou faixa em 1 alçada".
    return "Aprovador substituído em " + std::to_string(r.cells) +
           (r.cells == 1 ? " nível de " : " níveis de ") + std::to_string(r.rows) +
           (r.rows == 1 ? " regra ou faixa" : " regras e faixas") + " em " + std::to_string(n) +
           (n == 1 ? " alçada" : " alçadas") +
           (r.companies.size() == 1 ? " (empresa " : " (empresas ") + companies +
           "). As alterações passam a valer no workflow do ERP quando cada alçada for aplicada "
           "(\"Aplicar\").";
}

}  // namespace rules
