/*
 * Shows the purchase-approval rule sets of all companies in a grid and runs the toolbar operations
 * on the selected one. MainTable holds the rows with cached updates; creating, changing and
 * deleting are handed to the editor in detalhe_, which works on that same dataset. Applying,
 * activating and deactivating pass through GravaAlcadaEmUmaTransacao, which joins the database
 * steps and the row's own update in one transaction. Copying, simulating and substituting an
 * approver open separate dialogs. Operations that change data read the list again, and those that
 * keep the selection take PosicaoAtual beforehand and give it to RestauraPosicao afterwards.
 * FormCreate must have run before the record buttons are used, because it creates the editor.
 */
#include "approval/alcadas_compra.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "approval/alcadas_codigos.h"
#include "approval/alcadas_compra_copia.h"
#include "approval/alcadas_compra_detalhe.h"
#include "approval/alcadas_compra_simulacao.h"
#include "approval/alcadas_compra_substituicao.h"
#include "approval/reconexao.h"
#include "forms/detail_grid_xe.h"
#include "module/global_library.h"
#include "module/utilitarios.h"
#include "platform/ui/dialogs.h"

namespace approval {

// Points to the window constructed last and does not own it. The constructor sets it and the
// destructor clears it.
TF_Alcadas_Compra* F_Alcadas_Compra = nullptr;

// Clears the change marks of one rule set in the four rule tables. The value tables carry no
// rule-set id in these statements, so their rows are reached through the rule they belong to. Only
// rows marked 1 are touched, and the block does not commit, so it stays part of the caller's
// transaction.
const char* const kLimpaMarcasAplicacao = R"(begin
update korva_ger.alcada_wf_grupo a
set a.alterado = 0
where a.alterado = 1
and a.id_alcada_wf = :p_id_alcada_wf;
update korva_ger.alcada_wf_custo a
set a.alterado = 0
where a.alterado = 1
and a.id_alcada_wf = :p_id_alcada_wf;
update korva_ger.alcada_wf_grupo_valor v
set v.alterado = 0
where v.alterado = 1
and v.id_alcada_wf_grupo in (select w.id_alcada_wf_grupo
from korva_ger.alcada_wf_grupo w
where w.id_alcada_wf = :p_id_alcada_wf);
update korva_ger.alcada_wf_custo_valor v
set v.alterado = 0
where v.alterado = 1
and v.id_alcada_wf_custo in (select w.id_alcada_wf_custo
from korva_ger.alcada_wf_custo w
where w.id_alcada_wf = :p_id_alcada_wf);
end;)";

namespace {

constexpr const char* kDescricaoSituacao = "SITUACAO_DESCRICAO";

// Columns that the list computes or reads from the company table: never written back.
const std::vector<std::string> kNuncaGravados = {"RAZAO_SOCIAL", "SITUACAO_DESCRICAO",
                                                 "ULTIMA_ALTERACAO", "DATA_ULTIMA_ALTERACAO",
                                                 "USUARIO_ULTIMA_ALTERACAO"};

// Gives the text to show for an error: a sys::Exception supplies its own Message(), any other
// exception its what().
std::string MensagemDe(const std::exception& e) {
    if (auto* s = dynamic_cast<const sys::Exception*>(&e)) return s->Message();
    return e.what();
}

}  // namespace

