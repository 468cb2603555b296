// A scripted user for tests: attaches itself to the application as its user interface,
// acts on controls as a person would (each action enters the model the way a person's
// action does, so errors raised by events are shown through the default error display),
// answers message boxes that the test expects, and runs the test's script when a modal
// form is shown.
//
//   ui::TScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
//   user.ExpectMessage("Deseja excluir registro?", ui::mrYes);
//   user.WhenModal("F_Alcadas_Compra_Detalhe", [&](ui::TCustomForm& f) {
//       user.Click(editor->B_Grava);
//   });
//   user.Click(list->btnAltera);
//   user.Verify();
//
// Every message box must be expected, in order, with its exact text; a box that was not
// expected, a modal form without a script, an action on a disabled or hidden control and a
// modal form still open when its script ends are reported to the failure handler (and the
// box is answered as cautiously as it allows: Cancel, else No, else OK). Expectations left
// unmet are reported by `Verify` and by the destructor. User-interface thread only.
//
// Headless by default. Given a presenter (a renderer, `PresentThrough`), the forms it
// acts on are on screen as a person sees them: shown forms get their windows, a modal
// form runs in the renderer's modal loop with its script run once it is up, and after
// every action the windows are compared with the model, a difference being a failure.
// Message boxes, popup menus and save dialogs stay scripted.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"

namespace ui {

class TScriptedUser : public TUserInterface {
  public:
    using FailureHandler = std::function<void(const std::string& message)>;

    // What puts the forms on screen for the scripted user (see `TPresentedBy`).
    class TPresenter {
      public:
        virtual ~TPresenter() = default;
        // Receives the forms shown, hidden and destroyed, the cursor and pending paints.
        virtual TUserInterface& Interface() = 0;
        // Runs the modal loop of `form` on screen; `onShown` runs once, when it is up.
        virtual void RunModal(TCustomForm& form, std::function<void(TCustomForm&)> onShown) = 0;
        // Brings the windows up to date (painting them) and returns where they show
        // something the model does not; empty when they agree.
        virtual std::vector<std::string> Mismatches() = 0;
    };

    // Attaches to `Application` (restoring the previous user interface on destruction).
    explicit TScriptedUser(FailureHandler onFailure);
    // Presents the forms through `presenter` from now on (null: headless again). The
    // presenter must outlive its use here.
    void PresentThrough(TPresenter* presenter) { presenter_ = presenter; }
    TPresenter* Presenter() const { return presenter_; }
    ~TScriptedUser() override;
    TScriptedUser(const TScriptedUser&) = delete;
    TScriptedUser& operator=(const TScriptedUser&) = delete;

    // ---- expectations, consumed in order
    // The next message box must have exactly this text; it is answered with `answer`,
    // which must be one of its buttons (mrOk for an OK box).
    TScriptedUser& ExpectMessage(const std::string& text, int answer = mrOk);
    // As above, also checking the kind of box (warning, information, confirmation, error).
    TScriptedUser& ExpectMessage(TMsgDlgType type, const std::string& text, int answer = mrOk);
    // An error box (the default error display) with this text, answered OK.
    TScriptedUser& ExpectError(const std::string& text);
    // The next modal form shown must have this name (or class name); `script` runs inside
    // its modal loop and must end it (click OK, Close, ...). A form that ends its loop while
    // being shown consumes the expectation without running the script.
    TScriptedUser& WhenModal(const std::string& formName,
                             std::function<void(TCustomForm& form)> script);
    // The next save dialog shown is answered with `path` (an empty path cancels it).
    TScriptedUser& WhenSaveDialog(std::string path);
    // The next popup menu shown gets this item chosen (or none, with null).
    TScriptedUser& WhenPopup(std::function<TMenuItem*(TPopupMenu& menu)> choose);

