// The window "Alçadas de Compras Suprimentos - Substituir aprovador", opened by the list
// window: the user picks the approver to replace (any user name that some rule or band
// names, with or without an employee) and the new one (an active employee with a user
// name) through the module's search dialog, chooses the scope (the list's current rule set,
// or every rule set of the companies the user may work with) and sees every approver level
// that would change: company, tab, family and group or cost object, band, level, before and
// after. Levels with a warning (the new approver already at another level of the row, or a
// rule set the user may not change) start unticked; the first kind may be ticked, the
// second never. "Aplicar substituição" writes the ticked levels in one transaction and
// marks each touched rule set as having pending changes (src/rules/approver_replacement.h);
// a failure rolls everything back, says why and shows the preview again.
//
// Shown modally by the list window, which owns it for the call; closes with mrOk after a
// replacement was written. User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "approval/alcadas_compra_simulacao.h"
#include "platform/db/datasource.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/forms.h"
#include "platform/ui/stdctrls.h"
#include "rules/approver_replacement.h"

namespace approval {

class TF_Alcadas_Compra;

// The module's main connection as the replacement uses it: statements with their binds as
// given, and one transaction of its own.
rules::ReplacementDatabase BaseSubstituicao();

class TF_Alcadas_Compra_Substituicao : public ui::TForm {
  public:
    // `Lista`: the list window whose current rule set is the narrow scope (and the owner).
    explicit TF_Alcadas_Compra_Substituicao(TF_Alcadas_Compra* Lista);
    ~TF_Alcadas_Compra_Substituicao() override;
    std::string ClassName() const override { return "TF_Alcadas_Compra_Substituicao"; }

    ui::TPanel* Panel_ToolBar;
    ui::TToolBar* ToolBar1;
    ui::TSpeedButton* btnAplicarSubstituicao;
    ui::TSpeedButton* B_Sair;
    ui::TGroupBox* gbSubstituicao;
    ui::TButton* btnAprovadorAtual;
    ui::TLabel* lblAprovadorAtual;
    ui::TButton* btnNovoAprovador;
    ui::TLabel* lblNovoAprovador;
    ui::TRadioButton* rbAlcadaAtual;
    ui::TRadioButton* rbTodasAlcadas;
    ui::TLabel* lblResumo;
    TTabelaMemoria tblPrevia;
    db::TDataSource dsPrevia;
    ui::TcxGrid* grd_Previa;
    ui::TcxGridDBBandedTableView* view_Previa;
    ui::TcxGridLevel* lvl_Previa;
    ui::TcxGridDBBandedColumn* view_PreviaMARCADO;
    ui::TcxGridDBBandedColumn* view_PreviaEMPRESA;
    ui::TcxGridDBBandedColumn* view_PreviaABA;
    ui::TcxGridDBBandedColumn* view_PreviaREGRA;
    ui::TcxGridDBBandedColumn* view_PreviaFAIXA;
    ui::TcxGridDBBandedColumn* view_PreviaNIVEL;
    ui::TcxGridDBBandedColumn* view_PreviaANTES;
    ui::TcxGridDBBandedColumn* view_PreviaDEPOIS;
    ui::TcxGridDBBandedColumn* view_PreviaAVISO;

    // The preview as shown, with the user's ticks taken from the grid.
    const rules::ReplacementPreview& Previa();
    // The approvers chosen (user names; empty until chosen).
    const std::string& AprovadorAtual() const { return de_; }
    const std::string& NovoAprovador() const { return para_; }
    // Takes the approvers as picking them in the search dialog does, and previews.
    void EscolheAprovadores(const std::string& de, const std::string& para);

    // Handlers bound by name.
    void FormShow(ui::TObject* Sender);
    void btnAprovadorAtualClick(ui::TObject* Sender);
    void btnNovoAprovadorClick(ui::TObject* Sender);
    void rbEscopoClick(ui::TObject* Sender);
    void btnAplicarSubstituicaoClick(ui::TObject* Sender);
    void B_SairClick(ui::TObject* Sender);
    void view_PreviaMARCADOPropertiesEditValueChanged(ui::TObject* Sender);
    void view_PreviaMARCADOGetProperties(ui::TcxGridColumn* Sender,
                                         ui::TcxCustomGridRecord* ARecord,
                                         ui::TcxCustomEditProperties*& AProperties);
    void view_PreviaCustomDrawCell(ui::TcxCustomGridTableView* Sender, ui::TcxCanvas* ACanvas,
                                   ui::TcxGridTableDataCellViewInfo* AViewInfo, bool& ADone);

  private:
    // Computes the preview for the choices made (nothing until both approvers are chosen);
    // a refused choice is said in the summary, in red.
    void AtualizaPrevia();
    // The ticks of the grid into the preview; the summary and the apply button follow.
    void LeMarcas();
    void AtualizaResumo();
    const rules::ReplacementCell* Celula(int recordIndex) const;

    TF_Alcadas_Compra* Lista_;
    int64_t alcada_ = 0;
    std::string de_, para_;
    rules::Employee funcionarioDe_, funcionarioPara_;
    rules::ReplacementPreview previa_;
    // The editor of the tick cells of rows that may never be applied.
    std::unique_ptr<ui::TcxCheckBoxProperties> marcaBloqueada_;
};

}  // namespace approval
