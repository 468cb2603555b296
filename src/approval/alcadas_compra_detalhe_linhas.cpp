// The editor's row queries: their statements and settings, their events, and what the
// buttons do to rules and value bands (adding, deleting, the "Alçada Valor" switch).
#include <memory>
#include <string>
#include <vector>

#include "approval/alcadas_codigos.h"
#include "approval/alcadas_compra.h"
#include "approval/alcadas_compra_detalhe.h"
#include "approval/alcadas_compra_detalhe_interno.h"
#include "module/global_library.h"
#include "module/utilitarios.h"
#include "platform/base/date_format.h"
#include "platform/ui/dialogs.h"
#include "search/search_dialogs.h"

namespace approval {

using detalhe::EmEdicao;
using detalhe::TemLinha;
using namespace detalhe;

namespace {

// Columns that a row query reads from other tables or computes: never written.
const std::vector<std::string> kNuncaGravadosEstoque = {
    "FAMILIA_DESCRICAO", "GRUPO_DESCRICAO", "ULTIMA_ALTERACAO", "NOME_N1",
    "NOME_N2",           "NOME_N3",         "NOME_N4"};
// The names are aliases from the joins to objeto_custo and funcionario plus the computed
// ULTIMA_ALTERACAO. ALTERADO is absent on purpose: it passes through nvl in the select but is a
// stored column that the handlers set. A new joined column in the statement needs its alias here
// as well, because the update goes to the rule table alone.
const std::vector<std::string> kNuncaGravadosAplicacaoDireta = {
    "OBJETO_CUSTO_DESCRICAO", "ULTIMA_ALTERACAO", "NOME_N1", "NOME_N2", "NOME_N3", "NOME_N4"};
// Shared by both value band queries, whose statements add the same five read-only columns to their
// own tables.
const std::vector<std::string> kNuncaGravadosValor = {"ULTIMA_ALTERACAO", "NOME_N1", "NOME_N2",
                                                      "NOME_N3", "NOME_N4"};

// The editor's statements, line for line.

// The companies the user may see.
constexpr const char* kSqlEmpresa = R"(select * from(
select codigo_empresa,
       '('||to_char(codigo_empresa,'09')||') '||razao_social razao_social,
       cgc cnpj
from korva_fis.empresa
where KORVA.PERMISSAO_EMPRESA(EMPRESA.CODIGO_EMPRESA)=1
) emp order by razao_social)";

// The approver joins are outer joins, so a rule with an empty nivel_2 still appears, with a null
// nome_n2. The joins to FAMILIA and GRUPO are inner joins, so a rule appears only while its family
// and group pair exists there. For a row without data_alteracao or usuario_alteracao,
// ultima_alteracao falls back to the creation date or user.
constexpr const char* kSqlEstoque = R"(select a.id_alcada_wf_grupo,
       a.id_alcada_wf,
       a.data_criacao,
       a.usuario_criacao,
       a.data_alteracao,
       a.usuario_alteracao,
       a.codigo_familia,
       a.codigo_grupo,
       a.alcada_valor,
       a.nivel_1,
       a.nivel_2,
       a.nivel_3,
       a.nivel_4,
       f.nome familia_descricao,
       g.nome grupo_descricao,
       to_char(nvl(a.data_alteracao, a.data_criacao), 'DD/MM/YYYY HH24:mi') || ' - ' || nvl(a.usuario_alteracao, a.usuario_criacao) ultima_alteracao,
       nvl(a.alterado,0) alterado,
       n1.nome nome_n1,
       n2.nome nome_n2,
       n3.nome nome_n3,
       n4.nome nome_n4
  from korva_ger.alcada_wf_grupo a,
       KORVA_MAT.FAMILIA f,
       KORVA_MAT.GRUPO g,
       korva_rh.funcionario n1,
       korva_rh.funcionario n2,
       korva_rh.funcionario n3,
       korva_rh.funcionario n4
 where n4.username(+)   = a.nivel_4
   and n3.username(+)   = a.nivel_3
   and n2.username(+)   = a.nivel_2
   and n1.username(+)   = a.nivel_1
   and f.codigo_familia = g.codigo_familia
   and g.codigo_familia = a.codigo_familia
   and g.codigo_grupo   = a.codigo_grupo
   and a.id_alcada_wf   = :id_alcada_wf
order by        a.codigo_familia,
       a.codigo_grupo)";

// The bands of one rule, linked by id_alcada_wf_grupo. Here alcada_valor is the amount of the
// band, whereas in the rule statement the column of the same name is the switch that says whether
// the rule has bands.
constexpr const char* kSqlEstoqueValor = R"(select a.id_alcada_wf_grupo_valor,
       a.id_alcada_wf_grupo,
       a.data_criacao,
       a.usuario_criacao,
       a.data_alteracao,
       a.usuario_alteracao,
       a.alcada_valor,
       a.nivel_1,
       a.nivel_2,
       a.nivel_3,
       a.nivel_4,
       to_char(nvl(a.data_alteracao, a.data_criacao), 'DD/MM/YYYY HH24:mi') || ' - ' || nvl(a.usuario_alteracao, a.usuario_criacao) ultima_alteracao,
       nvl(a.alterado,0) alterado,
       n1.nome nome_n1,
       n2.nome nome_n2,
       n3.nome nome_n3,
       n4.nome nome_n4
  from korva_ger.alcada_wf_grupo_valor a,
       korva_rh.funcionario n1,
       korva_rh.funcionario n2,
       korva_rh.funcionario n3,
       korva_rh.funcionario n4
 where n4.username(+)   = a.nivel_4
   and n3.username(+)   = a.nivel_3
   and n2.username(+)   = a.nivel_2
   and n1.username(+)   = a.nivel_1
   and a.id_alcada_wf_grupo = :id_alcada_wf_grupo )";

