// The rule-set editor "Alçadas de Compras Suprimentos Detalhes": a detail window that
// edits the current row of its list window's rule-set query in place.
//
// This class holds what the list window and the record operations need of the editor:
// the company field bound to the list's rule-set row, the information labels (last
// change and situation), marking the rule set as having pending changes, the save and
// the close. The rule and value-band grids are not part of it yet.
//
// Created once by its list window, owned by it and reused for every operation; shown
// modally by NovoRegistro / AlteraRegistro. User-interface thread only.
#pragma once

#include <string>

#include "forms/detail_grid_xe.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/stdctrls.h"

namespace approval {

class TF_Alcadas_Compra;

class TF_Alcadas_Compra_Detalhe : public forms::TCF_DetailGridXE {
  public:
    // `Lista` is the list window that owns the editor; its data source `dsMainTable`
    // feeds the company field and the labels.
    explicit TF_Alcadas_Compra_Detalhe(TF_Alcadas_Compra* Lista);
    ~TF_Alcadas_Compra_Detalhe() override;
    std::string ClassName() const override { return "TF_Alcadas_Compra_Detalhe"; }

    ui::TPanel* pnlTopo;
    ui::TLabel* Label2;
    ui::TDBLookupComboBox* Combo_Empresa;
    ui::TPanel* pnlInformativo;
    ui::TLabel* lblTitUltimaAplicacao;
    ui::TDBText* txtDescUltimaAplicacao;
    ui::TLabel* lblTitSituacao;
    ui::TDBText* txtDescSituacao;

    // The companies the user may see, for Combo_Empresa.
    db::TQuery qryEmpresa;
    db::TDataSource DSEmpresa;

    // Marks the rule set being edited (the list's current row, in edit or insert mode
    // afterwards) as having pending changes: change user and server time, situation 2,
    // and shows "Possui alterações pendentes" in red. The row is not posted.
    void MarcaAlteracaoPendente();

    // Handlers bound by name.
    void FormShow(ui::TObject* Sender);
    void FormClose(ui::TObject* Sender, ui::TCloseAction& Action);
    void FormKeyPress(ui::TObject* Sender, wchar_t& Key);
    void B_GravaClick(ui::TObject* Sender);

  private:
    TF_Alcadas_Compra* Lista_;
};

// The editor of the newest list window (null when there is none).
extern TF_Alcadas_Compra_Detalhe* F_Alcadas_Compra_Detalhe;

}  // namespace approval
