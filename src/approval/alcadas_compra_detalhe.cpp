#include "approval/alcadas_compra_detalhe.h"

#include <memory>

#include "approval/alcadas_codigos.h"
#include "approval/alcadas_compra.h"
#include "approval/alcadas_compra_detalhe_interno.h"
#include "approval/regra_duplicada.h"
#include "module/global_library.h"
#include "module/utilitarios.h"
#include "platform/ui/dialogs.h"

namespace approval {

using namespace detalhe;

TF_Alcadas_Compra_Detalhe* F_Alcadas_Compra_Detalhe = nullptr;

namespace {

// Every write of a rule or band marks its rule set as having pending changes in the same
// transaction, so that the stored situation never claims the workflow holds rules it
// does not.
constexpr const char* kMarcaSituacaoPendente = R"(update korva_ger.alcada_wf
   set situacao = :situacao
 where id_alcada_wf = :id_alcada_wf)";

}  // namespace

// ---------------------------------------------------------------------------- window

TF_Alcadas_Compra_Detalhe::TF_Alcadas_Compra_Detalhe(TF_Alcadas_Compra* Lista)
    : TCF_DetailGridXE(Lista),
      qryEmpresa(&module::Global_Library->DBXConnection),
      DSEmpresa(&qryEmpresa),
      Q_Estoque(&module::Global_Library->DBXConnection),
      DS_Estoque(&Q_Estoque),
      Q_EstoqueValor(&module::Global_Library->DBXConnection),
      DS_EstoqueValor(&Q_EstoqueValor),
      Q_AplicacaoDireta(&module::Global_Library->DBXConnection),
      DS_AplicacaoDireta(&Q_AplicacaoDireta),
      Q_AplicacaoDiretaValor(&module::Global_Library->DBXConnection),
      DS_AplicacaoDiretaValor(&Q_AplicacaoDiretaValor),
      Lista_(Lista) {
    SetName("F_Alcadas_Compra_Detalhe");
    SetCaption("Alçadas de Compras Suprimentos Detalhes");
    SetClientSize(1153, 758);
    SetBorderIcons(ui::biSystemMenu | ui::biMinimize | ui::biMaximize);
    Template_Separator1->SetVisible(false);
    Template_Separator2->SetVisible(false);
    // The context menu's last entries: simulate and check the rule set as edited now.
    N2 = Detail_PopupMenu->AddItem(this, "N2", "-");
    Simular1 = Detail_PopupMenu->AddItem(this, "Simular1", "Si&mular e verificar...");

    ConstroiConsultas();
    ConstroiTopo();
    ConstroiEditoresNivel();
    ConstroiPaginas();
    ConstroiColunasEstoque();
    ConstroiColunasAplicacaoDireta();
    ConstroiColunasValores();

    // ---- handlers, bound by name
    OnShow = [this](ui::TObject* s) { FormShow(s); };
    Simular1->OnClick = [this](ui::TObject* s) { Simular1Click(s); };
    OnClose = [this](ui::TObject* s, ui::TCloseAction& a) { FormClose(s, a); };
    OnKeyPress = [this](ui::TObject* s, wchar_t& k) { FormKeyPress(s, k); };
    B_Grava->OnClick = [this](ui::TObject* s) { B_GravaClick(s); };
    B_Novo->OnClick = [this](ui::TObject* s) { B_NovoClick(s); };
    // The detail form's create and activate handlers are not attached: the editor has no
    // read-only mode.

    LigaEventosConsultas();
    LigaEventosControles();

    F_Alcadas_Compra_Detalhe = this;
}

TF_Alcadas_Compra_Detalhe::~TF_Alcadas_Compra_Detalhe() {
    if (F_Alcadas_Compra_Detalhe == this) F_Alcadas_Compra_Detalhe = nullptr;
    // The queries go before the grids that show them; no event may run meanwhile.
    for (db::TQuery* q :
         {&Q_EstoqueValor, &Q_AplicacaoDiretaValor, &Q_Estoque, &Q_AplicacaoDireta, &qryEmpresa}) {
        q->BeforeOpen = nullptr;
        q->AfterOpen = nullptr;
        q->BeforeScroll = nullptr;
        q->AfterScroll = nullptr;
        q->Close();
    }
}

// ---------------------------------------------------------------------------- operations

void TF_Alcadas_Compra_Detalhe::AplicaAlteracoes(db::TQuery& Query) {
    if (!Query.Active()) return;
    try {
        // Posting runs the after-post event, which comes back here and writes the row;
        // what follows then finds nothing left to write.
        if (EmEdicao(Query)) Query.Post();
        GravaAlteracoes(Query);
    } catch (...) {
        if (Query.Active() && !EmEdicao(Query) && !Query.IsEmpty()) Query.Edit();
        throw;
    }
}