// Builds the whole window in code: query, toolbar, grid, columns and event bindings. Nothing is
// read here; the list is first opened by this class in FormCreate.
TF_Alcadas_Compra::TF_Alcadas_Compra(ui::TComponent* AOwner) : TCF_EntryGridXE(AOwner) {
    SetName("F_Alcadas_Compra");
    SetCaption("Alçadas de Compras Suprimentos");
    SetClientSize(888, 555);

    // The numbers in the case expression must stay equal to the kSituacao constants; a situation
    // outside 0 to 2 gets a null description. The join is an inner one, so a rule set whose
    // company has no row in empresa is not listed. The last-change columns fall back to the
    // creation data: with data_alteracao null, the date shown is data_criacao.
    MainTable.SQL.SetText(
        "select a.id_alcada_wf,\n"
        "a.data_criacao,\n"
        "a.usuario_criacao,\n"
        "a.data_alteracao,\n"
        "a.usuario_alteracao,\n"
        "a.codigo_empresa,\n"
        "a.situacao,\n"
        "A.ATIVO,\n"
        "case a.situacao\n"
        "when 0 then '" +
        std::string(kDescricaoNaoAplicado) +
        "'\n"
        "when 1 then '" +
        kDescricaoAplicada +
        "'\n"
        "when 2 then '" +
        kDescricaoPendente +
        "'\n"
        "end situacao_descricao,\n"
        "e.razao_social,\n"
        "to_char(nvl(a.data_alteracao, a.data_criacao), 'DD/MM/YYYY HH24:mi:ss') || ' - ' || "
        "nvl(a.usuario_alteracao, a.usuario_criacao) ultima_alteracao,\n"
        "to_char(nvl(a.data_alteracao, a.data_criacao), 'DD/MM/YYYY HH24:mi') "
        "data_ultima_alteracao,\n"
        "nvl(a.usuario_alteracao, a.usuario_criacao) usuario_ultima_alteracao\n"
        "from korva_ger.alcada_wf a,\n"
        "korva_fis.empresa e\n"
        "\n"
        "where e.codigo_empresa = a.codigo_empresa");
    // With cached updates a Post stays in memory until ApplyUpdates, which lets
    // GravaAlcadaEmUmaTransacao discard it after a failure. The query reads two tables, so the one
    // to be written has to be named.
    MainTable.SetCachedUpdates(true);
    MainTable.UpdateTableName = "korva_ger.alcada_wf";

    // Toolbar: the framework's record buttons, then this window's three operations.
    ToolButton1 = AddToolSeparator("ToolButton1", 8);
    ToolButton1->SetVisible(false);
    btnCopiar = AddToolButton("btnCopiar", "&Copiar", "Copia Alçada", true, "copy", 65);
    btnAplicar = AddToolButton("btnAplicar", "Ap&licar", "Aplica Alçada", true, "apply", 65);
    btnDesativar =
        AddToolButton("btnDesativar", "Desativa&r", "Desativa Alçada", true, "activate", 77);
    btnSimular =
        AddToolButton("btnSimular", "Si&mular",
                      "Simula quem aprova uma compra e verifica as regras", true, "route", 65);
    btnSubstituir = AddToolButton("btnSubstituir", "Su&bstituir aprovador...",
                                  "Substitui um aprovador em todas as regras e faixas de valor",
                                  true, "replace", 150);
    // These controls are inherited from the base window and have no use here; they are hidden, not
    // removed, so base code that refers to them still finds them.
    btnPesquisa->SetVisible(false);
    btnFiltro->SetVisible(false);
    btnImprime->SetVisible(false);
    Template_Separator1->SetVisible(false);
    Template_Separator2->SetVisible(false);
    Template_Separator3->SetVisible(false);

    cxStyleRepository1 = new ui::TcxStyleRepository(this);
    cxStyleRepository1->SetName("cxStyleRepository1");
    cxStyle1 = cxStyleRepository1->CreateStyle(this, "cxStyle1", ui::RGB(255, 255, 128));
    cxStyle2 = cxStyleRepository1->CreateStyle(this, "cxStyle2", ui::RGB(212, 212, 212));
    cxStyle3 = cxStyleRepository1->CreateStyle(this, "cxStyle3");
    cxStyle4 = cxStyleRepository1->CreateStyle(this, "cxStyle4", ui::RGB(215, 215, 215));

    grd_AlcadaCompra = new ui::TcxGrid(this);
    grd_AlcadaCompra->SetName("grd_AlcadaCompra");
    grd_AlcadaCompra->SetParent(this);
    grd_AlcadaCompra->SetAlign(ui::TAlign::alClient);
    grd_AlcadaCompra->SetTabStop(true);

    view_AlcadaCompra = new ui::TcxGridDBBandedTableView(this);
    view_AlcadaCompra->SetName("view_AlcadaCompra");
    view_AlcadaCompra->SetDataSource(&dsMainTable);
    view_AlcadaCompra->OptionsView.ColumnAutoWidth = true;
    view_AlcadaCompra->OptionsView.GroupByBox = false;
    // Rows are neither inserted nor deleted inside the grid: both go through the toolbar and the
    // editor.
    view_AlcadaCompra->OptionsData.Inserting = false;
    view_AlcadaCompra->OptionsData.Deleting = false;
    view_AlcadaCompra->OptionsData.CaseInsensitive = true;
    // Even rows keep the style without a colour and odd rows get the grey one, which stripes the
    // list.
    view_AlcadaCompra->Styles.ContentEven = cxStyle3;
    view_AlcadaCompra->Styles.ContentOdd = cxStyle4;

    // Creates one read-only column. A width of 0 keeps the grid's default width, and a column
    // created invisible is also left out of the customization choices, so the user cannot bring it
    // up.
    auto coluna = [this](const char* name, const char* caption, const char* field, int width,
                         bool visible) {
        auto* c = view_AlcadaCompra->CreateColumn<ui::TcxGridDBBandedColumn>(this, name);
        c->SetCaption(caption);
        c->DataBinding.FieldName = field;
        if (width > 0) c->SetWidth(width);
        c->SetVisible(visible);
        c->VisibleForCustomization = visible;
        c->HeaderAlignmentHorz = ui::TAlignment::taCenter;
        c->Options.Editing = false;
        return c;
    };
    view_AlcadaCompraEmpresa =
        coluna("view_AlcadaCompraEmpresa", "Empresa", "CODIGO_EMPRESA", 72, true);
    view_AlcadaCompraEmpresa->SetSortOrder(ui::TcxDataSortOrder::soAscending);
    view_AlcadaCompraRazaoSocial =
        coluna("view_AlcadaCompraRazaoSocial", "Razão Social", "RAZAO_SOCIAL", 335, true);
    view_AlcadaCompraDATA_ULTIMA_ALTERACAO =
        coluna("view_AlcadaCompraDATA_ULTIMA_ALTERACAO", "Última Atualização",
               "DATA_ULTIMA_ALTERACAO", 115, true);
    view_AlcadaCompraUSUARIO_ULTIMA_ALTERACAO =
        coluna("view_AlcadaCompraUSUARIO_ULTIMA_ALTERACAO", "Usuário", "USUARIO_ULTIMA_ALTERACAO",
               87, true);
    view_AlcadaCompraUsuario =
        coluna("view_AlcadaCompraUsuario", "Usuário", "USUARIO_ALTERACAO", 87, false);
    // Hidden, but it must stay in the view: the cell-drawing handler reads the numeric situation
    // through this column's index, while the visible column beside it holds only the description.
    view_AlcadaCompraSituacao =
        coluna("view_AlcadaCompraSituacao", "Situação", "SITUACAO", 277, false);
    view_AlcadaCompraSituacao_Descricao =
        coluna("view_AlcadaCompraSituacao_Descricao", "Situação", "SITUACAO_DESCRICAO", 277, true);
    view_AlcadaCompraDATA_ALTERACAO =
        coluna("view_AlcadaCompraDATA_ALTERACAO", "", "DATA_ALTERACAO", 0, false);

    lvl_AlcadaCompra = new ui::TcxGridLevel(this);
    lvl_AlcadaCompra->SetName("lvl_AlcadaCompra");
    lvl_AlcadaCompra->SetGridView(view_AlcadaCompra);
    grd_AlcadaCompra->AddLevel(lvl_AlcadaCompra);

    // Handlers, bound by name.
    OnCreate = [this](ui::TObject* s) { FormCreate(s); };
    OnShow = [this](ui::TObject* s) { FormShow(s); };
    btnNovo->OnClick = [this](ui::TObject* s) { btnNovoClick(s); };
    btnAltera->OnClick = [this](ui::TObject* s) { btnAlteraClick(s); };
    btnExclui->OnClick = [this](ui::TObject* s) { btnExcluiClick(s); };
    btnLocaliza->OnClick = [this](ui::TObject* s) { btnLocalizaClick(s); };
    btnCopiar->OnClick = [this](ui::TObject* s) { btnCopiarClick(s); };
    btnAplicar->OnClick = [this](ui::TObject* s) { btnAplicarClick(s); };
    btnDesativar->OnClick = [this](ui::TObject* s) { btnDesativarClick(s); };
    btnSimular->OnClick = [this](ui::TObject* s) { btnSimularClick(s); };
    btnSubstituir->OnClick = [this](ui::TObject* s) { btnSubstituirClick(s); };
    // The dataset handlers are bound before the first opening, so the events of that opening
    // already set the column flags and the button states.
    MainTable.OnNewRecord = [this](db::TDataSet& d) { MainTableNewRecord(d); };
    MainTable.AfterOpen = [this](db::TDataSet& d) { MainTableAfterOpen(d); };
    MainTable.AfterScroll = [this](db::TDataSet& d) { MainTableAfterScroll(d); };
    view_AlcadaCompra->OnCustomDrawCell = [this](ui::TcxCustomGridTableView* v, ui::TcxCanvas* c,
                                                 ui::TcxGridTableDataCellViewInfo* i, bool& d) {
        view_AlcadaCompraCustomDrawCell(v, c, i, d);
    };
    view_AlcadaCompra->OnDblClick = [this](ui::TObject* s) { view_AlcadaCompraDblClick(s); };

    // Set before the creation event runs, so the editor created there finds its list.
    F_Alcadas_Compra = this;
}