// Built like the stock rules, with a cost object in place of family and group. The join to
// objeto_custo is an inner join, while the four approver joins let empty levels through.
constexpr const char* kSqlAplicacaoDireta = R"(select a.id_alcada_wf_custo,
       a.id_alcada_wf,
       a.data_criacao,
       a.usuario_criacao,
       a.data_alteracao,
       a.usuario_alteracao,
       a.codigo_objeto_custo,
       a.alcada_valor,
       a.nivel_1,
       a.nivel_2,
       a.nivel_3,
       a.nivel_4,
       o.descricao objeto_custo_descricao,
       to_char(nvl(a.data_alteracao, a.data_criacao), 'DD/MM/YYYY HH24:mi') || ' - ' || nvl(a.usuario_alteracao, a.usuario_criacao) ultima_alteracao,
       nvl(a.alterado,0) alterado,
       n1.nome nome_n1,
       n2.nome nome_n2,
       n3.nome nome_n3,
       n4.nome nome_n4
  from korva_ger.alcada_wf_custo a,
       korva_ger.objeto_custo o,
       korva_rh.funcionario n1,
       korva_rh.funcionario n2,
       korva_rh.funcionario n3,
       korva_rh.funcionario n4
 where n4.username(+)   = a.nivel_4
   and n3.username(+)   = a.nivel_3
   and n2.username(+)   = a.nivel_2
   and n1.username(+)   = a.nivel_1
   and o.codigo_objeto_custo = a.codigo_objeto_custo
   and a.id_alcada_wf   = :id_alcada_wf
order by o.descricao)";

// The counterpart of kSqlEstoqueValor for direct application, linked to its rule by
// id_alcada_wf_custo.
constexpr const char* kSqlAplicacaoDiretaValor = R"(select a.id_alcada_wf_custo_valor,
       a.id_alcada_wf_custo,
       a.data_criacao,
       a.usuario_criacao,
       a.data_alteracao,
       a.usuario_alteracao,
       a.alcada_valor,
       a.nivel_1,
       a.nivel_2,
       a.nivel_3,
       a.nivel_4,
       to_char(nvl(a.data_alteracao, a.data_criacao), 'DD/MM/YYYY HH24:mi') || ' - ' || nvl(a.usuario_alteracao, a.usuario_criacao) ultima_alteracao,
       nvl(a.alterado,0) alterado,
       n1.nome nome_n1,
       n2.nome nome_n2,
       n3.nome nome_n3,
       n4.nome nome_n4
  from korva_ger.alcada_wf_custo_valor a,
       korva_rh.funcionario n1,
       korva_rh.funcionario n2,
       korva_rh.funcionario n3,
       korva_rh.funcionario n4
 where n4.username(+)   = a.nivel_4
   and n3.username(+)   = a.nivel_3
   and n2.username(+)   = a.nivel_2
   and n1.username(+)   = a.nivel_1
   and a.id_alcada_wf_custo = :id_alcada_wf_custo )";

}  // namespace

// Each statement is set before its parameter is typed further down, because ParamByName looks for
// a name that comes from the SQL text. A renamed bind variable must be changed in the statement,
// here and in the matching BeforeOpen handler.
void TF_Alcadas_Compra_Detalhe::ConstroiConsultas() {
    qryEmpresa.Name = "qryEmpresa";
    DSEmpresa.Name = "DSEmpresa";
    qryEmpresa.SQL.SetText(kSqlEmpresa);
    Q_Estoque.Name = "Q_Estoque";
    DS_Estoque.Name = "DS_Estoque";
    Q_Estoque.SQL.SetText(kSqlEstoque);
    Q_EstoqueValor.Name = "Q_EstoqueValor";
    DS_EstoqueValor.Name = "DS_EstoqueValor";
    Q_EstoqueValor.SQL.SetText(kSqlEstoqueValor);
    Q_AplicacaoDireta.Name = "Q_AplicacaoDireta";
    DS_AplicacaoDireta.Name = "DS_AplicacaoDireta";
    Q_AplicacaoDireta.SQL.SetText(kSqlAplicacaoDireta);
    Q_AplicacaoDiretaValor.Name = "Q_AplicacaoDiretaValor";
    DS_AplicacaoDiretaValor.Name = "DS_AplicacaoDiretaValor";
    Q_AplicacaoDiretaValor.SQL.SetText(kSqlAplicacaoDiretaValor);
    // With cached updates a Post or Delete goes no further than the query's change log; a separate
    // call then writes the log to the database. The AfterPost handlers and ConfirmaEExclui make
    // that call. qryEmpresa is not in this list, since it just feeds a lookup.
    for (db::TQuery* q : ConsultasDeLinhas()) q->SetCachedUpdates(true);
    // The selects join several tables, so the table that receives the changes has to be named. The
    // columns that do not belong to it are excluded by MarcaChave.
    Q_Estoque.UpdateTableName = "KORVA_GER.ALCADA_WF_GRUPO";
    Q_EstoqueValor.UpdateTableName = "KORVA_GER.ALCADA_WF_GRUPO_VALOR";
    Q_AplicacaoDireta.UpdateTableName = "KORVA_GER.ALCADA_WF_CUSTO";
    Q_AplicacaoDiretaValor.UpdateTableName = "KORVA_GER.ALCADA_WF_CUSTO_VALOR";
    // Each row query has one parameter, a floating-point number.
    Q_Estoque.ParamByName("id_alcada_wf").SetDataType(db::ftFloat);
    Q_EstoqueValor.ParamByName("id_alcada_wf_grupo").SetDataType(db::ftFloat);
    Q_AplicacaoDireta.ParamByName("id_alcada_wf").SetDataType(db::ftFloat);
    Q_AplicacaoDiretaValor.ParamByName("id_alcada_wf_custo").SetDataType(db::ftFloat);
}

