// The window "Alçadas de Compras Suprimentos - Simulação e Verificação" of one rule set
// (the list window's current row), with two tabs:
//
//  - " Simulação ": the user picks a stock pair (family and group) or a cost object through
//    the module's search dialog and types the amount of a purchase; the window shows, level
//    by level, the approver that the rule set gives as it stands now (with the editor's
//    unsaved rows when opened from the editor) next to the approver of the workflow the
//    ERP enforces today (what the last "Aplicar" generated for the company), with the band
//    that matched on each side, and marks the levels where the two differ.
//  - " Verificação ": every problem of the rule set with its row, and the family/group
//    pairs and cost objects that no rule governs (a count, the list on demand). A double
//    click on a problem opens the editor on that row when the rule set can be edited.
//
// "E&xporta" writes the rule set's authority matrix as CSV to a file the user chooses.
// Matching, checking and the matrix come from the shared approval rules (src/rules); this
// window only reads from the database. Shown modally by the list window or by the editor,
// which own it for the call. User-interface thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/forms.h"
#include "platform/ui/stdctrls.h"
#include "rules/approval_rules.h"
#include "rules/rule_check.h"
#include "rules/rule_reader.h"

namespace approval {

class TF_Alcadas_Compra;
class TF_Alcadas_Compra_Detalhe;

// Reads the amount of a purchase as typed in Brazil ("1.500,00", "1500,5", "1500"; a lone
// '.' followed by one or two digits is also taken as the decimal point). Returns the amount
// in cents, or the message that refuses the text: empty, not a number, negative, or with
// more than two decimal places.
struct TValorCompra {
    std::optional<rules::Cents> Centavos;
    std::string Erro;
};
TValorCompra LeValorCompra(const std::string& texto);

// A dataset over rows kept in memory, for the window's result grids.
class TTabelaMemoria : public db::TDataSet {
  public:
    explicit TTabelaMemoria(std::vector<db::TFieldDef> defs) : defs_(std::move(defs)) {}
    ~TTabelaMemoria() override { CloseSilently(); }
    // Replaces the rows and reopens the dataset on the first one.
    void Carrega(std::vector<std::vector<sys::Variant>> rows);

  protected:
    void InternalOpen() override;

  private:
    std::vector<db::TFieldDef> defs_;
    std::vector<std::vector<sys::Variant>> rows_;
};

// Where a problem is: the rule (and band) the editor should show.
struct TLinhaRegra {
    rules::Kind Tipo = rules::Kind::Stock;
    int64_t IdRegra = 0;
    int64_t IdFaixa = 0;
};

class TF_Alcadas_Compra_Simulacao : public ui::TForm {
  public:
    // `Lista`: the list window whose current rule set is shown (and the owner). `Editor`:
    // the editor the window was opened from (its unsaved rows are part of the rule set),
    // or null. `PodeEditar`: whether a double click on a problem may open the editor.
    TF_Alcadas_Compra_Simulacao(TF_Alcadas_Compra* Lista, TF_Alcadas_Compra_Detalhe* Editor,
                                bool PodeEditar);
    ~TF_Alcadas_Compra_Simulacao() override;
    std::string ClassName() const override { return "TF_Alcadas_Compra_Simulacao"; }

    ui::TPanel* Panel_ToolBar;
    ui::TToolBar* ToolBar1;
    ui::TSpeedButton* btnExporta;
    ui::TSpeedButton* B_Sair;
    ui::TLabel* lblRegras;
    ui::TPageControl* pgPrincipal;
    ui::TTabSheet* tsSimulacao;
    ui::TTabSheet* tsVerificacao;

    // ---- simulation tab
    ui::TGroupBox* gbCompra;
    ui::TButton* btnFamiliaGrupo;
    ui::TButton* btnObjetoCusto;
    ui::TLabel* lblCompra;
    ui::TLabel* lblValor;
    ui::TEdit* edtValor;
    ui::TButton* btnSimular;
    ui::TLabel* lblErroValor;
    ui::TLabel* lblAtual;
    ui::TLabel* lblAplicado;
    TTabelaMemoria tblRota;
    db::TDataSource dsRota;
    ui::TcxGrid* grd_Rota;
    ui::TcxGridDBBandedTableView* view_Rota;
    ui::TcxGridLevel* lvl_Rota;
    ui::TcxGridDBBandedColumn* view_RotaNIVEL;
    ui::TcxGridDBBandedColumn* view_RotaATUAL;
    ui::TcxGridDBBandedColumn* view_RotaAPLICADO;
    ui::TcxGridDBBandedColumn* view_RotaDIFERENTE;

