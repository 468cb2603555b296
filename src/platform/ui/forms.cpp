/*
 * Runs the windows of the program: showing and hiding, focus, modal loops, keyboard dispatch,
 * message boxes and the deletion of forms. Drawing and input belong to the attached
 * TUserInterface, which is told of changes and runs the modal loop, while ModalFinished decides
 * whether a form's chosen result may end it. The global Application and Screen hold the shared
 * state: modal stack, pending releases, active form and cursor. Event handlers can hide or destroy
 * the form that called them, so the order of steps and the TRef references matter throughout.
 */
#include "platform/ui/forms.h"

#include <algorithm>

#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"

namespace ui {

// The application and screen live for the whole process: windows may still be owned by
// the application when static destructors run, and tearing them down then (after the
// renderer's toolkit is gone) would be unsafe.
// They are made before any other initialisation of the program or library that links
// them (an early constructor), so that load-time code elsewhere can already own windows.
TApplication* Application = nullptr;
// Both null values are constant initialisation, in place before any code runs, so they cannot
// overwrite what the early constructor stores.
TScreen* Screen = nullptr;

namespace {
// Lower priorities run first, and 101 is the lowest that the compiler leaves to programs.
__attribute__((constructor(101))) void CreateApplicationAndScreen() {
    if (Application == nullptr) Application = new TApplication();
    if (Screen == nullptr) Screen = new TScreen();
}
}  // namespace

// ------------------------------------------------------------------------- TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    // Set directly, not through SetVisible, so that a new form starts hidden without running hide
    // events.
    visible_ = false;
    SetBounds(0, 0, 615, 335);
}

TCustomForm::~TCustomForm() {
    BeginDestroy();
    if (OnDestroy) {
        try {
            OnDestroy(this);
        } catch (...) {
            // A destructor must not throw; the destroy event's errors are dropped.
        }
    }
    // Does nothing for a form that is not on the stack, so it serves ordinary forms and those
    // destroyed inside their own modal loop alike.
    Application->PopModal(this);
    if (TUserInterface* ui = Application->UserInterface()) ui->FormDestroying(*this);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle s) {
    borderStyle_ = s;
    Changed(TProp::Style);
}

void TCustomForm::SetBorderIcons(TBorderIcons b) {
    borderIcons_ = b;
    Changed(TProp::Style);
}

// The flag is set before the event, so a handler that leads back here does not run OnCreate twice.
void TCustomForm::DoCreate() {
    if (created_) return;
    created_ = true;
    if (OnCreate) OnCreate(this);
}

// On a visible form a focusable control goes through FocusControl, with its exit and enter events;
// in the other cases the reference is just replaced.
void TCustomForm::SetActiveControl(TWinControl* c) {
    if (c && Visible() && c->CanFocus()) {
        FocusControl(c);
        return;
    }
    // Set without focus events (clearing the focus, or a form not shown): the control that
    // loses the focus still hands an edit in progress to its field.
    TWinControl* old = ActiveControl();
    activeControl_ = c;
    if (old && old != c) {
        old->Changed(TProp::PendingEdit);
        old->Changed(TProp::Focus);
    }
}

