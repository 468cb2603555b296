// The single-choice search dialog: shows the rows of a caller's SELECT statement in the
// platform's data grid, filters them by one column like the multi-choice dialog, sorts
// them by a clicked column title, and returns one value of the chosen row.
//
// The statement runs through `query`, whose rows the provider `dspMain` copies into the
// in-memory dataset `cdsMain` that the grid shows; every search and every sort reopens
// `cdsMain`. A column named ROWID is never shown nor offered as a search column, yet its
// value can be returned. User-interface thread only.
#pragma once

#include <string>

#include "platform/base/variant.h"
#include "platform/db/client_dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "search/pesquisa_global_xe_report.h"

namespace search {

class TF_PesquisaGlobalXE : public ui::TForm {
  public:
    explicit TF_PesquisaGlobalXE(ui::TComponent* AOwner);
    ~TF_PesquisaGlobalXE() override;
    std::string ClassName() const override { return "TF_PesquisaGlobalXE"; }

    // Declared for callers; the dialog does not use them.
    int ResultField = 0;
    bool WordSearch = false;
    ui::TRef<ui::TForm> TableForm;

    // Shows the rows of `SQL` modally, sorted by `OrderField` when it is not blank.
    // `ResultField` is the 1-based column whose value is returned, `DefaultField` and
    // `DefaultOperator` the 1-based search column and operator selected at opening (a
    // position outside its list selects nothing), `Style` whether the search panel is
    // shown. Returns the value of column `ResultField` of the current row (with the
    // column's type; null on an empty grid) when the user accepts, null otherwise. Errors
    // before the dialog is shown reach the caller unchanged; a `ResultField` outside the
    // statement's columns fails when the result is taken.
    sys::Variant Open(const std::string& SQL, int ResultField, int DefaultField,
                      int DefaultOperator, pgStyle Style, const std::string& OrderField);

    // As the multi-choice dialog's `Predicado`.
    std::string Predicado(const std::string& operador, const std::string& valor);

    // Toolbar.
    ui::TPanel* Panel_ToolBar;
    ui::TToolBar* ToolBar2;
    ui::TSpeedButton* B_OK;
    ui::TSpeedButton* B_Cancela;
    ui::TToolButton* ToolButton1;
    ui::TSpeedButton* B_Localiza;
    ui::TSpeedButton* B_Tabela;
    // Search panel.
    ui::TPanel* Panel1;
    ui::TComboBox* ComboBox1;
    ui::TComboBox* ComboBox2;
    ui::TEdit* Word_Search;
    ui::TRadioButton* RadioMaiuscula;
    ui::TRadioButton* RadioMinuscula;
    ui::TRadioButton* RadioIdentico;
    // Grid.
    ui::TDBGrid* DBGrid1;
    // Menus.
    ui::TPopupMenu* PopupMenu1;
    ui::TMenuItem* Pesquisar1;
    ui::TMenuItem* N1;
    ui::TMenuItem* OK1;
    ui::TMenuItem* Cancela1;
    ui::TPopupMenu* PopupMenu2;
    ui::TMenuItem* Localizar1;

    // Data path: query -> dspMain -> cdsMain -> DataSource1 -> DBGrid1.
    db::TQuery query;
    db::TDataSetProvider dspMain;
    db::TClientDataSet cdsMain;
    db::TDataSource DataSource1;

    // Handlers bound by name.
    void B_OKClick(ui::TObject* Sender);
    void B_CancelaClick(ui::TObject* Sender);
    void B_LocalizaClick(ui::TObject* Sender);
    void B_SairClick(ui::TObject* Sender);
    void B_SairClick2(ui::TObject* Sender);
    void Pesquisar1Click(ui::TObject* Sender);
    void OK1Click(ui::TObject* Sender);
    void Cancela1Click(ui::TObject* Sender);
    void Localizar1Click(ui::TObject* Sender);
    void Word_SearchChange(ui::TObject* Sender);
    void Word_SearchKeyDown(ui::TObject* Sender, ui::WORD& Key, ui::TShiftState Shift);
    void DBGrid1DblClick(ui::TObject* Sender);
    void DBGrid3D1DblClick(ui::TObject* Sender);
    void DBGrid1TitleClick(ui::TColumn* Column);
    void cdsMainAfterOpen(db::TDataSet& DataSet);
    void FormShow(ui::TObject* Sender);
};

}  // namespace search