// The row queries' events, bound to their handlers by name.
void TF_Alcadas_Compra_Detalhe::LigaEventosConsultas() {
    // The handlers form a chain: opening a rule query fills its parameter, then AfterOpen opens
    // the bands of the current rule; moving to another rule writes the open band first and reloads
    // afterwards. The lambdas capture this, so the form must stay at the same address as long as
    // the queries can fire events.
    Q_Estoque.BeforeOpen = [this](db::TDataSet& d) { Q_EstoqueBeforeOpen(d); };
    Q_Estoque.AfterOpen = [this](db::TDataSet& d) { Q_EstoqueAfterOpen(d); };
    Q_Estoque.OnNewRecord = [this](db::TDataSet& d) { Q_EstoqueNewRecord(d); };
    Q_Estoque.BeforePost = [this](db::TDataSet& d) { Q_EstoqueBeforePost(d); };
    Q_Estoque.AfterPost = [this](db::TDataSet& d) { Q_EstoqueAfterPost(d); };
    Q_Estoque.AfterInsert = [this](db::TDataSet& d) { Q_EstoqueAfterInsert(d); };
    Q_Estoque.AfterDelete = [this](db::TDataSet& d) { Q_EstoqueAfterDelete(d); };
    Q_Estoque.AfterCancel = [this](db::TDataSet& d) { Q_EstoqueAfterCancel(d); };
    Q_Estoque.BeforeScroll = [this](db::TDataSet& d) { Q_EstoqueBeforeScroll(d); };
    Q_Estoque.AfterScroll = [this](db::TDataSet& d) { Q_EstoqueAfterScroll(d); };
    // The band queries get no scroll handlers because nothing on the form hangs below a band; the
    // rule queries need them to keep the band grid in step.
    Q_EstoqueValor.BeforeOpen = [this](db::TDataSet& d) { Q_EstoqueValorBeforeOpen(d); };
    Q_EstoqueValor.AfterOpen = [this](db::TDataSet& d) { Q_EstoqueValorAfterOpen(d); };
    Q_EstoqueValor.OnNewRecord = [this](db::TDataSet& d) { Q_EstoqueValorNewRecord(d); };
    Q_EstoqueValor.BeforePost = [this](db::TDataSet& d) { Q_EstoqueValorBeforePost(d); };
    Q_EstoqueValor.AfterPost = [this](db::TDataSet& d) { Q_EstoqueValorAfterPost(d); };
    Q_EstoqueValor.AfterInsert = [this](db::TDataSet& d) { Q_EstoqueValorAfterInsert(d); };
    Q_EstoqueValor.AfterDelete = [this](db::TDataSet& d) { Q_EstoqueValorAfterDelete(d); };
    Q_EstoqueValor.AfterCancel = [this](db::TDataSet& d) { Q_EstoqueValorAfterCancel(d); };
    Q_AplicacaoDireta.BeforeOpen = [this](db::TDataSet& d) { Q_AplicacaoDiretaBeforeOpen(d); };
    Q_AplicacaoDireta.AfterOpen = [this](db::TDataSet& d) { Q_AplicacaoDiretaAfterOpen(d); };
    Q_AplicacaoDireta.OnNewRecord = [this](db::TDataSet& d) { Q_AplicacaoDiretaNewRecord(d); };
    Q_AplicacaoDireta.BeforePost = [this](db::TDataSet& d) { Q_AplicacaoDiretaBeforePost(d); };
    Q_AplicacaoDireta.AfterPost = [this](db::TDataSet& d) { Q_AplicacaoDiretaAfterPost(d); };
    Q_AplicacaoDireta.AfterInsert = [this](db::TDataSet& d) { Q_AplicacaoDiretaAfterInsert(d); };
    Q_AplicacaoDireta.AfterDelete = [this](db::TDataSet& d) { Q_AplicacaoDiretaAfterDelete(d); };
    Q_AplicacaoDireta.AfterCancel = [this](db::TDataSet& d) { Q_AplicacaoDiretaAfterCancel(d); };
    Q_AplicacaoDireta.BeforeScroll = [this](db::TDataSet& d) { Q_AplicacaoDiretaBeforeScroll(d); };
    Q_AplicacaoDireta.AfterScroll = [this](db::TDataSet& d) { Q_AplicacaoDiretaAfterScroll(d); };
    Q_AplicacaoDiretaValor.BeforeOpen = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorBeforeOpen(d);
    };
    Q_AplicacaoDiretaValor.AfterOpen = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorAfterOpen(d);
    };
    Q_AplicacaoDiretaValor.OnNewRecord = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorNewRecord(d);
    };
    Q_AplicacaoDiretaValor.BeforePost = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorBeforePost(d);
    };
    Q_AplicacaoDiretaValor.AfterPost = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorAfterPost(d);
    };
    Q_AplicacaoDiretaValor.AfterInsert = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorAfterInsert(d);
    };
    Q_AplicacaoDiretaValor.AfterDelete = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorAfterDelete(d);
    };
    Q_AplicacaoDiretaValor.AfterCancel = [this](db::TDataSet& d) {
        Q_AplicacaoDiretaValorAfterCancel(d);
    };
}

// estoque_ and aplicacaoDireta_ are TLado values that gather the queries, grids and buttons of one
// side. The shared methods take one of them and so run the same steps for both sides.
void TF_Alcadas_Compra_Detalhe::AtualizaPainelValorEstoque() {
    AtualizaPainelValor(estoque_);
}

