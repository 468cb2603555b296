// The approver levels: the editor a level cell gets, picking an employee for a level
// and clearing it.
#include <memory>
#include <string>

#include "approval/alcadas_compra_detalhe.h"
#include "approval/alcadas_compra_detalhe_interno.h"
#include "platform/ui/dialogs.h"
#include "search/search_dialogs.h"

namespace approval {

using namespace detalhe;

// The level editors: search (empty level) and unlink (level naming an employee).
void TF_Alcadas_Compra_Detalhe::ConstroiEditoresNivel() {
    // Both button items live in this one repository, and view_NivelGetProperties hands out their
    // shared Properties objects, so a change made to either one shows in every level cell that
    // uses it.
    cxEditRepository1 = new ui::TcxEditRepository(this);
    cxEditRepository1->SetName("cxEditRepository1");
    cxEditRepository1ButtonItem1 =
        cxEditRepository1->CreateButtonItem(this, "cxEditRepository1ButtonItem1");
    cxEditRepository1ButtonItem2 =
        cxEditRepository1->CreateButtonItem(this, "cxEditRepository1ButtonItem2");
    {
        ui::TcxButtonEditProperties* p = cxEditRepository1ButtonItem1->Properties();
        p->ReadOnly = true;
        p->Buttons[0] = ui::TcxEditButton{"Localizar Funcionário", "", {"search", ""}, true, true};
        p->OnButtonClick = [this](ui::TObject* s, int b) {
            cxEditRepository1ButtonItem1PropertiesButtonClick(s, b);
        };
    }
    {
        ui::TcxButtonEditProperties* p = cxEditRepository1ButtonItem2->Properties();
        p->ReadOnly = false;
        p->Buttons[0] =
            ui::TcxEditButton{"Denvincular Funcionário", "", {"unlink", ""}, true, true};
        p->OnButtonClick = [this](ui::TObject* s, int b) {
            cxEditRepository1ButtonItem2PropertiesButtonClick(s, b);
        };
    }
}

// Adapts the grid event's argument order (column, record, properties) to that of
// view_NivelGetProperties. The properties pointer is taken by reference, so the handler's choice
// reaches the grid.
ui::TcxGetPropertiesEvent TF_Alcadas_Compra_Detalhe::EscolheEditorNivel() {
    return [this](ui::TcxGridColumn* c, ui::TcxCustomGridRecord* r,
                  ui::TcxCustomEditProperties*& p) { view_NivelGetProperties(c, r, p); };
}

// ---------------------------------------------------------------------------- levels

void TF_Alcadas_Compra_Detalhe::view_EstoqueCellClick(ui::TcxCustomGridTableView*,
                                                      ui::TcxGridTableDataCellViewInfo*, int,
                                                      ui::TShiftState, bool&) {
    // The clicked grid and its query are stored as a pair. LembraNivel falls back on them when the
    // button's sender does not lead to a grid column, so the two must always name the same grid.
    vNivelView = view_Estoque;
    vQuery = &Q_Estoque;
}
void TF_Alcadas_Compra_Detalhe::view_EstoqueValorCellClick(ui::TcxCustomGridTableView*,
                                                           ui::TcxGridTableDataCellViewInfo*, int,
                                                           ui::TShiftState, bool&) {
    vNivelView = view_EstoqueValor;
    vQuery = &Q_EstoqueValor;
}
void TF_Alcadas_Compra_Detalhe::view_AplicacaoDiretaCellClick(ui::TcxCustomGridTableView*,
                                                              ui::TcxGridTableDataCellViewInfo*,
                                                              int, ui::TShiftState, bool&) {
    vNivelView = view_AplicacaoDireta;
    vQuery = &Q_AplicacaoDireta;
}
void TF_Alcadas_Compra_Detalhe::view_AplicacaoDiretaValorCellClick(
    ui::TcxCustomGridTableView*, ui::TcxGridTableDataCellViewInfo*, int, ui::TShiftState, bool&) {
    vNivelView = view_AplicacaoDiretaValor;
    vQuery = &Q_AplicacaoDiretaValor;
}

void TF_Alcadas_Compra_Detalhe::view_NivelGetProperties(ui::TcxGridColumn* Sender,
                                                        ui::TcxCustomGridRecord* ARecord,
                                                        ui::TcxCustomEditProperties*& AProperties) {
    // Without a record, AProperties keeps whatever editor the grid passed in.
    if (ARecord == nullptr) return;
    // The name is trimmed first, so a level holding only blanks counts as empty and gets the
    // search button.
    const std::string nome = Apara(ARecord->Values(Sender->Index()).AsString());
    AProperties = nome.empty() ? cxEditRepository1ButtonItem1->Properties()
                               : cxEditRepository1ButtonItem2->Properties();
}

// Settles which grid, query and column a button click acts on. If the sender is not a column, or
// its grid has no TQuery behind it, the pair left by the last cell click stands. False means there
// is nothing to act on, and both button handlers then stop.
bool TF_Alcadas_Compra_Detalhe::LembraNivel(ui::TObject* Sender) {
    // The button belongs to a cell of one grid: that grid is the one acted on, whichever
    // grid was clicked last or has the focus now.
    if (auto* coluna = dynamic_cast<ui::TcxGridColumn*>(Sender)) {
        if (ui::TcxCustomGridTableView* v = coluna->GridView()) {
            if (auto* q = dynamic_cast<db::TQuery*>(v->DataSet())) {
                vNivelView = v;
                vQuery = q;
                // Both handlers read the field name from the focused column, so focus must sit on
                // the button's own column before they go on.
                if (v->FocusedColumn() != coluna) v->SetFocusedColumn(coluna);
            }
        }
    }
    return vNivelView != nullptr && vQuery != nullptr && vQuery->Active() &&
           vNivelView->FocusedColumn() != nullptr;
}

void TF_Alcadas_Compra_Detalhe::cxEditRepository1ButtonItem1PropertiesButtonClick(
    ui::TObject* Sender, int) {
    if (!LembraNivel(Sender)) return;
    db::TQuery& q = *vQuery;
    if (!EmEdicao(q)) q.Edit();
    search::TF_PesquisaGlobalXEReport* pesquisa = search::F_PesquisaGlobalXEReport;
    // The column order is a contract: further down, item 1 is taken as the name and item 2 as the
    // username. Only active employees with a username are offered, sorted by name.
    pesquisa->parametrosPesquisa.Sql =
        "select id_entidade \"ID\", nome \"Nome\", username \"Username\"   from "
        "korva_rh.funcionario where situacao = 'A' and username is not null order by 2";
    pesquisa->parametrosPesquisa.utilizaMultiplasSelecao = false;
    std::unique_ptr<search::TStringList> escolha = pesquisa->Open();
    // A null result means nothing was picked, and neither level field is touched.
    if (!escolha) return;
    if (escolha->size() < 3) throw sys::Exception("A pesquisa não devolveu as colunas esperadas.");
    const std::string campo = vNivelView->FocusedColumn()->DataBinding.FieldName;
    // The last character of the column's field name is the level digit, so a field ending in 3
    // pairs with NIVEL_3. This holds only while level numbers have one digit.
    const std::string nivel = std::string("NIVEL_") + campo.back();
    // The grid column receives the employee's name, while NIVEL_n receives the username that
    // identifies the approver.
    q.FieldByName(campo).SetAsString((*escolha)[1]);
    q.FieldByName(nivel).SetAsString((*escolha)[2]);
    // The row is not posted here, unlike in the unlink handler, so further levels can be filled in
    // within the same edit.
    vNivelView->FocusNextCell(true);
}

void TF_Alcadas_Compra_Detalhe::cxEditRepository1ButtonItem2PropertiesButtonClick(
    ui::TObject* Sender, int) {
    if (!LembraNivel(Sender)) return;
    // The question comes before the query is put into edit, so any answer but yes leaves the row
    // as it was.
    if (ui::MessageDlg(kMsgDesvincular, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) != ui::mrYes)
        return;
    db::TQuery& q = *vQuery;
    const std::string campo = vNivelView->FocusedColumn()->DataBinding.FieldName;
    const std::string nivel = std::string("NIVEL_") + campo.back();
    if (!EmEdicao(q)) q.Edit();
    // An empty name makes view_NivelGetProperties offer the search button again, while the
    // username becomes null through Clear.
    q.FieldByName(campo).SetAsString("");
    q.FieldByName(nivel).Clear();
    // Post ends the row's edit before AplicaAlteracoes receives the query, so the unlink goes
    // through without a separate save by the user.
    q.Post();
    AplicaAlteracoes(q);
}

}  // namespace approval