void TF_Alcadas_Compra_Detalhe::GravaAlteracoes(db::TQuery& Query) {
    if (!Query.Active() || !Query.UpdatesPending()) return;
    db::TConnection& c = *Query.Connection();
    if (!c.InTransaction()) c.StartTransaction();
    try {
        RecusaRegraDuplicada(Query);  // a second rule for one pair of the rule set
        if (Query.ApplyUpdates(-1) > 0) throw sys::Exception(forms::FirstApplyError(Query));
        GravaSituacaoPendente();
        if (c.InTransaction()) c.Commit();
    } catch (...) {
        // Nothing of this write stays in the database, so every change stays pending.
        if (c.InTransaction()) c.Rollback();
        throw;
    }
    // What was written leaves the change log.
    Query.CommitUpdates();
    MarcaAlteracaoPendente();
}

void TF_Alcadas_Compra_Detalhe::GravaSituacaoPendente() {
    db::TQuery marca(&module::Global_Library->DBXConnection);
    marca.SQL.SetText(kMarcaSituacaoPendente);
    marca.ParamByName("situacao").SetAsFloat(kSituacaoPendente);
    marca.ParamByName("id_alcada_wf").SetAsFloat(MainTable->FieldByName("id_alcada_wf").AsFloat());
    marca.ExecSQL();
}

void TF_Alcadas_Compra_Detalhe::MarcaAlteracaoPendente() {
    db::TQuery& t = *MainTable;
    if (!EmEdicao(t)) t.Edit();
    t.FieldByName("usuario_alteracao").SetAsString(module::UsuarioAtual());
    t.FieldByName("data_alteracao").SetAsDateTime(module::DataHoraServidor());
    t.FieldByName("situacao").SetAsInteger(kSituacaoPendente);
    // The description is a computed column of the list; show the new state at once.
    t.FieldByName("situacao_descricao").SetAsString(kDescricaoPendente);
    txtDescSituacao->SetFontColor(ui::clRed);
}

// ---------------------------------------------------------------------------- window events

void TF_Alcadas_Compra_Detalhe::FormShow(ui::TObject* Sender) {
    pgPrincipal->SetActivePage(tsEstoque);
    TCF_DetailGridXE::FormShow(Sender);
    qryEmpresa.Close();
    qryEmpresa.Open();
    // The band queries close first: reopening a rule query loads its bands afresh.
    Q_EstoqueValor.Close();
    Q_AplicacaoDiretaValor.Close();
    Q_AplicacaoDireta.Close();
    Q_AplicacaoDireta.Open();
    Q_AplicacaoDireta.First();
    Q_Estoque.Close();
    Q_Estoque.Open();
    Q_Estoque.First();
    if (grd_Estoque->CanFocus()) FocusControl(grd_Estoque);
    view_Estoque->BeginUpdate();
    view_Estoque->SetFocusedColumn(view_EstoqueID_ALCADA_WF_GRUPO);
    view_Estoque->EndUpdate();
    vNivelView = nullptr;
    vQuery = nullptr;
    if (linhaAoAbrir_) {
        const TLinhaRegra linha = *linhaAoAbrir_;
        linhaAoAbrir_.reset();
        PosicionaLinha(linha);
    }
}

void TF_Alcadas_Compra_Detalhe::GuardaPosicao() {
    linhaNaPerda_.reset();
    const bool estoque = pgPrincipal->ActivePage() != tsAplicacaoDireta;
    const TLado& lado = estoque ? estoque_ : aplicacaoDireta_;
    if (!lado.Regra->Active() || lado.Regra->IsEmpty()) return;
    TLinhaRegra linha;
    linha.Tipo = estoque ? rules::Kind::Stock : rules::Kind::Direct;
    linha.IdRegra = lado.Regra->FieldByName(lado.IdRegra).AsInteger();
    const std::string idFaixa = std::string(lado.IdRegra) + "_valor";
    if (lado.Valor->Active() && !lado.Valor->IsEmpty())
        linha.IdFaixa = lado.Valor->FieldByName(idFaixa).AsInteger();
    linhaNaPerda_ = linha;
}