void TF_Alcadas_Compra_Detalhe::AtualizaPainelValorAplicacaoDireta() {
    AtualizaPainelValor(aplicacaoDireta_);
}

// Brings the band area in line with the current rule: headers, buttons, grid and title follow the
// switch, and the band query is closed and, if the switch is on, opened again. It runs after a
// rule is opened, scrolled to, posted or cancelled and after the switch is changed. It reads the
// field of the row in memory, so a switch not yet posted already counts.
void TF_Alcadas_Compra_Detalhe::AtualizaPainelValor(const TLado& lado) {
    // TemLinha is tested first so that the field is read only when there is a row; an empty rule
    // query gives false and turns the whole band area off.
    const bool comValor = TemLinha(*lado.Regra) &&
                          lado.Regra->FieldByName("ALCADA_VALOR").AsInteger() == kComAlcadaValor;
    // A band still being typed is written (or refused) before its grid is reloaded.
    PostaValorPendente(lado);
    ui::TcxGridDBBandedTableView* v = lado.ViewValor;
    // The five header styles change inside one update block, so the grid redraws once. A null
    // style gives the header back its default look.
    v->BeginUpdate();
    for (const char* campo : {"ALCADA_VALOR", "NOME_N1", "NOME_N2", "NOME_N3", "NOME_N4"})
        v->GetColumnByFieldName(campo)->Styles.Header = comValor ? Lista_->cxStyle1 : nullptr;
    v->EndUpdate();
    lado.BtnAdicionaValor->SetEnabled(comValor);
    // This looks at the band set still open from before the reload. When the query is reopened
    // below, its AfterOpen handler sets the button again from the fresh rows; when it stays
    // closed, comValor is false and the button stays off.
    lado.BtnExcluiValor->SetEnabled(comValor && TemLinha(*lado.Valor));
    lado.GradeValor->SetEnabled(comValor);
    lado.TituloValor->SetEnabled(comValor);
    // Closing first is what forces the reload: the following Open fires BeforeOpen, which copies
    // the id of the rule now under the cursor into the parameter. Without bands the query stays
    // closed, and AdicionaValor relies on that.
    lado.Valor->Close();
    if (comValor) lado.Valor->Open();
}

// Does nothing when the band query is closed or no band is being edited. Otherwise Post runs the
// band's BeforePost, and a missing amount raises EAbort there. The exception passes through this
// method, which is how a refused band also stops the caller's scroll, rule post or reload.
void TF_Alcadas_Compra_Detalhe::PostaValorPendente(const TLado& lado) {
    if (lado.Valor->Active() && EmEdicao(*lado.Valor)) lado.Valor->Post();
}

// ---------------------------------------------------------------------------- row events

void TF_Alcadas_Compra_Detalhe::AtualizaBotaoExclui(const db::TDataSet& query,
                                                    ui::TSpeedButton* botao) {
    // A row being inserted counts as a current row.
    botao->SetEnabled(query.Active() && (!query.IsEmpty() || query.State() == db::dsInsert));
}

// Called from the four AfterOpen handlers, so the key and the excluded columns are in place before
// the user can change a row.
void TF_Alcadas_Compra_Detalhe::MarcaChave(db::TQuery& query, const char* chave,
                                           const std::vector<std::string>& nuncaGravados) {
    SetFlagKey(&query, {chave});
    // An empty flag set takes the column out of the written statement altogether. Leaving out a
    // joined name such as NOME_N1 would send the database a column that the updated table does not
    // have.
    SetFlagField(&query, nuncaGravados, db::TProviderFlags{});
}

// The pointers refer to members of the form, so callers must not delete them. Each rule query
// stands before the band query that depends on it.
std::array<db::TQuery*, 4> TF_Alcadas_Compra_Detalhe::ConsultasDeLinhas() {
    return {&Q_Estoque, &Q_EstoqueValor, &Q_AplicacaoDireta, &Q_AplicacaoDiretaValor};
}

// Fills what both rules and bands need as soon as the row is created. The id is drawn now rather
// than at the post, so a rule still being typed already has a key for its band query to use.
void TF_Alcadas_Compra_Detalhe::NovaLinha(db::TDataSet& linha, const char* id,
                                          const char* sequencia) {
    linha.FieldByName(id).SetAsFloat(module::ProximoSequencial(sequencia));
    linha.FieldByName("alterado").SetAsInteger(kAlterado);
    // This column is computed by the select and not written. It is filled by hand, in the same
    // layout as the SQL, so that the grid shows a value until the row is next read from the
    // database.
    linha.FieldByName("ultima_alteracao")
        .SetAsString(sys::FormatDateTime("dd/mm/yyyy hh:mm", module::DataHoraServidor()) + " - " +
                     module::UsuarioAtual());
}

// Runs from the BeforePost handlers of all four row queries, while the row is still in edit or
// insert state, so the values go out with the same post.
void TF_Alcadas_Compra_Detalhe::CarimbaLinha(db::TDataSet& linha) {
    linha.FieldByName("usuario_criacao").SetAsString(module::UsuarioAtual());
    linha.FieldByName("data_criacao").SetAsDateTime(module::DataHoraServidor());
    linha.FieldByName("alterado").SetAsInteger(kAlterado);
}