// Order: exit event of the old control, change of focus, notifications, enter event of the new
// one. An error in the enter event therefore leaves the new control focused.
void TCustomForm::FocusControl(TWinControl* c) {
    if (!c || GetParentForm(c) != this)
        throw EInvalidOperation("Cannot focus a control of another window");
    if (!c->CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    TWinControl* old = ActiveControl();
    if (old == c) return;
    // An error in the old control's exit event keeps the focus where it was.
    if (old) old->DoExit();
    activeControl_ = c;
    if (old) old->Changed(TProp::Focus);
    c->Changed(TProp::Focus);
    Screen->SetActiveForm(this);
    c->DoEnter();
}

void TCustomForm::SelectNext(bool goForward) {
    if (TWinControl* next = FindNextControl(ActiveControl(), goForward, true)) FocusControl(next);
}

void TCustomForm::ControlDestroying(TWinControl* c) {
    if (activeControl_.get() == c) activeControl_ = nullptr;
}

// Hiding a container also takes the focus from a control nested in it, hence the walk from the
// active control up through its parents.
void TCustomForm::ControlHiding(TWinControl* c) {
    TWinControl* active = ActiveControl();
    if (!active) return;
    for (TControl* p = active; p; p = p->Parent()) {
        if (p == c) {
            // The focus leaves without events, as when a window disappears.
            activeControl_ = nullptr;
            return;
        }
    }
}

// Showing lays out the form and runs OnShow before choosing the focus, so the handler can still
// enable controls or set the active one. Setting the current state again does nothing and runs no
// events.
void TCustomForm::SetVisible(bool v) {
    if (v == visible_) return;
    if (v) {
        visible_ = true;
        Realign();
        Changed(TProp::Visible);
        Screen->SetActiveForm(this);
        if (OnShow) OnShow(this);
        if (!visible_) return;  // hidden again by the show event
        TWinControl* target = ActiveControl();
        // The old reference is cleared first, so FocusControl does not send an exit event to a
        // control that cannot hold the focus.
        if (!target || !target->CanFocus()) {
            activeControl_ = nullptr;
            target = FindNextControl(nullptr, true, true);
        }
        // A control made active before the form was shown keeps the focus and gets no enter event
        // here.
        if (target && ActiveControl() != target) FocusControl(target);
        // A modal form is handed to the user interface by ShowModal through RunModal instead.
        if (!modal_) {
            if (TUserInterface* ui = Application->UserInterface()) ui->FormShown(*this);
        }
        Activate();
    } else {
        visible_ = false;
        Changed(TProp::Visible);
        if (OnHide) OnHide(this);
        if (!modal_) {
            if (TUserInterface* ui = Application->UserInterface()) ui->FormHidden(*this);
        }
        // The hide event may have activated another form, which must stay active.
        if (Screen->ActiveForm() == this) Screen->SetActiveForm(nullptr);
    }
}

// Runs OnActivate at each call, even when the form is already active; closing a message box relies
// on this.
void TCustomForm::Activate() {
    Screen->SetActiveForm(this);
    if (OnActivate) OnActivate(this);
}

// Shows the form, blocks in the user interface's loop and returns the modal result. Both forms
// involved are held through TRef because handlers may destroy them meanwhile.
int TCustomForm::ShowModal() {
    if (Visible() || modal_) throw EInvalidOperation("Cannot make a visible window modal");
    // Asked for before any state changes, so without a user interface the exception leaves the
    // form as it was.
    TUserInterface& ui = Application->RequireUserInterface("the window \"" + Caption() + "\"");
    TRef<TCustomForm> previous = Screen->ActiveForm();
    TRef<TCustomForm> self = this;
    modal_ = true;
    modalDone_ = false;
    modalResult_ = mrNone;
    Application->PushModal(this);
    // Shared by the normal and the error path, so neither leaves the form on the modal stack or
    // marked as modal.
    auto finish = [&] {
        // The form may have been destroyed by an event of its own loop.
        if (TCustomForm* f = self.get()) {
            Application->PopModal(f);
            // Cleared before hiding, so that SetVisible reports FormHidden to the user interface.
            f->modal_ = false;
            if (f->visible_) f->SetVisible(false);
        }
        if (TCustomForm* p = previous.get(); p && p->Visible() && p != self.get()) p->Activate();
    };
    try {
        SetVisible(true);
        ui.RunModal(*this);
    } catch (...) {
        finish();
        throw;
    }
    // Read before finish, whose hide event could change the result or destroy the form. A form
    // already destroyed counts as cancelled.
    const int result = self ? modalResult_ : mrCancel;
    finish();
    return result;
}

// Tells whether the modal loop may end. Once a result is set, the close events are asked; a
// refusal resets the result to mrNone and the loop goes on until another is chosen.
bool TCustomForm::ModalFinished() {
    if (!modal_ || modalDone_) return true;
    if (modalResult_ == mrNone) return false;
    try {
        TCloseAction action = TCloseAction::caNone;
        if (CloseQuery()) {
            action = TCloseAction::caHide;
            if (OnClose) OnClose(this, action);
        }
        if (action == TCloseAction::caNone) {
            modalResult_ = mrNone;
            return false;
        }
        // The form is still modal here, so this only queues it; the deletion waits for a later
        // ProcessReleases.
        if (action == TCloseAction::caFree) Application->ReleaseForm(this);
        modalDone_ = true;
        return true;
    } catch (...) {
        // An error in a close handler counts as a refusal. HandleException rethrows the current
        // exception, so it has to be called inside this catch block.
        modalResult_ = mrNone;
        Application->HandleException(this);
        return false;
    }
}

// A modal form only records mrCancel here; its close events run later, in ModalFinished. Other
// forms are closed at once.
void TCustomForm::Close() {
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caHide || action == TCloseAction::caFree ||
        action == TCloseAction::caMinimize)
        SetVisible(false);
    // Must stay the last step: outside a user action the form is deleted inside this call.
    if (action == TCloseAction::caFree) Application->ReleaseForm(this);
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

// Searches depth first in control order and takes the first match. Hidden containers are skipped
// with all they hold, and a disabled button does not stop the search.
TControl* TCustomForm::FindButton(TWinControl* parent, bool defaultButton) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible()) continue;
        if (auto* b = dynamic_cast<TButton*>(c)) {
            if ((defaultButton ? b->Default : b->Cancel) && b->EnabledInTree()) return b;
        }
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TControl* found = FindButton(w, defaultButton)) return found;
    }
    return nullptr;
}