void TF_Alcadas_Compra_Detalhe::RelerAposReconexao() {
    const std::optional<TLinhaRegra> linha = linhaNaPerda_;
    linhaNaPerda_.reset();
    // As on opening: the band queries close first, reopening a rule query loads its bands.
    Q_EstoqueValor.Close();
    Q_AplicacaoDiretaValor.Close();
    for (db::TQuery* q : {&qryEmpresa, &Q_AplicacaoDireta, &Q_Estoque}) {
        q->Close();
        q->Open();
    }
    vNivelView = nullptr;
    vQuery = nullptr;
    if (linha) PosicionaLinha(*linha);
}

void TF_Alcadas_Compra_Detalhe::MostraLinhaAoAbrir(const TLinhaRegra& Linha) {
    linhaAoAbrir_ = Linha;
}

void TF_Alcadas_Compra_Detalhe::PosicionaLinha(const TLinhaRegra& Linha) {
    const bool estoque = Linha.Tipo == rules::Kind::Stock;
    const TLado& lado = estoque ? estoque_ : aplicacaoDireta_;
    pgPrincipal->SetActivePage(estoque ? tsEstoque : tsAplicacaoDireta);
    if (!lado.Regra->Locate(lado.IdRegra, sys::Variant(Linha.IdRegra))) return;
    ui::TcxGrid* grade = lado.GradeRegra;
    if (Linha.IdFaixa != 0 && lado.Valor->Active() &&
        lado.Valor->Locate(std::string(lado.IdRegra) + "_valor", sys::Variant(Linha.IdFaixa)))
        grade = lado.GradeValor;
    if (grade->CanFocus()) FocusControl(grade);
}

void TF_Alcadas_Compra_Detalhe::Simular1Click(ui::TObject*) {
    std::optional<TLinhaRegra> linha;
    {
        // The editor is open on the rule set: a problem chosen there is a row to go to.
        auto janela = std::make_unique<TF_Alcadas_Compra_Simulacao>(Lista_, this, true);
        janela->ShowModal();
        linha = janela->LinhaParaEditar();
    }
    if (linha) PosicionaLinha(*linha);
}

void TF_Alcadas_Compra_Detalhe::FormClose(ui::TObject*, ui::TCloseAction& Action) {
    // Every row still open is posted, and so written, a tab's band before its rule. A
    // refused row keeps the window open (its message was shown); a write the database
    // refused is shown once per tab (a refused band keeps its rule from being posted) and
    // stays pending, so the question below lets the user leave without it or stay.
    for (const TLado* lado : {&estoque_, &aplicacaoDireta_}) {
        try {
            PostaValorPendente(*lado);
            if (lado->Regra->Active() && EmEdicao(*lado->Regra)) lado->Regra->Post();
        } catch (const sys::EAbort&) {
            throw;
        } catch (...) {
            ui::Application->HandleException(this);
        }
    }
    int pendentes = 0;
    for (db::TQuery* q : ConsultasDeLinhas())
        if (q->Active()) pendentes += q->ChangeCount();
    if (pendentes == 0) return;
    if (ui::MessageDlg(kMsgSairSemSalvar, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) !=
        ui::mrYes) {
        Action = ui::TCloseAction::caNone;
        return;
    }
    // Leaving without saving drops every row not written, bands first, so that nothing
    // of it is posted when the window is opened again.
    DescartaLinhasNaoGravadas();
}

void TF_Alcadas_Compra_Detalhe::DescartaLinhasNaoGravadas() {
    for (db::TQuery* q : {&Q_EstoqueValor, &Q_AplicacaoDiretaValor, &Q_Estoque, &Q_AplicacaoDireta})
        q->CancelUpdates();
}

void TF_Alcadas_Compra_Detalhe::B_NovoClick(ui::TObject* Sender) {
    // The grids are reloaded for the next rule set: rows still open are written first.
    for (db::TQuery* q : ConsultasDeLinhas())
        if (q->Active() && EmEdicao(*q)) q->Post();
    TCF_DetailGridXE::B_NovoClick(Sender);
}

void TF_Alcadas_Compra_Detalhe::FormKeyPress(ui::TObject*, wchar_t&) {
    // Enter is left to the focused control: in the grids it moves to the next cell.
}

void TF_Alcadas_Compra_Detalhe::B_GravaClick(ui::TObject* Sender) {
    try {
        AplicaAlteracoes(Q_EstoqueValor);
        AplicaAlteracoes(Q_AplicacaoDiretaValor);
        AplicaAlteracoes(Q_Estoque);
        AplicaAlteracoes(Q_AplicacaoDireta);
        MarcaAlteracaoPendente();
        TCF_DetailGridXE::B_GravaClick(Sender);
    } catch (const sys::EAbort&) {
        // A refused post has already told the user why; the window stays open. Any
        // other failure (a write the database refused) reaches the user with its text.
    }
}

}  // namespace approval
