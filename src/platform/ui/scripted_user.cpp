/*
 * Stands in for the person at the application: test code queues the answers it expects to give,
 * then drives controls through action methods. An action first checks that its target can be used,
 * then runs through Act, which hands it to the application as a user action. While it runs, the
 * application may call back for a message box, modal form, popup menu or save dialog, and the
 * callback takes the front entry of the matching queue. Whatever does not fit goes to Fail, which
 * records it and lets the run go on. With a presenter set, window events are forwarded to it and
 * its windows are compared with the model after an action.
 */
#include "platform/ui/scripted_user.h"

#include <cctype>

namespace ui {

namespace {
// Names an object for failure texts: class name plus component name if it has one. A null pointer
// gives "(null)", so callers can describe a missing target without testing it first.
std::string Describe(const TObject* o) {
    if (auto* c = dynamic_cast<const TComponent*>(o))
        return c->ClassName() + (c->Name().empty() ? "" : " " + c->Name());
    return o ? o->ClassName() : "(null)";
}

std::string TypeName(TMsgDlgType t) {
    switch (t) {
        case TMsgDlgType::mtWarning:
            return "warning";
        case TMsgDlgType::mtError:
            return "error";
        case TMsgDlgType::mtInformation:
            return "information";
        case TMsgDlgType::mtConfirmation:
            return "confirmation";
        default:
            return "message";
    }
}

// Picks the answer for a box the script did not foresee, so that the caller can continue:
// Yes/No/Cancel gives mrCancel, Yes/No gives mrNo. mrOk is the fallback and is returned without
// looking for an OK button.
int CautiousAnswer(TMsgDlgButtons b) {
    if (b & mbCancel) return mrCancel;
    if (b & mbNo) return mrNo;
    return mrOk;
}

// Knows Yes, No, OK and Cancel; any other answer counts as not offered, and MessageBox then
// reports it.
bool Offers(TMsgDlgButtons b, int answer) {
    return (answer == mrYes && (b & mbYes)) || (answer == mrNo && (b & mbNo)) ||
           (answer == mrOk && (b & mbOK)) || (answer == mrCancel && (b & mbCancel));
}
}  // namespace

// The current interface is read in the initialiser list, before the body replaces it. Since the
// destructor puts back what was found here, nested scripted users must be destroyed in reverse
// order of creation.
TScriptedUser::TScriptedUser(FailureHandler onFailure)
    : onFailure_(std::move(onFailure)), previous_(Application->UserInterface()) {
    Application->SetUserInterface(this);
}

TScriptedUser::~TScriptedUser() {
    // Skipped when the test has already called Verify, so unmet expectations are not reported
    // twice. It runs before the previous interface is put back.
    if (!verified_) Verify();
    Application->SetUserInterface(previous_);
}

void TScriptedUser::Fail(const std::string& message) {
    // Recorded before the handler runs, so Failures() holds the message even if the handler
    // throws. When the handler returns, so does Fail: the caller has to leave its own method.
    failures_.push_back(message);
    if (onFailure_) onFailure_(message);
}

// Messages and modal forms left over are reported one by one, popups and save dialogs with one
// failure per kind. The queues are then emptied, so a second call does not repeat them. The result
// covers the whole life of the object: an earlier failure makes it false even if nothing is left
// unmet now.
bool TScriptedUser::Verify() {
    verified_ = true;
    const size_t before = failures_.size();
    for (const auto& m : expectedMessages_)
        Fail("expected message box was not shown: \"" + m.text + "\"");
    for (const auto& m : expectedModals_) Fail("expected modal form was not shown: " + m.name);
    if (!expectedPopups_.empty()) Fail("expected popup menu was not shown");
    if (!expectedSaves_.empty()) Fail("expected save dialog was not shown");
    expectedSaves_.clear();
    expectedMessages_.clear();
    expectedModals_.clear();
    expectedPopups_.clear();
    return failures_.size() == before && failures_.empty();
}

TScriptedUser& TScriptedUser::ExpectMessage(const std::string& text, int answer) {
    // With checkType false, MessageBox ignores the type, so mtCustom here is just a filler.
    expectedMessages_.push_back({false, TMsgDlgType::mtCustom, text, answer});
    return *this;
}

TScriptedUser& TScriptedUser::ExpectMessage(TMsgDlgType type, const std::string& text, int answer) {
    expectedMessages_.push_back({true, type, text, answer});
    return *this;
}

TScriptedUser& TScriptedUser::ExpectError(const std::string& text) {
    return ExpectMessage(TMsgDlgType::mtError, text, mrOk);
}

TScriptedUser& TScriptedUser::WhenModal(const std::string& formName,
                                        std::function<void(TCustomForm&)> script) {
    expectedModals_.push_back({formName, std::move(script)});
    return *this;
}

TScriptedUser& TScriptedUser::WhenPopup(std::function<TMenuItem*(TPopupMenu&)> choose) {
    expectedPopups_.push_back(std::move(choose));
    return *this;
}

TScriptedUser& TScriptedUser::WhenSaveDialog(std::string path) {
    expectedSaves_.push_back(std::move(path));
    return *this;
}

std::string TScriptedUser::SaveFileName(const TSaveDialogRequest& request) {
    if (expectedSaves_.empty()) {
        Fail("unexpected save dialog \"" + request.Title + "\"");
        return {};
    }
    std::string path = std::move(expectedSaves_.front());
    expectedSaves_.pop_front();
    return path;
}

int TScriptedUser::MessageBox(const TMessageBoxRequest& box) {
    // Kept before any check, so Messages() lists unexpected boxes too.
    messages_.push_back(box.Text);
    if (expectedMessages_.empty()) {
        Fail("unexpected " + TypeName(box.Type) + " box: \"" + box.Text + "\"");
        return CautiousAnswer(box.Buttons);
    }
    // Copied because pop_front destroys the entry. The expectation is used up even when the text
    // turns out wrong: with A and B queued, a box showing B fails against A, and the next box is
    // compared with B.
    ExpectedMessage e = expectedMessages_.front();
    expectedMessages_.pop_front();
    if (e.text != box.Text) {
        Fail("message box \"" + box.Text + "\" shown where \"" + e.text + "\" was expected");
        return CautiousAnswer(box.Buttons);
    }
    // A wrong type is reported, but the scripted answer is still given if the box offers it.
    if (e.checkType && e.type != box.Type) {
        Fail("message box \"" + box.Text + "\" is a " + TypeName(box.Type) + " box, expected a " +
             TypeName(e.type) + " box");
    }
    if (!Offers(box.Buttons, e.answer)) {
        Fail("message box \"" + box.Text + "\" has no button for answer " +
             std::to_string(e.answer));
        return CautiousAnswer(box.Buttons);
    }
    return e.answer;
}

void TScriptedUser::RunModal(TCustomForm& form) {
    TRef<TCustomForm> ref = &form;
    // The form's name is compared through SameText, its class name exactly. On a mismatch the
    // expectation stays queued for a later form, unlike in MessageBox, where it is consumed.
    if (expectedModals_.empty() || (!SameText(expectedModals_.front().name, form.Name()) &&
                                    expectedModals_.front().name != form.ClassName())) {
        Fail("modal form shown without a script: " + Describe(&form) + " \"" + form.Caption() +
             "\"");
        form.SetModalResult(mrCancel);
        // Closing is forced: a form that refuses would otherwise hang the test.
        if (!form.ModalFinished()) form.SetModalResult(mrCancel);
        return;
    }
    // Taken off the queue before the script runs, because the script may open another modal form,
    // which must meet the next expectation and not this one.
    ExpectedModal e = std::move(expectedModals_.front());
    expectedModals_.pop_front();
    if (presenter_ != nullptr) {
        // On screen: the renderer runs the loop, the script runs once the form is up.
        presenter_->RunModal(
            form, [this, script = std::move(e.script)](TCustomForm& f) { RunScript(f, script); });
        return;
    }
    // A form may end its loop while being shown (a search that finds one row).
    if (form.ModalFinished()) return;
    RunScript(form, e.script);
}

void TScriptedUser::RunScript(TCustomForm& form, const std::function<void(TCustomForm&)>& script) {
    // The script may destroy the form. The reference then tests false, and the form must not be
    // touched any more.
    TRef<TCustomForm> ref = &form;
    if (script) script(form);
    if (!ref) return;
    // ModalFinished is asked only once a result is set. A set result is not enough: the close
    // events may refuse it, and the form then counts as still open. An empty script ends up here
    // too unless the form already has a result.
    if (form.ModalResult() == mrNone || !form.ModalFinished()) {
        Fail("modal form " + Describe(&form) + " is still open when its script ended");
        form.SetModalResult(mrCancel);
        form.ModalFinished();
    }
}

// This and the next four methods pass window events to the presenter's interface; headless, they
// do nothing.
void TScriptedUser::FormShown(TCustomForm& form) {
    if (presenter_ != nullptr) presenter_->Interface().FormShown(form);
}

void TScriptedUser::FormHidden(TCustomForm& form) {
    if (presenter_ != nullptr) presenter_->Interface().FormHidden(form);
}

void TScriptedUser::FormDestroying(TCustomForm& form) {
    if (presenter_ != nullptr) presenter_->Interface().FormDestroying(form);
}

void TScriptedUser::CursorChanged(TCursor cursor) {
    if (presenter_ != nullptr) presenter_->Interface().CursorChanged(cursor);
}

void TScriptedUser::ProcessMessages() {
    if (presenter_ != nullptr) presenter_->Interface().ProcessMessages();
}

void TScriptedUser::CompareWindows(const std::string& target) {
    if (presenter_ == nullptr) return;
    // Each difference becomes a failure of its own, named after the target that Act described.
    for (const std::string& m : presenter_->Mismatches())
        Fail("after an action on " + target + " the windows differ from the model: " + m);
}

void TScriptedUser::PopupMenu(TPopupMenu& menu, int, int) {
    if (expectedPopups_.empty()) {
        Fail("unexpected popup menu " + Describe(&menu));
        return;
    }
    auto choose = std::move(expectedPopups_.front());
    expectedPopups_.pop_front();
    // The position is ignored. An empty function or a null result means the menu closes with
    // nothing chosen. A chosen item goes through Click, so it is checked for being hidden,
    // disabled or a line and runs as a user action of its own.
    if (TMenuItem* item = choose ? choose(menu) : nullptr) Click(item);
}

// The common path of the actions. Callers pass lambdas that capture their locals by reference, so
// the action must have run by the time this returns.
void TScriptedUser::Act(const std::function<void()>& action, TObject* sender) {
    // (Named before the action: it may destroy the control.)
    const std::string target = presenter_ != nullptr ? Describe(sender) : std::string();
    Application->UserAction(action, sender);
    // A modal form whose result was set ends its loop when the action is over; if its close
    // events refuse, the result is cleared and the form stays open.
    const auto& modals = Application->ModalForms();
    // Only the innermost modal form, the last in the list, is asked to finish. The list is read
    // after the action, so a form the action opened or closed is taken into account.
    if (!modals.empty()) modals.back()->ModalFinished();
    CompareWindows(target);
}

// The checks go from the control outwards: it exists, it is shown, it is enabled together with its
// parents, and no other window blocks it. The first that fails is reported and ends the test, so
// one attempt gives one failure.
bool TScriptedUser::CheckUsable(const TControl* control, const char* action) {
    if (!control) {
        Fail(std::string("cannot ") + action + ": no control");
        return false;
    }
    if (!control->Showing()) {
        Fail(std::string("cannot ") + action + " " + Describe(control) + ": it is not shown");
        return false;
    }
    if (!control->EnabledInTree()) {
        Fail(std::string("cannot ") + action + " " + Describe(control) + ": it is disabled");
        return false;
    }
    const TCustomForm* form = GetParentForm(control);
    const auto& modals = Application->ModalForms();
    // With modal forms open, the control must belong to the top one. A button on a list form is
    // refused while a detail form is modal above it.
    if (!modals.empty() && form != modals.back()) {
        Fail(std::string("cannot ") + action + " " + Describe(control) +
             ": another window is modal");
        return false;
    }
    return true;
}

void TScriptedUser::Click(TControl* control) {
    if (!CheckUsable(control, "click")) return;
    Act(
        [&] {
            // Focus moves before the click, so click handlers already see it on this control. A
            // control that is no tab stop is clicked without taking focus.
            if (auto* w = dynamic_cast<TWinControl*>(control); w && w->TabStop() && w->CanFocus())
                w->SetFocus();
            // Check boxes and radio buttons are driven through SetChecked instead of Click: a
            // second click clears a ticked box, while a radio button stays set.
            if (auto* cb = dynamic_cast<TCheckBox*>(control)) {
                cb->SetChecked(!cb->Checked());
            } else if (auto* rb = dynamic_cast<TRadioButton*>(control)) {
                rb->SetChecked(true);
            } else {
                control->Click();
            }
        },
        control);
}

void TScriptedUser::DoubleClick(TControl* control) {
    if (!CheckUsable(control, "double-click")) return;
    Act(
        [&] {
            if (auto* w = dynamic_cast<TWinControl*>(control); w && w->CanFocus()) w->SetFocus();
            control->DblClick();
        },
        control);
}

void TScriptedUser::Click(TMenuItem* item) {
    // The null test has to come first, as the others read the item.
    if (!item || !item->Visible() || !item->Enabled() || item->IsLine()) {
        Fail("cannot click menu item " + Describe(item) + ": it is hidden, disabled or a line");
        return;
    }
    Act([&] { item->Click(); }, item);
}

void TScriptedUser::Type(TWinControl* control, const std::string& text) {
    if (!CheckUsable(control, "type into")) return;
    if (auto* e = dynamic_cast<TCustomEdit*>(control); e && e->ReadOnly()) {
        Fail("cannot type into " + Describe(control) + ": it is read-only");
        return;
    }
    Act(
        [&] {
            // Focus comes first, then one SetText replaces the whole text; no separate key presses
            // are simulated.
            if (control->CanFocus()) control->SetFocus();
            control->SetText(text);
        },
        control);
}

void TScriptedUser::PressKey(WORD key, TShiftState shift) {
    TCustomForm* form = nullptr;
    const auto& modals = Application->ModalForms();
    // The top modal form receives the key; the active form is used only when none is modal.
    if (!modals.empty())
        form = modals.back();
    else
        form = Screen->ActiveForm();
    if (!form || !form->Visible()) {
        Fail("cannot press a key: no window is active");
        return;
    }
    Act(
        [&] {
            // A key that was handled on the way down types no character, and neither does one held
            // with Ctrl or Alt.
            if (form->DispatchKeyDown(key, shift, true)) return;
            if (shift & (ssCtrl | ssAlt)) return;
            wchar_t ch = 0;
            if (key == VK_RETURN)
                ch = 13;
            else if (key == VK_ESCAPE)
                ch = 27;
            else if (key == VK_BACK)
                ch = 8;
            else if (key == VK_TAB)
                ch = 9;
            else if (key == VK_SPACE)
                ch = L' ';
            else if (key >= '0' && key <= '9')
                ch = static_cast<wchar_t>(key);
            else if (key >= 'A' && key <= 'Z')
                ch = static_cast<wchar_t>((shift & ssShift) ? key : key - 'A' + 'a');
            if (ch) form->DispatchKeyPress(ch, true);
        },
        form);
}

void TScriptedUser::Focus(TWinControl* control) {
    if (!CheckUsable(control, "focus")) return;
    Act([&] { control->SetFocus(); }, control);
}

void TScriptedUser::SetChecked(TCheckBox* box, bool checked) {
    if (!CheckUsable(box, "tick")) return;
    Act(
        [&] {
            if (box->CanFocus()) box->SetFocus();
            box->SetChecked(checked);
        },
        box);
}

void TScriptedUser::Choose(TRadioButton* radio) {
    if (!CheckUsable(radio, "choose")) return;
    Act(
        [&] {
            if (radio->CanFocus()) radio->SetFocus();
            radio->SetChecked(true);
        },
        radio);
}

void TScriptedUser::Select(TComboBox* combo, int index) {
    if (!CheckUsable(combo, "pick from")) return;
    // Valid indexes run from 0 to size - 1, so an empty list refuses any index.
    if (index < 0 || index >= static_cast<int>(combo->Items().size())) {
        Fail("cannot pick item " + std::to_string(index) + " of " + Describe(combo));
        return;
    }
    Act(
        [&] {
            if (combo->CanFocus()) combo->SetFocus();
            combo->Select(index);
        },
        combo);
}

void TScriptedUser::Select(TComboBox* combo, const std::string& text) {
    // Tested here because IndexOf is called before the index overload gets to its own check.
    if (!combo) {
        Fail("cannot pick from a combo box: no control");
        return;
    }
    const int i = combo->IndexOf(text);
    if (i < 0) {
        Fail("combo box " + Describe(combo) + " has no item \"" + text + "\"");
        return;
    }
    Select(combo, i);
}

void TScriptedUser::SelectTab(TPageControl* pages, TTabSheet* sheet) {
    if (!CheckUsable(pages, "pick a tab of")) return;
    // A null sheet, a sheet of another page control and a hidden tab are all refused, since none
    // of them has a tab to click in this control.
    if (!sheet || sheet->PageControl() != pages || !sheet->TabVisible) {
        Fail("tab " + Describe(sheet) + " is not a visible page of " + Describe(pages));
        return;
    }
    Act([&] { pages->SelectPage(sheet); }, pages);
}

void TScriptedUser::CloseWindow(TCustomForm* form) {
    if (!form || !form->Visible()) {
        Fail("cannot close " + Describe(form) + ": it is not shown");
        return;
    }
    Act([&] { form->Close(); }, form);
}

void TScriptedUser::Do(const std::function<void()>& action) {
    // No sender is given, so with a presenter a window difference is reported against "(null)".
    Act(action);
}

}  // namespace ui

