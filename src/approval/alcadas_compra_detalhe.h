// The rule-set editor "Alçadas de Compras Suprimentos Detalhes": a detail window that
// edits the current row of its list window's rule-set query in place.
//
// Two tabs, " Estoque " (stock rules, one per material family and group) and
// " Aplicação Direta" (direct-application rules, one per cost object). Each tab has a rule
// grid and, below it, the value-band area: the grid of the current rule's value bands,
// enabled when the rule's "Alçada Valor" is checked. Every rule and band names up to four
// approvers (levels 1 to 4, an employee's database user name shown by the employee's name).
//
// Saving happens at two speeds. A rule row or value band is written the moment it is
// posted (leaving the row, adding, saving or closing), deleted, copied or has a level
// cleared: that query's cached updates are applied in a short transaction of its own
// which also marks the stored rule set as having pending changes (situation 2), and the
// list's row shows the mark. The rule set's own row (change user and time) is written
// only by "&Grava". Leaving without saving keeps what was written and drops every row
// that was not.
//
// A new rule set (Novo) is written as soon as its first rule is added, so its rules never
// point at a rule set that does not exist; the window then goes on editing it.
//
// Created once by its list window, owned by it and reused for every operation; shown
// modally by NovoRegistro / AlteraRegistro. User-interface thread only.
//
// The code is split by subject: alcadas_compra_detalhe.cpp (construction, writing,
// opening, saving and closing), _layout.cpp (controls, columns, drawing), _linhas.cpp
// (row queries, their events, rules and value bands), _niveis.cpp (approver levels) and
// _copia.cpp (copying a rule).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "approval/alcadas_compra_simulacao.h"
#include "forms/detail_grid_xe.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/stdctrls.h"
#include "search/pesquisa_global_xe_report.h"

namespace approval {

class TF_Alcadas_Compra;

// The lighter colour used to tint editable columns: `Cor` converted to hue, lightness and
// saturation (scale 0..240), its lightness replaced by percentage * 255 / 100 (percentage
// limited to 0..100), and converted back. #FFFF80 gives #FFFFCC at 85 and #FFFFE8 at 90.
ui::TColor AjustaLuminosidade(ui::TColor Cor, int Percentual);

class TF_Alcadas_Compra_Detalhe : public forms::TCF_DetailGridXE {
  public:
    // `Lista` is the list window that owns the editor; its data source `dsMainTable`
    // feeds the company field and the labels, and its styles colour the grids.
    explicit TF_Alcadas_Compra_Detalhe(TF_Alcadas_Compra* Lista);
    ~TF_Alcadas_Compra_Detalhe() override;
    std::string ClassName() const override { return "TF_Alcadas_Compra_Detalhe"; }

    // One tab: its rule query and grid, its value-band query and grid, and their buttons.
    // The two tabs run the same code over their own pieces.
    struct TLado {
        const char* Nome = "";         // "Estoque", "AplicacaoDireta"
        const char* IdRegra = "";      // key of a rule: "id_alcada_wf_grupo"
        const char* TabelaValor = "";  // table of the bands
        db::TQuery* Regra = nullptr;
        db::TQuery* Valor = nullptr;
        ui::TcxGrid* GradeRegra = nullptr;
        ui::TcxGrid* GradeValor = nullptr;
        ui::TcxGridDBBandedTableView* ViewRegra = nullptr;
        ui::TcxGridDBBandedTableView* ViewValor = nullptr;
        ui::TSpeedButton* BtnAdiciona = nullptr;
        ui::TSpeedButton* BtnExclui = nullptr;
        ui::TSpeedButton* BtnCopiar = nullptr;
        ui::TSpeedButton* BtnAdicionaValor = nullptr;
        ui::TSpeedButton* BtnExcluiValor = nullptr;
        ui::TLabel* TituloValor = nullptr;
    };

    // ---- top panel
    ui::TPanel* pnlTopo;
    ui::TLabel* Label2;
    ui::TDBLookupComboBox* Combo_Empresa;
    ui::TPanel* pnlInformativo;
    ui::TLabel* lblTitUltimaAplicacao;
    ui::TDBText* txtDescUltimaAplicacao;
    ui::TLabel* lblTitSituacao;
    ui::TDBText* txtDescSituacao;