// The id is read from the list's row at each opening, so reopening the query is enough to show the
// rules of another rule set. MainTable must be set before this query is opened.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueBeforeOpen(db::TDataSet&) {
    Q_Estoque.ParamByName("id_alcada_wf")
        .SetAsFloat(MainTable->FieldByName("id_alcada_wf").AsFloat());
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaBeforeOpen(db::TDataSet&) {
    Q_AplicacaoDireta.ParamByName("id_alcada_wf")
        .SetAsFloat(MainTable->FieldByName("id_alcada_wf").AsFloat());
}
// Takes the id from the rule under the cursor, so the rule query must be open and already on the
// right row. AtualizaPainelValor opens the bands after checking that there is such a row.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorBeforeOpen(db::TDataSet&) {
    Q_EstoqueValor.ParamByName("id_alcada_wf_grupo")
        .SetAsFloat(Q_Estoque.FieldByName("id_alcada_wf_grupo").AsFloat());
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorBeforeOpen(db::TDataSet&) {
    Q_AplicacaoDiretaValor.ParamByName("id_alcada_wf_custo")
        .SetAsFloat(Q_AplicacaoDireta.FieldByName("id_alcada_wf_custo").AsFloat());
}

// Opening the rules is enough to fill both grids, because the last step opens the bands of the
// first current rule. With no rules, the delete button and the band area end up disabled.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueAfterOpen(db::TDataSet&) {
    MarcaChave(Q_Estoque, "ID_ALCADA_WF_GRUPO", kNuncaGravadosEstoque);
    AtualizaBotaoExclui(Q_Estoque, btnExcluiEstoque);
    AtualizaPainelValorEstoque();
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaAfterOpen(db::TDataSet&) {
    MarcaChave(Q_AplicacaoDireta, "ID_ALCADA_WF_CUSTO", kNuncaGravadosAplicacaoDireta);
    AtualizaBotaoExclui(Q_AplicacaoDireta, btnExcluiAplicacaoDireta);
    AtualizaPainelValorAplicacaoDireta();
}
// Also runs on each reload from AtualizaPainelValor, and it has the last word on the band delete
// button: an empty band set leaves it off.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorAfterOpen(db::TDataSet&) {
    MarcaChave(Q_EstoqueValor, "ID_ALCADA_WF_GRUPO_VALOR", kNuncaGravadosValor);
    AtualizaBotaoExclui(Q_EstoqueValor, btnExcluiValor);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorAfterOpen(db::TDataSet&) {
    MarcaChave(Q_AplicacaoDiretaValor, "ID_ALCADA_WF_CUSTO_VALOR", kNuncaGravadosValor);
    AtualizaBotaoExclui(Q_AplicacaoDiretaValor, btnExcluiValorAplicacaoDireta);
}

// Fired by the Append in AdicionaRegra, before the chosen family and group are filled in. A new
// rule starts with the switch off, so its band area stays closed until the user turns the switch
// on.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueNewRecord(db::TDataSet& DataSet) {
    DataSet.FieldByName("id_alcada_wf")
        .SetAsFloat(MainTable->FieldByName("id_alcada_wf").AsFloat());
    NovaLinha(DataSet, "id_alcada_wf_grupo", kSeqRegraEstoque);
    DataSet.FieldByName("alcada_valor").SetAsInteger(kSemAlcadaValor);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaNewRecord(db::TDataSet& DataSet) {
    DataSet.FieldByName("id_alcada_wf")
        .SetAsFloat(MainTable->FieldByName("id_alcada_wf").AsFloat());
    NovaLinha(DataSet, "id_alcada_wf_custo", kSeqRegraAplicacaoDireta);
    DataSet.FieldByName("alcada_valor").SetAsInteger(kSemAlcadaValor);
}
// Links the band to the current rule, which AdicionaValor has already posted. No amount is preset:
// ALCADA_VALOR stays null, and ConfereValor refuses the band until one is typed.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorNewRecord(db::TDataSet& DataSet) {
    DataSet.FieldByName("id_alcada_wf_grupo")
        .SetAsFloat(Q_Estoque.FieldByName("id_alcada_wf_grupo").AsFloat());
    NovaLinha(DataSet, "id_alcada_wf_grupo_valor", kSeqValorEstoque);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorNewRecord(db::TDataSet& DataSet) {
    DataSet.FieldByName("id_alcada_wf_custo")
        .SetAsFloat(Q_AplicacaoDireta.FieldByName("id_alcada_wf_custo").AsFloat());
    NovaLinha(DataSet, "id_alcada_wf_custo_valor", kSeqValorAplicacaoDireta);
}

void TF_Alcadas_Compra_Detalhe::Q_EstoqueBeforePost(db::TDataSet& DataSet) {
    // A band of this rule still being typed is written first, so that no later reload of
    // the band grid drops it; a refused band keeps the rule from being posted too.
    PostaValorPendente(estoque_);
    CarimbaLinha(DataSet);
}
// The pending band goes first here too: if it is refused, the exception leaves before the rule is
// stamped, and the rule stays in edit mode.
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaBeforePost(db::TDataSet& DataSet) {
    PostaValorPendente(aplicacaoDireta_);
    CarimbaLinha(DataSet);
}

// A band needs an amount greater than zero: otherwise the user is told, the amount cell
// gets the focus, and the post is refused with the row still open as typed.
static void ConfereValor(db::TDataSet& DataSet, ui::TcxGrid* grade,
                         ui::TcxGridDBBandedTableView* view, ui::TcxGridColumn* coluna) {
    const db::TField& valor = DataSet.FieldByName("ALCADA_VALOR");
    // The null test comes first because an empty field has no amount to compare. Null, 0 and -5 go
    // on to the warning; 0.01 returns here and the post continues.
    if (!valor.IsNull() && valor.AsFloat() > 0) return;
    ui::MessageDlg(kMsgValorNaoInformado, ui::TMsgDlgType::mtWarning, ui::mbOK);
    // A grid that is hidden or disabled cannot take the focus, so the cursor is moved only when it
    // can; the post is refused in either case.
    if (grade->CanFocus()) {
        grade->SetFocus();
        view->BeginUpdate();
        view->SetFocusedColumn(coluna);
        view->EndUpdate();
    }
    // EAbort is the silent exception: the user has already seen the message, so no second one is
    // shown. Thrown inside BeforePost, it stops the Post before anything reaches the change log.
    throw sys::EAbort();
}

