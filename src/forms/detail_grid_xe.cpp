/*
 * Base window for editing one record of a caller's query, with save, new and exit actions. A
 * caller enters through NovoRegistro, AlteraRegistro or ConsultaRegistro, which store the query in
 * MainTable and show the window modally; ExcluiRegistro deletes without showing it. Writes go
 * through cached updates inside a transaction: post, apply, commit, and only then drop the change
 * log. When the user may not update, AlteraRegistro raises SaveObjectsNow, FormActivate locks the
 * controls into SavedObjects, and RestauraObjetos undoes that before the next new record. The
 * query must outlive the call, since handlers work through MainTable.
 */
#include "forms/detail_grid_xe.h"

#include "module/global_library.h"
#include "module/utilitarios.h"
#include "platform/ui/cxgrid.h"

namespace forms {

namespace {
// The package returns null for a user without a flags row; NVL turns that into 0, so such a user
// is not restricted.
constexpr const char* kPermissoes =
    "SELECT NVL(korva.pkg_korva.get_NO_INSERT,0) NO_INSERT, "
    "NVL(korva.pkg_korva.get_NO_UPDATE,0) NO_UPDATE, "
    "NVL(korva.pkg_korva.get_NO_DELETE,0) NO_DELETE from DUAL";
// Both markers are valid SQL comments, so they can stay in the query text, where CliqueTitulo
// looks for the ORDER BY one.
constexpr const char* kMarcaWhere = "/* Clausula WHERE */";
constexpr const char* kMarcaOrderBy = "/* Clausula ORDER BY */";

bool EmEdicao(const db::TDataSet& d) {
    return d.State() == db::dsEdit || d.State() == db::dsInsert;
}
}  // namespace

// Must be read before CommitUpdates or CancelUpdates clears the outcome. The fixed text covers a
// row that was counted as refused without leaving a message.
std::string FirstApplyError(const db::TDataSet& query) {
    for (const db::TChangeRecord& r : query.ChangeLog())
        if (!r.Error.empty()) return r.Error;
    return "Record not found or changed by another user";
}

TCF_DetailGridXE::TCF_DetailGridXE(ui::TComponent* AOwner) : TCF_Global_FormXE(AOwner) {
    SetName("CF_DetailGridXE");
    SetCaption("CF_DetailGridXE");
    SetClientSize(624, 379);
    SetBorderIcons(ui::biSystemMenu | ui::biMinimize);

    using ui::ShortCut;
    Detail_PopupMenu = new ui::TPopupMenu(this);
    Detail_PopupMenu->SetName("Detail_PopupMenu");
    Novo1 = Detail_PopupMenu->AddItem(this, "Novo1", "&Novo", ShortCut(ui::VK_INSERT, 0));
    Grava1 = Detail_PopupMenu->AddItem(this, "Grava1", "&Grava", ShortCut('S', ui::ssCtrl));
    N1 = Detail_PopupMenu->AddItem(this, "N1", "-");
    Sair1 = Detail_PopupMenu->AddItem(this, "Sair1", "&Sair", ShortCut(ui::VK_F4, ui::ssCtrl));
    Child_PopupMenu = new ui::TPopupMenu(this);
    Child_PopupMenu->SetName("Child_PopupMenu");
    Adiciona1 = Child_PopupMenu->AddItem(this, "Adiciona1", "&Adiciona",
                                         ShortCut(ui::VK_INSERT, ui::ssCtrl));
    Modifica1 = Child_PopupMenu->AddItem(this, "Modifica1", "&Modifica",
                                         ShortCut(ui::VK_RETURN, ui::ssCtrl));
    Exclui1 =
        Child_PopupMenu->AddItem(this, "Exclui1", "&Exclui", ShortCut(ui::VK_DELETE, ui::ssCtrl));
    SetPopupMenu(Detail_PopupMenu);

    B_Novo = AddToolButton("B_Novo", "&Novo", "Gravar e inserir um registro", true, "new", 65);
    B_Grava = AddToolButton("B_Grava", "&Grava", "Gravar e fechar a tela", true, "save", 65);
    Template_Separator2 = AddToolSeparator("Template_Separator2", 8);
    B_Sair = AddToolButton("B_Sair", "&Sair", "Fechar a janela", true, "exit", 65);

    // Empty handlers make both events callable before a form assigns its own.
    OnCommit = [](uint8_t) {};
    OnCancel = [] {};
    B_Novo->OnClick = [this](ui::TObject* s) { B_NovoClick(s); };
    B_Grava->OnClick = [this](ui::TObject* s) { B_GravaClick(s); };
    B_Sair->OnClick = [this](ui::TObject* s) { B_SairClick(s); };
    // The context menu's entries (and their shortcuts) act as the buttons do.
    Novo1->OnClick = [this](ui::TObject* s) { Novo1Click(s); };
    Grava1->OnClick = [this](ui::TObject* s) { Grava1Click(s); };
    Sair1->OnClick = [this](ui::TObject* s) { Sair1Click(s); };
    OnKeyPress = [this](ui::TObject* s, wchar_t& k) { FormKeyPress(s, k); };
}

// ---------------------------------------------------------------- record operations

void TCF_DetailGridXE::LePermissoes() {
    db::TQuery q(&module::Global_Library->DBXConnection);
    q.SQL.Add(kPermissoes);
    q.Open();
    NO_Insert = q.FieldByName("NO_INSERT").AsInteger() == 1;
    NO_Update = q.FieldByName("NO_UPDATE").AsInteger() == 1;
    NO_Delete = q.FieldByName("NO_DELETE").AsInteger() == 1;
}

// Slot 0 holds only the parked OnShow handler; controls start at slot 1. With nothing saved the
// count is 0, the loop does not run and OnShow is left alone.
void TCF_DetailGridXE::RestauraObjetos() {
    for (int i = 0; i < SavedObjectsCount; ++i) {
        TSavedObject& s = SavedObjects[static_cast<size_t>(i)];
        if (i == 0) {
            OnShow = s.OnShow;
            continue;
        }
        ui::TComponent* c = s.SavedObject.get();
        if (c == nullptr) continue;  // destroyed since it was saved
        // The saved class name selects the cast, so it must be one of the three names that
        // FormActivate stores.
        if (s.SavedClass == "TSpeedButton")
            static_cast<ui::TSpeedButton*>(c)->SetEnabled(s.Enabled);
        else if (s.SavedClass == "TMenuItem")
            static_cast<ui::TMenuItem*>(c)->SetEnabled(s.Enabled);
        else if (s.SavedClass == "TDBGrid")
            static_cast<ui::TDBGrid*>(c)->SetReadOnly(s.ReadOnly);
    }
    SavedObjectsCount = 0;
    SaveObjectsNow = false;
}

// FormClose can let the window go with the record still in edit state, for instance when it was
// opened but not changed or when NO_Update is set. Cancelling here hands the query back to the
// caller out of edit mode.
void TCF_DetailGridXE::ShowAndCancelLeftOver() {
    ShowModal();
    if (MainTable != nullptr && EmEdicao(*MainTable)) MainTable->Cancel();
}

void TCF_DetailGridXE::NovoRegistro(db::TQuery& MTable) {
    MainTable = &MTable;
    LePermissoes();
    // An earlier AlteraRegistro may have left the controls locked; a new record needs them usable,
    // and the pending lock request cleared.
    RestauraObjetos();
    Novo();
    ShowAndCancelLeftOver();
}

void TCF_DetailGridXE::AlteraRegistro(db::TQuery& MTable) {
    MainTable = &MTable;
    LePermissoes();
    // A previous locked visit moved OnShow to slot 0 and left it empty. It is put back so that
    // this visit has its handler, or so that FormActivate parks the real one again instead of an
    // empty one.
    if (!OnShow) OnShow = SavedObjects[0].OnShow;
    SaveObjectsNow = NO_Update;
    Altera();
    ShowAndCancelLeftOver();
}

// With Pergunta false no question is asked and Retorno counts as the answer, so the caller must
// pass mrYes for the delete to happen.
void TCF_DetailGridXE::ExcluiRegistro(db::TQuery& MTable, bool Pergunta, int Retorno) {
    if (Pergunta)
        Retorno = ui::MessageDlg("Deseja excluir registro?", ui::TMsgDlgType::mtConfirmation,
                                 ui::mbYesNo);
    if (Retorno != ui::mrYes) return;
    MainTable = &MTable;
    db::TConnection& c = *MainTable->Connection();
    if (!c.InTransaction()) c.StartTransaction();
    try {
        MainTable->Delete();
        if (MainTable->ApplyUpdates(-1) > 0) throw sys::Exception(FirstApplyError(*MainTable));
        if (c.InTransaction()) c.Commit();
    } catch (...) {
        if (c.InTransaction()) c.Rollback();
        // Brings the deleted row back into the cached data, matching the rolled-back database.
        Cancela();
        throw;
    }
    MainTable->CommitUpdates();
}

void TCF_DetailGridXE::ConsultaRegistro(db::TQuery& MTable) {
    MainTable = &MTable;
    // The previous states are kept instead of assuming true, because a lock from AlteraRegistro
    // may already have disabled these four.
    const bool grava = B_Grava->Enabled(), novo = B_Novo->Enabled();
    const bool grava1 = Grava1->Enabled(), novo1 = Novo1->Enabled();
    B_Grava->SetEnabled(false);
    B_Novo->SetEnabled(false);
    Grava1->SetEnabled(false);
    Novo1->SetEnabled(false);
    try {
        ShowModal();
    } catch (...) {
        B_Grava->SetEnabled(grava);
        B_Novo->SetEnabled(novo);
        Grava1->SetEnabled(grava1);
        Novo1->SetEnabled(novo1);
        throw;
    }
    B_Grava->SetEnabled(grava);
    B_Novo->SetEnabled(novo);
    Grava1->SetEnabled(grava1);
    Novo1->SetEnabled(novo1);
}

// ---------------------------------------------------------------- primitives

void TCF_DetailGridXE::Novo() {
    MainTable->Append();
}

void TCF_DetailGridXE::Altera() {
    MainTable->Edit();
}

void TCF_DetailGridXE::Grava() {
    db::TConnection& c = *MainTable->Connection();
    // A transaction the caller already opened is joined, and the commit or rollback below then
    // ends it together with the caller's earlier work.
    if (!c.InTransaction()) c.StartTransaction();
    try {
        if (EmEdicao(*MainTable)) MainTable->Post();
        // A refused row must not be committed away as if it had been written.
        if (MainTable->ApplyUpdates(-1) > 0) throw sys::Exception(FirstApplyError(*MainTable));
        if (c.InTransaction()) c.Commit();
    } catch (...) {
        if (c.InTransaction()) c.Rollback();
        // Post may have left edit mode before the failure; reopening the record lets the user
        // correct it and save again.
        if (!EmEdicao(*MainTable)) Altera();
        throw;
    }
    // Runs only after the commit: until then the cached changes are still needed for a retry.
    MainTable->CommitUpdates();
}

void TCF_DetailGridXE::Cancela() {
    MainTable->CancelUpdates();
}

void TCF_DetailGridXE::ExecutaOnExit() {
    ui::TWinControl* controle = ActiveControl();
    if (controle == nullptr) return;
    // The exit handler may destroy the control, so it is touched afterwards only if this reference
    // still holds.
    ui::TRef<ui::TWinControl> ref(controle);
    ui::TNotifyEvent saida = controle->OnExit;
    controle->OnExit = nullptr;
    try {
        // Leaving the control hands its pending edit to its field; its exit handler is
        // off, so it runs exactly once, below.
        controle->DoExit();
        SetActiveControl(nullptr);
        if (saida) saida(controle);
    } catch (...) {
        if (ref) {
            ref->OnExit = saida;
            if (ref->CanFocus()) FocusControl(ref.get());
        }
        // The handler and focus are back in place by now; passing the error on stops the caller
        // before it saves.
        throw;
    }
    if (ref) {
        ref->OnExit = saida;
        if (ref->CanFocus()) FocusControl(ref.get());
    }
}

// ---------------------------------------------------------------- handlers

void TCF_DetailGridXE::B_NovoClick(ui::TObject* Sender) {
    (void)Sender;
    ExecutaOnExit();
    // A failed save raises, so Novo is not reached and the current record stays on screen.
    Grava();
    Novo();
    // The form is already visible, so its show handler is called by hand to prepare the new
    // record; the sender is B_Novo.
    if (OnShow) OnShow(B_Novo);
}

void TCF_DetailGridXE::B_GravaClick(ui::TObject*) {
    ExecutaOnExit();
    Grava();
    Close();
}

void TCF_DetailGridXE::B_SairClick(ui::TObject*) {
    Close();
}

void TCF_DetailGridXE::Novo1Click(ui::TObject*) {
    B_Novo->Click();
}
void TCF_DetailGridXE::Grava1Click(ui::TObject*) {
    B_Grava->Click();
}
void TCF_DetailGridXE::Sair1Click(ui::TObject*) {
    B_Sair->Click();
}

void TCF_DetailGridXE::FormShow(ui::TObject*) {
    if (FirstTabField && FirstTabField->CanFocus()) FocusControl(FirstTabField.get());
}

void TCF_DetailGridXE::FormCreate(ui::TObject*) {
    OnCommit = [](uint8_t) {};
    OnCancel = [] {};
    // Remembers the control active at creation, to which FormShow returns the focus each time the
    // window is reused.
    FirstTabField = ActiveControl();
}

void TCF_DetailGridXE::FormKeyPress(ui::TObject*, wchar_t& Key) {
    if (Key != 13) return;
    ui::TWinControl* c = ActiveControl();
    if (auto* grid = dynamic_cast<ui::TDBGrid*>(c)) {
        // Enter walks the columns and wraps: with three columns the index goes 0, 1, 2, then 0
        // again.
        if (grid->SelectedIndex() < grid->ColumnCount() - 1)
            grid->SetSelectedIndex(grid->SelectedIndex() + 1);
        else
            grid->SetSelectedIndex(0);
        return;
    }
    // The component pack's grid and multi-line text boxes keep Enter for themselves.
    if (dynamic_cast<ui::TcxGrid*>(c) != nullptr || dynamic_cast<ui::TMemo*>(c) != nullptr) return;
    // Clearing the key keeps the control from also handling Enter.
    Key = 0;
    SelectNext(true);
}

void TCF_DetailGridXE::FormActivate(ui::TObject*) {
    if (!SaveObjectsNow) return;
    SetVisible(true);
    // Parked while locked, so that the show handler does not run; RestauraObjetos or
    // AlteraRegistro puts it back.
    SavedObjects[0].OnShow = OnShow;
    OnShow = nullptr;
    SavedObjectsCount = 1;
    for (int i = 0; i < ComponentCount(); ++i) {
        ui::TComponent* c = Components(i);
        const std::string classe = c->ClassName();
        // The exit button and its menu entry stay enabled so that a locked window can still be
        // closed. Names are compared exactly, so a control whose class reports another name is not
        // locked.
        const bool salva = (classe == "TSpeedButton" && c != B_Sair) ||
                           (classe == "TMenuItem" && c != Sair1) || classe == "TDBGrid";
        if (!salva) continue;
        // The table has room for 512 controls; further ones are left as they are.
        if (SavedObjectsCount >= static_cast<int32_t>(SavedObjects.size())) break;
        TSavedObject& s = SavedObjects[static_cast<size_t>(SavedObjectsCount)];
        s = TSavedObject{};
        s.SavedObject = c;
        s.SavedClass = classe;
        if (classe == "TSpeedButton") {
            auto* b = static_cast<ui::TSpeedButton*>(c);
            s.Enabled = b->Enabled();
            b->SetEnabled(false);
        } else if (classe == "TMenuItem") {
            auto* m = static_cast<ui::TMenuItem*>(c);
            s.Enabled = m->Enabled();
            m->SetEnabled(false);
        } else {
            auto* g = static_cast<ui::TDBGrid*>(c);
            s.ReadOnly = g->ReadOnly();
            g->SetReadOnly(true);
        }
        ++SavedObjectsCount;
    }
    // Activation can occur again during the same visit; a second pass would record the disabled
    // states as the original ones.
    SaveObjectsNow = false;
}

void TCF_DetailGridXE::FormClose(ui::TObject*, ui::TCloseAction& Action) {
    if (MainTable == nullptr || NO_Update) return;
    // Moves a value still being typed into its field, so that the checks below see it.
    if (EmEdicao(*MainTable)) ExecutaOnExit();
    if (!MainTable->CachedUpdates()) return;
    if (!MainTable->UpdatesPending() && !module::RegistroModificado(MainTable)) return;
    const int resposta = ui::MessageDlg("Dados alterados. Deseja gravar o registro?",
                                        ui::TMsgDlgType::mtConfirmation, ui::mbYesNoCancel);
    if (resposta == ui::mrCancel) {
        Action = ui::TCloseAction::caNone;
    } else if (resposta == ui::mrYes) {
        // A failing save keeps the window open with the record in edit mode.
        const ui::TCloseAction pedida = Action;
        // Set before saving because Grava may raise; the requested action returns only once the
        // save has succeeded.
        Action = ui::TCloseAction::caNone;
        Grava();
        Action = pedida;
    } else {
        Cancela();
    }
}

void TCF_DetailGridXE::CliqueTitulo(ui::TColumn* Column) {
    ui::TWaitCursor espera;
    auto* query = dynamic_cast<db::TQuery*>(Column->Grid()->DataSource()->DataSet());
    if (query == nullptr) return;
    int marca = -1;
    // The search starts at 1, so the first SQL line is never taken for the marker. With several
    // markers the last one wins.
    for (int i = 1; i < query->SQL.Count(); ++i)
        if (query->SQL[i].find(kMarcaOrderBy) != std::string::npos) marca = i;
    if (marca >= 1) {
        while (query->SQL.Count() > marca) query->SQL.Delete(query->SQL.Count() - 1);
    } else {
        // First sort of this query: a one-line SELECT grows to four lines. Later clicks cut from
        // the ORDER BY marker, here index 2, and add the last two again, so the text does not
        // grow.
        query->SQL.Add(kMarcaWhere);
    }
    std::string nome;
    // Doubles embedded quotes for a quoted identifier: A"B becomes "A""B". Quoting also makes the
    // name case-sensitive in Oracle.
    for (char ch : Column->FieldName) nome += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    query->SQL.Add(kMarcaOrderBy);
    query->SQL.Add("ORDER BY \"" + nome + "\"");
    query->Open();
}

}  // namespace forms