    // ---- pages
    ui::TPageControl* pgPrincipal;
    ui::TTabSheet* tsEstoque;
    ui::TTabSheet* tsAplicacaoDireta;

    // ---- stock tab
    ui::TcxGrid* grd_Estoque;
    ui::TcxGridDBBandedTableView* view_Estoque;
    ui::TcxGridLevel* lvl_Estoque;
    ui::TcxGridDBBandedColumn* view_EstoqueID_ALCADA_WF_GRUPO;
    ui::TcxGridDBBandedColumn* view_EstoqueCODIGO_FAMILIA;
    ui::TcxGridDBBandedColumn* view_EstoqueFAMILIA_DESCRICAO;
    ui::TcxGridDBBandedColumn* view_EstoqueCODIGO_GRUPO;
    ui::TcxGridDBBandedColumn* view_EstoqueGRUPO_DESCRICAO;
    ui::TcxGridDBBandedColumn* view_EstoqueALCADA_VALOR;
    ui::TcxGridDBBandedColumn* view_EstoqueNIVEL_1;
    ui::TcxGridDBBandedColumn* view_EstoqueNIVEL_2;
    ui::TcxGridDBBandedColumn* view_EstoqueNIVEL_3;
    ui::TcxGridDBBandedColumn* view_EstoqueNIVEL_4;
    ui::TcxGridDBBandedColumn* view_EstoqueULTIMA_ALTERACAO;
    ui::TcxGridDBBandedColumn* view_EstoqueALTERADO;
    ui::TSpeedButton* btnAdicionaEstoque;
    ui::TSpeedButton* btnExcluiEstoque;
    ui::TSpeedButton* btnCopiarEstoque;
    ui::TLabel* lblTitAlcadaPorValor;
    ui::TcxGrid* grd_EstoqueValor;
    ui::TcxGridDBBandedTableView* view_EstoqueValor;
    ui::TcxGridLevel* lvl_EstoqueValor;
    ui::TcxGridDBBandedColumn* view_EstoqueValorALCADA_VALOR;
    ui::TcxGridDBBandedColumn* view_EstoqueValorNIVEL_1;
    ui::TcxGridDBBandedColumn* view_EstoqueValorNIVEL_2;
    ui::TcxGridDBBandedColumn* view_EstoqueValorNIVEL_3;
    ui::TcxGridDBBandedColumn* view_EstoqueValorNIVEL_4;
    ui::TcxGridDBBandedColumn* view_EstoqueValorULTIMA_ALTERACAO;
    ui::TcxGridDBBandedColumn* view_EstoqueValorALTERADO;
    ui::TSpeedButton* btnAdicionaValor;
    ui::TSpeedButton* btnExcluiValor;

    // ---- direct-application tab
    ui::TcxGrid* grd_AplicacaoDireta;
    ui::TcxGridDBBandedTableView* view_AplicacaoDireta;
    ui::TcxGridLevel* lvl_AplicacaoDireta;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaID_ALCADA_WF_CUSTO;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaCODIGO_OBJETO_CUSTO;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaOBJETO_CUSTO_DESCRICAO;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaALCADA_VALOR;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaNIVEL_1;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaNIVEL_2;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaNIVEL_3;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaNIVEL_4;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaULTIMA_ALTERACAO;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaALTERADO;
    ui::TSpeedButton* btnAdicionaAplicacaoDireta;
    ui::TSpeedButton* btnExcluiAplicacaoDireta;
    ui::TSpeedButton* btnCopiarAplicacaoDireta;
    ui::TLabel* lblTitAlcadaPorValorAplicacaoDireta;
    ui::TcxGrid* grd_AplicacaoDiretaValor;
    ui::TcxGridDBBandedTableView* view_AplicacaoDiretaValor;
    ui::TcxGridLevel* lvl_AplicacaoDiretaValor;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaValorALCADA_VALOR;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaValorNIVEL_1;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaValorNIVEL_2;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaValorNIVEL_3;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaValorNIVEL_4;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaValorULTIMA_ALTERACAO;
    ui::TcxGridDBBandedColumn* view_AplicacaoDiretaValorALTERADO;
    ui::TSpeedButton* btnAdicionaValorAplicacaoDireta;
    ui::TSpeedButton* btnExcluiValorAplicacaoDireta;

