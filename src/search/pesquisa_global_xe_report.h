// The multi-choice search dialog: shows the rows of a caller's SELECT statement in a
// grid, filters them by one column with a typed word, an operator and a case rule (and,
// when the statement has an active flag, by active and inactive rows), and returns the
// chosen row, or every ticked row in multiple-selection mode, as a flat list of texts.
//
// A caller fills `parametrosPesquisa` (at least `Sql`) and calls `Open`; after `Open`
// returns, by any path, the parameters are back at their defaults.
//
// Column layout the statement must follow: in multiple-selection mode its first column
// is a numeric column named SEL (1 marks a ticked row); an active-flag column, if any,
// is the last one. The grid shows at most ten columns in single-selection mode and
// eleven in multiple-selection mode.
//
// The query runs on the main connection of the session object; every search reopens it.
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/variant.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/forms.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"

namespace search {

// Whether the single-choice dialog shows its search panel.
enum pgStyle { pgSingle, pgWordSearch };

// What a caller asks of the multi-choice dialog.
struct TParametrosPesquisa {
    std::string Sql;                   // the caller's SELECT (may hold its own ORDER BY)
    sys::Variant ResultField = 1;      // kept for callers; not used by the dialog
    sys::Variant DefaultField = 2;     // 1-based search column selected at opening
    sys::Variant DefaultOperator = 3;  // 1-based operator selected at opening ("Contendo")
    std::string nomeCampoAtivo;        // upper-case name of the active-flag column
    pgStyle Style = pgWordSearch;      // kept for callers; not used by the dialog
    bool utilizaMultiplasSelecao = false;
};

// A list of texts returned to a caller, who owns it.
using TStringList = std::vector<std::string>;

class TF_PesquisaGlobalXEReport : public ui::TForm {
  public:
    explicit TF_PesquisaGlobalXEReport(ui::TComponent* AOwner);
    ~TF_PesquisaGlobalXEReport() override;
    std::string ClassName() const override { return "TF_PesquisaGlobalXEReport"; }

    TParametrosPesquisa parametrosPesquisa;

    // Shows the dialog modally over `parametrosPesquisa` and returns the chosen values
    // (see the class comment for the shape), or null when the user cancels or accepts
    // with no row in single-selection mode. Errors (a statement the database refuses,
    // more columns than the grid shows) reach the caller with their message, after the
    // parameters are reset.
    std::unique_ptr<TStringList> Open();

    // The condition that follows the column expression for operator `operador`; the
    // trimmed `valor` goes to the query as the parameter the condition names (see
    // ValorPredicado).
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
    ui::TPanel* pnlAtivo;
    ui::TCheckBox* chkAtivos;
    ui::TCheckBox* chkInativos;
    // Grid.
    ui::TcxGrid* cxGrid1;
    ui::TcxGridLevel* cxGrid1Level1;
    ui::TcxGridDBTableView* cxGrid1DBTableView1;
    ui::TcxGridDBColumn* grdColunSelecionado;
    ui::TcxGridDBColumn* cxGrid1DBTableView1Column2;
    ui::TcxGridDBColumn* cxGrid1DBTableView1Column3;
    ui::TcxGridDBColumn* cxGrid1DBTableView1Column4;
    ui::TcxGridDBColumn* cxGrid1DBTableView1Column5;
    ui::TcxGridDBColumn* cxGrid1DBTableView1Column6;
    ui::TcxGridDBColumn* cxGrid1DBTableView1Column7;
    ui::TcxGridDBColumn* cxGrid1DBTableView1Column8;
    ui::TcxGridDBColumn* cxGrid1DBTableView1Column9;
    ui::TcxGridDBColumn* cxGrid1DBTableView1Column10;
    ui::TcxGridDBColumn* grdAtivo;
    ui::TcxStyleRepository* cxStyleRepository1;
    ui::TcxStyle* cxStyleLinhaPar;
    ui::TcxStyle* cxStyleLinhaImpar;
    // Selection buttons.
    ui::TPanel* pnlMultiplasSelecao;
    ui::TcxButton* b_SelecionarTodos;
    ui::TcxButton* b_DesmarcarTodos;
    ui::TcxButton* b_InverterSelecao;
    // Menus.
    ui::TPopupMenu* PopupMenu1;
    ui::TMenuItem* Pesquisar1;
    ui::TMenuItem* N1;
    ui::TMenuItem* OK1;
    ui::TMenuItem* Cancela1;
    ui::TPopupMenu* PopupMenu2;
    ui::TMenuItem* Localizar1;

    // Data.
    db::TQuery Query;
    db::TDataSource DataSource1;

    // The grid's eleven columns in order: the check column, nine data columns, grdAtivo.
    ui::TcxGridDBColumn* GridColumn(int i) const { return columns_.at(static_cast<size_t>(i)); }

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
    void chkAtivosClick(ui::TObject* Sender);
    void chkInativosClick(ui::TObject* Sender);
    void cxGrid1DBTableView1DblClick(ui::TObject* Sender);
    void cxGrid1DBTableView1CustomDrawCell(ui::TcxCustomGridTableView* Sender,
                                           ui::TcxCanvas* ACanvas,
                                           ui::TcxGridTableDataCellViewInfo* AViewInfo,
                                           bool& ADone);
    void DBGrid3D1DblClick(ui::TObject* Sender);
    void DBGrid1DblClick(ui::TObject* Sender);
    void b_SelecionarTodosClick(ui::TObject* Sender);
    void b_DesmarcarTodosClick(ui::TObject* Sender);
    void b_InverterSelecaoClick(ui::TObject* Sender);
    void FormCreate(ui::TObject* Sender);
    void FormShow(ui::TObject* Sender);
    void FormCloseQuery(ui::TObject* Sender, bool& CanClose);

  private:
    // Puts the parameters back at their defaults.
    void LimpaParametros();
    // Rebuilds the query text from the caller's statement and the two marker lines;
    // `abrir` also opens it (to learn its columns).
    void MontaConsultaBase(bool abrir);
    std::unique_ptr<TStringList> Executa();
    // Sets SEL of every row in display order to what `novo` gives for its old value.
    void MarcaTodos(int (*novo)(int atual));

    std::vector<ui::TcxGridDBColumn*> columns_;
};

}  // namespace search
