// The copy dialog "Alçadas de Compras Suprimentos - Cópia ": the user chooses the
// company to which the list window's current rule set is copied.
//
// Shown modally by the list window, which owns it and frees it after use. It closes with
// mrOk only when a destination company is chosen; `qryEmpresa` then stands on that
// company's row. User-interface thread only.
#pragma once

#include <string>

#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/stdctrls.h"

namespace approval {

class TF_Alcadas_Compra;

class TF_Alcadas_Compra_Copia : public ui::TForm {
  public:
    // `Lista`: the list window whose current rule set is copied (and the owner).
    explicit TF_Alcadas_Compra_Copia(TF_Alcadas_Compra* Lista);
    ~TF_Alcadas_Compra_Copia() override;
    std::string ClassName() const override { return "TF_Alcadas_Compra_Copia"; }

    ui::TPanel* Panel_ToolBar;
    ui::TBevel* Bevel_Panel;
    ui::TPanel* Panel_TopToolBar;
    ui::TToolBar* ToolBar1;
    ui::TSpeedButton* B_Sair;
    ui::TSpeedButton* b_Copiar;
    ui::TGroupBox* GroupBox1;
    // The destination companies: those the user may work with, without the current
    // rule set's own company, by name.
    db::TQuery qryEmpresa;
    db::TDataSource DSEmpresa;
    ui::TDBLookupComboBox* Combo_Empresa;
    ui::TLabel* Label2;

    // Handlers bound by name.
    void FormShow(ui::TObject* Sender);
    void FormKeyPress(ui::TObject* Sender, wchar_t& Key);
    void b_CopiarClick(ui::TObject* Sender);
    void B_SairClick(ui::TObject* Sender);

  private:
    TF_Alcadas_Compra* Lista_;
};

// The copy dialog while it is open (null otherwise).
extern TF_Alcadas_Compra_Copia* F_Alcadas_Compra_Copia;

}  // namespace approval
