// Keyboard handling of forms: tab order, key preview, dialog keys, menu shortcuts and
// Alt+letter accelerators.
#include <gtest/gtest.h>

#include "platform/ui/forms.h"
#include "platform/ui/menus.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/stdctrls.h"
#include "ui_test_support.h"

using namespace ui;
using uitest::ReportToGTest;

namespace {

// A dialog with three text boxes, a memo, a labelled box, a speed button, buttons and a
// context menu with shortcuts; the key-press handler implements "Enter moves to the next
// field" unless a memo has the focus.
class TKeysForm : public TForm {
  public:
    // Creation order gives the tab order A, B, C, Memo. The label and the speed button cannot take
    // the focus and so are not stops.
    explicit TKeysForm(TComponent* owner) : TForm(owner) {
        SetName("F_Keys");
        SetClientSize(300, 200);
        // Lets the form's OnKeyPress see a key before the focused control does.
        SetKeyPreview(true);
        A = AddEdit("A");
        B = AddEdit("B");
        C = AddEdit("C");
        Memo = new TMemo(this);
        Memo->SetName("Memo");
        Memo->SetParent(this);
        Label2 = new TLabel(this);
        Label2->SetParent(this);
        Label2->SetCaption("E&mpresa");
        Label2->SetFocusControl(C);
        btnAplicar = new TSpeedButton(this);
        btnAplicar->SetParent(this);
        btnAplicar->SetCaption("Ap&licar");
        btnAplicar->OnClick = [this](TObject*) { log.push_back("aplicar"); };
        Menu = new TPopupMenu(this);
        Grava1 = Menu->AddItem(this, "Grava1", "&Grava", TextToShortCut("Ctrl+S"));
        Grava1->OnClick = [this](TObject*) { log.push_back("grava"); };
        Novo1 = Menu->AddItem(this, "Novo1", "&Novo", TextToShortCut("Ins"));
        Novo1->OnClick = [this](TObject*) { log.push_back("novo"); };
        Novo1->SetEnabled(false);
        // The form's own menu serves controls that have none. SearchMenu stays unattached until a
        // test gives it to a control.
        SetPopupMenu(Menu);
        SearchMenu = new TPopupMenu(this);
        // Its shortcut is plain Enter, the same key that the handler below uses for moving on.
        Localizar1 = SearchMenu->AddItem(this, "Localizar1", "Localizar", VK_RETURN);
        Localizar1->OnClick = [this](TObject*) { log.push_back("localizar"); };
        // Setting key to 0 swallows the Enter, so the focused control never gets it. With no
        // active control the cast gives null, and Enter then also goes on to SelectNext.
        OnKeyPress = [this](TObject*, wchar_t& key) {
            if (key == 13 && !dynamic_cast<TMemo*>(ActiveControl())) {
                key = 0;
                SelectNext();
            }
        };
    }
    TEdit* AddEdit(const std::string& name) {
        auto* e = new TEdit(this);
        e->SetName(name);
        e->SetParent(this);
        return e;
    }
    TEdit *A, *B, *C;
    TMemo* Memo;
    TLabel* Label2;
    TSpeedButton* btnAplicar;
    TPopupMenu *Menu, *SearchMenu;
    TMenuItem *Grava1, *Novo1, *Localizar1;
    // Click handlers append here, so tests can check both which commands ran and in what order.
    std::vector<std::string> log;
};

}  // namespace

class Keys : public ::testing::Test {
  protected:
    // Runs `script` inside the form shown modally.
    void Run(const std::function<void()>& script) {
        user.WhenModal("F_Keys", [&](TCustomForm& f) {
            script();
            // A script may have ended the dialog itself by setting a modal result; the window is
            // closed here just when it has not.
            if (f.ModalResult() == mrNone) user.CloseWindow(&form);
        });
        form.ShowModal();
    }
    TScriptedUser user{ReportToGTest()};
    TKeysForm form{nullptr};
};

TEST_F(Keys, TabFollowsTabOrderAndSkipsWhatCannotTakeTheFocus) {
    Run([&] {
        EXPECT_EQ(form.ActiveControl(), form.A);
        // The order becomes C, A, B, Memo. From A, Tab passes the disabled B and stops at Memo,
        // then wraps to C; Shift+Tab from C wraps backwards to Memo.
        form.C->SetTabOrder(0);
        form.B->SetEnabled(false);
        user.PressKey(VK_TAB);
        EXPECT_EQ(form.ActiveControl(), form.Memo);
        user.PressKey(VK_TAB);
        EXPECT_EQ(form.ActiveControl(), form.C) << "wraps to the first";
        user.PressKey(VK_TAB, ssShift);
        EXPECT_EQ(form.ActiveControl(), form.Memo);
    });
}