// The stamp is set before the check, so a refused band stays open with those fields already
// filled; the next attempt sets them again.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorBeforePost(db::TDataSet& DataSet) {
    CarimbaLinha(DataSet);
    ConfereValor(DataSet, grd_EstoqueValor, view_EstoqueValor, view_EstoqueValorALCADA_VALOR);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorBeforePost(db::TDataSet& DataSet) {
    CarimbaLinha(DataSet);
    ConfereValor(DataSet, grd_AplicacaoDiretaValor, view_AplicacaoDiretaValor,
                 view_AplicacaoDiretaValorALCADA_VALOR);
}

// Post has only put the rule in the change log; AplicaAlteracoes sends it on. The panel is
// refreshed because the post may have changed the switch. No band is lost in that reload, since
// BeforePost has already posted the one being typed.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueAfterPost(db::TDataSet&) {
    AtualizaPainelValorEstoque();
    AplicaAlteracoes(Q_Estoque);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaAfterPost(db::TDataSet&) {
    AtualizaPainelValorAplicacaoDireta();
    AplicaAlteracoes(Q_AplicacaoDireta);
}
// The panel is not refreshed here: AtualizaPainelValor closes the band query, which is the very
// query whose post is still finishing.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorAfterPost(db::TDataSet&) {
    AplicaAlteracoes(Q_EstoqueValor);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorAfterPost(db::TDataSet&) {
    AplicaAlteracoes(Q_AplicacaoDiretaValor);
}

// The first rule added to an empty grid turns the delete button on at once, before it is posted,
// because the button test accepts the insert state.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueAfterInsert(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiEstoque);
}
// Once the last rule is gone the query is empty and the button goes off.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueAfterDelete(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiEstoque);
}
// A cancel puts the cursor back on a stored rule (or its stored values) without a scroll
// event: the band area follows that rule as after a scroll.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueAfterCancel(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiEstoque);
    AtualizaPainelValorEstoque();
}
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorAfterInsert(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiValor);
}
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorAfterDelete(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiValor);
}
// Cancelling the first band of a rule leaves the set empty again, so the button has to be switched
// back off. The band area itself needs no reload, as the rule has not changed.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueValorAfterCancel(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiValor);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaAfterInsert(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiAplicacaoDireta);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaAfterDelete(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiAplicacaoDireta);
}
// As on the stock side, the switch may have been changed and then cancelled, so the band area is
// rebuilt from the restored rule.
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaAfterCancel(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiAplicacaoDireta);
    AtualizaPainelValorAplicacaoDireta();
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorAfterInsert(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiValorAplicacaoDireta);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorAfterDelete(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiValorAplicacaoDireta);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaValorAfterCancel(db::TDataSet& d) {
    AtualizaBotaoExclui(d, btnExcluiValorAplicacaoDireta);
}

// Leaving a rule first writes the band being typed under it (a refused band keeps the
// rule where it is), so that the band grid's reload for the next rule loses nothing.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueBeforeScroll(db::TDataSet&) {
    PostaValorPendente(estoque_);
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaBeforeScroll(db::TDataSet&) {
    PostaValorPendente(aplicacaoDireta_);
}
// By now the cursor is on the new rule, so the band query opens with that rule's id. Doing this in
// BeforeScroll would load the bands of the rule being left.
void TF_Alcadas_Compra_Detalhe::Q_EstoqueAfterScroll(db::TDataSet&) {
    AtualizaPainelValorEstoque();
}
void TF_Alcadas_Compra_Detalhe::Q_AplicacaoDiretaAfterScroll(db::TDataSet&) {
    AtualizaPainelValorAplicacaoDireta();
}

// ---------------------------------------------------------------------------- rules

// A new rule set exists only in the list's row until it is saved: it is written before
// its first rule, so that no rule points at a rule set that is not in the database.
void TF_Alcadas_Compra_Detalhe::GaranteAlcadaGravada() {
    // Without a list table there is no rule set to write, and the caller goes on.
    if (MainTable == nullptr) return;
    // A first write that failed leaves the row in edit mode with its insert still in the
    // change log: it is written now.
    bool inserida = MainTable->State() == db::dsInsert;
    for (const db::TChangeRecord& r : MainTable->ChangeLog())
        inserida = inserida || r.Kind == db::TUpdateKind::ukInsert;
    // A rule set already in the database ends here, so adding a rule to it does not save the
    // header again.
    if (!inserida) return;
    Grava();
    Altera();
}

// Leaves the query without an unfinished row before another is appended. It returns false just
// when the user declines to save pending changes, and the caller then adds nothing. A row that
// BeforePost refuses leaves by exception instead.
bool TF_Alcadas_Compra_Detalhe::AplicaPendentesAntesDeAdicionar(db::TQuery& query) {
    if (EmEdicao(query)) query.Post();
    // A Post that succeeds is written by its AfterPost handler, so normally nothing is pending and
    // no question is asked. The question appears when changes are still in the log, for instance
    // after a write that failed.
    if (!query.UpdatesPending()) return true;
    if (ui::MessageDlg(kMsgSalvarEContinuar, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) !=
        ui::mrYes)
        return false;
    AplicaAlteracoes(query);
    return true;
}