    // ---- actions (each is one user action)
    void Click(TControl* control);
    void DoubleClick(TControl* control);
    void Click(TMenuItem* item);
    // Focuses a text box and replaces its text (OnChange runs once).
    void Type(TWinControl* control, const std::string& text);
    // Presses a key on the active form: shortcuts, dialog keys, key events, the control's
    // own handling, and the character it types (letters follow Shift).
    void PressKey(WORD key, TShiftState shift = 0);
    // Focuses a control as a click into it would.
    void Focus(TWinControl* control);
    void SetChecked(TCheckBox* box, bool checked);
    void Choose(TRadioButton* radio);
    // Picks an item of a combo box by index or by text.
    void Select(TComboBox* combo, int index);
    void Select(TComboBox* combo, const std::string& text);
    void SelectTab(TPageControl* pages, TTabSheet* sheet);
    // Grids of the component pack: rows are display positions.
    void ClickCell(TcxCustomGridTableView* view, int row, TcxGridColumn* column);
    void DoubleClickCell(TcxCustomGridTableView* view, int row, TcxGridColumn* column);
    void TypeCell(TcxCustomGridTableView* view, int row, TcxGridColumn* column,
                  const std::string& text);
    void ToggleCheck(TcxCustomGridTableView* view, int row, TcxGridColumn* column);
    void ClickCellButton(TcxCustomGridTableView* view, int row, TcxGridColumn* column,
                         int button = 0);
    // The platform's data grid.
    void ClickCell(TDBGrid* grid, int row, int column);
    void DoubleClickCell(TDBGrid* grid, int row, int column);
    void ClickTitle(TDBGrid* grid, int column);
    void TypeCell(TDBGrid* grid, int row, int column, const std::string& text);
    // Picks the list entry showing `text` in a lookup combo box.
    void SelectLookup(TDBLookupComboBox* combo, const std::string& text);
    // The window's close box.
    void CloseWindow(TCustomForm* form);
    // Runs any other action as a user action (errors to the default display).
    void Do(const std::function<void()>& action);

    // ---- results
    // Texts of every message box shown so far, in order.
    const std::vector<std::string>& Messages() const { return messages_; }
    const std::vector<std::string>& Failures() const { return failures_; }
    // Reports expectations left unmet; true when everything went as scripted.
    bool Verify();

    // TUserInterface
    void RunModal(TCustomForm& form) override;
    int MessageBox(const TMessageBoxRequest& box) override;
    std::string SaveFileName(const TSaveDialogRequest& request) override;
    void PopupMenu(TPopupMenu& menu, int x, int y) override;
    void FormShown(TCustomForm& form) override;
    void FormHidden(TCustomForm& form) override;
    void FormDestroying(TCustomForm& form) override;
    void CursorChanged(TCursor cursor) override;
    void ProcessMessages() override;

    // Reports a failure (also for extensions of the scripted user).
    void Fail(const std::string& message);
    // Checks that a person could act on `control` now; reports and returns false if not.
    bool CheckUsable(const TControl* control, const char* action);
    // Runs `action` as a user action on behalf of the scripted user.
    void Act(const std::function<void()>& action, TObject* sender = nullptr);

  private:
    struct ExpectedMessage {
        bool checkType;
        TMsgDlgType type;
        std::string text;
        int answer;
    };
    struct ExpectedModal {
        std::string name;
        std::function<void(TCustomForm&)> script;
    };
    // Runs the script of a modal form and reports a form it left open (closing it).
    void RunScript(TCustomForm& form, const std::function<void(TCustomForm&)>& script);
    // Compares the presenter's windows with the model after an action.
    void CompareWindows(const std::string& target);
    FailureHandler onFailure_;
    TUserInterface* previous_;
    TPresenter* presenter_ = nullptr;
    std::deque<ExpectedMessage> expectedMessages_;
    std::deque<ExpectedModal> expectedModals_;
    std::deque<std::function<TMenuItem*(TPopupMenu&)>> expectedPopups_;
    std::deque<std::string> expectedSaves_;
    std::vector<std::string> messages_;
    std::vector<std::string> failures_;
    bool verified_ = false;
};

// A renderer as the scripted user's presenter. `Renderer` is a user interface with an
// `OnModalShown` hook and a `Mismatches()` comparison (the Qt and Win32 renderers).
template <class Renderer>
class TPresentedBy : public TScriptedUser::TPresenter {
  public:
    explicit TPresentedBy(Renderer& renderer) : renderer_(renderer) {
        renderer_.OnModalShown = [this](TCustomForm& form) {
            auto it = shown_.find(&form);
            if (it == shown_.end()) return;
            auto onShown = std::move(it->second);
            shown_.erase(it);
            onShown(form);
        };
    }
    ~TPresentedBy() override { renderer_.OnModalShown = nullptr; }
    TUserInterface& Interface() override { return renderer_; }
    void RunModal(TCustomForm& form, std::function<void(TCustomForm&)> onShown) override {
        shown_[&form] = std::move(onShown);
        renderer_.RunModal(form);
        shown_.erase(&form);
    }
    std::vector<std::string> Mismatches() override { return renderer_.Mismatches(); }

  private:
    Renderer& renderer_;
    std::map<const TCustomForm*, std::function<void(TCustomForm&)>> shown_;
};

}  // namespace ui