    // ---- check tab
    ui::TLabel* lblResumo;
    ui::TLabel* lblCobertura;
    ui::TButton* btnListaCobertura;
    TTabelaMemoria tblProblemas;
    db::TDataSource dsProblemas;
    ui::TcxGrid* grd_Problemas;
    ui::TcxGridDBBandedTableView* view_Problemas;
    ui::TcxGridLevel* lvl_Problemas;
    ui::TcxGridDBBandedColumn* view_ProblemasGRAVIDADE;
    ui::TcxGridDBBandedColumn* view_ProblemasLINHA;
    ui::TcxGridDBBandedColumn* view_ProblemasPROBLEMA;
    TTabelaMemoria tblCobertura;
    db::TDataSource dsCobertura;
    ui::TPanel* pnlCobertura;
    ui::TcxGrid* grd_Cobertura;
    ui::TcxGridDBBandedTableView* view_Cobertura;
    ui::TcxGridLevel* lvl_Cobertura;

    // The rule set as shown (read when the window is shown) and its check.
    const rules::RuleSet& Regras() const { return regras_; }
    const rules::CheckResult& Verificacao() const { return verificacao_; }
    // The purchase chosen in the simulation tab, if any.
    const std::optional<rules::Purchase>& Compra() const { return compra_; }
    // The row the user asked to edit by double-clicking a problem (the window then closed
    // with mrOk); the caller opens the editor there.
    const std::optional<TLinhaRegra>& LinhaParaEditar() const { return linhaParaEditar_; }

    // Takes `compra` as the purchase to simulate, as picking it in the search dialog does;
    // `descricao` is what the window shows of it.
    void EscolheCompra(const rules::Purchase& compra, const std::string& descricao);

    // Handlers bound by name.
    void FormShow(ui::TObject* Sender);
    void FormKeyPress(ui::TObject* Sender, wchar_t& Key);
    void btnFamiliaGrupoClick(ui::TObject* Sender);
    void btnObjetoCustoClick(ui::TObject* Sender);
    void btnSimularClick(ui::TObject* Sender);
    void edtValorChange(ui::TObject* Sender);
    void btnExportaClick(ui::TObject* Sender);
    void btnListaCoberturaClick(ui::TObject* Sender);
    void B_SairClick(ui::TObject* Sender);
    void view_ProblemasDblClick(ui::TObject* Sender);
    void view_RotaCustomDrawCell(ui::TcxCustomGridTableView* Sender, ui::TcxCanvas* ACanvas,
                                 ui::TcxGridTableDataCellViewInfo* AViewInfo, bool& ADone);
    void view_ProblemasCustomDrawCell(ui::TcxCustomGridTableView* Sender, ui::TcxCanvas* ACanvas,
                                      ui::TcxGridTableDataCellViewInfo* AViewInfo, bool& ADone);

  private:
    rules::RunQuery Consulta() const;
    // Reads the rule set (with the editor's unsaved rows) and checks it.
    void LeRegras();
    void SobrepoeEditor();
    void MostraVerificacao();
    // "Nome (USUARIO)" of an approver, reading unknown user names once.
    std::string Aprovador(const std::string& usuario);
    void LimpaRota();

    TF_Alcadas_Compra* Lista_;
    TF_Alcadas_Compra_Detalhe* Editor_;
    bool PodeEditar_;
    rules::RuleSet regras_;
    rules::CheckResult verificacao_;
    rules::Employees funcionarios_;
    std::optional<rules::Purchase> compra_;
    std::optional<TLinhaRegra> linhaParaEditar_;
    std::string empresaNome_;
};

}  // namespace approval
