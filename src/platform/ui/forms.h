// Forms, the application object and the screen.
//
// A form is a top-level window: caption, client size, border, position, key preview, the
// focused (active) control, and the create/show/activate/close-query/close/hide events. Its
// key handling follows the platform: menu shortcuts of the focused control's menus first,
// then dialog keys (Tab moves the focus, Enter/Escape press the default/cancel button), then
// the key events with the form's preview before the control's, then the control's own
// handling; Alt+letter presses the control whose caption carries that accelerator.
//
// `ShowModal` runs a modal loop through the user interface attached to the application: the
// Qt renderer runs a nested event loop, a scripted user runs the test's script for the form.
// Setting `ModalResult` (or `Close`) ends the loop after the current user action, once the
// close-query and close events agree. User-interface thread only.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"

namespace ui {

class TPopupMenu;
class TCustomForm;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = unsigned;
enum class TPosition {
    poDesigned,
    poDefault,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// What the model needs from whoever presents it to a person: the Qt renderer, or a
// scripted user in tests. Attached to the application (not owned).
class TUserInterface {
  public:
    virtual ~TUserInterface() = default;
    // Runs the modal loop of `form` (already shown). Returns once `form.ModalFinished()`
    // reports the loop done; must call it after every user action it delivers.
    virtual void RunModal(TCustomForm& form) = 0;
    // Shows a message box and returns the answer code.
    virtual int MessageBox(const TMessageBoxRequest& box) = 0;
    // Asks for the name of a file to save; empty when the user cancelled. Without a way
    // to ask (the default) raises sys::Exception.
    virtual std::string SaveFileName(const TSaveDialogRequest& request);
    // Shows a popup menu; the chosen item is clicked as a user action.
    virtual void PopupMenu(TPopupMenu& menu, int x, int y) = 0;
    // A form became visible or hidden outside a modal loop.
    virtual void FormShown(TCustomForm&) {}
    virtual void FormHidden(TCustomForm&) {}
    // A form is being destroyed (release its native window).
    virtual void FormDestroying(TCustomForm&) {}
    // The screen cursor changed (hourglass while a long operation runs).
    virtual void CursorChanged(TCursor) {}
    // Delivers pending window-system events (repaints, the hourglass) during a long
    // operation; nothing to do headless.
    virtual void ProcessMessages() {}
};

class TCustomForm : public TWinControl {
  public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;
    std::string ClassName() const override { return "TCustomForm"; }

    // The client area; the frame belongs to the window system.
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle s);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons b);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition p) { position_ = p; }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool v) { keyPreview_ = v; }

    // The control that has (or gets, when shown) the focus.
    TWinControl* ActiveControl() const { return activeControl_.get(); }
    // Focuses `c` when the form is shown; otherwise remembers it for the next showing.
    void SetActiveControl(TWinControl* c);
    // Moves the focus to `c` (running OnExit of the old control and OnEnter of the new);
    // raises EInvalidOperation when `c` cannot take the focus.
    void FocusControl(TWinControl* c);
    // Moves the focus to the next (or previous) control in tab order, as the Tab key does;
    // without a focused control the first one in tab order gets it.
    void SelectNext(bool goForward = true);

    int ModalResult() const { return modalResult_; }
    void SetModalResult(int r) { modalResult_ = r; }
    bool Modal() const { return modal_; }

    // Makes the form visible (OnShow, then OnActivate).
    void SetVisible(bool v) override;
    // Shows the form modally and returns its modal result when it has closed. Raises
    // EInvalidOperation for a form that is already visible.
    int ShowModal();
    // A modal form: asks to end the loop with mrCancel. Otherwise: close query, OnClose,
    // then hides the form (caHide) or destroys it later (caFree).
    void Close();
    // Runs OnCloseQuery; true when the form may close.
    virtual bool CloseQuery();
    // Fires OnActivate (the form became the active window).
    void Activate();

    // For the loop runner: ends the modal loop when a modal result is set and the form agrees
    // to close; returns true when the loop is done.
    bool ModalFinished();

    // Runs the form's creation event; `CreateForm` calls it once the object is built.
    void DoCreate();

    TNotifyEvent OnCreate, OnShow, OnHide, OnActivate, OnDeactivate, OnDestroy;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    // Key handling as a person's key press enters the form. `applyDefaults` runs the
    // controls' own handling (headless); a renderer passes false and lets the native widget
    // handle what the model did not consume. Returns true when the key was consumed.
    bool DispatchKeyDown(WORD key, TShiftState shift, bool applyDefaults);
    bool DispatchKeyPress(wchar_t key, bool applyDefaults);

    // Bookkeeping calls from controls.
    void ControlDestroying(TWinControl* c);
    void ControlHiding(TWinControl* c);

  private:
    bool DialogCharBroadcast(TWinControl* parent, char32_t ch);
    TControl* FindButton(TWinControl* parent, bool defaultButton);

    TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    TPosition position_ = TPosition::poDesigned;
    bool keyPreview_ = false;
    TRef<TWinControl> activeControl_;
    int modalResult_ = mrNone;
    bool modal_ = false;
    bool modalDone_ = false;
    bool created_ = false;
};

