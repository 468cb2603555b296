// Copying a rule, with its value bands, to another family and group or cost object.
#include <memory>
#include <string>

#include "approval/alcadas_codigos.h"
#include "approval/alcadas_compra_detalhe.h"
#include "approval/alcadas_compra_detalhe_interno.h"
#include "module/global_library.h"
#include "module/utilitarios.h"
#include "platform/ui/dialogs.h"
#include "search/search_dialogs.h"

namespace approval {

using namespace detalhe;

// ---------------------------------------------------------------------------- copying

namespace {

// The copy searches offer only pairs (cost objects) without a rule in any rule set.
constexpr const char* kPesquisaCopiaEstoque =
    R"(select f.codigo_familia "Família", f.nome "Descrição Família",        g.codigo_grupo "Grupo", g.nome "Descrição Grupo"   from KORVA_MAT.FAMILIA F, KORVA_MAT.GRUPO G  where f.codigo_familia = g.codigo_familia    and not exists (select 1 from korva_ger.alcada_wf_grupo a                      where a.codigo_familia = f.codigo_familia                       and a.codigo_grupo   = g.codigo_grupo)   order by f.codigo_familia, g.codigo_grupo )";
constexpr const char* kPesquisaCopiaAplicacaoDireta =
    R"(SELECT o.codigo_objeto_custo "Código", o.descricao "Descrição"   FROM KORVA_GER.objeto_custo o  WHERE not exists (select 1 from korva_ger.alcada_wf_custo a                    where a.codigo_objeto_custo = o.codigo_objeto_custo)   order by o.descricao)";

// The copy's inserts read the current rule and its bands as stored.
constexpr const char* kInsereRegraEstoque = R"( insert into korva_ger.alcada_wf_grupo
   (id_alcada_wf_grupo,
    id_alcada_wf,
    data_criacao,
    usuario_criacao,
    data_alteracao,
    usuario_alteracao,
    codigo_familia,
    codigo_grupo,
    alcada_valor,
    nivel_1,
    nivel_2,
    nivel_3,
    nivel_4,
    alterado)
 select
    :new_id_alcada_wf_grupo,
    id_alcada_wf,
    sysdate data_criacao,
    user usuario_criacao,
    null data_alteracao,
    null usuario_alteracao,
    :codigo_familia,
    :codigo_grupo,
    alcada_valor,
    nivel_1,
    nivel_2,
    nivel_3,
    nivel_4,
    1 alterado
  from korva_ger.alcada_wf_grupo a
  where a.id_alcada_wf_grupo = :id_alcada_wf_grupo )";

constexpr const char* kInsereValoresEstoque = R"( insert into korva_ger.alcada_wf_grupo_valor
   (id_alcada_wf_grupo_valor,
    id_alcada_wf_grupo,
    data_criacao,
    usuario_criacao,
    data_alteracao,
    usuario_alteracao,
    alcada_valor,
    nivel_1,
    nivel_2,
    nivel_3,
    nivel_4)
 select
    korva_ger.sq_alcada_wf_grupo_valor.nextval,
    :new_id_alcada_wf_grupo,
    sysdate data_criacao,
    user usuario_criacao,
    null data_alteracao,
    null usuario_alteracao,
    alcada_valor,
    nivel_1,
    nivel_2,
    nivel_3,
    nivel_4
  from korva_ger.alcada_wf_grupo_valor a
 where a.id_alcada_wf_grupo = :id_alcada_wf_grupo )";

constexpr const char* kInsereRegraAplicacaoDireta = R"( insert into korva_ger.alcada_wf_custo
   (id_alcada_wf_custo,
    id_alcada_wf,
    data_criacao,
    usuario_criacao,
    data_alteracao,
    usuario_alteracao,
    codigo_objeto_custo,
    alcada_valor,
    nivel_1,
    nivel_2,
    nivel_3,
    nivel_4,
    alterado)
 select
    :new_id_alcada_wf_custo,
    id_alcada_wf,
    sysdate data_criacao,
    user usuario_criacao,
    null data_alteracao,
    null usuario_alteracao,
    :codigo_objeto_custo,
    alcada_valor,
    nivel_1,
    nivel_2,
    nivel_3,
    nivel_4,
    1 alterado
  from korva_ger.alcada_wf_custo a
  where a.id_alcada_wf_custo = :id_alcada_wf_custo )";

constexpr const char* kInsereValoresAplicacaoDireta =
    R"( insert into korva_ger.alcada_wf_custo_valor
   (id_alcada_wf_custo_valor,
    id_alcada_wf_custo,
    data_criacao,
    usuario_criacao,
    data_alteracao,
    usuario_alteracao,
    alcada_valor,
    nivel_1,
    nivel_2,
    nivel_3,
    nivel_4)
 select
    korva_ger.sq_alcada_wf_custo_valor.nextval,
    :new_id_alcada_wf_custo,
    sysdate data_criacao,
    user usuario_criacao,
    null data_alteracao,
    null usuario_alteracao,
    alcada_valor,
    nivel_1,
    nivel_2,
    nivel_3,
    nivel_4
  from korva_ger.alcada_wf_custo_valor a
 where a.id_alcada_wf_custo = :id_alcada_wf_custo )";

// A code chosen in the search, as a number; anything else ends the copy before it writes.
double CodigoEscolhido(const std::string& texto) {
    double v = 0;
    if (!sys::TryStrToFloat(Apara(texto), v))
        throw sys::Exception("O código escolhido na pesquisa não é um número: \"" + texto + "\".");
    return v;
}

}  // namespace