// Adds a rule from a row picked in the search dialog. Column i of the picked row goes to
// campos[i], so sql must select its columns in the order of campos. The new row is left open, not
// posted, for the user to enter the approvers.
void TF_Alcadas_Compra_Detalhe::AdicionaRegra(const TLado& lado, const std::string& sql,
                                              const char* const* campos, int nCampos) {
    db::TQuery& q = *lado.Regra;
    if (!AplicaPendentesAntesDeAdicionar(q)) return;
    // The dialog is one shared object, so the statement and the selection mode are set again
    // before each opening; values from an earlier search would otherwise remain.
    search::TF_PesquisaGlobalXEReport* pesquisa = search::F_PesquisaGlobalXEReport;
    pesquisa->parametrosPesquisa.Sql = sql;
    // One row can be picked, so the returned list is read as the columns of a single row.
    pesquisa->parametrosPesquisa.utilizaMultiplasSelecao = false;
    std::unique_ptr<search::TStringList> escolha = pesquisa->Open();
    // No choice means nothing is created. A new rule set is not saved either, because that step
    // comes later.
    if (!escolha) return;
    // The check stands before the save and the Append, so a statement with too few columns leaves
    // no half-filled rule behind. More columns than nCampos are accepted and ignored.
    if (static_cast<int>(escolha->size()) < nCampos)
        throw sys::Exception("A pesquisa não devolveu as colunas esperadas.");
    GaranteAlcadaGravada();
    // Append fires OnNewRecord, which sets the ids and the defaults; the loop then adds the chosen
    // values on top. For a stock rule, item 0 goes to CODIGO_FAMILIA and item 3 to
    // grupo_descricao. The descriptions are not written; they let the grid show names before a
    // reload.
    q.Append();
    for (int i = 0; i < nCampos; ++i)
        q.FieldByName(campos[i]).SetAsString((*escolha)[static_cast<size_t>(i)]);
    if (lado.GradeRegra->CanFocus()) FocusControl(lado.GradeRegra);
    lado.ViewRegra->BeginUpdate();
    // The keys are already filled, so the cursor goes to the first approver, the next thing to
    // enter.
    lado.ViewRegra->SetFocusedColumn(lado.ViewRegra->GetColumnByFieldName("NOME_N1"));
    lado.ViewRegra->EndUpdate();
}

// Offers the family and group pairs that the rule set does not have yet, so the same pair cannot
// be picked twice. With family 1 and group 2 already stored for this rule set, that pair is
// missing from the list while family 1 with group 3 remains.
void TF_Alcadas_Compra_Detalhe::btnAdicionaEstoqueClick(ui::TObject*) {
    static const char* const kCampos[] = {"CODIGO_FAMILIA", "familia_descricao", "codigo_grupo",
                                          "grupo_descricao"};
    // The dialog receives plain statement text, so the rule set's id goes in as a literal through
    // NumeroSql. The text runs inside AdicionaRegra after pending rules have been handled, so a
    // rule written at that moment is left out of the list too.
    const std::string sql =
        std::string(
            "select f.codigo_familia \"Família\", f.nome \"Descrição Família\",        "
            "g.codigo_grupo \"Grupo\", g.nome \"Descrição Grupo\"   from KORVA_MAT.FAMILIA F, "
            "KORVA_MAT.GRUPO G  where f.codigo_familia = g.codigo_familia    and not exists "
            "(select 1 from korva_ger.alcada_wf_grupo a                      where "
            "a.codigo_familia = f.codigo_familia                       and a.codigo_grupo   = "
            "g.codigo_grupo                       and a.id_alcada_wf = ") +
        NumeroSql(MainTable->FieldByName("id_alcada_wf").AsFloat()) + " )" +
        " order by f.codigo_familia, g.codigo_grupo ";
    // The last argument must equal the number of names in kCampos: an array passed as a pointer
    // carries no length.
    AdicionaRegra(estoque_, sql, kCampos, 4);
}

// The same search with a cost object as the single key: objects that already have a rule in this
// rule set are left out. Two columns are selected, and two names receive them.
void TF_Alcadas_Compra_Detalhe::btnAdicionaAplicacaoDiretaClick(ui::TObject*) {
    static const char* const kCampos[] = {"codigo_objeto_custo", "objeto_custo_descricao"};
    const std::string sql =
        std::string(
            "SELECT o.codigo_objeto_custo \"Código\", o.descricao \"Descrição\"   FROM "
            "KORVA_GER.objeto_custo o  WHERE not exists (select 1 from korva_ger.alcada_wf_custo "
            "a                    where a.codigo_objeto_custo = o.codigo_objeto_custo        "
            "              and a.id_alcada_wf = ") +
        NumeroSql(MainTable->FieldByName("id_alcada_wf").AsFloat()) + " )" +
        "  order by o.descricao";
    AdicionaRegra(aplicacaoDireta_, sql, kCampos, 2);
}

// A rule with bands is not deleted; the user has to remove the bands first. Looking at the open
// band query is enough, because AlternaAlcadaValor refuses to turn the switch off while stored
// bands exist, so a closed band query goes with a rule without bands.
void TF_Alcadas_Compra_Detalhe::ExcluiRegra(const TLado& lado) {
    if (TemLinha(*lado.Valor)) {
        ui::MessageDlg(kMsgExisteValorExcluir, ui::TMsgDlgType::mtWarning, ui::mbOK);
        return;
    }
    ConfirmaEExclui(*lado.Regra);
}

