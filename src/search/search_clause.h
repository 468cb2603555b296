// The filter both search dialogs write into their query text: the marker lines, the
// operator list, the column expression for the chosen case rule and the condition with
// the user's word as a bound parameter.
//
// The user's word never becomes SQL text: the condition names the parameter
// `kParametroPesquisa` and the word (with the LIKE wildcards added) is its value. The
// chosen column name is written as a quoted identifier.
#pragma once

#include <string>
#include <vector>

#include "platform/db/query.h"

namespace search {

inline constexpr const char* kMarcaWhere = "/* Clausula WHERE */";
inline constexpr const char* kMarcaOrderBy = "/* Clausula ORDER BY */";
// The parameter that carries the user's word in the WHERE line.
inline constexpr const char* kParametroPesquisa = "PESQUISA_VALOR";

// The operators offered, in the order of the operator list.
const std::vector<std::string>& OperadoresPesquisa();

// How the typed word and the column are compared.
enum class TCaixaPesquisa {
    Maiusculas,  // Upper(column) against the word with a-z turned into A-Z
    Minusculas,  // Lower(column) against the word with A-Z turned into a-z
    Identico,    // the column against the word as typed
};

// `name` as a quoted identifier: between double quotes, inner double quotes doubled.
std::string NomeEntreAspas(const std::string& name);

// The column expression for the case rule: `Upper("NAME")`, `Lower("NAME")` or `"NAME"`.
std::string ExpressaoColuna(const std::string& coluna, TCaixaPesquisa caixa);

// The typed word for the case rule: only the ASCII letters change case; accented letters
// and every other character stay as typed.
std::string TextoCaixa(const std::string& texto, TCaixaPesquisa caixa);

// The condition that follows the column expression, ending with one blank:
// "LIKE :PESQUISA_VALOR " for "Contendo", "Iniciado" and "Finalizado", "<op> :PESQUISA_VALOR "
// for the comparison operators. Raises sys::Exception for an operator not in the list.
std::string CondicaoPredicado(const std::string& operador);

// The value bound to the parameter: `valor` without leading and trailing blanks, between
// percent signs ("Contendo"), followed by one ("Iniciado"), preceded by one
// ("Finalizado"), or as it is (comparisons). Percent signs and underscores typed by the
// user keep their LIKE meaning.
std::string ValorPredicado(const std::string& operador, const std::string& valor);

// Writes the filter into a query text that holds both marker lines: the lines between
// the last WHERE marker and the last ORDER BY marker (the previous filter) are removed,
// and the WHERE marker is followed by `linhaWhere`. Anything after the ORDER BY marker
// (an ORDER BY line) stays.
void InsereFiltro(db::TStrings& sql, const std::string& linhaWhere);

// Replaces the last ORDER BY marker line and everything after it by the marker and
// `ORDER BY "<campo>"`.
void InsereOrdem(db::TStrings& sql, const std::string& campo);

// Leading and trailing blanks (spaces, tabs, line breaks) removed.
std::string Trim(const std::string& s);

}  // namespace search