// The copy search; a new rule still being typed is not stored yet, so its own pair (cost
// object) is kept out of the offer explicitly. Null when the user cancels.
std::unique_ptr<search::TStringList> TF_Alcadas_Compra_Detalhe::PesquisaDestinoDaCopia(
    const TLado& lado, bool estoque) {
    db::TQuery& regra = *lado.Regra;
    std::string sql = estoque ? kPesquisaCopiaEstoque : kPesquisaCopiaAplicacaoDireta;
    if (regra.State() == db::dsInsert) {
        const std::string par =
            estoque
                ? "c.\"Família\" = " + NumeroSql(regra.FieldByName("codigo_familia").AsFloat()) +
                      " and c.\"Grupo\" = " + NumeroSql(regra.FieldByName("codigo_grupo").AsFloat())
                : "c.\"Código\" = " + NumeroSql(regra.FieldByName("codigo_objeto_custo").AsFloat());
        sql = "select c.* from (" + sql + ") c where not (" + par + ")";
    }
    search::TF_PesquisaGlobalXEReport* pesquisa = search::F_PesquisaGlobalXEReport;
    pesquisa->parametrosPesquisa.Sql = sql;
    pesquisa->parametrosPesquisa.utilizaMultiplasSelecao = false;
    std::unique_ptr<search::TStringList> escolha = pesquisa->Open();
    if (escolha && escolha->size() < (estoque ? 3u : 1u))
        throw sys::Exception("A pesquisa não devolveu as colunas esperadas.");
    return escolha;
}

// Inserts the copy of rule `idAtual` as `idNovo` for the chosen codes, its bands when
// `comValores`, and the rule set's mark, in one transaction: a failure leaves nothing of
// the copy and is shown as a warning with the database's text. True when it was written.
bool TF_Alcadas_Compra_Detalhe::GravaCopia(const TLado& lado, bool estoque, double idAtual,
                                           double idNovo, double codigo1, double codigo2,
                                           bool comValores) {
    db::TConnection& c = module::Global_Library->DBXConnection;
    const std::string novoId = std::string("new_") + lado.IdRegra;
    if (!c.InTransaction()) c.StartTransaction();
    try {
        db::TQuery insere(&c);
        insere.SQL.SetText(estoque ? kInsereRegraEstoque : kInsereRegraAplicacaoDireta);
        insere.ParamByName(novoId).SetAsFloat(idNovo);
        insere.ParamByName(lado.IdRegra).SetAsFloat(idAtual);
        if (estoque) {
            insere.ParamByName("codigo_familia").SetAsFloat(codigo1);
            insere.ParamByName("codigo_grupo").SetAsFloat(codigo2);
        } else {
            insere.ParamByName("codigo_objeto_custo").SetAsFloat(codigo1);
        }
        insere.ExecSQL();
        if (insere.RowsAffected() == 0) {
            // The rule is no longer stored (another user deleted it): nothing was copied.
            c.Rollback();
            ui::MessageDlg(
                "A regra selecionada não está mais gravada no banco de dados; nada foi "
                "copiado.",
                ui::TMsgDlgType::mtWarning, ui::mbOK);
            return false;
        }
        if (comValores) {
            db::TQuery valores(&c);
            valores.SQL.SetText(estoque ? kInsereValoresEstoque : kInsereValoresAplicacaoDireta);
            valores.ParamByName(novoId).SetAsFloat(idNovo);
            valores.ParamByName(lado.IdRegra).SetAsFloat(idAtual);
            valores.ExecSQL();
        }
        GravaSituacaoPendente();
        c.Commit();
    } catch (const sys::Exception& e) {
        if (c.InTransaction()) c.Rollback();
        ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtWarning, ui::mbOK);
        return false;
    }
    return true;
}

void TF_Alcadas_Compra_Detalhe::CopiaRegra(const TLado& lado, bool estoque) {
    db::TQuery& regra = *lado.Regra;
    if (!TemLinha(regra)) return;
    // A cancelled search ends the copy without any change.
    std::unique_ptr<search::TStringList> escolha = PesquisaDestinoDaCopia(lado, estoque);
    if (!escolha) return;
    const double codigo1 = CodigoEscolhido((*escolha)[0]);
    const double codigo2 = estoque ? CodigoEscolhido((*escolha)[2]) : 0;
    // The copy reads the rule and its bands as stored: the band and the rule being typed
    // are written first. A refused one ends the copy with its own message.
    AplicaAlteracoes(*lado.Valor);
    AplicaAlteracoes(regra);
    const double idAtual = regra.FieldByName(lado.IdRegra).AsFloat();
    const double idNovo =
        module::ProximoSequencial(estoque ? kSeqRegraEstoque : "KORVA_GER.SQ_ALCADA_WF_custo");
    if (GravaCopia(lado, estoque, idAtual, idNovo, codigo1, codigo2, TemLinha(*lado.Valor))) {
        // The copied rule is not in the workflow until the rule set is applied again.
        MarcaAlteracaoPendente();
        if (estoque)
            ui::MessageDlg("Cópia realizada com sucesso.", ui::TMsgDlgType::mtInformation,
                           ui::mbOK);
    }
    regra.Close();
    regra.Open();
    regra.Last();
}

void TF_Alcadas_Compra_Detalhe::btnCopiarEstoqueClick(ui::TObject*) {
    CopiaRegra(estoque_, true);
}
void TF_Alcadas_Compra_Detalhe::btnCopiarAplicacaoDiretaClick(ui::TObject*) {
    CopiaRegra(aplicacaoDireta_, false);
}

}  // namespace approval