    // ---- level editors: search (empty level) and unlink (level naming an employee)
    ui::TcxEditRepository* cxEditRepository1;
    ui::TcxEditRepositoryButtonItem* cxEditRepository1ButtonItem1;
    ui::TcxEditRepositoryButtonItem* cxEditRepository1ButtonItem2;

    // ---- queries
    // The companies the user may see, for Combo_Empresa.
    db::TQuery qryEmpresa;
    db::TDataSource DSEmpresa;
    db::TQuery Q_Estoque;
    db::TDataSource DS_Estoque;
    db::TQuery Q_EstoqueValor;
    db::TDataSource DS_EstoqueValor;
    db::TQuery Q_AplicacaoDireta;
    db::TDataSource DS_AplicacaoDireta;
    db::TQuery Q_AplicacaoDiretaValor;
    db::TDataSource DS_AplicacaoDiretaValor;

    // The grid view whose level cell the user last acted on, and its query (not owned).
    ui::TcxCustomGridTableView* vNivelView = nullptr;
    db::TQuery* vQuery = nullptr;

    const TLado& LadoEstoque() const { return estoque_; }
    const TLado& LadoAplicacaoDireta() const { return aplicacaoDireta_; }

    // ---- operations
    // Writes the query's cached changes (GravaAlteracoes), posting its current row first.
    // On failure the row is put back into edit mode with its changes still pending, and
    // the error raised. A closed query is left alone.
    void AplicaAlteracoes(db::TQuery& Query);
    // Writes the query's change log and marks the stored rule set as pending, in one
    // transaction (started unless one is open), then shows the mark in the list's row.
    // On failure (a row the database refused is one) the transaction is rolled back,
    // every change stays in the log and the error is raised.
    void GravaAlteracoes(db::TQuery& Query);
    // Marks the rule set being edited (the list's current row, in edit or insert mode
    // afterwards) as having pending changes: change user and server time, situation 2,
    // and shows "Possui alterações pendentes" in red. The row is not posted.
    void MarcaAlteracaoPendente();
    // Enables the stock value-band area and loads the bands of the current stock rule when
    // its "Alçada Valor" is 1; otherwise disables the area and closes the band query.
    void AtualizaPainelValorEstoque();
    void AtualizaPainelValorAplicacaoDireta();

    // Puts the editor on a rule (and band): its tab, its row, the band's row.
    void PosicionaLinha(const TLinhaRegra& Linha);
    // The next time the window is shown it opens on that row.
    void MostraLinhaAoAbrir(const TLinhaRegra& Linha);

    // Logging on again after a lost connection (reconexao.h): GuardaPosicao remembers the
    // tab, rule and band the editor stands on; RelerAposReconexao reads the rule set's
    // rules again (rows not yet written are dropped) and goes back there.
    void GuardaPosicao();
    void RelerAposReconexao();

    ui::TMenuItem* N2;
    ui::TMenuItem* Simular1;

    // ---- handlers bound by name
    // Opens the simulation and check window on the rule set as edited now.
    void Simular1Click(ui::TObject* Sender);
    void FormShow(ui::TObject* Sender);
    void FormClose(ui::TObject* Sender, ui::TCloseAction& Action);
    void FormKeyPress(ui::TObject* Sender, wchar_t& Key);
    void B_GravaClick(ui::TObject* Sender);
    void B_NovoClick(ui::TObject* Sender);