// Takes the window apart in an order that keeps late events from reaching objects already gone.
TF_Alcadas_Compra::~TF_Alcadas_Compra() {
    // The editor's controls are bound to this window's data source: it goes first.
    delete detalhe_;
    // Cleared at once because MainTableAfterScroll tests this pointer before it uses the editor.
    detalhe_ = nullptr;
    // These handlers capture this window; detaching them keeps a cursor movement during the rest
    // of the destruction from calling into it.
    MainTable.OnNewRecord = nullptr;
    MainTable.AfterScroll = nullptr;
    // If another window was constructed in the meantime, the pointer is already that window's and
    // must be left alone.
    if (F_Alcadas_Compra == this) F_Alcadas_Compra = nullptr;
}

// ------------------------------------------------------------------ creation, reading

void TF_Alcadas_Compra::FormCreate(ui::TObject* Sender) {
    // The editor is created before AtualizaLista so that a scroll event raised by the opening can
    // already colour its situation label; while detalhe_ is null that step is skipped.
    TCF_EntryGridXE::FormCreate(Sender);
    detalhe_ = new TF_Alcadas_Compra_Detalhe(this);
    AtualizaLista();
}

// Each showing starts from the current rows of the database, even though FormCreate has already
// opened the list.
void TF_Alcadas_Compra::FormShow(ui::TObject*) {
    AtualizaLista();
}