// The first control that accepts the character ends the search, so with a duplicated accelerator
// the earlier control wins.
bool TCustomForm::DialogCharBroadcast(TWinControl* parent, char32_t ch) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible()) continue;
        if (c->DialogChar(ch)) return true;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (DialogCharBroadcast(w, ch)) return true;
    }
    return false;
}

// Returns true when the key was used up, which handlers signal by setting it to 0. Menu shortcuts
// come first, so they win even over keys that the focused control wants.
bool TCustomForm::DispatchKeyDown(WORD key, TShiftState shift, bool applyDefaults) {
    TWinControl* target = ActiveControl() ? ActiveControl() : this;
    // 1. Shortcuts of the menus from the focused control up to the form.
    const TShortCut sc = ShortCut(key, shift);
    for (TControl* c = target; c; c = c->Parent()) {
        if (TPopupMenu* menu = c->PopupMenu())
            if (menu->IsShortCut(sc)) return true;
    }
    // 2. Alt+letter presses the control whose caption carries the accelerator.
    if ((shift & ssAlt) && !(shift & ssCtrl) &&
        ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) {
        // Accelerators are passed in lower case: Alt+S arrives as 83 and becomes 83 - 65 + 97 =
        // 115, 's'. Digits pass unchanged.
        const char32_t ch = (key >= 'A' && key <= 'Z') ? key - 'A' + 'a' : key;
        if (DialogCharBroadcast(this, ch)) return true;
    }
    // 3. Dialog keys that the focused control does not take itself.
    if (!target->WantsKey(key, shift) && !(shift & (ssAlt | ssCtrl))) {
        if (key == VK_TAB) {
            SelectNext(!(shift & ssShift));
            return true;
        }
        if (key == VK_RETURN || key == VK_ESCAPE) {
            TControl* button = nullptr;
            // Enter presses the focused button even when another one is the default; Escape goes
            // straight to the search for a cancel button.
            if (key == VK_RETURN && dynamic_cast<TButton*>(target)) button = target;
            if (!button) button = FindButton(this, key == VK_RETURN);
            if (button) {
                button->Click();
                return true;
            }
        }
    }
    // 4. Key events: the form's preview first, then the focused control.
    WORD k = key;
    // Skipped when the form itself is the target, or its handler would run twice. A key replaced
    // by the preview is what the later steps receive.
    if (keyPreview_ && target != this && OnKeyDown) {
        OnKeyDown(this, k, shift);
        if (k == 0) return true;
    }
    if (target->OnKeyDown) {
        target->OnKeyDown(target, k, shift);
        if (k == 0) return true;
    }
    if (applyDefaults) {
        target->DefaultKeyDown(k, shift);
        if (k == 0) return true;
    }
    return false;
}

// The same chain as for key events, without shortcuts or dialog keys. A handler may replace the
// character, and the next step then sees the new one.
bool TCustomForm::DispatchKeyPress(wchar_t key, bool applyDefaults) {
    TWinControl* target = ActiveControl() ? ActiveControl() : this;
    if (keyPreview_ && target != this && OnKeyPress) {
        OnKeyPress(this, key);
        if (key == 0) return true;
    }
    if (target->OnKeyPress) {
        target->OnKeyPress(target, key);
        if (key == 0) return true;
    }
    if (applyDefaults) {
        target->DefaultKeyPress(key);
        if (key == 0) return true;
    }
    return false;
}

