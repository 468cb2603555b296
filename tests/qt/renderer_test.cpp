// The renderer: widgets only once attached, state mirrored both ways, clicks and keys as the
// model's events, modal forms as nested loops, Portuguese message boxes.
#include <QAbstractButton>
#include <QCheckBox>
#include <QEnterEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "platform/qt/widgets.h"
#include "qt_test_support.h"

using namespace ui;

namespace {

// The sample window that the tests below drive, from the model's side and through its widgets. It
// is built in code with fixed bounds, so geometry can be checked exactly, and its controls are
// public so each test can set handlers or find their widgets. Edit1 is created before Edit2, and
// the tests rely on that order: Edit1 has the focus when the form opens and Enter moves on to
// Edit2.
class TSmallForm : public TForm {
  public:
    explicit TSmallForm(TComponent* owner) : TForm(owner) {
        SetName("F_Small");
        SetCaption("Pequena");
        SetClientSize(320, 160);
        // With key preview on, the form's OnKeyPress sees a key before the focused control does.
        // The Enter rule below depends on it.
        SetKeyPreview(true);
        btnNovo = new TSpeedButton(this);
        btnNovo->SetParent(this);
        btnNovo->SetBounds(4, 4, 65, 26);
        btnNovo->SetCaption("&Novo");
        Edit1 = new TEdit(this);
        Edit1->SetParent(this);
        Edit1->SetBounds(4, 40, 150, 22);
        Edit2 = new TEdit(this);
        Edit2->SetParent(this);
        Edit2->SetBounds(4, 70, 150, 22);
        Check = new TCheckBox(this);
        Check->SetParent(this);
        Check->SetCaption("Ativos");
        Check->SetBounds(170, 40, 100, 20);
        OK = new TButton(this);
        OK->SetParent(this);
        OK->SetCaption("&OK");
        // A click on this button ends ShowModal with mrOk, with no handler of its own.
        OK->ModalResult = mrOk;
        OK->SetBounds(240, 128, 75, 25);
        OnKeyPress = [this](TObject*, wchar_t& key) {
            if (key == 13) {
                // Zeroing the key consumes it, so the edit box does not handle the Enter as well.
                key = 0;
                SelectNext();
            }
        };
    }
    TSpeedButton* btnNovo;
    TEdit *Edit1, *Edit2;
    TCheckBox* Check;
    TButton* OK;
};

// Sends press and release straight to the widget. sendEvent returns only after the handlers have
// run, so a test can check the model on the next line, and the events can live on the stack. The
// text matters as well as the key code: a line edit inserts the event's text, and "\r" is what
// carries character 13.
void Key(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void ClickAt(QWidget* w) {
    // The centre lies inside the widget for both events, which a button needs to count them as a
    // click. For btnNovo, 65 by 26, it is (32.5, 13).
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The held buttons are given as none here, because by the time of a release the left button is
    // already up.
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Answers the next message box: records its text and buttons, presses `answer`.
// The buttons are listed in alphabetical order after the text.
void AnswerNextBox(std::vector<std::string>& seen, const QString& answer) {
    // A timer of 0 fires when an event loop next runs, which is the box's own loop. This must
    // therefore be called before the code that opens the box, as that code blocks until it is
    // answered. The list is captured by reference and must outlive the timer; the answer is
    // copied, as the caller's temporary string is gone by then.
    QTimer::singleShot(0, [&seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.push_back(box->text().toStdString());
        std::vector<std::string> buttons;
        for (QAbstractButton* b : box->buttons()) buttons.push_back(b->text().toStdString());
        // The order of a box's buttons can vary with the platform's style, so sorting gives the
        // tests a fixed list to compare with.
        std::sort(buttons.begin(), buttons.end());
        seen.insert(seen.end(), buttons.begin(), buttons.end());
        for (QAbstractButton* b : box->buttons())
            if (b->text() == answer) b->click();
    });
}

}  // namespace

TEST(Renderer, WidgetsExistOnlyOnceAttachedAndFollowTheModel) {
    // Qt needs its application object before the first widget is created, so each test starts with
    // this call.
    qttest::App();
    TSmallForm form(nullptr);
    EXPECT_EQ(form.Peer(), nullptr);
    EXPECT_EQ(form.Edit1->Peer(), nullptr);
    qtr::TQtRenderer renderer;
    // Builds the widgets without showing the window, which is enough to check how they mirror the
    // model.
    renderer.Realize(form);
    auto* edit = qobject_cast<QLineEdit*>(renderer.WidgetOf(form.Edit1));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->geometry(), QRect(4, 40, 150, 22));
    form.Edit1->SetText("abc");
    form.Edit1->SetEnabled(false);
    form.Edit1->SetBounds(10, 40, 120, 22);
    EXPECT_EQ(edit->text(), "abc");
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(edit->geometry(), QRect(10, 40, 120, 22));
    auto* label = new TLabel(&form);  // added after the form was realised
    label->SetParent(&form);
    label->SetCaption("E&mpresa");
    auto* qlabel = qobject_cast<QLabel*>(renderer.WidgetOf(label));
    ASSERT_NE(qlabel, nullptr);
    // The ampersand marks the access key, shown here as an underlined letter: "E&mpresa"
    // underlines the m.
    EXPECT_EQ(qlabel->text(), "E<u>m</u>presa");
    delete form.Edit2;  // its widget goes with it
    EXPECT_EQ(renderer.WidgetOf(form.Edit2), nullptr);
}

TEST(Renderer, NonModalFormsShowAndHide) {
    qttest::App();
    qtr::TQtRenderer renderer;
    TSmallForm form(nullptr);
    // No Realize call is needed here: with a renderer in place, showing the form creates its
    // widgets.
    form.Show();
    QWidget* window = renderer.WidgetOf(&form);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Pequena");
    form.SetCaption("Outra");
    EXPECT_EQ(window->windowTitle(), "Outra");
    // Closing only hides the window. The widget still exists, so the pointer can be asked about it
    // on the next line.
    form.Close();
    EXPECT_FALSE(window->isVisible());
}

TEST(Renderer, WidgetsThatDifferFromTheModelAreReported) {
    qttest::App();
    qtr::TQtRenderer renderer;
    TSmallForm form(nullptr);
    form.Show();
    form.Edit1->SetText("Razão");
    form.Check->SetChecked(true);
    form.Edit2->SetEnabled(false);
    // A box inside a disabled panel is greyed with it, yet keeps its own state.
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(4, 100, 150, 26);
    auto* inner = new TEdit(&form);
    inner->SetParent(panel);
    inner->SetBounds(2, 2, 100, 22);
    panel->SetEnabled(false);
    // Qt reports a widget as disabled when a parent is, although the model's inner box is still
    // enabled. Comparing the two directly would give a false report, so the empty list on the next
    // line proves the difference is allowed for.
    EXPECT_FALSE(renderer.WidgetOf(inner)->isEnabled());
    EXPECT_EQ(renderer.Mismatches(), std::vector<std::string>{});
    // Widgets changed behind the model's back.
    renderer.WidgetOf(form.Edit2)->hide();
    // Setting text or a check mark from code does not send Qt's signals for user edits
    // (textEdited, clicked). The model therefore keeps "Razão" and its check mark, and the widgets
    // now differ from it.
    qobject_cast<QLineEdit*>(renderer.WidgetOf(form.Edit1))->setText("outro");
    qobject_cast<QCheckBox*>(renderer.WidgetOf(form.Check))->setChecked(false);
    // The expected reports are in alphabetical order, not in the order the controls were created,
    // where Edit1 comes before Check.
    EXPECT_EQ(renderer.Mismatches(),
              (std::vector<std::string>{"TCheckBox is not checked, the model's is",
                                        "TEdit is hidden, the model shows it",
                                        "TEdit shows \"outro\", the model's text is \"Razão\""}));
    form.Close();
    // Hidden forms are not looked at.
    EXPECT_EQ(renderer.Mismatches(), std::vector<std::string>{});
}

TEST(Renderer, ModalLoopClicksTypingAndKeys) {
    qttest::App();
    qtr::TQtRenderer renderer;
    TSmallForm form(nullptr);
    int clicks = 0, changes = 0;
    form.btnNovo->OnClick = [&](TObject*) { ++clicks; };
    form.Edit1->OnChange = [&](TObject*) { ++changes; };
    // ShowModal blocks until the form closes, so everything the user would do has to happen in
    // this callback, which runs while the modal loop is active.
    renderer.OnModalShown = [&](TCustomForm&) {
        ClickAt(renderer.WidgetOf(form.btnNovo));
        auto* edit = qobject_cast<QLineEdit*>(renderer.WidgetOf(form.Edit1));
        EXPECT_EQ(form.ActiveControl(), form.Edit1);
        Key(edit, Qt::Key_X, "x");
        Key(edit, Qt::Key_Y, "y");
        EXPECT_EQ(form.Edit1->Text(), "xy");
        int keyDowns = 0;
        form.OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++keyDowns; };
        Key(edit, Qt::Key_F5);  // ignored by the text box, it travels on to the window
        EXPECT_EQ(keyDowns, 1) << "a key reaches the model once";
        // The handler refers to the local counter, so it is removed before that counter goes out
        // of scope and before the next key is sent.
        form.OnKeyDown = nullptr;
        Key(edit, Qt::Key_Return, "\r");  // the form's Enter rule moves on
        EXPECT_EQ(form.ActiveControl(), form.Edit2);
        auto* box = qobject_cast<QCheckBox*>(renderer.WidgetOf(form.Check));
        box->click();
        EXPECT_TRUE(form.Check->Checked());
        // Ends the modal loop; without it ShowModal would not return.
        qobject_cast<QPushButton*>(renderer.WidgetOf(form.OK))->click();
    };
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(clicks, 1);
    // One change for x and one for y. The Enter was consumed by the form and F5 carries no text,
    // so neither adds to the count.
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(renderer.WidgetOf(&form)->isVisible());
}