    void Q_EstoqueBeforeOpen(db::TDataSet& DataSet);
    void Q_EstoqueAfterOpen(db::TDataSet& DataSet);
    void Q_EstoqueNewRecord(db::TDataSet& DataSet);
    void Q_EstoqueBeforePost(db::TDataSet& DataSet);
    void Q_EstoqueAfterPost(db::TDataSet& DataSet);
    void Q_EstoqueAfterInsert(db::TDataSet& DataSet);
    void Q_EstoqueAfterDelete(db::TDataSet& DataSet);
    void Q_EstoqueAfterCancel(db::TDataSet& DataSet);
    void Q_EstoqueBeforeScroll(db::TDataSet& DataSet);
    void Q_EstoqueAfterScroll(db::TDataSet& DataSet);
    void Q_EstoqueValorBeforeOpen(db::TDataSet& DataSet);
    void Q_EstoqueValorAfterOpen(db::TDataSet& DataSet);
    void Q_EstoqueValorNewRecord(db::TDataSet& DataSet);
    void Q_EstoqueValorBeforePost(db::TDataSet& DataSet);
    void Q_EstoqueValorAfterPost(db::TDataSet& DataSet);
    void Q_EstoqueValorAfterInsert(db::TDataSet& DataSet);
    void Q_EstoqueValorAfterDelete(db::TDataSet& DataSet);
    void Q_EstoqueValorAfterCancel(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaBeforeOpen(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaAfterOpen(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaNewRecord(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaBeforePost(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaAfterPost(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaAfterInsert(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaAfterDelete(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaAfterCancel(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaBeforeScroll(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaAfterScroll(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaValorBeforeOpen(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaValorAfterOpen(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaValorNewRecord(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaValorBeforePost(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaValorAfterPost(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaValorAfterInsert(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaValorAfterDelete(db::TDataSet& DataSet);
    void Q_AplicacaoDiretaValorAfterCancel(db::TDataSet& DataSet);

    void btnAdicionaEstoqueClick(ui::TObject* Sender);
    void btnAdicionaAplicacaoDiretaClick(ui::TObject* Sender);
    void btnExcluiEstoqueClick(ui::TObject* Sender);
    void btnExcluiAplicacaoDiretaClick(ui::TObject* Sender);
    void btnAdicionaValorClick(ui::TObject* Sender);
    void btnAdicionaValorAplicacaoDiretaClick(ui::TObject* Sender);
    void btnExcluiValorClick(ui::TObject* Sender);
    void btnExcluiValorAplicacaoDiretaClick(ui::TObject* Sender);
    void btnCopiarEstoqueClick(ui::TObject* Sender);
    void btnCopiarAplicacaoDiretaClick(ui::TObject* Sender);
    void view_EstoqueALCADA_VALORPropertiesEditValueChanged(ui::TObject* Sender);
    void view_AplicacaoDiretaALCADA_VALORPropertiesEditValueChanged(ui::TObject* Sender);
    void view_EstoqueCustomDrawCell(ui::TcxCustomGridTableView* Sender, ui::TcxCanvas* ACanvas,
                                    ui::TcxGridTableDataCellViewInfo* AViewInfo, bool& ADone);
    void view_EstoqueValorCustomDrawCell(ui::TcxCustomGridTableView* Sender, ui::TcxCanvas* ACanvas,
                                         ui::TcxGridTableDataCellViewInfo* AViewInfo, bool& ADone);
    void view_AplicacaoDiretaCustomDrawCell(ui::TcxCustomGridTableView* Sender,
                                            ui::TcxCanvas* ACanvas,
                                            ui::TcxGridTableDataCellViewInfo* AViewInfo,
                                            bool& ADone);
    void view_AplicacaoDiretaValorCustomDrawCell(ui::TcxCustomGridTableView* Sender,
                                                 ui::TcxCanvas* ACanvas,
                                                 ui::TcxGridTableDataCellViewInfo* AViewInfo,
                                                 bool& ADone);
    void view_EstoqueCellClick(ui::TcxCustomGridTableView* Sender,
                               ui::TcxGridTableDataCellViewInfo* ACellViewInfo, int AButton,
                               ui::TShiftState AShift, bool& AHandled);
    void view_EstoqueValorCellClick(ui::TcxCustomGridTableView* Sender,
                                    ui::TcxGridTableDataCellViewInfo* ACellViewInfo, int AButton,
                                    ui::TShiftState AShift, bool& AHandled);
    void view_AplicacaoDiretaCellClick(ui::TcxCustomGridTableView* Sender,
                                       ui::TcxGridTableDataCellViewInfo* ACellViewInfo, int AButton,
                                       ui::TShiftState AShift, bool& AHandled);
    void view_AplicacaoDiretaValorCellClick(ui::TcxCustomGridTableView* Sender,
                                            ui::TcxGridTableDataCellViewInfo* ACellViewInfo,
                                            int AButton, ui::TShiftState AShift, bool& AHandled);
    // The editor a level cell gets: search when the shown name is empty, unlink
    // otherwise. Bound to the GetProperties event of all sixteen level columns.
    void view_NivelGetProperties(ui::TcxGridColumn* Sender, ui::TcxCustomGridRecord* ARecord,
                                 ui::TcxCustomEditProperties*& AProperties);
    // Picking an employee for the level (search button of a level cell).
    void cxEditRepository1ButtonItem1PropertiesButtonClick(ui::TObject* Sender, int AButtonIndex);
    // Clearing the level (unlink button of a level cell).
    void cxEditRepository1ButtonItem2PropertiesButtonClick(ui::TObject* Sender, int AButtonIndex);

  private:
    // ---- building the window (alcadas_compra_detalhe_layout.cpp and the units named)
    void ConstroiConsultas();      // the five queries (_linhas)
    void ConstroiTopo();           // company field, last application, situation
    void ConstroiEditoresNivel();  // the level cells' two editors (_niveis)
    void ConstroiPaginas();        // the two tabs and their areas
    void ConstroiAba(TLado& lado, ui::TTabSheet* aba);
    void ConstroiColunasEstoque();
    void ConstroiColunasAplicacaoDireta();
    void ConstroiColunasValores();
    void ColunasFinaisRegra(ui::TcxGridDBBandedTableView* v, int larguraAlterado,
                            ui::TcxGridDBBandedColumn*& valor, ui::TcxGridDBBandedColumn** niveis,
                            ui::TcxGridDBBandedColumn*& ultima,
                            ui::TcxGridDBBandedColumn*& alterado);
    void ColunasValor(const TLado& lado, const char* idRegra, const char* idValor,
                      ui::TcxGridDBBandedColumn*& valor, ui::TcxGridDBBandedColumn** niveis,
                      ui::TcxGridDBBandedColumn*& ultima, ui::TcxGridDBBandedColumn*& alterado);
    // The GetProperties event of the level columns (_niveis).
    ui::TcxGetPropertiesEvent EscolheEditorNivel();
    void LigaEventosConsultas();  // (_linhas)
    void LigaEventosControles();

    void AtualizaPainelValor(const TLado& lado);
    void AtualizaBotaoExclui(const db::TDataSet& query, ui::TSpeedButton* botao);
    // Makes `chave` the only key column and the listed joined and computed columns never
    // written.
    void MarcaChave(db::TQuery& query, const char* chave,
                    const std::vector<std::string>& nuncaGravados);
    // The four row queries, in the order closing posts them.
    std::array<db::TQuery*, 4> ConsultasDeLinhas();
    void CarimbaLinha(db::TDataSet& linha);
    void NovaLinha(db::TDataSet& linha, const char* id, const char* sequencia);
    void PostaValorPendente(const TLado& lado);
    // Sets situation 2 on the stored rule set, inside the caller's transaction.
    void GravaSituacaoPendente();
    // Drops the rows of the four row queries that were not written.
    void DescartaLinhasNaoGravadas();
    bool AplicaPendentesAntesDeAdicionar(db::TQuery& query);
    void GaranteAlcadaGravada();
    void AdicionaRegra(const TLado& lado, const std::string& sql, const char* const* campos,
                       int nCampos);
    void ExcluiRegra(const TLado& lado);
    // Asks "Confirma a exclusão do registro?" and on Yes deletes the current row and
    // writes the deletion at once.
    void ConfirmaEExclui(db::TQuery& q);
    void AdicionaValor(const TLado& lado);
    void ExcluiValor(const TLado& lado);
    void AlternaAlcadaValor(const TLado& lado);
    void CopiaRegra(const TLado& lado, bool estoque);
    std::unique_ptr<search::TStringList> PesquisaDestinoDaCopia(const TLado& lado, bool estoque);
    bool GravaCopia(const TLado& lado, bool estoque, double idAtual, double idNovo, double codigo1,
                    double codigo2, bool comValores);
    void DesenhaCelula(ui::TcxCustomGridTableView* view, ui::TcxCanvas* canvas,
                       ui::TcxGridTableDataCellViewInfo* info, ui::TcxGridColumn* alterado,
                       ui::TcxGridColumn* ultimaAlteracao);
    // The grid and query of the level cell whose button was pressed (`Sender` is the
    // column), remembered in vNivelView and vQuery.
    bool LembraNivel(ui::TObject* Sender);

    TF_Alcadas_Compra* Lista_;
    std::optional<TLinhaRegra> linhaAoAbrir_;
    std::optional<TLinhaRegra> linhaNaPerda_;
    TLado estoque_;
    TLado aplicacaoDireta_;
};

// The editor of the newest list window (null when there is none).
extern TF_Alcadas_Compra_Detalhe* F_Alcadas_Compra_Detalhe;

}  // namespace approval