class TForm : public TCustomForm {
  public:
    using TCustomForm::TCustomForm;
    std::string ClassName() const override { return "TForm"; }
};

// Creates a form of type T owned by `owner` and runs its creation event (handlers are bound
// by T's constructor, so the event runs once the object is complete).
template <class T, class... Args>
T* CreateForm(TComponent* owner, Args&&... args) {
    T* form = new T(owner, std::forward<Args>(args)...);
    try {
        form->DoCreate();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

// The screen: cursor and active form.
class TScreen {
  public:
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor c);
    TCustomForm* ActiveForm() const { return activeForm_.get(); }
    void SetActiveForm(TCustomForm* f) { activeForm_ = f; }

  private:
    TCursor cursor_ = TCursor::crDefault;
    TRef<TCustomForm> activeForm_;
};
extern TScreen* Screen;

// Shows the hourglass for its lifetime and restores the previous cursor on every path.
class TWaitCursor {
  public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

  private:
    TCursor saved_;
};

// The application object: owner of the windows, the attached user interface, the default
// error display and the stack of modal forms.
class TApplication : public TComponent {
  public:
    TApplication();
    ~TApplication() override;
    std::string ClassName() const override { return "TApplication"; }

    std::string Title;

    // Attaches (or, with null, detaches) the user interface; not owned.
    void SetUserInterface(TUserInterface* ui) { ui_ = ui; }
    TUserInterface* UserInterface() const { return ui_; }
    // The attached user interface; raises sys::Exception naming `what` when there is none.
    TUserInterface& RequireUserInterface(const std::string& what) const;

    // Replaces the default error display (null restores it).
    std::function<void(TObject* Sender, const std::exception& e)> OnException;
    // The default error display: the error's message in an error box.
    void ShowException(const std::exception& e);
    // Handles the exception being caught (call inside a catch block): EAbort is swallowed,
    // any other error goes to OnException or the default display.
    void HandleException(TObject* Sender);
    // Runs a person's action: errors are shown by HandleException, then the innermost modal
    // form is given the chance to end its loop. Returns false when the action raised.
    bool UserAction(const std::function<void()>& action, TObject* sender = nullptr);

    // Desktop-style message box (flags MB_*), returning IDOK, IDCANCEL, IDYES or IDNO.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
    void PopupMenu(TPopupMenu& menu, int x, int y);
    // Lets the attached user interface deliver pending events (no-op headless).
    void ProcessMessages() {
        if (ui_) ui_->ProcessMessages();
    }

    // Destroys `form` once the outermost user action in progress has ended (at once when
    // none is in progress): what closing with caFree asks for.
    void ReleaseForm(TCustomForm* form);

    // Modal forms, innermost last.
    const std::vector<TCustomForm*>& ModalForms() const { return modalStack_; }
    void PushModal(TCustomForm* f) { modalStack_.push_back(f); }
    void PopModal(TCustomForm* f);

    // Destroys every window and component the application owns (library shut-down).
    void DestroyComponents();

  private:
    void ProcessReleases();
    TUserInterface* ui_ = nullptr;
    std::vector<TCustomForm*> modalStack_;
    std::vector<TRef<TCustomForm>> pendingRelease_;
    int actionDepth_ = 0;
};
extern TApplication* Application;

}  // namespace ui