// Runs the query anew by closing and opening the dataset. The cursor's place is lost, so a caller
// that wants to keep it takes PosicaoAtual first. If the opening fails, the error goes to the
// caller and the list stays closed.
void TF_Alcadas_Compra::AtualizaLista() {
    MainTable.Close();
    MainTable.Open();
}

// Copies the cursor's current place into posicaoReconexao_. It runs on each scroll, so a recent
// place is at hand even when the connection is lost in the middle of an operation. An empty list
// stores a null id.
void TF_Alcadas_Compra::LembraPosicao() {
    const TPosicao agora = PosicaoAtual();
    posicaoReconexao_.recNo = agora.recNo;
    posicaoReconexao_.id = agora.id;
}

// First half of the recovery from a lost connection: notes the list's place and whether the editor
// was open. RelerAposReconexao relies on both, so this has to run before it.
void TF_Alcadas_Compra::GuardaPosicao() {
    // An action the loss interrupted may have closed the list already: the place the
    // cursor last stood on (kept as it moves) stays then.
    if (MainTable.Active()) LembraPosicao();
    // Only an editor that is open as a modal window has a place of its own to keep.
    editorAbertoNaPerda_ = detalhe_ != nullptr && detalhe_->Modal();
    if (editorAbertoNaPerda_) detalhe_->GuardaPosicao();
}

// Second half of the recovery: reads the list again, puts the cursor back and then lets an editor
// that was open at the loss read its own data again.
void TF_Alcadas_Compra::RelerAposReconexao() {
    // A copy is needed: reopening the list moves the cursor, and each scroll overwrites
    // posicaoReconexao_ through LembraPosicao.
    const TPosicao posicao = posicaoReconexao_;
    AtualizaLista();
    RestauraPosicao(posicao);
    // The editor must have been open at the loss and still be open now; otherwise the list alone
    // is refreshed.
    if (!editorAbertoNaPerda_ || detalhe_ == nullptr || !detalhe_->Modal()) return;
    // RestauraPosicao falls back to the record number, so the cursor may stand on another rule
    // set. If id 40 was remembered at record 3 and no longer exists, record 3 may now be id 52; 40
    // differs from 52, so the editor must not go on. A null remembered id or an empty list counts
    // as a mismatch too.
    const bool mesmaAlcada =
        !posicao.id.IsNull() && !MainTable.IsEmpty() &&
        MainTable.FieldByName("id_alcada_wf").AsFloat() == posicao.id.AsFloat();
    if (!mesmaAlcada) {
        ui::MessageDlg(kMsgAlcadaNaoGravadaNaPerda, ui::TMsgDlgType::mtWarning, ui::mbOK);
        // The editor shares this dataset and would otherwise carry on over a different rule set,
        // so it is ended as cancelled.
        detalhe_->SetModalResult(ui::mrCancel);
        return;
    }
    detalhe_->RelerAposReconexao();
}

void TF_Alcadas_Compra::btnLocalizaClick(ui::TObject*) {
    AtualizaLista();
}

// Takes the record number together with the rule set's id. On an empty list the id is a null
// Variant, because there is no row to read it from.
TF_Alcadas_Compra::TPosicao TF_Alcadas_Compra::PosicaoAtual() const {
    return {MainTable.RecNo(),
            MainTable.IsEmpty() ? sys::Variant() : MainTable.FieldByName("id_alcada_wf").Value()};
}

// Puts the cursor back after a re-read. A closed or empty list is left as it is, and a null id
// goes straight to the record number.
void TF_Alcadas_Compra::RestauraPosicao(const TPosicao& posicao) {
    if (!MainTable.Active() || MainTable.IsEmpty()) return;
    // The list's query has no order of its own: a database may return a row it just
    // updated in another place. The cursor goes back to the same rule set, and to the
    // remembered record number only when that rule set is gone.
    if (!posicao.id.IsNull() && MainTable.Locate("id_alcada_wf", posicao.id)) return;
    MainTable.SetRecNo(posicao.recNo);
}

// ------------------------------------------------------------------ dataset events

void TF_Alcadas_Compra::MainTableNewRecord(db::TDataSet& DataSet) {
    // The id is taken when the record is created, not when it is saved, so the new rule set has
    // its key while it is still being edited.
    DataSet.FieldByName("id_alcada_wf").SetAsFloat(module::ProximoSequencial(kSeqAlcada));
    DataSet.FieldByName("codigo_empresa").SetAsFloat(module::EmpresaAtual());
    DataSet.FieldByName("data_criacao").SetAsDateTime(module::DataHoraServidor());
    DataSet.FieldByName("usuario_criacao").SetAsString(module::UsuarioAtual());
    // A new rule set starts not applied and inactive. The apply button needs ativo equal to 1, so
    // the rule set has to be activated first.
    DataSet.FieldByName("situacao").SetAsFloat(kSituacaoNaoAplicado);
    DataSet.FieldByName("ativo").SetAsFloat(kInativo);
}

