// The base of the module's list windows: a main query shown in a grid, a toolbar with the
// record, find, filter, print and close commands, a context menu that mirrors it, and a
// query of the companies the user may access.
//
// The record buttons follow the main query: after it opens, posts or deletes, "Altera",
// "Exclui" and "Imprime" are enabled exactly when it has records (hidden buttons keep
// their state), "Novo" unless the user may not create records, and the menu items take
// the state of their buttons. What each command does is left to the derived window.
#pragma once

#include <string>

#include "forms/global_form_xe.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/ui/menus.h"

namespace forms {

// A search bar: a component with a search button and a clear-filter button. When a
// window owns one, its menu items "Localizar" and "Limpar Filtro" run those buttons.
class ISearchBar {
  public:
    virtual ~ISearchBar() = default;
    virtual ui::TControl* SearchButton() const = 0;
    virtual ui::TControl* ClearFilterButton() const = 0;
};

class TCF_EntryGridXE : public TCF_Global_FormXE {
  public:
    explicit TCF_EntryGridXE(ui::TComponent* AOwner);
    ~TCF_EntryGridXE() override;
    std::string ClassName() const override { return "TCF_EntryGridXE"; }

    ui::TSpeedButton* btnAltera;
    ui::TSpeedButton* btnExclui;
    ui::TSpeedButton* btnNovo;
    ui::TToolButton* Template_Separator2;
    ui::TSpeedButton* btnLocaliza;
    ui::TSpeedButton* btnPesquisa;
    ui::TSpeedButton* btnFiltro;
    ui::TSpeedButton* btnImprime;
    ui::TToolButton* Template_Separator3;
    ui::TSpeedButton* btnSair;
    ui::TcxButton* cxButton1;

    // The main query and the companies query run on the session's main connection.
    db::TQuery MainTable;
    db::TDataSource dsMainTable;
    db::TQuery qryEmpresa;
    db::TDataSource dsEmpresa;

    ui::TPopupMenu* Main_PopupMenu;
    ui::TMenuItem* Novo1;
    ui::TMenuItem* Altera1;
    ui::TMenuItem* Exclui1;
    ui::TMenuItem* N3;
    ui::TMenuItem* Localizar;
    ui::TMenuItem* LimparFiltro;
    ui::TMenuItem* N1;
    ui::TMenuItem* Imprime1;
    ui::TMenuItem* N2;
    ui::TMenuItem* Sair1;
    ui::TImageList* ImageList;

    // Handlers bound by name.
    void FormCreate(ui::TObject* Sender);
    void MainTableAfterOpen(db::TDataSet& DataSet);
    void MainTableAfterPost(db::TDataSet& DataSet);
    void MainTableAfterDelete(db::TDataSet& DataSet);
    void btnSairClick(ui::TObject* Sender);

  protected:
    // Brings the record buttons and their menu items in step with the main query.
    void AtualizaBotoes();

    bool notInsert = false;
    bool notUpdate = false;
    bool notDelete = false;
};

}  // namespace forms