// ----------------------------------------------------------------------------- screen

void TScreen::SetCursor(TCursor c) {
    if (c == cursor_) return;
    cursor_ = c;
    if (TUserInterface* ui = Application->UserInterface()) ui->CursorChanged(c);
}

// Saving the previous cursor lets these objects nest: an inner one puts the hourglass back, and
// the outermost restores the original cursor.
TWaitCursor::TWaitCursor() : saved_(Screen->Cursor()) {
    Screen->SetCursor(TCursor::crHourGlass);
}
TWaitCursor::~TWaitCursor() {
    Screen->SetCursor(saved_);
}

// ------------------------------------------------------------------------ application

TApplication::TApplication() : TComponent(nullptr) {}
TApplication::~TApplication() = default;

TUserInterface& TApplication::RequireUserInterface(const std::string& what) const {
    if (!ui_) throw sys::Exception("No user interface is attached to show " + what);
    return *ui_;
}

void TApplication::ShowException(const std::exception& e) {
    MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
}

// Call only from a catch block: the bare throw below needs a current exception and would otherwise
// terminate the program. Exceptions of types not caught here pass on to the caller.
void TApplication::HandleException(TObject* Sender) {
    try {
        throw;
    } catch (const sys::EAbort&) {
        // The silent abort ends the operation without a word.
    } catch (const std::exception& e) {
        if (OnException)
            OnException(Sender, e);
        else
            ShowException(e);
    }
}

// Runs an action and reports its errors, returning false if it raised, even for a silent abort.
// The depth counter covers actions started within actions, such as those inside a modal loop.
bool TApplication::UserAction(const std::function<void()>& action, TObject* sender) {
    ++actionDepth_;
    bool ok = true;
    try {
        action();
    } catch (...) {
        ok = false;
        try {
            HandleException(sender);
        } catch (...) {
            // The depth must be restored here too, or later releases would never be processed.
            // Forms already queued wait for the next chance.
            --actionDepth_;
            throw;
        }
    }
    // Only the outermost action deletes queued forms, since code further up the stack may still be
    // using them.
    if (--actionDepth_ == 0) ProcessReleases();
    return ok;
}

// Deletes at once only outside user actions and for a form that is not modal; otherwise the form
// waits in the queue.
void TApplication::ReleaseForm(TCustomForm* form) {
    pendingRelease_.emplace_back(form);
    if (actionDepth_ == 0 && !form->Modal()) ProcessReleases();
}

void TApplication::ProcessReleases() {
    // Working on a separate list lets a form's destructor queue further forms without disturbing
    // this loop.
    auto list = std::move(pendingRelease_);
    pendingRelease_.clear();
    for (auto& ref : list) {
        TCustomForm* f = ref.get();
        // Null when the form was destroyed meanwhile, for instance because it was queued twice.
        if (!f) continue;
        if (f->Modal()) {
            pendingRelease_.push_back(ref);  // still in its loop: released after it
            continue;
        }
        delete f;
    }
}