void TF_Alcadas_Compra::MainTableAfterOpen(db::TDataSet& DataSet) {
    // The base window's own handling of the event has to be called explicitly, because the handler
    // bound in the constructor is this one.
    TCF_EntryGridXE::MainTableAfterOpen(DataSet);
    // Only the rule set's own columns are written back, the row found by its key.
    SetFlagKey(&MainTable, {"ID_ALCADA_WF"});
    // An empty flag set keeps these columns out of the generated update. They come from the
    // company table or from expressions, so korva_ger.alcada_wf has no such columns to write.
    SetFlagField(&MainTable, kNuncaGravados, db::TProviderFlags{});
    AtualizaBotoesAlcada();
}

// Keeps everything that depends on the current row in step with the cursor: the buttons, the place
// remembered for a reconnection and the colour of the editor's situation label, navy when applied
// and red otherwise.
void TF_Alcadas_Compra::MainTableAfterScroll(db::TDataSet&) {
    AtualizaBotoesAlcada();
    LembraPosicao();
    if (detalhe_ != nullptr) {
        const bool aplicada = MainTable.FieldByName("situacao").AsInteger() == kSituacaoAplicada;
        detalhe_->txtDescSituacao->SetFontColor(aplicada ? ui::clNavy : ui::clRed);
    }
}

// Derives the state of the buttons from the current row alone, so it can be called at any time,
// also with the list closed or empty.
void TF_Alcadas_Compra::AtualizaBotoesAlcada() {
    const bool temLinhas = MainTable.Active() && !MainTable.IsEmpty();
    // Without rows both values are taken as 0 and no field is read.
    const int64_t situacao = temLinhas ? MainTable.FieldByName("situacao").AsInteger() : 0;
    const int64_t ativo = temLinhas ? MainTable.FieldByName("ativo").AsInteger() : 0;
    btnAltera->SetEnabled(temLinhas);
    btnExclui->SetEnabled(temLinhas);
    btnCopiar->SetEnabled(temLinhas);
    btnDesativar->SetEnabled(temLinhas);
    btnSimular->SetEnabled(temLinhas);
    btnSubstituir->SetEnabled(temLinhas);
    // Applying needs an active rule set that is not yet applied. Situation 2 with ativo 1 enables
    // the button; situation 1 disables it, and so does ativo 0 whatever the situation.
    btnAplicar->SetEnabled(temLinhas && situacao != kSituacaoAplicada && ativo == kAtivo);
    // The menu items follow their buttons, so both ways into an operation are open or closed
    // together.
    Altera1->SetEnabled(btnAltera->Enabled());
    Exclui1->SetEnabled(btnExclui->Enabled());
    // One button serves both directions. Its caption follows the same field that btnDesativarClick
    // reads to decide what to do.
    if (ativo != 0) {
        btnDesativar->SetCaption("Desativa&r");
        btnDesativar->SetHint("Desativar as regras de Alçada");
    } else {
        btnDesativar->SetCaption("Ativa&r");
        btnDesativar->SetHint("Ativar as regras de Alçada");
    }
}

// ------------------------------------------------------------------ grid

void TF_Alcadas_Compra::view_AlcadaCompraCustomDrawCell(ui::TcxCustomGridTableView*,
                                                        ui::TcxCanvas* ACanvas,
                                                        ui::TcxGridTableDataCellViewInfo* AViewInfo,
                                                        bool&) {
    if (AViewInfo->Item == view_AlcadaCompraSituacao_Descricao &&
        AViewInfo->GridRecord->DisplayTexts(view_AlcadaCompraSituacao->Index()) == "1")
        ACanvas->Font.Color = ui::clRed;
    // The handler leaves its last argument, the flag that reports the cell as drawn, untouched: it
    // paints only the background and leaves the text to the grid.
    ACanvas->FillRect(AViewInfo->Bounds);
}

// A double click does the same as the change button; on an empty list btnAlteraClick returns
// without doing anything.
void TF_Alcadas_Compra::view_AlcadaCompraDblClick(ui::TObject* Sender) {
    btnAlteraClick(Sender);
}

// ------------------------------------------------------------------ record operations

void TF_Alcadas_Compra::btnNovoClick(ui::TObject*) {
    // The company can be chosen only for a new rule set; btnAlteraClick locks the same control for
    // an existing one.
    detalhe_->Combo_Empresa->SetEnabled(true);
    detalhe_->NovoRegistro(MainTable);
    AtualizaLista();
}

void TF_Alcadas_Compra::btnAlteraClick(ui::TObject*) {
    if (MainTable.IsEmpty()) return;
    detalhe_->Combo_Empresa->SetEnabled(false);
    // Taken before the editor opens, since the editor works on MainTable itself and the re-read
    // afterwards loses the cursor.
    const TPosicao posicao = PosicaoAtual();
    try {
        detalhe_->AlteraRegistro(MainTable);
    } catch (...) {
        // A failed edit may leave the shared dataset half changed, so the list is read again
        // before the error goes on to the caller.
        AtualizaLista();
        RestauraPosicao(posicao);
        throw;
    }
    AtualizaLista();
    RestauraPosicao(posicao);
}