void TF_Alcadas_Compra_Detalhe::ConfirmaEExclui(db::TQuery& q) {
    // Any answer other than Yes, including closing the dialog, keeps the row.
    if (ui::MessageDlg(kMsgConfirmaExclusao, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) !=
        ui::mrYes)
        return;
    // Written at once with the rule set's mark. A deletion the database refused (or one
    // written together with an earlier refused change) stays pending, so closing asks.
    q.Delete();
    GravaAlteracoes(q);
}

void TF_Alcadas_Compra_Detalhe::btnExcluiEstoqueClick(ui::TObject*) {
    ExcluiRegra(estoque_);
}
void TF_Alcadas_Compra_Detalhe::btnExcluiAplicacaoDiretaClick(ui::TObject*) {
    ExcluiRegra(aplicacaoDireta_);
}

// ---------------------------------------------------------------------------- value bands

void TF_Alcadas_Compra_Detalhe::AdicionaValor(const TLado& lado) {
    // The band's rule must be in the database before the band is: a rule still being
    // inserted or changed is posted (and written) first.
    if (EmEdicao(*lado.Regra)) lado.Regra->Post();
    // This test must follow the Post above: the rule's AfterPost refreshes the band area and
    // closes the band query when the switch is off. Appending to the closed query would fail.
    if (!lado.Valor->Active()) return;  // the rule's value bands were switched off meanwhile
    db::TQuery& q = *lado.Valor;
    // Handles an unfinished band first, so pressing the button twice without an amount ends in the
    // warning of ConfereValor, not in a second empty band.
    if (!AplicaPendentesAntesDeAdicionar(q)) return;
    q.Append();
    if (lado.GradeValor->CanFocus()) FocusControl(lado.GradeValor);
    lado.ViewValor->BeginUpdate();
    // The amount comes first because the band cannot be posted without it.
    lado.ViewValor->SetFocusedColumn(lado.ViewValor->GetColumnByFieldName("ALCADA_VALOR"));
    lado.ViewValor->EndUpdate();
}

// Nothing hangs below a band, so unlike ExcluiRegra this needs no check before the confirmation.
void TF_Alcadas_Compra_Detalhe::ExcluiValor(const TLado& lado) {
    ConfirmaEExclui(*lado.Valor);
}

void TF_Alcadas_Compra_Detalhe::btnAdicionaValorClick(ui::TObject*) {
    AdicionaValor(estoque_);
}
void TF_Alcadas_Compra_Detalhe::btnAdicionaValorAplicacaoDiretaClick(ui::TObject*) {
    AdicionaValor(aplicacaoDireta_);
}
void TF_Alcadas_Compra_Detalhe::btnExcluiValorClick(ui::TObject*) {
    ExcluiValor(estoque_);
}
void TF_Alcadas_Compra_Detalhe::btnExcluiValorAplicacaoDiretaClick(ui::TObject*) {
    ExcluiValor(aplicacaoDireta_);
}

// Runs when the user changes the switch, with the new state already in the rule's field. Turning
// it on goes straight to the panel. Turning it off is allowed only when the rule has no bands;
// otherwise the field is set back to on and the band area stays as it was. The rule is not posted
// here.
void TF_Alcadas_Compra_Detalhe::AlternaAlcadaValor(const TLado& lado) {
    db::TQuery& regra = *lado.Regra;
    if (regra.FieldByName("alcada_valor").AsInteger() == kSemAlcadaValor) {
        try {
            // A band still being typed counts: it is written (or refused) first.
            PostaValorPendente(lado);
        } catch (...) {
            // If the band is refused, or its write fails with any other exception, the switch goes
            // back on, so that the rule does not show as having no bands above a band still open.
            // The exception is then passed on.
            regra.FieldByName("alcada_valor").SetAsInteger(kComAlcadaValor);
            throw;
        }
        const std::string id = lado.IdRegra;
        // A separate query counts the rows in the table itself instead of trusting the band grid.
        // It is a local object and is released on return.
        db::TQuery conta(&module::Global_Library->DBXConnection);
        conta.SQL.Add(std::string(" select count(1) qtde from ") + lado.TabelaValor + " a ");
        // The same name serves as column and as parameter: with IdRegra set to id_alcada_wf_grupo
        // the clause reads a.id_alcada_wf_grupo = :id_alcada_wf_grupo. Table and column names
        // cannot be bound, so they are joined into the text, while the id value is bound.
        conta.SQL.Add("  where a." + id + " = :" + id);
        conta.ParamByName(id).SetAsFloat(regra.FieldByName(id).AsFloat());
        conta.Open();
        // A count without grouping returns one row even when there are no bands, so it is the qtde
        // comparison that decides: 0 lets the switch go off, 1 or more refuses it.
        if (!conta.IsEmpty() && conta.FieldByName("qtde").AsFloat() > 0) {
            ui::MessageDlg(kMsgExisteValorDesmarcar, ui::TMsgDlgType::mtWarning, ui::mbOK);
            regra.FieldByName("alcada_valor").SetAsInteger(kComAlcadaValor);
            return;
        }
    }
    // Reached when the switch went on, which opens the band query, or went off with no bands,
    // which closes it.
    AtualizaPainelValor(lado);
}

// Bound to the switch cell's editor rather than to the post, so the band area reacts as soon as
// the value changes.
void TF_Alcadas_Compra_Detalhe::view_EstoqueALCADA_VALORPropertiesEditValueChanged(ui::TObject*) {
    AlternaAlcadaValor(estoque_);
}
void TF_Alcadas_Compra_Detalhe::view_AplicacaoDiretaALCADA_VALORPropertiesEditValueChanged(
    ui::TObject*) {
    AlternaAlcadaValor(aplicacaoDireta_);
}

}  // namespace approval
