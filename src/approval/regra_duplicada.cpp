/*
 * Refuses a write that would leave two rules for one pair in the same rule set. The query's update
 * table selects the kind of rule, and its change log yields the pending rows whose pair is new or
 * changed. These are compared first with each other, then, once the rows of their rule sets are
 * locked, with the rules stored in the database. The first clash ends in Recusa, which looks up
 * the names for the message and throws, leaving the caller's transaction to be rolled back.
 */
#include "approval/regra_duplicada.h"

#include <set>
#include <utility>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/text.h"

namespace approval {
namespace {

// Where one kind of rule lives and which columns name its pair.
struct TTipoRegra {
    bool estoque;
    const char* tabela;
    const char* chave;
    // The order matters: values are collected in this order, and Recusa takes the first as the
    // family and the second as the group.
    std::vector<const char*> par;  // one or two codes
};

const TTipoRegra kEstoque{
    true, "KORVA_GER.ALCADA_WF_GRUPO", "ID_ALCADA_WF_GRUPO", {"CODIGO_FAMILIA", "CODIGO_GRUPO"}};
const TTipoRegra kAplicacaoDireta{
    false, "KORVA_GER.ALCADA_WF_CUSTO", "ID_ALCADA_WF_CUSTO", {"CODIGO_OBJETO_CUSTO"}};

// The constants are in upper case with their schema, so the query's table name must carry the
// schema too, in any case. A null result means the query is not guarded.
const TTipoRegra* TipoDe(const db::TQuery& q) {
    const std::string tabela = sys::UpperCase(q.UpdateTableName);
    if (tabela == kEstoque.tabela) return &kEstoque;
    if (tabela == kAplicacaoDireta.tabela) return &kAplicacaoDireta;
    return nullptr;
}

// One pending rule row: its key, its rule set and its pair.
struct TLinhaPendente {
    double id = 0;  // 0 while the row has no key yet
    double alcada = 0;
    std::vector<int64_t> par;
};

// Picks from the change log the rows worth checking: inserts, and updates where a pair column
// differs between old and new values. An update that touches other columns only is left out, so
// editing an existing rule is not checked against its own pair.
std::vector<TLinhaPendente> LinhasComParNovo(const db::TQuery& q, const TTipoRegra& tipo) {
    const int iId = q.FieldByName(tipo.chave).Index();
    const int iAlcada = q.FieldByName("ID_ALCADA_WF").Index();
    std::vector<int> iPar;
    for (const char* c : tipo.par) iPar.push_back(q.FieldByName(c).Index());
    std::vector<TLinhaPendente> linhas;
    for (const db::TChangeRecord& m : q.ChangeLog()) {
        if (m.Kind == db::TUpdateKind::ukDelete) continue;
        const auto& novo = m.NewValues;
        bool mudou = m.Kind == db::TUpdateKind::ukInsert;
        // Inserts already count as changed and skip the comparison, so OldValues is read only for
        // updates.
        for (int i : iPar)
            if (!mudou && novo[static_cast<size_t>(i)].AsString() !=
                              m.OldValues[static_cast<size_t>(i)].AsString())
                mudou = true;
        if (!mudou) continue;
        const sys::Variant& id = novo[static_cast<size_t>(iId)];
        const sys::Variant& alcada = novo[static_cast<size_t>(iAlcada)];
        if (alcada.IsNull()) continue;
        // A null key becomes 0, which the later query uses as the key to leave out of its search.
        TLinhaPendente l{id.IsNull() ? 0.0 : id.AsFloat(), alcada.AsFloat(), {}};
        bool completo = true;
        for (int i : iPar) {
            const sys::Variant& v = novo[static_cast<size_t>(i)];
            if (v.IsNull()) {
                completo = false;
                break;
            }
            l.par.push_back(v.AsInteger());
        }
        // A row without its pair is refused by the database itself (the columns are
        // required); nothing to compare here.
        if (completo) linhas.push_back(std::move(l));
    }
    return linhas;
}

std::string Texto(const sys::Variant& v) {
    return v.IsNull() ? std::string() : v.AsString();
}

// Always throws. The names only improve the message: when the lookup finds no row, the codes alone
// are shown.
[[noreturn]] void Recusa(db::TConnection* conexao, const TTipoRegra& tipo,
                         const std::vector<int64_t>& par) {
    db::TQuery nomes(conexao);
    if (tipo.estoque) {
        // The group name comes from a subquery, so a family whose group is not found still returns
        // its row, with a null group name.
        nomes.SQL.Add("select f.nome, (select g.nome from korva_mat.grupo g");
        nomes.SQL.Add("where g.codigo_familia = f.codigo_familia and g.codigo_grupo = :grupo)");
        nomes.SQL.Add("from korva_mat.familia f where f.codigo_familia = :familia");
        nomes.ParamByName("familia").SetAsFloat(static_cast<double>(par[0]));
        nomes.ParamByName("grupo").SetAsFloat(static_cast<double>(par[1]));
    } else {
        nomes.SQL.Add("select o.descricao from korva_ger.objeto_custo o");
        nomes.SQL.Add("where o.codigo_objeto_custo = :objeto");
        nomes.ParamByName("objeto").SetAsFloat(static_cast<double>(par[0]));
    }
    nomes.Open();
    const bool achou = !nomes.IsEmpty();
    const std::string nome1 = achou ? Texto(nomes.Fields(0).Value()) : std::string();
    const std::string nome2 =
        achou && tipo.estoque ? Texto(nomes.Fields(1).Value()) : std::string();
    throw sys::Exception(
        MensagemRegraDuplicada(tipo.estoque, par[0], nome1, tipo.estoque ? par[1] : 0, nome2));
}

}  // namespace

std::string MensagemRegraDuplicada(bool estoque, int64_t codigo1, const std::string& nome1,
                                   int64_t codigo2, const std::string& nome2) {
    // Code 12 with the name "Parafusos" gives "12 (Parafusos)"; with an empty name it gives just
    // "12".
    auto comNome = [](int64_t codigo, const std::string& nome) {
        return std::to_string(codigo) + (nome.empty() ? "" : " (" + nome + ")");
    };
    if (estoque)
        return "Já existe uma regra de estoque nesta alçada para a família " +
               comNome(codigo1, nome1) + " e o grupo " + comNome(codigo2, nome2) +
               ". Cada família e grupo pode ter apenas uma regra: altere a regra existente.";
    return "Já existe uma regra de aplicação direta nesta alçada para o objeto de custo " +
           comNome(codigo1, nome1) +
           ". Cada objeto de custo pode ter apenas uma regra: altere a regra existente.";
}

void RecusaRegraDuplicada(db::TQuery& regras) {
    const TTipoRegra* tipo = TipoDe(regras);
    if (tipo == nullptr || !regras.Active() || !regras.UpdatesPending()) return;
    const std::vector<TLinhaPendente> linhas = LinhasComParNovo(regras, *tipo);
    if (linhas.empty()) return;
    db::TConnection* conexao = regras.Connection();

    // Two pending rows of this write for one pair.
    std::set<std::pair<double, std::vector<int64_t>>> vistos;
    // insert reports false when the rule set and pair are already in the set. The rule set is part
    // of the key, so the same pair in two rule sets is no clash.
    for (const TLinhaPendente& l : linhas)
        if (!vistos.insert({l.alcada, l.par}).second) Recusa(conexao, *tipo, l.par);

    // The set drops repeats and iterates in ascending order, so concurrent writers lock several
    // rule sets in the same sequence and do not deadlock by each holding a row the other waits
    // for.
    std::set<double> alcadas;
    for (const TLinhaPendente& l : linhas) alcadas.insert(l.alcada);
    for (const double alcada : alcadas) {
        // Holds the rule set's row until the transaction ends (see the header).
        db::TQuery trava(conexao);
        trava.SQL.Add("update korva_ger.alcada_wf a set a.situacao = a.situacao");
        trava.SQL.Add("where a.id_alcada_wf = :id_alcada_wf");
        trava.ParamByName("id_alcada_wf").SetAsFloat(alcada);
        trava.ExecSQL();
    }
    for (const TLinhaPendente& l : linhas) {
        db::TQuery existe(conexao);
        existe.SQL.Add(std::string("select count(*) from ") + tipo->tabela + " r");
        existe.SQL.Add("where r.id_alcada_wf = :id_alcada_wf");
        // Leaves the row's own stored version out of the count; without this, a changed rule could
        // be found as its own duplicate.
        existe.SQL.Add(std::string("and r.") + tipo->chave + " <> :id");
        // Adds one condition per pair column, bound as :par0 and, for stock rules, :par1. Table
        // and column names come from the constants above, while values go in as binds.
        for (size_t i = 0; i < tipo->par.size(); ++i)
            existe.SQL.Add(std::string("and r.") + tipo->par[i] + " = :par" + std::to_string(i));
        existe.ParamByName("id_alcada_wf").SetAsFloat(l.alcada);
        existe.ParamByName("id").SetAsFloat(l.id);
        for (size_t i = 0; i < l.par.size(); ++i)
            existe.ParamByName("par" + std::to_string(i)).SetAsFloat(static_cast<double>(l.par[i]));
        existe.Open();
        if (existe.Fields(0).AsInteger() > 0) Recusa(conexao, *tipo, l.par);
    }
}

}  // namespace approval