void TF_Alcadas_Compra::btnExcluiClick(ui::TObject*) {
    // There is no test for an empty list here: AtualizaBotoesAlcada keeps the button disabled
    // while there are no rows.
    detalhe_->ExcluiRegistro(MainTable, true, 0);
    AtualizaLista();
}

// ------------------------------------------------------------------ rule-set operations

void TF_Alcadas_Compra::GravaAlcadaEmUmaTransacao(
    const std::function<bool(db::TConnection&)>& passos,
    const std::function<void(db::TDataSet&)>& altera, const std::string& sucesso) {
    // Runs `passos` and then `altera` on the selected row, all in one transaction. If `passos`
    // returns false, the work is undone without an error and without the success message; an
    // exception undoes it and is passed on. In each case the list is read again and the cursor put
    // back.
    const TPosicao posicao = PosicaoAtual();
    // The dataset's own connection is handed to `passos`, so its queries and the row's update
    // belong to the same transaction.
    db::TConnection& conexao = *MainTable.Connection();
    // Grid painting is suspended until `reler` ends it. Each way out calls `reler` exactly once,
    // and `reler` calls EndUpdate also when its own reading fails, so the two calls stay balanced.
    view_AlcadaCompra->BeginUpdate();
    auto reler = [&] {
        try {
            AtualizaLista();
            RestauraPosicao(posicao);
        } catch (...) {
            view_AlcadaCompra->EndUpdate();
            throw;
        }
        view_AlcadaCompra->EndUpdate();
    };
    // Undoes both sides of the work: the transaction on the server and the changes held in the
    // dataset's cache.
    auto desfaz = [&] {
        // A lost connection has already undone the work on the server; the rollback
        // then has nothing left to do and its own error would hide the first one.
        try {
            if (conexao.InTransaction()) conexao.Rollback();
        } catch (const std::exception&) {
        }
        // After a lost connection the dataset may be closed, and then there is no edit to cancel.
        // Otherwise Cancel drops an edit still open and CancelUpdates drops one already posted to
        // the cache, which a later ApplyUpdates would send.
        if (MainTable.Active()) {
            if (MainTable.State() == db::dsEdit || MainTable.State() == db::dsInsert)
                MainTable.Cancel();
            MainTable.CancelUpdates();
        }
    };
    bool gravou = false;
    try {
        if (conexao.InTransaction())
            throw sys::Exception(
                "Há uma gravação em andamento nesta conexão; tente novamente em seguida.");
        conexao.StartTransaction();
        // The steps come before the row is changed, so a refusal by `passos` leaves the row
        // unedited.
        if (passos(conexao)) {
            MainTable.Edit();
            altera(MainTable);
            // Post only moves the change into the cache; ApplyUpdates sends it. With -1 it does
            // not stop at an error but returns how many rows failed, so the count has to be turned
            // into an exception here.
            MainTable.Post();
            // A row the database refused is an error, not a success.
            if (MainTable.ApplyUpdates(-1) > 0)
                throw sys::Exception(forms::FirstApplyError(MainTable));
            // The server commits first. If that fails, the cache still holds the change as pending
            // and `desfaz` can discard it; CommitUpdates would have marked it as done.
            conexao.Commit();
            MainTable.CommitUpdates();
            gravou = true;
        } else {
            desfaz();
        }
    } catch (...) {
        desfaz();
        // The operation's own error is the one to show, not a failed re-read after it
        // (on a lost connection the re-read fails too).
        try {
            reler();
        } catch (const std::exception&) {
        }
        throw;
    }
    // Stands outside the try block: the transaction is over by now, so a failing re-read is
    // reported without running `desfaz`.
    reler();
    // Shown after the commit and the re-read, so no transaction is open while the message waits
    // for the user.
    if (gravou) ui::MessageDlg(sucesso, ui::TMsgDlgType::mtInformation, ui::mbOK);
}