// The flags are read by hex digit: 0x124 is 0x4 (Yes and No), 0x20 (question) and 0x100 (second
// button), giving a confirmation box with No as default. Unlisted button values fall back to OK.
int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    TMessageBoxRequest box;
    box.Text = text;
    box.Caption = caption;
    switch (flags & 0xF) {
        case MB_OKCANCEL:
            box.Buttons = mbOKCancel;
            break;
        case MB_YESNOCANCEL:
            box.Buttons = mbYesNoCancel;
            break;
        case MB_YESNO:
            box.Buttons = mbYesNo;
            break;
        default:
            box.Buttons = mbOK;
            break;
    }
    switch (flags & 0xF0) {
        case MB_ICONERROR:
            box.Type = TMsgDlgType::mtError;
            break;
        case MB_ICONQUESTION:
            box.Type = TMsgDlgType::mtConfirmation;
            break;
        case MB_ICONWARNING:
            box.Type = TMsgDlgType::mtWarning;
            break;
        case MB_ICONINFORMATION:
            box.Type = TMsgDlgType::mtInformation;
            break;
        default:
            box.Type = TMsgDlgType::mtCustom;
            break;
    }
    const bool second = (flags & MB_DEFBUTTON2) != 0;
    // With Yes, No and Cancel the second button is No. In a box with only OK the flag has no
    // effect.
    if (box.Buttons & mbYes)
        box.DefaultAnswer = second ? mrNo : mrYes;
    else
        box.DefaultAnswer = second && (box.Buttons & mbCancel) ? mrCancel : mrOk;
    if (box.Caption.empty()) box.Caption = Title;
    // The mr codes equal the ID codes (mrYes and IDYES are both 6), so callers can compare with
    // either.
    const int answer = RequireUserInterface("a message box").MessageBox(box);
    if (TCustomForm* f = Screen->ActiveForm(); f && f->Visible()) f->Activate();
    return answer;
}

void TApplication::PopupMenu(TPopupMenu& menu, int x, int y) {
    RequireUserInterface("a popup menu").PopupMenu(menu, x, y);
}

// Removes the form wherever it stands in the stack, as it need not be the top one when destroyed.
void TApplication::PopModal(TCustomForm* f) {
    modalStack_.erase(std::remove(modalStack_.begin(), modalStack_.end(), f), modalStack_.end());
}

// Deletes from the last component back and reads the count again each time, as one deletion may
// take others along. It relies on destroyed components leaving the list.
void TApplication::DestroyComponents() {
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

// ---------------------------------------------------------------------- message boxes

int ButtonResult(TMsgDlgBtn b) {
    switch (b) {
        case mbYes:
            return mrYes;
        case mbNo:
            return mrNo;
        case mbOK:
            return mrOk;
        case mbCancel:
            return mrCancel;
    }
    // Reached by combinations such as mbYesNo, which are not a single button.
    return mrNone;
}

std::string MessageBoxTitle(TMsgDlgType type) {
    switch (type) {
        case TMsgDlgType::mtWarning:
            return "Aviso";
        case TMsgDlgType::mtError:
            return "Erro";
        case TMsgDlgType::mtInformation:
            return "Informação";
        case TMsgDlgType::mtConfirmation:
            return "Confirmação";
        default:
            // Custom boxes carry the application's title.
            return Application->Title;
    }
}

// The help context is ignored. An empty button set becomes OK, and the default is the first
// offered of Yes, OK, No and Cancel.
int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    TMessageBoxRequest box;
    box.Type = type;
    box.Caption = MessageBoxTitle(type);
    box.Text = msg;
    box.Buttons = buttons ? buttons : mbOK;
    box.DefaultAnswer = (box.Buttons & mbYes)  ? mrYes
                        : (box.Buttons & mbOK) ? mrOk
                        : (box.Buttons & mbNo) ? mrNo
                                               : mrCancel;
    const int answer = Application->RequireUserInterface("a message box").MessageBox(box);
    // Closing a message box gives the focus back to the active window, which activates it.
    if (TCustomForm* f = Screen->ActiveForm(); f && f->Visible()) f->Activate();
    return answer;
}

// Default for user interfaces that do not provide a save dialog.
std::string TUserInterface::SaveFileName(const TSaveDialogRequest& request) {
    throw sys::Exception("No user interface can show the dialog \"" + request.Title + "\"");
}

bool TSaveDialog::Execute() {
    TSaveDialogRequest r{Title, Filter, DefaultExt, FileName};
    std::string chosen = Application->RequireUserInterface("a save dialog").SaveFileName(r);
    // FileName keeps its suggested value when the user cancels.
    if (chosen.empty()) return false;
    if (!DefaultExt.empty()) {
        // A dot counts as an extension only after the last slash: "/tmp/v1.2/lista" has its dot at
        // 7 and slash at 9, so ".csv" is added.
        const size_t slash = chosen.find_last_of('/');
        const size_t dot = chosen.find_last_of('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            chosen += "." + DefaultExt;
    }
    FileName = chosen;
    return true;
}

void ShowMessage(const std::string& msg) {
    MessageDlg(msg, TMsgDlgType::mtInformation, mbOK);
}

}  // namespace ui
