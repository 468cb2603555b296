/*
 * Turns a search choice into query text and edits it into the query's list of lines. The column
 * expression and the condition make up a WHERE line for InsereFiltro, while ValorPredicado gives
 * the value for the parameter that the condition names. Word and column must go through the same
 * case rule, or they are compared in different cases. The marker lines are written back on each
 * edit, because the next edit finds its place by them.
 */
#include "search/search_clause.h"

#include "platform/base/exceptions.h"

namespace search {

const std::vector<std::string>& OperadoresPesquisa() {
    static const std::vector<std::string> ops = {"Iniciado", "Finalizado", "Contendo", "=", "<",
                                                 "<=",       ">",          ">=",       "<>"};
    return ops;
}

std::string NomeEntreAspas(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        // An inner quote is doubled so that it does not end the identifier: A"B becomes "A""B".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string ExpressaoColuna(const std::string& coluna, TCaixaPesquisa caixa) {
    switch (caixa) {
        case TCaixaPesquisa::Maiusculas:
            return "Upper(" + NomeEntreAspas(coluna) + ")";
        case TCaixaPesquisa::Minusculas:
            return "Lower(" + NomeEntreAspas(coluna) + ")";
        case TCaixaPesquisa::Identico:
            break;
    }
    return NomeEntreAspas(coluna);
}

std::string TextoCaixa(const std::string& texto, TCaixaPesquisa caixa) {
    std::string out = texto;
    for (char& c : out) {
        if (caixa == TCaixaPesquisa::Maiusculas && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (caixa == TCaixaPesquisa::Minusculas && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

namespace {

bool IsLike(const std::string& operador) {
    return operador == "Contendo" || operador == "Iniciado" || operador == "Finalizado";
}

bool IsComparison(const std::string& operador) {
    return operador == "=" || operador == "<" || operador == "<=" || operador == ">" ||
           operador == ">=" || operador == "<>";
}

}  // namespace

std::string CondicaoPredicado(const std::string& operador) {
    const std::string param = std::string(":") + kParametroPesquisa + " ";
    if (IsLike(operador)) return "LIKE " + param;
    // Only the operators of the list reach the statement text.
    if (IsComparison(operador)) return operador + " " + param;
    throw sys::Exception("Operador de pesquisa inválido: \"" + operador + "\"");
}

std::string ValorPredicado(const std::string& operador, const std::string& valor) {
    // With a blank word "Contendo" gives "%%" and the other two LIKE operators "%", which match
    // every non-null value.
    const std::string v = Trim(valor);
    if (operador == "Contendo") return "%" + v + "%";
    if (operador == "Iniciado") return v + "%";
    if (operador == "Finalizado") return "%" + v;
    return v;
}

void InsereFiltro(db::TStrings& sql, const std::string& linhaWhere) {
    int where = -1, orderBy = -1;
    for (int i = 0; i < sql.Count(); ++i) {
        if (sql[i].find(kMarcaWhere) != std::string::npos) where = i;
        if (sql[i].find(kMarcaOrderBy) != std::string::npos) orderBy = i;
    }
    if (where < 0) throw sys::Exception("A consulta de pesquisa não tem a marca da cláusula WHERE");
    if (orderBy > where) {
        for (int i = orderBy - 1; i >= where; --i) sql.Delete(i);
    } else {
        sql.Delete(where);
    }
    sql.Insert(where, kMarcaWhere);
    sql.Insert(where + 1, linhaWhere);
}

void InsereOrdem(db::TStrings& sql, const std::string& campo) {
    int orderBy = -1;
    for (int i = 0; i < sql.Count(); ++i)
        if (sql[i].find(kMarcaOrderBy) != std::string::npos) orderBy = i;
    // The marker goes too and is added again below. Without a marker nothing is cut and both lines
    // are appended.
    if (orderBy >= 0)
        while (sql.Count() > orderBy) sql.Delete(sql.Count() - 1);
    sql.Add(kMarcaOrderBy);
    sql.Add("ORDER BY " + NomeEntreAspas(campo));
}

std::string Trim(const std::string& s) {
    // A text of blanks ends with b equal to e and gives an empty string.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

}  // namespace search