void TF_Alcadas_Compra::btnAplicarClick(ui::TObject*) {
    if (ui::MessageDlg("Confirma a aplicação das regras de alçada para o registro selecionado?",
                       ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) != ui::mrYes)
        return;
    // Read before the transaction starts and captured by value, so the steps do not depend on
    // where the cursor stands.
    const double id = MainTable.FieldByName("id_alcada_wf").AsFloat();
    // Generating the workflow, clearing the change marks and marking the rule set as
    // applied are one transaction: the ERP never enforces a workflow that the list does
    // not show as applied, and a failure at any step leaves both as they were.
    GravaAlcadaEmUmaTransacao(
        [id](db::TConnection& conexao) {
            {
                // Looks for active workflow groups that were not generated. A null origem counts
                // as 'M': nvl gives 'M', which differs from 'A', so that group blocks the
                // operation as well. The search is not limited to the company of the selected rule
                // set.
                db::TQuery manual(&conexao);
                manual.SQL.Add("select * from korva_ger.grupo_workflow w");
                manual.SQL.Add("where w.id_tabela_base = 2");
                manual.SQL.Add("and w.ativo  = 1");
                manual.SQL.Add("and nvl(w.origem,'M') <> 'A'");
                manual.Open();
                if (!manual.IsEmpty()) {
                    ui::MessageDlg(
                        "Existem configurações de workflow feitas para compra de suprimentos. "
                        "É necessário que elas sejam eliminadas para que as novas regras sejam "
                        "aplicadas.",
                        ui::TMsgDlgType::mtWarning, ui::mbOK);
                    // Makes GravaAlcadaEmUmaTransacao roll back and keep the situation as it was;
                    // the warning just shown is the only message.
                    return false;
                }
            }
            {
                db::TQuery gerar(&conexao);
                gerar.SQL.Add("begin");
                gerar.SQL.Add("korva_ger.pkg_regras_workflow.gerar_regras(:id_alcada_wf);");
                gerar.SQL.Add("end;");
                gerar.ParamByName("id_alcada_wf").SetAsFloat(id);
                gerar.ExecSQL();
            }
            db::TQuery marcas(&conexao);
            marcas.SQL.SetText(kLimpaMarcasAplicacao);
            // The block names this parameter four times, but it is set once, by name.
            marcas.ParamByName("p_id_alcada_wf").SetAsFloat(id);
            marcas.ExecSQL();
            return true;
        },
        [](db::TDataSet& d) { d.FieldByName("situacao").SetAsFloat(kSituacaoAplicada); },
        "As Regras de Alçada foram aplicadas com sucesso.");
}

void TF_Alcadas_Compra::btnDesativarClick(ui::TObject*) {
    // The current value of ativo decides the direction: anything other than 0 means the click
    // deactivates.
    const bool desativacao = MainTable.FieldByName("ativo").AsInteger() != 0;
    const std::string palavra = desativacao ? "desativação" : "ativação";
    if (ui::MessageDlg(
            "Confirma a " + palavra + " das regras de alçada para o registro selecionado?",
            ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) != ui::mrYes)
        return;
    // Activation changes only ativo and generates nothing. A rule set with situation 0 and ativo 0
    // becomes 0 and 1, which enables the apply button after the re-read.
    if (!desativacao) {
        GravaAlcadaEmUmaTransacao(
            [](db::TConnection&) { return true; },
            [](db::TDataSet& d) { d.FieldByName("ativo").SetAsFloat(kAtivo); },
            "As Regras de Alçada estão ativas, mas ainda não foram aplicadas .");
        return;
    }
    const double id = MainTable.FieldByName("id_alcada_wf").AsFloat();
    const double empresa = MainTable.FieldByName("codigo_empresa").AsFloat();
    // Removing the generated workflow and marking the rule set inactive are one
    // transaction: the ERP never goes on enforcing a rule set the list shows inactive.
    GravaAlcadaEmUmaTransacao(
        [id, empresa](db::TConnection& conexao) {
            // Stays 0 when no generated group is found; the removal is then skipped and only the
            // rule set's own row is changed.
            double grupo = 0;
            {
                db::TQuery automatico(&conexao);
                automatico.SQL.Add("select * from korva_ger.grupo_workflow w");
                automatico.SQL.Add("where w.id_tabela_base = 2");
                automatico.SQL.Add("and w.ativo  = 1");
                automatico.SQL.Add("and nvl(w.origem,'M') = 'A'");
                // Only the group generated for this rule set (or its company): another
                // company's generated workflow must stay in force.
                automatico.SQL.Add(
                    "and (w.id_alcada_wf = :id_alcada_wf or w.codigo_empresa = :codigo_empresa)");
                automatico.ParamByName("id_alcada_wf").SetAsFloat(id);
                automatico.ParamByName("codigo_empresa").SetAsFloat(empresa);
                automatico.Open();
                if (!automatico.IsEmpty())
                    grupo = automatico.FieldByName("id_grupo_workflow").AsFloat();
            }
            if (grupo > 0) {
                db::TQuery remove(&conexao);
                // The order matters: the items are found through their workflow rows, so they have
                // to go before those rows do. The group itself is kept and only set inactive.
                remove.SQL.Add("begin");
                remove.SQL.Add("delete from korva_ger.workflow_item i");
                remove.SQL.Add("where exists (select 1 from korva_ger.workflow w");
                remove.SQL.Add("where w.id_workflow = i.id_workflow");
                remove.SQL.Add("and w.id_grupo_workflow = :id_grupo_workflow);");
                remove.SQL.Add(
                    "delete korva_ger.workflow t where t.id_grupo_workflow = :id_grupo_workflow;");
                remove.SQL.Add(
                    "update korva_ger.grupo_workflow w set ativo = 0 where id_grupo_workflow = "
                    ":id_grupo_workflow;");
                remove.SQL.Add("end;");
                remove.ParamByName("id_grupo_workflow").SetAsFloat(grupo);
                remove.ExecSQL();
            }
            return true;
        },
        [](db::TDataSet& d) {
            // The generated workflow is gone, so the situation goes back to not applied; after a
            // new activation the rules must be applied again.
            d.FieldByName("situacao").SetAsFloat(kSituacaoNaoAplicado);
            d.FieldByName("ativo").SetAsFloat(kInativo);
        },
        "As Regras de Alçada foram desativadas.");
}

