/*
 * Builds a list window on top of the toolbar window and keeps its commands in step with the main
 * query. The constructor creates the tools and the context menu, then hooks the query's open, post
 * and delete events. Each of those events ends in one routine that reads the query and the
 * permission flags, sets the buttons and copies their state to the menu. A search bar owned by the
 * window is looked up when the create handler runs.
 */
#include "forms/entry_grid_xe.h"

#include "module/global_library.h"
#include "platform/ui/cxgrid.h"

namespace forms {

// The base constructor runs first, so ToolBar1 and Panel_ToolBar already exist when the body adds
// to them. Global_Library must be set up before a window is constructed, because both queries take
// the address of its connection. Each data source is declared after its query, so it is built
// after it and destroyed before it.
TCF_EntryGridXE::TCF_EntryGridXE(ui::TComponent* AOwner)
    : TCF_Global_FormXE(AOwner),
      MainTable(&module::Global_Library->DBXConnection),
      dsMainTable(&MainTable),
      qryEmpresa(&module::Global_Library->DBXConnection),
      dsEmpresa(&qryEmpresa) {
    // Name, caption and size replace the values the base constructor has just set; 852 by 466
    // overrides 615 by 335.
    SetName("CF_EntryGridXE");
    SetCaption("CF_EntryGridXE");
    SetClientSize(852, 466);
    MainTable.Name = "MainTable";
    dsMainTable.Name = "dsMainTable";
    qryEmpresa.Name = "qryEmpresa";
    dsEmpresa.Name = "dsEmpresa";

    ImageList = new ui::TImageList(this);
    ImageList->SetName("ImageList");
    // The order fixes the image indexes: "new" is 0 and "exit" is 7, so a name inserted in the
    // middle shifts those after it.
    for (const char* g : {"new", "edit", "delete", "find", "search", "filter", "print", "exit"})
        ImageList->Add(ui::TGlyph{g, {}});
    ToolBar1->Images = ImageList;

    btnNovo = AddToolButton("btnNovo", "&Novo", "Cria um novo registro", false, "new", 65);
    btnAltera =
        AddToolButton("btnAltera", "&Altera", "Altera o registro corrente", true, "edit", 65);
    btnExclui =
        AddToolButton("btnExclui", "&Exclui", "Exclui o registro corrente", true, "delete", 65);
    Template_Separator2 = AddToolSeparator("Template_Separator2", 8);
    btnLocaliza =
        AddToolButton("btnLocaliza", "&Localiza", "Localiza um registro", false, "find", 65);
    btnPesquisa =
        AddToolButton("btnPesquisa", "&Pesquisa", "Localiza um registro", false, "search", 65);
    btnPesquisa->SetVisible(false);
    btnFiltro = AddToolButton("btnFiltro", "&Filtro", "Filtra os dados", true, "filter", 65);
    btnImprime = AddToolButton("btnImprime", "&Imprime", "Imprime relatório de conferência", true,
                               "print", 65);
    Template_Separator3 = AddToolSeparator("Template_Separator3", 8);
    btnSair = AddToolButton("btnSair", "&Sair", "Fechar a janela", true, "exit", 65);

    cxButton1 = new ui::TcxButton(this);
    cxButton1->SetName("cxButton1");
    cxButton1->SetParent(Panel_ToolBar);
    cxButton1->SetAlign(ui::TAlign::alRight);
    cxButton1->SetWidth(30);
    cxButton1->SetVisible(false);

    Main_PopupMenu = new ui::TPopupMenu(this);
    Main_PopupMenu->SetName("Main_PopupMenu");
    auto item = [&](const char* name, const char* caption, ui::TShortCut shortcut) {
        return Main_PopupMenu->AddItem(this, name, caption, shortcut);
    };
    using ui::ShortCut;
    Novo1 = item("Novo1", "&Novo", ShortCut(ui::VK_INSERT, 0));
    Altera1 = item("Altera1", "&Altera", ShortCut(ui::VK_RETURN, ui::ssAlt));
    Exclui1 = item("Exclui1", "&Exclui", ShortCut(ui::VK_DELETE, ui::ssCtrl));
    N3 = item("N3", "-", ui::scNone);
    Localizar = item("Localizar", "Localizar", ShortCut(ui::VK_F9, 0));
    LimparFiltro = item("LimparFiltro", "Limpar Filtro", ShortCut(ui::VK_F10, 0));
    N1 = item("N1", "-", ui::scNone);
    Imprime1 = item("Imprime1", "&Imprime", ShortCut('P', ui::ssCtrl));
    N2 = item("N2", "-", ui::scNone);
    Sair1 = item("Sair1", "&Sair", ShortCut(ui::VK_F4, ui::ssCtrl));

    // The mask '09' pads to two digits after a sign blank, so code 7 named ACME reads "( 07)
    // ACME". That text takes the alias razao_social, which "order by" picks up, so rows sort by
    // the prefixed code; desc_empresa_faturamento carries the plain name.
    qryEmpresa.SQL.SetText(
        "select codigo_empresa,\n"
        "uf,\n"
        "'('||to_char(codigo_empresa,'09')||') '||razao_social razao_social,\n"
        "razao_social desc_empresa_faturamento,\n"
        "nome_fantasia\n"
        "from korva_fis.empresa\n"
        "where korva.permissao_empresa(codigo_empresa) = 1\n"
        "order by razao_social");

    OnCreate = [this](ui::TObject* s) { FormCreate(s); };
    MainTable.AfterOpen = [this](db::TDataSet& d) { MainTableAfterOpen(d); };
    MainTable.AfterPost = [this](db::TDataSet& d) { MainTableAfterPost(d); };
    MainTable.AfterDelete = [this](db::TDataSet& d) { MainTableAfterDelete(d); };
    btnSair->OnClick = [this](ui::TObject* s) { btnSairClick(s); };
}

TCF_EntryGridXE::~TCF_EntryGridXE() {
    // The queries are members: unhook their events before the window goes away.
    MainTable.AfterOpen = nullptr;
    MainTable.AfterPost = nullptr;
    MainTable.AfterDelete = nullptr;
    MainTable.Close();
    qryEmpresa.Close();
}

// Only components the window owns at this moment are searched, and the first search bar found
// wins.
void TCF_EntryGridXE::FormCreate(ui::TObject*) {
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* bar = dynamic_cast<ISearchBar*>(Components(i));
        if (bar == nullptr) continue;
        ui::TControl* search = bar->SearchButton();
        ui::TControl* clear = bar->ClearFilterButton();
        // The button pointer is captured once, so the bar must keep the same button for as long as
        // the menu item can be clicked.
        Localizar->OnClick = [search](ui::TObject*) { search->Click(); };
        LimparFiltro->OnClick = [clear](ui::TObject*) { clear->Click(); };
        Localizar->SetVisible(true);
        LimparFiltro->SetVisible(true);
        return;
    }
    // Reached only when no search bar was found; the second line copies the value just set, so
    // both items end up hidden.
    Localizar->SetVisible(false);
    LimparFiltro->SetVisible(Localizar->Visible());
}

