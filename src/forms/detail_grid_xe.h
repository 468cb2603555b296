// The base of the module's detail windows: a modal window that edits one record of
// another window's query, with its save, cancel, delete and close-confirmation cycle, the
// user's permission flags, a read-only mode for users who may not change records, the
// Enter-as-Tab rule of detail windows and ordering a data grid by a clicked title.
//
// The record operations return only when the window has closed. Saving posts the record
// and applies the query's cached updates inside a transaction on its connection.
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "forms/global_form_xe.h"
#include "platform/db/query.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/menus.h"

namespace forms {

// The state of one control saved by the read-only mode.
struct TSavedObject {
    ui::TRef<ui::TComponent> SavedObject;  // not owned
    std::string SavedClass;                // "TSpeedButton", "TMenuItem" or "TDBGrid"
    bool Enabled = false;
    bool ReadOnly = false;
    ui::TNotifyEvent OnShow;  // entry 0 only: the window's show handler while removed
    ui::TNotifyEvent OnEnter;
    ui::TNotifyEvent OnExit;
    ui::TKeyEvent OnKeyDown;
};
// Entry 0 holds the show handler; entries 1..512 one control each.
using TSavedObjects = std::array<TSavedObject, 513>;

class TCF_DetailGridXE : public TCF_Global_FormXE {
  public:
    explicit TCF_DetailGridXE(ui::TComponent* AOwner);
    std::string ClassName() const override { return "TCF_DetailGridXE"; }

    ui::TPopupMenu* Detail_PopupMenu;
    ui::TMenuItem* Novo1;
    ui::TMenuItem* Grava1;
    ui::TMenuItem* N1;
    ui::TMenuItem* Sair1;
    ui::TPopupMenu* Child_PopupMenu;
    ui::TMenuItem* Adiciona1;
    ui::TMenuItem* Modifica1;
    ui::TMenuItem* Exclui1;
    ui::TSpeedButton* B_Novo;
    ui::TSpeedButton* B_Grava;
    ui::TToolButton* Template_Separator2;
    ui::TSpeedButton* B_Sair;

    // The query being edited, set by each record operation (not owned).
    db::TQuery* MainTable = nullptr;
    int ButtonResult = 0;
    // The control that gets the focus when the window is shown.
    ui::TRef<ui::TWinControl> FirstTabField;
    std::function<void(uint8_t)> OnCommit;
    std::function<void()> OnCancel;
    // The user may not insert / update / delete (read from the database by NovoRegistro
    // and AlteraRegistro).
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;

    // ---- record operations
    // Reads the permission flags, restores the controls saved by read-only mode, appends
    // a record and shows the window modally; a record left in edit or insert mode is
    // cancelled afterwards.
    void NovoRegistro(db::TQuery& MTable);
    // Reads the permission flags, arms read-only mode when the user may not update, puts
    // the current record into edit mode and shows the window modally; a record left in
    // edit or insert mode is cancelled afterwards.
    void AlteraRegistro(db::TQuery& MTable);
    // Asks "Deseja excluir registro?" when `Pergunta` (otherwise uses `Retorno`); on Yes
    // deletes the current record and applies the deletion in a transaction.
    void ExcluiRegistro(db::TQuery& MTable, bool Pergunta, int Retorno);
    // Shows the window modally with its save and new commands disabled.
    void ConsultaRegistro(db::TQuery& MTable);

    // ---- dataset primitives on MainTable
    void Novo();
    void Altera();
    // Posts, applies the cached updates and commits; on failure rolls back, keeps the
    // record in edit mode and raises the error (also for rows the database refused).
    void Grava();
    // Discards every cached change of the query.
    void Cancela();
    // Makes the focused control hand its value over and runs its exit handler once.
    void ExecutaOnExit();

    // ---- handlers
    void B_NovoClick(ui::TObject* Sender);
    void B_GravaClick(ui::TObject* Sender);
    void B_SairClick(ui::TObject* Sender);
    void Novo1Click(ui::TObject* Sender);
    void Grava1Click(ui::TObject* Sender);
    void Sair1Click(ui::TObject* Sender);
    void FormShow(ui::TObject* Sender);
    void FormCreate(ui::TObject* Sender);
    void FormKeyPress(ui::TObject* Sender, wchar_t& Key);
    void FormActivate(ui::TObject* Sender);
    void FormClose(ui::TObject* Sender, ui::TCloseAction& Action);
    // Orders the clicked column's grid query by that column's field.
    void CliqueTitulo(ui::TColumn* Column);

    // For tests and derived windows: the read-only mode's bookkeeping.
    int SavedCount() const { return SavedObjectsCount; }
    bool ReadOnlyArmed() const { return SaveObjectsNow; }

  private:
    void LePermissoes();
    void RestauraObjetos();
    void ShowAndCancelLeftOver();

    std::string LogKorva;
    TSavedObjects SavedObjects;
    int32_t SavedObjectsCount = 0;
    bool SaveObjectsNow = false;
};

// Raised by Grava and ExcluiRegistro when the database refused a cached change: the
// message of the first refused row.
std::string FirstApplyError(const db::TDataSet& query);

}  // namespace forms
