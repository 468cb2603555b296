// The rule-set list window "Alçadas de Compras Suprimentos": one row per company's rule
// set, with the record operations (new, change, delete through the editor), re-reading,
// and the operations on a whole rule set: copy to another company, apply, deactivate or
// activate.
//
// Creating the window creates its editor and reads the list, so the session's
// connection is used at creation. Every operation ends by re-reading the list; the
// operations that save the rule-set row put the cursor back at the row number it had.
// User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "forms/entry_grid_xe.h"
#include "platform/ui/cxgrid.h"

namespace approval {

class TF_Alcadas_Compra_Detalhe;
class TF_Alcadas_Compra_Copia;

class TF_Alcadas_Compra : public forms::TCF_EntryGridXE {
  public:
    explicit TF_Alcadas_Compra(ui::TComponent* AOwner);
    ~TF_Alcadas_Compra() override;
    std::string ClassName() const override { return "TF_Alcadas_Compra"; }

    ui::TcxGrid* grd_AlcadaCompra;
    ui::TcxGridDBBandedTableView* view_AlcadaCompra;
    ui::TcxGridDBBandedColumn* view_AlcadaCompraEmpresa;
    ui::TcxGridDBBandedColumn* view_AlcadaCompraRazaoSocial;
    ui::TcxGridDBBandedColumn* view_AlcadaCompraUsuario;
    ui::TcxGridDBBandedColumn* view_AlcadaCompraSituacao;
    ui::TcxGridLevel* lvl_AlcadaCompra;
    ui::TSpeedButton* btnCopiar;
    ui::TSpeedButton* btnAplicar;
    ui::TSpeedButton* btnDesativar;
    ui::TSpeedButton* btnSimular;
    ui::TSpeedButton* btnSubstituir;
    ui::TcxStyleRepository* cxStyleRepository1;
    ui::TcxStyle* cxStyle1;
    ui::TcxStyle* cxStyle2;
    ui::TcxStyle* cxStyle3;
    ui::TcxStyle* cxStyle4;
    ui::TcxGridDBBandedColumn* view_AlcadaCompraSituacao_Descricao;
    ui::TcxGridDBBandedColumn* view_AlcadaCompraDATA_ULTIMA_ALTERACAO;
    ui::TcxGridDBBandedColumn* view_AlcadaCompraUSUARIO_ULTIMA_ALTERACAO;
    ui::TcxGridDBBandedColumn* view_AlcadaCompraDATA_ALTERACAO;
    ui::TToolButton* ToolButton1;

    // This window's own editor (owned by the window).
    TF_Alcadas_Compra_Detalhe* Detalhe() const { return detalhe_; }

    // Closes the list and opens it again: pending cached changes are dropped and the
    // cursor stands on the first row.
    void AtualizaLista();

    // Logging on again after a lost connection (reconexao.h): GuardaPosicao remembers
    // where the list (and the editor, when open) stands, before the queries close;
    // RelerAposReconexao reads the list again and goes back there, and the open editor
    // re-reads its rule set (or closes with a warning when the rule set it edited was
    // never written).
    void GuardaPosicao();
    void RelerAposReconexao();

    // Handlers bound by name.
    void FormCreate(ui::TObject* Sender);
    void FormShow(ui::TObject* Sender);
    void btnNovoClick(ui::TObject* Sender);
    void btnAlteraClick(ui::TObject* Sender);
    void btnExcluiClick(ui::TObject* Sender);
    void btnLocalizaClick(ui::TObject* Sender);
    void btnCopiarClick(ui::TObject* Sender);
    void btnAplicarClick(ui::TObject* Sender);
    void btnDesativarClick(ui::TObject* Sender);
    // Opens the simulation and check window of the current rule set; a problem the user
    // chose there opens the editor on its row.
    void btnSimularClick(ui::TObject* Sender);
    // Opens the window that replaces an approver in the current rule set or in every rule
    // set the user may change; the list is re-read after a replacement.
    void btnSubstituirClick(ui::TObject* Sender);
    void MainTableNewRecord(db::TDataSet& DataSet);
    void MainTableAfterOpen(db::TDataSet& DataSet);
    void MainTableAfterScroll(db::TDataSet& DataSet);
    void view_AlcadaCompraCustomDrawCell(ui::TcxCustomGridTableView* Sender, ui::TcxCanvas* ACanvas,
                                         ui::TcxGridTableDataCellViewInfo* AViewInfo, bool& ADone);
    void view_AlcadaCompraDblClick(ui::TObject* Sender);

  private:
    // Enables the buttons for the current row and sets the caption and hint of
    // btnDesativar from its `ativo`.
    void AtualizaBotoesAlcada();
    // Runs one operation on the current rule set as a single transaction of the module's
    // connection: `passos` writes what the operation writes besides the rule set's own
    // row (returning false abandons the operation without a word: it showed why), then
    // the row is saved after `altera` changed its fields, everything is committed at
    // once and `sucesso` is shown. After any failure (a refused row, a database error, a
    // lock held too long, a lost connection) the transaction is rolled back, so the rule
    // set and the ERP's workflow stay exactly as they were, and the error is raised.
    // Display updates are suspended meanwhile; whatever happens the list is re-read and
    // the cursor put back on the same rule set.
    void GravaAlcadaEmUmaTransacao(const std::function<bool(db::TConnection&)>& passos,
                                   const std::function<void(db::TDataSet&)>& altera,
                                   const std::string& sucesso);
    // Puts the cursor at row number `recNo` (the last row when the list is shorter).
    // Where the cursor stands: its record number and the rule set there.
    struct TPosicao {
        int recNo = 0;
        sys::Variant id;
    };
    TPosicao PosicaoAtual() const;
    void RestauraPosicao(const TPosicao& posicao);

    TF_Alcadas_Compra_Detalhe* detalhe_ = nullptr;
    // Where the cursor last stood (kept as it moves by LembraPosicao), for logging on
    // again.
    [[gnu::noinline]] void LembraPosicao();
    TPosicao posicaoReconexao_;
    bool editorAbertoNaPerda_ = false;
};

// The newest list window (null when there is none). The editor and the copy dialog
// of a window reach their own list window through their owner.
extern TF_Alcadas_Compra* F_Alcadas_Compra;

// The block "Aplicar" runs, inside its transaction, to clear the change marks of a rule
// set's rules and value bands (bind :p_id_alcada_wf, the rule set). One statement per
// table, the stock rules' first: on a server each statement pays the row-level security
// of its table once, not once per rule.
extern const char* const kLimpaMarcasAplicacao;

}  // namespace approval