// Runs on query events only, so a permission flag changed in between shows at the next open, post
// or delete. With an empty query and notInsert false, "Novo" is on and the other three visible
// buttons are off.
void TCF_EntryGridXE::AtualizaBotoes() {
    btnNovo->SetEnabled(!notInsert);
    if (!MainTable.IsEmpty()) {
        if (btnAltera->Visible()) btnAltera->SetEnabled(true);
        if (btnExclui->Visible() && !notDelete) btnExclui->SetEnabled(true);
        if (btnImprime->Visible()) btnImprime->SetEnabled(true);
    } else {
        if (btnAltera->Visible()) btnAltera->SetEnabled(false);
        if (btnExclui->Visible()) btnExclui->SetEnabled(false);
        if (btnImprime->Visible()) btnImprime->SetEnabled(false);
    }
    // The menu is copied last because it reads the button states settled above.
    Novo1->SetEnabled(btnNovo->Enabled());
    Altera1->SetEnabled(btnAltera->Enabled());
    Exclui1->SetEnabled(btnExclui->Enabled());
    Imprime1->SetEnabled(btnImprime->Enabled());
}

void TCF_EntryGridXE::MainTableAfterOpen(db::TDataSet&) {
    AtualizaBotoes();
}
void TCF_EntryGridXE::MainTableAfterPost(db::TDataSet&) {
    AtualizaBotoes();
}
// Deleting the last row makes the query empty, which is what turns the record commands off here.
void TCF_EntryGridXE::MainTableAfterDelete(db::TDataSet&) {
    AtualizaBotoes();
}

void TCF_EntryGridXE::btnSairClick(ui::TObject*) {
    Close();
}

}  // namespace forms