void TF_Alcadas_Compra::btnCopiarClick(ui::TObject*) {
    if (MainTable.IsEmpty()) return;
    const TPosicao posicao = PosicaoAtual();
    // Tells `finaliza` whether BeginUpdate was reached; when the dialog is cancelled, EndUpdate
    // must not be called.
    bool suspenso = false;
    std::unique_ptr<TF_Alcadas_Compra_Copia> dialogo;
    // Common ending for success, cancellation and errors: destroys the dialog, clears its global
    // pointer, reads the list again and resumes painting if it was suspended.
    auto finaliza = [&] {
        dialogo.reset();
        F_Alcadas_Compra_Copia = nullptr;
        AtualizaLista();
        RestauraPosicao(posicao);
        if (suspenso) view_AlcadaCompra->EndUpdate();
    };
    try {
        dialogo = std::make_unique<TF_Alcadas_Compra_Copia>(this);
        F_Alcadas_Compra_Copia = dialogo.get();
        if (dialogo->ShowModal() == ui::mrOk) {
            // The target company is the current row of the dialog's own query, so it is read while
            // the dialog still exists.
            const double destino = dialogo->qryEmpresa.FieldByName("codigo_empresa").AsFloat();
            view_AlcadaCompra->BeginUpdate();
            suspenso = true;
            db::TConnection* conexao = &module::Global_Library->DBXConnection;
            bool possuiRegras = false;
            {
                db::TQuery conta(conexao);
                conta.SQL.Add("select count(1) qtde from korva_ger.alcada_wf a");
                // The code is written as plain digits, 12.0 becoming 12. One existing rule set of
                // the target company is enough to refuse the copy, whatever its situation or
                // active flag.
                conta.SQL.Add("where a.codigo_empresa = " + NumeroSql(destino));
                conta.Open();
                possuiRegras = !conta.IsEmpty() && conta.FieldByName("qtde").AsFloat() > 0;
            }
            if (possuiRegras) {
                ui::MessageDlg(
                    "Empresa destino possui parametrizações feitas. Elimine as configurações "
                    "antes de efetuar a cópia.",
                    ui::TMsgDlgType::mtWarning, ui::mbOK);
            } else {
                try {
                    db::TQuery copia(conexao);
                    copia.SQL.Add("begin");
                    copia.SQL.Add(
                        "korva_ger.regras_workflow.copiar_regras(:p_id_alcada_wf,:p_empresa_"
                        "destino);");
                    copia.SQL.Add("end;");
                    copia.ParamByName("p_id_alcada_wf")
                        .SetAsFloat(MainTable.FieldByName("id_alcada_wf").AsFloat());
                    copia.ParamByName("p_empresa_destino").SetAsFloat(destino);
                    copia.ExecSQL();
                    ui::MessageDlg("Cópia realizada com sucesso.", ui::TMsgDlgType::mtInformation,
                                   ui::mbOK);
                } catch (const std::exception& e) {
                    // A failed copy is shown as a warning and goes no further, so the normal
                    // ending still refreshes the list. A transaction left open on the connection
                    // is rolled back before the message waits for the user.
                    if (conexao->InTransaction()) conexao->Rollback();
                    ui::MessageDlg(MensagemDe(e), ui::TMsgDlgType::mtWarning, ui::mbOK);
                }
            }
        }
    } catch (...) {
        finaliza();
        throw;
    }
    finaliza();
}

void TF_Alcadas_Compra::btnSimularClick(ui::TObject*) {
    if (MainTable.IsEmpty()) return;
    // Remains empty unless the user picked a rule line to edit in the simulation window.
    std::optional<TLinhaRegra> linha;
    {
        auto janela =
            std::make_unique<TF_Alcadas_Compra_Simulacao>(this, nullptr, btnAltera->Enabled());
        janela->ShowModal();
        // The choice is copied out before the block ends, because the simulation window is
        // destroyed there, before the editor opens.
        linha = janela->LinhaParaEditar();
    }
    if (!linha) return;
    // The line has to be given to the editor before it opens; btnAlteraClick then follows the
    // usual path for a change, including the re-read and the return of the cursor.
    detalhe_->MostraLinhaAoAbrir(*linha);
    btnAlteraClick(btnAltera);
}

void TF_Alcadas_Compra::btnSubstituirClick(ui::TObject*) {
    if (MainTable.IsEmpty()) return;
    const TPosicao posicao = PosicaoAtual();
    bool substituiu = false;
    {
        auto janela = std::make_unique<TF_Alcadas_Compra_Substituicao>(this);
        substituiu = janela->ShowModal() == ui::mrOk;
    }
    // Without an mrOk result the list and the cursor stay as they are; the rows are read again
    // only after a confirmed substitution.
    if (!substituiu) return;
    AtualizaLista();
    RestauraPosicao(posicao);
}

}  // namespace approval