TEST(Renderer, MessageBoxesSpeakPortugueseAndErrorsAreShown) {
    qttest::App();
    qtr::TQtRenderer renderer;
    std::vector<std::string> seen;
    // Queued first, because MessageDlg does not return until a button is pressed. "Não" then comes
    // back as mrNo.
    AnswerNextBox(seen, "Não");
    EXPECT_EQ(MessageDlg("Deseja excluir registro?", TMsgDlgType::mtConfirmation, mbYesNoCancel),
              mrNo);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Deseja excluir registro?", "Cancelar", "Não", "Sim"}));

    TSmallForm form(nullptr);
    // The exception is thrown inside a Qt event handler. The renderer has to turn it into a
    // message box there, as Qt does not support exceptions passing through its event loop.
    form.btnNovo->OnClick = [&](TObject*) { throw sys::Exception("Sequence X não existe!"); };
    seen.clear();
    renderer.OnModalShown = [&](TCustomForm& f) {
        // Queued before the click, since the click does not return until the error box has been
        // answered.
        AnswerNextBox(seen, "OK");
        ClickAt(renderer.WidgetOf(form.btnNovo));
        f.Close();
    };
    // Closing the form without a modal result counts as cancelling.
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(seen, (std::vector<std::string>{"Sequence X não existe!", "OK"}));
}