namespace ui {

namespace {
// A view is checked through the grid that shows it: the grid must be visible, enabled and not
// behind another modal window. The grid pointer is tested first, as a view can be without one.
bool ViewUsable(TScriptedUser& user, TcxCustomGridTableView* view, const char* what) {
    if (!view || !view->Grid()) {
        user.Fail(std::string("cannot ") + what + ": the view is not shown by a grid");
        return false;
    }
    return user.CheckUsable(view->Grid(), what);
}
}  // namespace

void TScriptedUser::ClickCell(TcxCustomGridTableView* view, int row, TcxGridColumn* column) {
    if (!ViewUsable(*this, view, "click a cell of")) return;
    Act([&] { view->CellClick(row, column); }, view);
}

void TScriptedUser::DoubleClickCell(TcxCustomGridTableView* view, int row, TcxGridColumn* column) {
    if (!ViewUsable(*this, view, "double-click a cell of")) return;
    Act([&] { view->CellDblClick(row, column); }, view);
}

void TScriptedUser::TypeCell(TcxCustomGridTableView* view, int row, TcxGridColumn* column,
                             const std::string& text) {
    if (!ViewUsable(*this, view, "type into a cell of")) return;
    // Editability is asked only for existing rows. With RowCount() at 3, row 2 is tested, while
    // row 3 goes straight to SetCellText. A null column gives an empty caption in the message.
    if (row < view->RowCount() && !view->CanEditCell(row, column)) {
        Fail("cannot type into cell \"" + (column ? column->Caption() : std::string()) +
             "\": it is not editable");
        return;
    }
    Act([&] { view->SetCellText(row, column, text); }, view);
}

void TScriptedUser::ToggleCheck(TcxCustomGridTableView* view, int row, TcxGridColumn* column) {
    if (!ViewUsable(*this, view, "tick a cell of")) return;
    // Same rule as in TypeCell: a row at or past RowCount() skips the editability test.
    if (row < view->RowCount() && !view->CanEditCell(row, column)) {
        Fail("cannot tick cell \"" + (column ? column->Caption() : std::string()) +
             "\": it is not editable");
        return;
    }
    Act([&] { view->ToggleCheckBox(row, column); }, view);
}

void TScriptedUser::ClickCellButton(TcxCustomGridTableView* view, int row, TcxGridColumn* column,
                                    int button) {
    if (!ViewUsable(*this, view, "click a cell button of")) return;
    Act([&] { view->ClickEditorButton(row, column, button); }, view);
}

void TScriptedUser::ClickCell(TDBGrid* grid, int row, int column) {
    if (!CheckUsable(grid, "click a cell of")) return;
    Act(
        [&] {
            // This grid is itself a control, so it can take focus directly, which the view-based
            // overloads above do not attempt.
            if (grid->CanFocus()) grid->SetFocus();
            grid->CellClick(row, column);
        },
        grid);
}

void TScriptedUser::DoubleClickCell(TDBGrid* grid, int row, int column) {
    if (!CheckUsable(grid, "double-click a cell of")) return;
    Act(
        [&] {
            if (grid->CanFocus()) grid->SetFocus();
            // DblClick takes no position, so the cell is clicked first to tell the grid where the
            // double click belongs.
            grid->CellClick(row, column);
            grid->DblClick();
        },
        grid);
}

void TScriptedUser::ClickTitle(TDBGrid* grid, int column) {
    if (!CheckUsable(grid, "click a title of")) return;
    // Unlike a click into a cell, a title click leaves the focus where it is.
    Act([&] { grid->TitleClick(column); }, grid);
}

void TScriptedUser::TypeCell(TDBGrid* grid, int row, int column, const std::string& text) {
    if (!CheckUsable(grid, "type into a cell of")) return;
    Act(
        [&] {
            if (grid->CanFocus()) grid->SetFocus();
            grid->SetCellText(row, column, text);
        },
        grid);
}

void TScriptedUser::SelectLookup(TDBLookupComboBox* combo, const std::string& text) {
    if (!CheckUsable(combo, "pick from")) return;
    if (combo->ReadOnly) {
        Fail("cannot pick from " + combo->Name() + ": it is read-only");
        return;
    }
    const int n = combo->ListCount();
    for (int i = 0; i < n; ++i) {
        // The text must match exactly, including case, and the first match wins: with two equal
        // entries the lower row is picked. The method returns straight after the action, so the
        // list is not read again once the selection may have changed it.
        if (combo->ListText(i) == text) {
            Act(
                [&] {
                    if (combo->CanFocus()) combo->SetFocus();
                    combo->SelectListRow(i);
                },
                combo);
            return;
        }
    }
    Fail("lookup list " + combo->Name() + " has no entry \"" + text + "\"");
}

}  // namespace ui
