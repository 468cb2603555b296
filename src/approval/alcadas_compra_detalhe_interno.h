// What the editor's units share: row states, and the messages shown in more than one
// place. Internal to the editor.
#pragma once

#include <string>

#include "platform/db/dataset.h"

namespace approval::detalhe {

// Holds the message texts and small helpers for testing row state and trimming text, kept inline
// so that several units can include them without duplicate definitions.
inline constexpr const char* kMsgSalvarEContinuar =
    "Há alterações não salvas, deseja salvar e continuar adicionando um novo registro?";
inline constexpr const char* kMsgExisteValorExcluir =
    "Existem registros de alçadas de valores relacionados. Você precisa eliminá-los antes de "
    "excluir o registro.";
inline constexpr const char* kMsgExisteValorDesmarcar =
    "Existem registros de alçadas de valores relacionados. Você precisa eliminá-los antes de "
    "desmarcar esta opção.";
inline constexpr const char* kMsgConfirmaExclusao = "Confirma a exclusão do registro?";
inline constexpr const char* kMsgValorNaoInformado = "O valor da Alçada não foi informado!";
inline constexpr const char* kMsgSairSemSalvar =
    "Há alterações realizadas que não foram salvas, deseja realmente sair sem salvá-las?";
inline constexpr const char* kMsgDesvincular = "Desvincluar o Funcionário da alçada nesse nível?";

inline bool EmEdicao(const db::TDataSet& d) {
    return d.State() == db::dsEdit || d.State() == db::dsInsert;
}

// Activity is tested first, so a closed dataset counts as having no row and is not asked whether
// it is empty.
inline bool TemLinha(const db::TDataSet& d) {
    return d.Active() && !d.IsEmpty();
}

// Text of blanks only gives an empty string. For " 12 " the first kept index is 1 and the last 2,
// so 2 - 1 + 1 = 2 characters remain.
inline std::string Apara(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace approval::detalhe