TEST(Renderer, GridClicksMoveTheRecordAndDetachingLeavesTheModelHeadless) {
    qttest::App();
    qttest::TMemTable rows({qttest::Def("NOME", db::ftString)},
                           {{sys::Variant("a")}, {sys::Variant("b")}, {sys::Variant("c")}});
    db::TDataSource ds(&rows);
    TSmallForm form(nullptr);
    auto* grid = new TcxGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(170, 64, 140, 60);
    auto* view = new TcxGridDBTableView(&form);
    auto* level = new TcxGridLevel(&form);
    // The level links the view to the grid, the column names its field and the view gets the data
    // source. The grid shows rows only when all of these are joined and the table is open.
    level->SetGridView(view);
    grid->AddLevel(level);
    view->CreateColumn(&form, "colNome")->DataBinding.FieldName = "NOME";
    view->SetDataSource(&ds);
    rows.Open();
    {
        // The inner block destroys the renderer while the form is still alive, so the checks after
        // it can see that the model has let go of its widgets.
        qtr::TQtRenderer renderer;
        renderer.OnModalShown = [&](TCustomForm& f) {
            auto* table = static_cast<QTableView*>(renderer.WidgetOf(grid));
            ASSERT_EQ(table->model()->rowCount(), 3);
            // Model rows count from 0 and RecNo from 1, so a click on row 2 must lead to record 3.
            // The rectangle is in viewport coordinates, which is why the event goes to the
            // viewport and not to the table itself.
            const QPoint p = table->visualRect(table->model()->index(2, 0)).center();
            QMouseEvent press(QEvent::MouseButtonPress, p, table->viewport()->mapToGlobal(p),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(table->viewport(), &press);
            EXPECT_EQ(rows.RecNo(), 3);
            EXPECT_EQ(form.ActiveControl(), grid);
            f.Close();
        };
        form.ShowModal();
    }
    EXPECT_EQ(form.Peer(), nullptr);
    EXPECT_EQ(grid->Peer(), nullptr);
}

TEST(Renderer, ButtonEditorCellsTakeTypedTextUnlessReadOnly) {
    qttest::App();
    qttest::TMemTable rows({qttest::Def("NOME", db::ftString), qttest::Def("CODIGO", db::ftString)},
                           {{sys::Variant("Ana"), sys::Variant("A1")}});
    db::TDataSource ds(&rows);
    TSmallForm form(nullptr);
    auto* grid = new TcxGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(4, 96, 300, 60);
    auto* view = new TcxGridDBTableView(&form);
    auto* level = new TcxGridLevel(&form);
    level->SetGridView(view);
    grid->AddLevel(level);
    auto* nome = view->CreateColumn(&form, "colNome");
    nome->DataBinding.FieldName = "NOME";
    // The two columns differ only in their field and this setting, so the different edit flags
    // checked below come from ReadOnly.
    nome->SetPropertiesClass<TcxButtonEditProperties>()->ReadOnly = false;
    auto* codigo = view->CreateColumn(&form, "colCodigo");
    codigo->DataBinding.FieldName = "CODIGO";
    codigo->SetPropertiesClass<TcxButtonEditProperties>()->ReadOnly = true;
    view->SetDataSource(&ds);
    rows.Open();
    qtr::TQtRenderer renderer;
    renderer.OnModalShown = [&](TCustomForm& f) {
        auto* table = static_cast<QTableView*>(renderer.WidgetOf(grid));
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(table->model()->flags(table->model()->index(0, 0)) & Qt::ItemIsEditable);
        EXPECT_FALSE(table->model()->flags(table->model()->index(0, 1)) & Qt::ItemIsEditable);
        // Typed over, the text reaches the field and the row is being edited.
        table->edit(table->model()->index(0, 0));
        // edit() creates the cell's editor as a widget inside the table, so it can be found among
        // the table's children.
        auto* editor = table->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText("Outra");
        // Hands the text over directly, as the view would on leaving the cell, so the test needs
        // no focus change or Enter key.
        table->itemDelegate()->setModelData(editor, table->model(), table->model()->index(0, 0));
        EXPECT_EQ(rows.FieldByName("NOME").AsString(), "Outra");
        // The new text is in the field but the row is not posted yet, so the dataset stays in edit
        // mode.
        EXPECT_EQ(rows.State(), db::dsEdit);
        f.Close();
    };
    form.ShowModal();
}

// ---------------------------------------------------------------- what the user sees

TEST(Renderer, AToolbarButtonUsedToCloseAWindowIsNotHoveredWhenItOpensAgain) {
    qttest::App();
    qtr::TQtRenderer renderer;
    TSmallForm form(nullptr);
    form.Show();
    auto* botao = dynamic_cast<qtr::TSpeedButtonWidget*>(renderer.WidgetOf(form.btnNovo));
    ASSERT_NE(botao, nullptr);
    const QPointF p(botao->width() / 2.0, botao->height() / 2.0);
    QEnterEvent entra(p, p, botao->mapToGlobal(p));
    // Puts the button into its hovered state by hand. Without this and the check after it, the
    // last check would pass even if the state were never cleared.
    QApplication::sendEvent(botao, &entra);
    EXPECT_TRUE(botao->Hovered());
    // The window closes under the mouse (no leave event reaches the button) and opens again.
    form.Close();
    form.Show();
    EXPECT_FALSE(botao->Hovered());
    form.Close();
}

TEST(Renderer, ADisabledLabelIsGreyedWhateverItsFontColour) {
    qttest::App();
    TSmallForm form(nullptr);
    auto* rotulo = new TLabel(&form);
    rotulo->SetParent(&form);
    rotulo->SetCaption("Alçadas por Valor:");
    // An explicit colour is the hard case: applied to all of the palette's colour groups, it would
    // keep the label black when disabled.
    rotulo->SetFontColor(clBlack);
    qtr::TQtRenderer renderer;
    renderer.Realize(form);
    auto* qlabel = qobject_cast<QLabel*>(renderer.WidgetOf(rotulo));
    ASSERT_NE(qlabel, nullptr);
    const QPalette pal = qlabel->palette();
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
    EXPECT_NE(pal.color(QPalette::Disabled, QPalette::WindowText), QColor(Qt::black));
    rotulo->SetEnabled(false);
    EXPECT_FALSE(qlabel->isEnabled());
    // After the label is disabled, the palette of the widget answers for the disabled group, so
    // this is the colour really drawn.
    EXPECT_NE(qlabel->palette().color(qlabel->foregroundRole()), QColor(Qt::black));
}

TEST(Renderer, AHeaderCaptionCutByItsColumnShowsWholeAsTooltip) {
    qttest::App();
    qttest::TMemTable rows({qttest::Def("A", db::ftString), qttest::Def("B", db::ftString)},
                           {{sys::Variant("1"), sys::Variant("2")}});
    db::TDataSource ds(&rows);
    TSmallForm form(nullptr);
    auto* grid = new TcxGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(4, 96, 300, 60);
    auto* view = new TcxGridDBTableView(&form);
    auto* level = new TcxGridLevel(&form);
    level->SetGridView(view);
    grid->AddLevel(level);
    auto* estreita = view->CreateColumn(&form, "colA");
    estreita->DataBinding.FieldName = "A";
    estreita->SetCaption("Código Objeto Custo");
    // The narrow column must cut its caption and the wide one, at 200, must have room for "Grupo".
    estreita->SetWidth(40);
    auto* larga = view->CreateColumn(&form, "colB");
    larga->DataBinding.FieldName = "B";
    larga->SetCaption("Grupo");
    larga->SetWidth(200);
    view->SetDataSource(&ds);
    rows.Open();
    qtr::TQtRenderer renderer;
    renderer.OnModalShown = [&](TCustomForm& f) {
        auto* table = static_cast<QTableView*>(renderer.WidgetOf(grid));
        ASSERT_NE(table, nullptr);
        QHeaderView* h = table->horizontalHeader();
        // Asks for the tooltip at the middle of a header section and returns its text, or an empty
        // string when none is shown. Help events, like mouse events, go to the viewport; a first
        // section 40 wide is asked at x = 20.
        auto dicaEm = [&](int section) {
            const QPoint p(h->sectionViewportPosition(section) + h->sectionSize(section) / 2,
                           h->height() / 2);
            QHelpEvent e(QEvent::ToolTip, p, h->viewport()->mapToGlobal(p));
            QApplication::sendEvent(h->viewport(), &e);
            return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
        };
        // Makes sure the caption really is wider than its column with the font in use, as
        // otherwise the tooltip check would prove nothing.
        ASSERT_LT(h->sectionSize(0), h->fontMetrics().horizontalAdvance("Código Objeto Custo"));
        // A caption that fits shows no tooltip; one cut by its column shows it whole.
        EXPECT_EQ(dicaEm(1), "");
        // Asked after the caption that fits, because Qt has a single shared tooltip: one shown
        // here could still be visible when the other section is checked.
        EXPECT_EQ(dicaEm(0), "Código Objeto Custo");
        f.Close();
    };
    form.ShowModal();
}
