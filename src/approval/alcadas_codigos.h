// The rule set's code values and the sequences of the rule tables, named once for the
// list window, its operations and the editor.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace approval {

// `situacao` of a rule set.
inline constexpr int kSituacaoNaoAplicado = 0;
inline constexpr int kSituacaoAplicada = 1;
inline constexpr int kSituacaoPendente = 2;
// How the list shows each situation.
inline constexpr const char* kDescricaoNaoAplicado = "Não aplicado";
inline constexpr const char* kDescricaoAplicada = "Regras aplicadas";
inline constexpr const char* kDescricaoPendente = "Possui alterações pendentes";

// `ativo` of a rule set.
inline constexpr int kAtivo = 1;
inline constexpr int kInativo = 0;

// `alcada_valor` of a rule: split into value bands or not; `alterado` of a row written by
// the editor since the rule set was last applied.
inline constexpr int kComAlcadaValor = 1;
inline constexpr int kSemAlcadaValor = 0;
inline constexpr int kAlterado = 1;

// Sequences of new ids.
inline constexpr const char* kSeqAlcada = "KORVA_GER.SQ_ALCADA_WF";
inline constexpr const char* kSeqRegraEstoque = "KORVA_GER.SQ_ALCADA_WF_GRUPO";
inline constexpr const char* kSeqValorEstoque = "KORVA_GER.SQ_ALCADA_WF_GRUPO_VALOR";
inline constexpr const char* kSeqRegraAplicacaoDireta = "KORVA_GER.SQ_ALCADA_WF_CUSTO";
inline constexpr const char* kSeqValorAplicacaoDireta = "KORVA_GER.SQ_ALCADA_WF_CUSTO_VALOR";

// A code or id written into SQL text as its decimal digits, independent of the locale.
inline std::string NumeroSql(double v) {
    char buf[64];
    if (std::nearbyint(v) == v && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace approval