TEST_F(Keys, EnterMovesToTheNextFieldButTheMemoKeepsIt) {
    std::vector<std::string> events;
    form.A->OnExit = [&](TObject*) { events.push_back("exit A"); };
    form.B->OnEnter = [&](TObject*) { events.push_back("enter B"); };
    form.A->OnKeyPress = [&](TObject*, wchar_t& k) {
        // Must never run: if the form's handler left the key in place, an "A got 13" entry would
        // show up in the list.
        events.push_back("A got " + std::to_string(k));
    };
    Run([&] {
        user.PressKey(VK_RETURN);
        EXPECT_EQ(form.ActiveControl(), form.B);
        user.Focus(form.Memo);
        user.Type(form.Memo, "linha");
        user.PressKey(VK_RETURN);
        EXPECT_EQ(form.ActiveControl(), form.Memo);
        // The handler leaves Enter alone in a memo, so it breaks the line after "linha" and makes
        // a second one.
        EXPECT_EQ(form.Memo->Lines().size(), 2u);
    });
    EXPECT_EQ(events, (std::vector<std::string>{"exit A", "enter B"}))
        << "the text box never receives the Enter";
}

TEST_F(Keys, OtherKeysReachTheControl) {
    Run([&] {
        // Keys are given as upper-case codes and Shift decides the letter's case: X, then y which
        // Backspace removes, then z.
        user.PressKey('X', ssShift);
        user.PressKey('Y');
        user.PressKey(VK_BACK);
        user.PressKey('Z');
        EXPECT_EQ(form.A->Text(), "Xz");
    });
}

TEST_F(Keys, MenuShortcutsOfTheFocusedControlComeFirst) {
    // B now has a menu of its own, which is asked before the form's menu.
    form.B->SetPopupMenu(form.SearchMenu);
    Run([&] {
        user.PressKey('S', ssCtrl);
        user.PressKey(VK_INSERT);  // disabled item: nothing
        user.Focus(form.B);
        user.PressKey(VK_RETURN);  // the box's own menu takes Enter
        // The focus has not moved, so the shortcut took Enter before the form's key handler could
        // call SelectNext.
        EXPECT_EQ(form.ActiveControl(), form.B);
    });
    EXPECT_EQ(form.log, (std::vector<std::string>{"grava", "localizar"}));
}

TEST_F(Keys, AltLetterPressesTheAcceleratedControl) {
    Run([&] {
        // The M comes from "E&mpresa". A label cannot take the focus, so it passes it to C.
        user.PressKey('M', ssAlt);
        EXPECT_EQ(form.ActiveControl(), form.C) << "the label focuses its control";
        user.PressKey('L', ssAlt);
        form.btnAplicar->SetEnabled(false);
        // The button is disabled by now, so this press adds nothing and the log keeps a single
        // entry.
        user.PressKey('L', ssAlt);
    });
    EXPECT_EQ(form.log, (std::vector<std::string>{"aplicar"}));
}

TEST_F(Keys, DefaultAndCancelButtonsTakeEnterAndEscape) {
    // The form's handler would swallow Enter to change fields, so it is removed to leave the key
    // for the default button.
    form.OnKeyPress = nullptr;
    auto* ok = new TButton(&form);
    ok->SetParent(&form);
    ok->Default = true;
    ok->ModalResult = mrOk;
    auto* cancel = new TButton(&form);
    cancel->SetParent(&form);
    cancel->Cancel = true;
    cancel->ModalResult = mrCancel;
    // The script does not close the window: the button's ModalResult has to end ShowModal. The
    // same form is then shown a second time and must not keep the earlier result.
    user.WhenModal("F_Keys", [&](TCustomForm&) { user.PressKey(VK_ESCAPE); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    user.WhenModal("F_Keys", [&](TCustomForm&) { user.PressKey(VK_RETURN); });
    EXPECT_EQ(form.ShowModal(), mrOk);
}

TEST_F(Keys, FocusingAHiddenControlIsAnError) {
    Run([&] {
        form.C->SetVisible(false);
        EXPECT_THROW(form.C->SetFocus(), EInvalidOperation);
        user.Focus(form.B);
        form.B->SetVisible(false);
        EXPECT_EQ(form.ActiveControl(), nullptr) << "hiding the focused control drops the focus";
        // With nothing focused, SelectNext starts from the beginning of the tab order, which is A.
        form.SelectNext();
        EXPECT_EQ(form.ActiveControl(), form.A);
    });
}
