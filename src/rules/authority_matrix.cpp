/*
 * Turns a rule set into CSV text, with one output line per filled approver level of each stretch
 * of amounts. AuthorityMatrixCsv prepares nine fields per rule, adds the description and upper
 * limit of a stretch, then level, user and name, and hands the row to Line, which passes each
 * field through CsvField. Each row must end up with fourteen fields, like the header, or the
 * columns shift. The text grows in one local string, and nothing is kept between calls.
 */
#include "rules/authority_matrix.h"

#include <vector>

namespace rules {
namespace {

// A whole number of cents as a spreadsheet in Brazil reads a number: "5000,00".
std::string DecimalComma(Cents cents) {
    // The cents are padded to two digits: 500005 gives 5000 and 5, written "5000,05" and not
    // "5000,5".
    const Cents c = cents % 100;
    return std::to_string(cents / 100) + "," + (c < 10 ? "0" : "") + std::to_string(c);
}

void Line(std::string& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ';';
        out += CsvField(fields[i]);
    }
    out += "\r\n";
}

}  // namespace

std::string CsvField(const std::string& value) {
    std::string v = value;
    // The apostrophe goes in before the quoting test, so it ends up inside the quotes: =1;2
    // becomes "'=1;2".
    if (!v.empty() &&
        (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@' || v[0] == '\t' || v[0] == '\r'))
        v.insert(0, "'");
    // A comma needs no quotes because the separator is ';', so an amount such as 5000,00 stays
    // bare.
    if (v.find_first_of(";\"\r\n") == std::string::npos) return v;
    std::string q = "\"";
    for (char c : v) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::string AuthorityMatrixCsv(const RuleSet& set, const std::string& companyName,
                               const Employees& employees) {
    std::string out = "\xEF\xBB\xBF";
    Line(out, {"Empresa", "Razão Social", "Tipo", "Código Família", "Família", "Código Grupo",
               "Grupo", "Código Objeto de Custo", "Objeto de Custo", "Faixa", "Valor Até (R$)",
               "Nível", "Usuário", "Aprovador"});
    const std::string company = std::to_string(set.company);
    for (const Rule& rule : set.rules) {
        const bool stock = rule.kind == Kind::Stock;
        // The columns of the other kind stay as empty fields instead of being dropped, which keeps
        // the later columns in place.
        std::vector<std::string> key = {company,
                                        companyName,
                                        stock ? "Estoque" : "Aplicação Direta",
                                        stock ? std::to_string(rule.family) : "",
                                        stock ? rule.familyName : "",
                                        stock ? std::to_string(rule.group) : "",
                                        stock ? rule.groupName : "",
                                        stock ? "" : std::to_string(rule.costObject),
                                        stock ? "" : rule.costObjectName};
        for (const Stretch& s : Stretches(rule)) {
            // A band repeating the amount of the band below covers no amount at all (the
            // check reports it); it has no place in the matrix.
            if (Empty(s)) continue;
            std::vector<std::string> base = key;
            base.push_back(DescribeStretch(s));
            // A stretch without an upper limit leaves the amount column empty.
            base.push_back(s.to ? DecimalComma(*s.to) : "");
            bool any = false;
            for (size_t i = 0; i < s.levels.size(); ++i) {
                const std::string& user = s.levels[i];
                if (user.empty()) continue;
                any = true;
                std::vector<std::string> line = base;
                const auto e = employees.find(user);
                // The level is the position in the list, not a running count: with level 2 empty,
                // the lines show 1 and 3.
                line.push_back(std::to_string(i + 1));
                line.push_back(user);
                // A user without an employee still gets a line, so an unknown approver stays
                // visible in the matrix.
                line.push_back(e == employees.end() ? "" : e->second.name);
                Line(out, line);
            }
            if (!any) {
                // Three empty fields stand for level, user and name. Extending base itself is fine
                // here, as it is built afresh for the next stretch.
                base.insert(base.end(), {"", "", ""});
                Line(out, base);
            }
        }
    }
    return out;
}

}  // namespace rules
