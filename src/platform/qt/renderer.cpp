/*
 * Shows the model's forms and controls as Qt widgets and carries a person's actions back into the
 * model. Realizing a form creates one widget and one peer per control, down the control tree, and
 * enters each pair in two maps that the peers, the event filter and the renderer share. After that
 * the model reports a changed property to the peer, which copies it to the widget, while clicks,
 * typing, keys and focus changes enter through Act. Modal forms run nested event loops that end
 * when the model says that the form has finished. The renderer installs itself as the
 * application's user interface, and on destruction it removes the peers before it puts the
 * previous interface back.
 */
#include "platform/qt/renderer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/qt/widgets.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"

namespace qtr {

// State shared by the renderer and the peers. It is a QObject so that it can filter the
// application's events and be the context of timers, which Qt drops when it is destroyed.
struct TQtRenderer::Impl : QObject {
    // Holds the widgets made for controls, not their inner parts such as a viewport or a cell
    // editor. ControlOf and HandleKey rely on that difference.
    std::unordered_map<QWidget*, ui::TControl*> controls;
    std::unordered_map<const ui::TControl*, QWidget*> widgets;
    // Loops of the modal forms now running. Each pointer refers to a local variable of RunModal,
    // so the entry must be gone before that call returns.
    std::unordered_map<ui::TCustomForm*, QEventLoop*> loops;
    // Qt keeps override cursors on a stack. This flag makes sure that one push is matched by one
    // pop, however often the model reports the same cursor.
    bool waitCursor = false;
    // The key event last dispatched: a key that a widget ignores travels on to its parents,
    // and must reach the model once.
    const QEvent* lastKey = nullptr;
    // A QPointer, because handling a key can destroy the widget that received it.
    QPointer<QObject> lastReceiver;

    // Hands Act to widgets that know nothing of Impl. The function holds a plain pointer to this
    // object and must not be called after it is gone.
    ActFn Actor() {
        return [this](const std::function<void()>& fn) { Act(fn); };
    }

    // A person's action enters the model here: errors go to the default display, then the
    // innermost modal form may end its loop.
    void Act(const std::function<void()>& fn) {
        ui::Application->UserAction(fn);
        CheckModal();
        // Grid options and styles are plain settings: repaint the grids after every action.
        for (const auto& entry : widgets)
            if (auto* grid = dynamic_cast<TGridWidget*>(entry.second)) {
                // A scroll area paints its cells on the viewport, so an update of the grid widget
                // alone would not redraw them. The header has a viewport of its own.
                grid->viewport()->update();
                grid->horizontalHeader()->viewport()->update();
            }
    }

    // Looks at the innermost modal form alone, since its loop is the one running on top. With B
    // opened over A, a finished A is not looked at until B has left the list. The call to quit
    // only marks the loop; RunModal goes on once control returns to it.
    void CheckModal() {
        const auto& modals = ui::Application->ModalForms();
        if (modals.empty()) return;
        ui::TCustomForm* top = modals.back();
        if (top->ModalFinished()) {
            // A form may finish before its loop is registered, for instance through focus events
            // while it is being shown. RunModal tests for that itself before it starts the loop.
            auto it = loops.find(top);
            if (it != loops.end()) it->second->quit();
        }
    }

    // Climbs from an inner part to the nearest widget that stands for a control, so an event on a
    // grid's viewport finds the grid. Gives null for an object that is no widget or has no such
    // ancestor.
    ui::TControl* ControlOf(QObject* o) const {
        for (auto* w = qobject_cast<QWidget*>(o); w; w = w->parentWidget()) {
            auto it = controls.find(w);
            if (it != controls.end()) return it->second;
        }
        return nullptr;
    }

    void Realize(ui::TControl& c, QWidget* parent);
    void RealizeChildren(ui::TWinControl& w);
    void SyncFocus(ui::TCustomForm& form);
    bool HandleKey(QObject* receiver, QKeyEvent* e);
    bool eventFilter(QObject* o, QEvent* e) override;
};

namespace {

// A control's native widget: created when the renderer realises the control, destroyed
// with the control. Mirrors the model's state onto the widget.
class TPeer : public ui::TControlPeer {
  public:
    // Registers the pair but copies no state: Sync is virtual and would not reach the derived
    // class from here. Realize calls SyncAll once the object is complete.
    TPeer(TQtRenderer::Impl& r, ui::TControl& c, QWidget* w) : r_(r), c_(c), w_(w) {
        r_.controls[w] = &c;
        r_.widgets[&c] = w;
    }
    ~TPeer() override {
        // The maps forget the pair before the widget is hidden, so that events raised by hiding it
        // cannot lead to this control through its own widget.
        r_.controls.erase(w_.data());
        r_.widgets.erase(&c_);
        // The widget may be gone already, deleted by Qt together with its parent widget.
        if (w_) {
            w_->hide();
            delete w_.data();
        }
    }
    // Entry point for the model's notices. A notice that arrives while another is being copied is
    // dropped, which stops loops between widget and model. A Sync that changes the model must
    // therefore update the widget itself, as the label's AutoSize does.
    void Changed(ui::TProp p) override {
        if (!w_ || syncing_) return;
        syncing_ = true;
        Sync(p);
        syncing_ = false;
    }
    // The order matters. The font comes before the caption because labels measure their text with
    // it, the items come before the index that points into them, and visibility comes last so that
    // the widget appears complete.
    void SyncAll() {
        for (ui::TProp p :
             {ui::TProp::Bounds, ui::TProp::Font, ui::TProp::Color, ui::TProp::Caption,
              ui::TProp::Text, ui::TProp::Hint, ui::TProp::Enabled, ui::TProp::Items,
              ui::TProp::ItemIndex, ui::TProp::Checked, ui::TProp::ReadOnly, ui::TProp::ActivePage,
              ui::TProp::Data, ui::TProp::Style, ui::TProp::Visible})
            Changed(p);
    }
    QWidget* Widget() const { return w_; }
    // Adds to `out` where the widget shows something other than the control's state.
    virtual void Compare(std::vector<std::string>& out) const {
        if (!w_) return;
        // Forms: their showing and placing are the renderer's and the window system's.
        if (dynamic_cast<const ui::TCustomForm*>(&c_) != nullptr) return;
        // isHidden tells the widget's own state, unlike isVisible, so a control that is out of
        // sight just because its parent is hidden is not reported.
        if (w_->isHidden() == c_.Visible())
            out.push_back(Who() + (c_.Visible() ? " is hidden, the model shows it"
                                                : " is shown, the model hides it"));
        // Qt sets this attribute when the widget itself was disabled. A widget that is grey
        // through a disabled parent lacks it and is not reported.
        if (w_->testAttribute(Qt::WA_ForceDisabled) == c_.Enabled())
            out.push_back(Who() + (c_.Enabled() ? " is disabled, the model enables it"
                                                : " is enabled, the model disables it"));
        const QRect g = w_->geometry();
        if (g != QRect(c_.Left(), c_.Top(), c_.Width(), c_.Height()))
            out.push_back(Who() + " is at (" + std::to_string(g.x()) + "," + std::to_string(g.y()) +
                          ") " + std::to_string(g.width()) + "x" + std::to_string(g.height()) +
                          ", the model places it at (" + std::to_string(c_.Left()) + "," +
                          std::to_string(c_.Top()) + ") " + std::to_string(c_.Width()) + "x" +
                          std::to_string(c_.Height()));
    }

  protected:
    // Class name and, if there is one, the control's name: class TEdit with name Code gives "TEdit
    // Code", without a name just "TEdit".
    std::string Who() const {
        return c_.ClassName() + (c_.Name().empty() ? std::string() : " " + c_.Name());
    }
    // A text the widget shows against the model's.
    void CompareText(std::vector<std::string>& out, const QString& shown, const std::string& model,
                     const char* what) const {
        if (shown != QString::fromStdString(model))
            out.push_back(Who() + " shows \"" + shown.toStdString() + "\", the model's " + what +
                          " is \"" + model + "\"");
    }
    // Copies one property to the widget, which must still exist; Changed checks that. Derived
    // peers handle what differs for them and pass the rest on to here. Peers that call Sync
    // directly bypass the guard in Changed.
    virtual void Sync(ui::TProp p) {
        switch (p) {
            case ui::TProp::Bounds:
                w_->setGeometry(c_.Left(), c_.Top(), c_.Width(), c_.Height());
                break;
            case ui::TProp::Visible:
                w_->setVisible(c_.Visible());
                break;
            case ui::TProp::Enabled:
                w_->setEnabled(c_.Enabled());
                break;
            case ui::TProp::Hint:
                // Qt shows no tooltip for an empty text, so turning ShowHint off also removes a
                // hint that was set before.
                w_->setToolTip(c_.ShowHint() ? QString::fromStdString(c_.Hint()) : QString());
                break;
            case ui::TProp::Font: {
                w_->setFont(ToQFont(c_.Font()));
                // Starts from the widget's current palette, so that a background set by
                // FillBackground survives a change of font.
                QPalette pal = w_->palette();
                const QColor fc = ToQColor(c_.Font().Color);
                // The font's colour is the enabled look; a disabled control keeps the
                // palette's greyed text, as its neighbours do.
                if (fc.isValid()) {
                    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
                        // Widgets take their text colour from different roles: labels from
                        // WindowText, buttons from ButtonText, edits from Text. Setting all three
                        // suits every kind of widget.
                        pal.setColor(g, QPalette::WindowText, fc);
                        pal.setColor(g, QPalette::ButtonText, fc);
                        pal.setColor(g, QPalette::Text, fc);
                    }
                }
                w_->setPalette(pal);
                w_->update();
                break;
            }
            case ui::TProp::Focus: {
                auto* wc = dynamic_cast<ui::TWinControl*>(&c_);
                // Setting the focus raises a FocusIn event that comes back through eventFilter,
                // which ignores it when the control is already the form's active one.
                if (wc && wc->Focused() && w_->isVisible()) w_->setFocus(Qt::OtherFocusReason);
                w_->update();
                break;
            }
            case ui::TProp::Children:
                // Realize skips controls that have a peer, so this adds widgets for the new
                // children and leaves the others alone.
                if (auto* wc = dynamic_cast<ui::TWinControl*>(&c_)) r_.RealizeChildren(*wc);
                break;
            default:
                w_->update();
                break;
        }
    }
    // Sets both roles because plain widgets paint with Window and text fields with Base. An
    // invalid colour leaves the palette as it is and turns the automatic fill off, so that a plain
    // widget lets its parent show through.
    void FillBackground(ui::TColor color) {
        const QColor bg = ToQColor(color);
        QPalette pal = w_->palette();
        if (bg.isValid()) {
            pal.setColor(QPalette::Window, bg);
            pal.setColor(QPalette::Base, bg);
        }
        w_->setPalette(pal);
        w_->setAutoFillBackground(bg.isValid());
    }
    TQtRenderer::Impl& r_;
    ui::TControl& c_;
    // Becomes null when Qt deletes the widget, as it does with the children of a deleted parent.
    QPointer<QWidget> w_;
    // True while a property is being copied. TMemoPeer reads it as well, to tell its own changes
    // from typed ones.
    bool syncing_ = false;
};

// A form's widget is a window of its own, so this peer copies the size but not the position, which
// Place sets before the window is shown.
class TFormPeer : public TPeer {
  public:
    TFormPeer(TQtRenderer::Impl& r, ui::TCustomForm& f, TFormWindow* w)
        : TPeer(r, f, w), form_(f) {}
    TFormWindow* Window() const { return static_cast<TFormWindow*>(w_.data()); }

  protected:
    void Sync(ui::TProp p) override {
        switch (p) {
            case ui::TProp::Bounds: {
                // A fixed size sets minimum and maximum alike, so the window cannot be resized by
                // its border. Qt's widget size leaves out the frame, hence the client size in both
                // branches.
                const bool fixed = form_.BorderStyle() == ui::TFormBorderStyle::bsSingle ||
                                   form_.BorderStyle() == ui::TFormBorderStyle::bsDialog;
                if (fixed)
                    w_->setFixedSize(form_.ClientWidth(), form_.ClientHeight());
                else
                    w_->resize(form_.ClientWidth(), form_.ClientHeight());
                break;
            }
            case ui::TProp::Caption:
                w_->setWindowTitle(QString::fromStdString(form_.Caption()));
                break;
            case ui::TProp::Color:
                FillBackground(form_.Color());
                break;
            case ui::TProp::Visible:
                // Showing is the renderer's business (modal or not); hiding follows the model.
                if (!form_.Visible()) w_->hide();
                break;
            case ui::TProp::Style: {
                // The flags are built anew each time. CustomizeWindowHint turns off Qt's default
                // title bar buttons, so just the listed ones appear: biSystemMenu alone gives the
                // system menu and a close button, but no minimize or maximize.
                Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
                if (form_.BorderIcons() & ui::biSystemMenu)
                    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
                if (form_.BorderIcons() & ui::biMinimize) flags |= Qt::WindowMinimizeButtonHint;
                if (form_.BorderIcons() & ui::biMaximize) flags |= Qt::WindowMaximizeButtonHint;
                // setWindowFlags hides the window, so one that was showing must be shown again.
                const bool visible = w_->isVisible();
                w_->setWindowFlags(flags);
                if (visible) w_->show();
                // The border style decides between fixed and free size, so the bounds follow it.
                // The call goes to Sync directly because Changed would refuse it during a running
                // copy.
                Sync(ui::TProp::Bounds);
                break;
            }
            default:
                TPeer::Sync(p);
                break;
        }
    }

  private:
    ui::TCustomForm& form_;
};

// Serves bevels, speed buttons and panels, whose widgets are built with a reference to their
// control, and bare containers. For most appearance changes it asks for a repaint instead of
// setting a widget property.
class TPlainPeer : public TPeer {
  public:
    using TPeer::TPeer;

  protected:
    void Sync(ui::TProp p) override {
        if (p == ui::TProp::Color) {
            // Graphic controls get no fill, so what lies behind them stays visible.
            if (!dynamic_cast<ui::TGraphicControl*>(&c_)) FillBackground(c_.Color());
        } else if (p == ui::TProp::Caption || p == ui::TProp::Style || p == ui::TProp::Glyph ||
                   p == ui::TProp::Checked || p == ui::TProp::Enabled) {
            if (p == ui::TProp::Enabled) w_->setEnabled(c_.Enabled());
            w_->update();
        } else {
            TPeer::Sync(p);
        }
    }
};

// Serves both TLabel and TDBText, and sends measured sizes back to the model when the control
// sizes itself.
class TLabelPeer : public TPeer {
  public:
    TLabelPeer(TQtRenderer::Impl& r, ui::TControl& c, QLabel* l) : TPeer(r, c, l) {
        // AccelRichText delivers markup, so the format is fixed here instead of being guessed by
        // Qt from each text.
        l->setTextFormat(Qt::RichText);
    }

  protected:
    void Sync(ui::TProp p) override {
        auto* l = static_cast<QLabel*>(w_.data());
        if (p == ui::TProp::Caption) {
            // The text of a TDBText is shown literally, so it is escaped: "R&D <x>" becomes
            // "R&amp;D &lt;x&gt;" and appears as written. Label captions have their accelerator
            // turned into markup instead.
            l->setText(dynamic_cast<ui::TDBText*>(&c_)
                           ? QString::fromStdString(c_.Caption()).toHtmlEscaped()
                           : AccelRichText(c_.Caption()));
            AutoSize();
        } else if (p == ui::TProp::Font) {
            // The font must be on the widget before AutoSize asks for the size hint.
            TPeer::Sync(p);
            AutoSize();
        } else if (p == ui::TProp::Style) {
            // Remains left-aligned for a TDBText, as the cast below matches labels only.
            Qt::Alignment a = Qt::AlignLeft;
            if (auto* lab = dynamic_cast<ui::TLabel*>(&c_)) {
                if (lab->Alignment() == ui::TAlignment::taRightJustify) a = Qt::AlignRight;
                if (lab->Alignment() == ui::TAlignment::taCenter) a = Qt::AlignHCenter;
            }
            l->setAlignment(a | Qt::AlignVCenter);
        } else if (p == ui::TProp::Color) {
            // Labels are transparent on their parent.
        } else {
            TPeer::Sync(p);
        }
    }

  private:
    // Fits the label to its text and tells the model its new bounds.
    void AutoSize() {
        auto* lab = dynamic_cast<ui::TLabel*>(&c_);
        auto* dbt = dynamic_cast<ui::TDBText*>(&c_);
        // Uses the flag of whichever kind of control this is, and leaves the bounds alone if it is
        // off.
        if (!(lab && lab->AutoSize) && !(dbt && dbt->AutoSize)) return;
        const QSize hint = w_->sizeHint();
        const int width = hint.width();
        int left = c_.Left();
        // Keeps the right edge in place. With left 100 and width 50, a new text 70 wide gives left
        // 100 + 50 - 70 = 80, so the edge stays at 150. Other alignments keep the left edge.
        if (lab && lab->Alignment() == ui::TAlignment::taRightJustify)
            left = c_.Left() + c_.Width() - width;
        // The height grows but does not shrink: a height of 13 with a hint of 15 becomes 15, and a
        // later hint of 12 leaves it at 15.
        c_.SetBounds(left, c_.Top(), width, std::max(c_.Height(), hint.height()));
        // This runs inside Changed, so a notice from SetBounds would be dropped and the widget has
        // to be placed here. Reading the bounds back takes what the model made of them.
        w_->setGeometry(c_.Left(), c_.Top(), c_.Width(), c_.Height());
    }
};

class TButtonPeer : public TPeer {
  public:
    TButtonPeer(TQtRenderer::Impl& r, ui::TButton& b, QPushButton* w) : TPeer(r, b, w), button_(b) {
        // The connection has the widget as context and ends with it. The action captures the
        // model's button and not this peer, since a click may destroy the peer.
        QObject::connect(w, &QPushButton::clicked, w, [this] {
            ui::TButton* b = &button_;
            r_.Act([b] { b->Click(); });
        });
        // Otherwise Qt could let Enter press this button inside a dialog, while keys are meant to
        // reach the model through HandleKey.
        w->setAutoDefault(false);
    }

    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        // Both sides hold the raw caption, ampersand included, because Sync sets it unchanged.
        CompareText(out, static_cast<QPushButton*>(w_.data())->text(), button_.Caption(),
                    "caption");
    }

  protected:
    // Ignores the colour, so buttons keep the look of the style.
    void Sync(ui::TProp p) override {
        auto* w = static_cast<QPushButton*>(w_.data());
        if (p == ui::TProp::Caption) {
            // setText derives a shortcut from an ampersand in the text, so the shortcut has to be
            // cleared after it, at every change of the caption.
            w->setText(QString::fromStdString(button_.Caption()));
            // The model handles accelerators; the button must not grab the letter itself.
            w->setShortcut(QKeySequence());
        } else if (p == ui::TProp::Glyph || p == ui::TProp::Style) {
            if (auto* cx = dynamic_cast<ui::TcxButton*>(&button_)) {
                w->setFlat(cx->Flat);
                // An empty stock name leaves the present icon in place.
                if (!cx->Glyph().Stock.empty()) {
                    w->setIcon(QIcon(StockGlyph(cx->Glyph().Stock, 16)));
                    w->setIconSize(QSize(16, 16));
                }
            }
        } else if (p == ui::TProp::Color) {
        } else {
            TPeer::Sync(p);
        }
    }

  private:
    ui::TButton& button_;
};

class TEditPeer : public TPeer {
  public:
    TEditPeer(TQtRenderer::Impl& r, ui::TCustomEdit& e, QLineEdit* w) : TPeer(r, e, w), edit_(e) {
        // Read once, when the widget is created. Qt masks the text with a character of its own
        // style, not with PasswordChar.
        if (e.PasswordChar != 0) w->setEchoMode(QLineEdit::Password);
        // textEdited fires for a person's edits and not for setText, so text copied from the model
        // does not come back as an action.
        QObject::connect(w, &QLineEdit::textEdited, w, [this](const QString& t) {
            ui::TCustomEdit* e = &edit_;
            const std::string text = t.toStdString();
            r_.Act([e, text] { e->SetText(text); });
        });
    }

    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        auto* w = static_cast<QLineEdit*>(w_.data());
        CompareText(out, w->text(), edit_.Text(), "text");
        if (w->isReadOnly() != edit_.ReadOnly())
            out.push_back(Who() + (w->isReadOnly() ? " is read-only, the model's is not"
                                                   : " is editable, the model's is read-only"));
    }

  protected:
    void Sync(ui::TProp p) override {
        auto* w = static_cast<QLineEdit*>(w_.data());
        if (p == ui::TProp::Text) {
            const QString t = QString::fromStdString(edit_.Text());
            // setText moves the cursor to the end and clears the undo history. While a person
            // types, the model reports the text the widget already shows, and skipping it keeps
            // the cursor in place.
            if (w->text() != t) w->setText(t);
        } else if (p == ui::TProp::ReadOnly) {
            w->setReadOnly(edit_.ReadOnly());
        } else if (p == ui::TProp::Other) {
            // Carries over a selection of the whole text; a partial selection is not looked at.
            if (edit_.AllSelected()) w->selectAll();
        } else if (p == ui::TProp::Color) {
            FillBackground(edit_.Color());
        } else {
            TPeer::Sync(p);
        }
    }

  private:
    ui::TCustomEdit& edit_;
};

class TMemoPeer : public TPeer {
  public:
    TMemoPeer(TQtRenderer::Impl& r, ui::TMemo& m, QPlainTextEdit* w) : TPeer(r, m, w), memo_(m) {
        // QPlainTextEdit has no signal for typed edits alone: textChanged also fires when Sync
        // sets the text, hence the test of syncing_.
        QObject::connect(w, &QPlainTextEdit::textChanged, w, [this, w] {
            if (syncing_) return;
            ui::TMemo* m = &memo_;
            const std::string text = w->toPlainText().toStdString();
            // The signal can also come without a new text, for example after a change of format,
            // and then no action is started.
            if (text != m->Text()) r_.Act([m, text] { m->SetText(text); });
        });
    }

    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        auto* w = static_cast<QPlainTextEdit*>(w_.data());
        CompareText(out, w->toPlainText(), memo_.Text(), "text");
        if (w->isReadOnly() != memo_.ReadOnly())
            out.push_back(Who() + (w->isReadOnly() ? " is read-only, the model's is not"
                                                   : " is editable, the model's is read-only"));
    }

  protected:
    void Sync(ui::TProp p) override {
        auto* w = static_cast<QPlainTextEdit*>(w_.data());
        if (p == ui::TProp::Text) {
            const QString t = QString::fromStdString(memo_.Text());
            // As with the single-line edit, setting an equal text would throw away cursor and undo
            // history.
            if (w->toPlainText() != t) w->setPlainText(t);
        } else if (p == ui::TProp::ReadOnly) {
            w->setReadOnly(memo_.ReadOnly());
        } else if (p == ui::TProp::Color) {
            FillBackground(memo_.Color());
        } else {
            TPeer::Sync(p);
        }
    }

  private:
    ui::TMemo& memo_;
};

// One peer for check boxes and radio buttons; Box is the Qt widget and Control the model's class.
// The two differ in how a click is read.
template <class Box, class Control>
class TCheckPeer : public TPeer {
  public:
    TCheckPeer(TQtRenderer::Impl& r, Control& c, Box* w) : TPeer(r, c, w), box_(c) {
        // Qt would otherwise uncheck sibling radio buttons by itself. Here the model decides which
        // of them are checked.
        if constexpr (std::is_same_v<Box, QRadioButton>) w->setAutoExclusive(false);
        QObject::connect(w, &Box::clicked, w, [this](bool checked) {
            Control* c = &box_;
            // Clicking a radio button always checks it; a check box follows the click.
            const bool value = std::is_same_v<Box, QRadioButton> ? true : checked;
            r_.Act([c, value] { c->SetChecked(value); });
            // Qt has changed the widget before the model was asked, so the model's answer is
            // copied back. Clicking a checked radio button again makes Qt uncheck it; the model is
            // told true and stays checked, and this call restores the mark.
            Sync(ui::TProp::Checked);
        });
    }

    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        const bool checked = static_cast<Box*>(w_.data())->isChecked();
        if (checked != box_.Checked())
            out.push_back(Who() + (checked ? " is checked, the model's is not"
                                           : " is not checked, the model's is"));
    }

  protected:
    void Sync(ui::TProp p) override {
        auto* w = static_cast<Box*>(w_.data());
        if (p == ui::TProp::Checked) {
            QSignalBlocker block(w);
            w->setChecked(box_.Checked());
        } else if (p == ui::TProp::Caption) {
            w->setText(QString::fromStdString(box_.Caption()));
            // Cleared after setText for the same reason as on push buttons: the text may bring a
            // shortcut with it.
            w->setShortcut(QKeySequence());
        } else if (p == ui::TProp::Color) {
        } else {
            TPeer::Sync(p);
        }
    }

  private:
    Control& box_;
};

class TComboPeer : public TPeer {
  public:
    TComboPeer(TQtRenderer::Impl& r, ui::TComboBox& c, QComboBox* w) : TPeer(r, c, w), combo_(c) {
        // A drop-down (not a drop-down list) takes typed text as well.
        w->setEditable(c.Style == ui::TComboBoxStyle::csDropDown);
        // activated fires when a person picks an item, not when code sets the index, so Sync
        // cannot trigger a selection.
        QObject::connect(w, &QComboBox::activated, w, [this](int i) {
            ui::TComboBox* c = &combo_;
            r_.Act([c, i] { c->Select(i); });
        });
        // There is a line edit only if the combo box was made editable above, so setEditable has
        // to come first.
        if (w->lineEdit()) {
            QObject::connect(w->lineEdit(), &QLineEdit::textEdited, w, [this](const QString& t) {
                ui::TComboBox* c = &combo_;
                const std::string text = t.toStdString();
                r_.Act([c, text] {
                    c->SetText(text);
                    // Typed text is reported to the handler from here, after SetText, so that the
                    // handler reads the new text.
                    if (c->OnChange) c->OnChange(c);
                });
            });
        }
    }

    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        auto* w = static_cast<QComboBox*>(w_.data());
        if (w->count() != static_cast<int>(combo_.Items().size()))
            out.push_back(Who() + " lists " + std::to_string(w->count()) + " items, the model " +
                          std::to_string(combo_.Items().size()));
        if (w->currentIndex() != combo_.ItemIndex())
            out.push_back(Who() + " has item " + std::to_string(w->currentIndex()) +
                          " chosen, the model " + std::to_string(combo_.ItemIndex()));
        // Without an editable field the shown text follows from the chosen item, which was
        // compared already.
        if (w->isEditable()) CompareText(out, w->currentText(), combo_.Text(), "text");
    }

  protected:
    void Sync(ui::TProp p) override {
        auto* w = static_cast<QComboBox*>(w_.data());
        // Clearing and refilling moves Qt's current index several times; the widget's signals are
        // held back until this copy is done.
        QSignalBlocker block(w);
        if (p == ui::TProp::Items) {
            w->clear();
            for (const auto& s : combo_.Items()) w->addItem(QString::fromStdString(s));
            // clear drops the choice and the first item added to an empty box becomes current, so
            // the model's index is set again once the list is complete.
            w->setCurrentIndex(combo_.ItemIndex());
        } else if (p == ui::TProp::ItemIndex) {
            w->setCurrentIndex(combo_.ItemIndex());
            // Changing the index replaces the text in the edit field. Typed text that matches no
            // item is put back from the model, and an equal text is left alone to spare the
            // cursor.
            if (w->isEditable() && w->currentText() != QString::fromStdString(combo_.Text()))
                w->setEditText(QString::fromStdString(combo_.Text()));
        } else if (p == ui::TProp::Color) {
        } else {
            TPeer::Sync(p);
        }
    }

  private:
    ui::TComboBox& combo_;
};

// A drop-down over the model's lookup rows. Widget index and list row are the same number, so the
// list must be complete and in the model's order.
class TLookupPeer : public TPeer {
  public:
    TLookupPeer(TQtRenderer::Impl& r, ui::TDBLookupComboBox& c, QComboBox* w)
        : TPeer(r, c, w), combo_(c) {
        QObject::connect(w, &QComboBox::activated, w, [this](int i) {
            ui::TDBLookupComboBox* c = &combo_;
            r_.Act([c, i] { c->SelectListRow(i); });
        });
    }

    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        auto* w = static_cast<QComboBox*>(w_.data());
        // The chosen rows are compared only if the counts agree, as row numbers mean nothing
        // across two different lists.
        if (w->count() != combo_.ListCount())
            out.push_back(Who() + " lists " + std::to_string(w->count()) + " rows, the model " +
                          std::to_string(combo_.ListCount()));
        else if (w->currentIndex() != combo_.KeyRow())
            out.push_back(Who() + " has row " + std::to_string(w->currentIndex()) +
                          " chosen, the model " + std::to_string(combo_.KeyRow()));
    }

  protected:
    void Sync(ui::TProp p) override {
        auto* w = static_cast<QComboBox*>(w_.data());
        QSignalBlocker block(w);
        if (p == ui::TProp::Items) {
            w->clear();
            const int n = combo_.ListCount();
            for (int i = 0; i < n; ++i) w->addItem(QString::fromStdString(combo_.ListText(i)));
            w->setCurrentIndex(combo_.KeyRow());
        } else if (p == ui::TProp::ItemIndex) {
            // The lookup list may have changed its length since it was last filled. Refilling
            // first makes sure that the key row points into the current list.
            if (w->count() != combo_.ListCount()) Sync(ui::TProp::Items);
            w->setCurrentIndex(combo_.KeyRow());
        } else if (p == ui::TProp::Color) {
        } else {
            TPeer::Sync(p);
        }
    }

  private:
    ui::TDBLookupComboBox& combo_;
};

class TGroupPeer : public TPeer {
  public:
    using TPeer::TPeer;

  protected:
    // QGroupBox reads an ampersand in its title as a shortcut mark, so the title goes through
    // PlainCaption. The colour is ignored.
    void Sync(ui::TProp p) override {
        if (p == ui::TProp::Caption)
            static_cast<QGroupBox*>(w_.data())->setTitle(PlainCaption(c_.Caption()));
        else if (p != ui::TProp::Color)
            TPeer::Sync(p);
    }
};

class TPagesPeer : public TPeer {
  public:
    TPagesPeer(TQtRenderer::Impl& r, ui::TPageControl& c, TPagesWidget* w)
        : TPeer(r, c, w), pages_(c) {}
    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        const QTabBar* tabs = static_cast<TPagesWidget*>(w_.data())->Tabs();
        if (tabs->currentIndex() != pages_.ActivePageIndex())
            out.push_back(Who() + " shows tab " + std::to_string(tabs->currentIndex()) +
                          ", the model's page is " + std::to_string(pages_.ActivePageIndex()));
    }

  protected:
    void Sync(ui::TProp p) override {
        auto* w = static_cast<TPagesWidget*>(w_.data());
        if (p == ui::TProp::ActivePage || p == ui::TProp::Children || p == ui::TProp::Layout ||
            p == ui::TProp::Font) {
            // New pages get their widgets first, through the base class, so that SyncTabs finds
            // them. The font is likewise set before the tabs are brought up to date.
            if (p == ui::TProp::Children) TPeer::Sync(p);
            if (p == ui::TProp::Font) TPeer::Sync(p);
            w->SyncTabs();
        } else if (p != ui::TProp::Color) {
            TPeer::Sync(p);
        }
    }

  private:
    ui::TPageControl& pages_;
};

class TGridPeer : public TPeer {
  public:
    TGridPeer(TQtRenderer::Impl& r, ui::TControl& c, TGridWidget* w) : TPeer(r, c, w) {}

  protected:
    void Sync(ui::TProp p) override {
        auto* w = static_cast<TGridWidget*>(w_.data());
        // Here the model wants something from the widget: an edit still open in a cell is to be
        // committed.
        if (p == ui::TProp::PendingEdit) {
            w->CommitEdit();
        } else if (p == ui::TProp::Data || p == ui::TProp::ReadOnly) {
            w->Refresh();
        } else if (p == ui::TProp::Focus) {
            TPeer::Sync(p);
            // The base class updates the grid widget, but the cells are painted on the viewport.
            w->viewport()->update();
        } else if (p == ui::TProp::Font) {
            TPeer::Sync(p);
            // The header is a widget of its own and gets the font directly.
            w->horizontalHeader()->setFont(ToQFont(c_.Font()));
        } else if (p == ui::TProp::Color) {
            // The area below the last row shows the grid's own colour (white by default).
            QPalette pal = w->palette();
            const QColor bg = ToQColor(c_.Color());
            if (bg.isValid()) {
                pal.setColor(QPalette::Base, bg);
                pal.setColor(QPalette::Window, bg);
            }
            w->setPalette(pal);
            w->viewport()->setAutoFillBackground(true);
        } else {
            TPeer::Sync(p);
        }
    }

  public:
    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        auto* w = static_cast<TGridWidget*>(w_.data());
        // The table's rows and columns as last read, against the model's now.
        const int rows = w->verticalHeader()->count(), columns = w->horizontalHeader()->count();
        const int modelRows = w->Model()->rowCount(), modelColumns = w->Model()->columnCount();
        if (rows != modelRows)
            out.push_back(Who() + " shows " + std::to_string(rows) + " rows, the model has " +
                          std::to_string(modelRows));
        if (columns != modelColumns)
            out.push_back(Who() + " shows " + std::to_string(columns) + " columns, the model has " +
                          std::to_string(modelColumns) + " visible");
        if (ui::TcxCustomGridTableView* v = w->Model()->View()) {
            const int row = v->FocusedRowIndex();
            // A negative row means that nothing is focused, and a row beyond the shown ones
            // already follows from the count mismatch above. During an edit the position is not
            // judged.
            if (row >= 0 && row < rows && columns > 0 && !w->Editing()) {
                const QRect cell = w->visualRect(w->Model()->index(row, 0));
                if (!w->viewport()->rect().intersects(cell))
                    out.push_back(Who() + " has its focused row " + std::to_string(row) +
                                  " out of view");
            }
        }
    }
};

}  // namespace

// Creates widget and peer for one control and then for its children. The first matching class
// decides, so a special class has to be tested before any base class it shares with others.
void TQtRenderer::Impl::Realize(ui::TControl& c, QWidget* parent) {
    // Makes repeated calls harmless: showing, running and grabbing a form each realize it first.
    if (c.Peer()) return;
    std::unique_ptr<TPeer> peer;
    ActFn act = Actor();
    if (auto* f = dynamic_cast<ui::TCustomForm*>(&c)) {
        peer = std::make_unique<TFormPeer>(*this, *f, new TFormWindow(*f, act));
    } else if (auto* l = dynamic_cast<ui::TLabel*>(&c)) {
        peer = std::make_unique<TLabelPeer>(*this, *l, new QLabel(parent));
    } else if (auto* t = dynamic_cast<ui::TDBText*>(&c)) {
        peer = std::make_unique<TLabelPeer>(*this, *t, new QLabel(parent));
    } else if (auto* b = dynamic_cast<ui::TBevel*>(&c)) {
        peer = std::make_unique<TPlainPeer>(*this, *b, new TBevelWidget(*b, parent));
    } else if (dynamic_cast<ui::TSpeedButton*>(&c) || dynamic_cast<ui::TToolButton*>(&c)) {
        peer = std::make_unique<TPlainPeer>(*this, c, new TSpeedButtonWidget(c, parent, act));
    } else if (auto* btn = dynamic_cast<ui::TButton*>(&c)) {
        peer = std::make_unique<TButtonPeer>(*this, *btn, new QPushButton(parent));
    } else if (auto* m = dynamic_cast<ui::TMemo*>(&c)) {
        peer = std::make_unique<TMemoPeer>(*this, *m, new QPlainTextEdit(parent));
    } else if (auto* e = dynamic_cast<ui::TCustomEdit*>(&c)) {
        peer = std::make_unique<TEditPeer>(*this, *e, new QLineEdit(parent));
    } else if (auto* cb = dynamic_cast<ui::TCheckBox*>(&c)) {
        peer = std::make_unique<TCheckPeer<QCheckBox, ui::TCheckBox>>(*this, *cb,
                                                                      new QCheckBox(parent));
    } else if (auto* rb = dynamic_cast<ui::TRadioButton*>(&c)) {
        peer = std::make_unique<TCheckPeer<QRadioButton, ui::TRadioButton>>(
            *this, *rb, new QRadioButton(parent));
    } else if (auto* co = dynamic_cast<ui::TComboBox*>(&c)) {
        peer = std::make_unique<TComboPeer>(*this, *co, new QComboBox(parent));
    } else if (auto* lk = dynamic_cast<ui::TDBLookupComboBox*>(&c)) {
        peer = std::make_unique<TLookupPeer>(*this, *lk, new QComboBox(parent));
    } else if (auto* g = dynamic_cast<ui::TGroupBox*>(&c)) {
        peer = std::make_unique<TGroupPeer>(*this, *g, new QGroupBox(parent));
    } else if (auto* pc = dynamic_cast<ui::TPageControl*>(&c)) {
        peer = std::make_unique<TPagesPeer>(*this, *pc, new TPagesWidget(*pc, parent, act));
    } else if (dynamic_cast<ui::TcxGrid*>(&c) || dynamic_cast<ui::TDBGrid*>(&c)) {
        peer = std::make_unique<TGridPeer>(*this, c, new TGridWidget(c, parent, act));
    } else if (dynamic_cast<ui::TPanel*>(&c)) {
        peer = std::make_unique<TPlainPeer>(*this, c, new TPanelWidget(c, parent));
    } else {
        // Toolbars, tab sheets and other containers: a plain widget with their colour.
        peer = std::make_unique<TPlainPeer>(*this, c, new QWidget(parent));
    }
    // The peer moves into the control, which owns it from then on; the plain pointer is kept for
    // the first copy of the state.
    TPeer* raw = peer.get();
    QWidget* w = raw->Widget();
    c.SetPeer(std::move(peer));
    raw->SyncAll();
    if (auto* wc = dynamic_cast<ui::TWinControl*>(&c)) {
        // Containers take no focus, so a click on their background leaves it with the active
        // control. Other windowed controls take it by Tab and by click.
        w->setFocusPolicy(dynamic_cast<ui::TCustomForm*>(&c) || dynamic_cast<ui::TPanel*>(&c) ||
                                  dynamic_cast<ui::TToolBar*>(&c) ||
                                  dynamic_cast<ui::TTabSheet*>(&c) ||
                                  dynamic_cast<ui::TGroupBox*>(&c)
                              ? Qt::NoFocus
                              : Qt::StrongFocus);
        // Comes last because the children need this control's widget as their parent.
        RealizeChildren(*wc);
    }
}

// Does nothing while the control itself has no widget; Realize calls this again when it gets one.
// Qt stacks new siblings on top, so later controls lie above earlier ones.
void TQtRenderer::Impl::RealizeChildren(ui::TWinControl& w) {
    QWidget* parent = widgets.count(&w) ? widgets[&w] : nullptr;
    if (!parent) return;
    for (int i = 0; i < w.ControlCount(); ++i) Realize(*w.Controls(i), parent);
}

// Moves Qt's focus to the model's active control. Nothing happens if there is none, or if its
// widget is missing or not visible.
void TQtRenderer::Impl::SyncFocus(ui::TCustomForm& form) {
    if (ui::TWinControl* a = form.ActiveControl()) {
        auto it = widgets.find(a);
        if (it != widgets.end() && it->second->isVisible())
            it->second->setFocus(Qt::OtherFocusReason);
    }
}

namespace {
// Translates a Qt key into the model's virtual key, or 0 if it has none. Both Enter keys become
// VK_RETURN; Backtab becomes VK_TAB, and HandleKey adds the Shift.
ui::WORD VirtualKey(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return ui::VK_RETURN;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return ui::VK_TAB;
        case Qt::Key_Escape:
            return ui::VK_ESCAPE;
        case Qt::Key_Backspace:
            return ui::VK_BACK;
        case Qt::Key_Space:
            return ui::VK_SPACE;
        case Qt::Key_PageUp:
            return ui::VK_PRIOR;
        case Qt::Key_PageDown:
            return ui::VK_NEXT;
        case Qt::Key_End:
            return ui::VK_END;
        case Qt::Key_Home:
            return ui::VK_HOME;
        case Qt::Key_Left:
            return ui::VK_LEFT;
        case Qt::Key_Up:
            return ui::VK_UP;
        case Qt::Key_Right:
            return ui::VK_RIGHT;
        case Qt::Key_Down:
            return ui::VK_DOWN;
        case Qt::Key_Insert:
            return ui::VK_INSERT;
        case Qt::Key_Delete:
            return ui::VK_DELETE;
        default:
            break;
    }
    // The function keys follow one another in both numberings, so F5 becomes VK_F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<ui::WORD>(ui::VK_F1 + (key - Qt::Key_F1));
    // Qt's codes for letters and digits equal the virtual key codes: Key_A is 65 in both, whether
    // or not Shift is held.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<ui::WORD>(key);
    // Punctuation ends up here. HandleKey then skips the key-down step and sends just the
    // character.
    return 0;
}
}  // namespace

// Offers a key to the form of the receiving widget, first as a key down and then as a character.
// True stops the event; false leaves it to the Qt widget, for example so that an edit inserts the
// typed letter.
bool TQtRenderer::Impl::HandleKey(QObject* receiver, QKeyEvent* e) {
    ui::TControl* control = ControlOf(receiver);
    ui::TCustomForm* form = control ? ui::GetParentForm(control) : nullptr;
    if (!form || !form->Visible()) return false;
    const auto& modals = ui::Application->ModalForms();
    // Keys for a form that lies under the innermost modal one do not reach the model.
    if (!modals.empty() && modals.back() != form) return false;
    // An in-place grid editor keeps its keys (Enter and Tab commit it).
    auto* rw = qobject_cast<QWidget*>(receiver);
    // Qt places a cell editor in the viewport of the item view, so the view is the editor's
    // grandparent. The editor is not in the map, which sets it apart from controls.
    if (rw && !controls.count(rw) && rw->parentWidget() &&
        qobject_cast<QAbstractItemView*>(rw->parentWidget()->parentWidget()))
        return false;
    const ui::WORD vk = VirtualKey(e->key());
    ui::TShiftState shift = 0;
    if (e->modifiers() & Qt::ShiftModifier) shift |= ui::ssShift;
    if (e->modifiers() & Qt::ControlModifier) shift |= ui::ssCtrl;
    if (e->modifiers() & Qt::AltModifier) shift |= ui::ssAlt;
    // Qt reports Shift+Tab as a key of its own, while the model expects Tab with Shift.
    if (e->key() == Qt::Key_Backtab) shift |= ui::ssShift;
    // Read before the dispatch, which may move the focus: what counts is the control that the key
    // was meant for.
    ui::TWinControl* target = form->ActiveControl();
    // Grids have no native key handling worth keeping: the model moves their cells.
    const bool grid = dynamic_cast<ui::TcxGrid*>(target) || dynamic_cast<ui::TDBGrid*>(target);
    bool consumed = false;
    const QString text = e->text();
    Act([&] {
        if (vk) consumed = form->DispatchKeyDown(vk, shift, grid);
        // A plain "a" arrives as key 65 and then as the character. Ctrl+A stops after the key
        // down, and so do arrows, which carry no text.
        if (consumed || (shift & (ui::ssCtrl | ui::ssAlt)) || text.isEmpty()) return;
        const wchar_t ch = static_cast<wchar_t>(text.at(0).unicode());
        consumed = form->DispatchKeyPress(ch, grid);
    });
    // The key may have changed the active control, as Tab does, so Qt's focus follows the model.
    SyncFocus(*form);
    // Keys for a grid are stopped even if the model made no use of them, or Qt's table would move
    // its own current cell.
    return consumed || grid;
}

// Sees events before their receivers do; returning true keeps an event from its widget.
bool TQtRenderer::Impl::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress: {
            // An ignored key travels on to the receiver's parents: it reached the model at
            // the first receiver already.
            auto* w = qobject_cast<QWidget*>(o);
            // Qt delivers a key to the window object before the focus widget. That object is no
            // widget, so this pointer is null then and the key is handled at the widget.
            auto* previous = qobject_cast<QWidget*>(lastReceiver.data());
            // The address alone does not prove that it is the same key, as a later event may reuse
            // it. The receiver must also be an ancestor of the one that was served. lastReceiver
            // stays unchanged, so further ancestors are skipped too.
            if (e == lastKey && w && previous && w != previous && w->isAncestorOf(previous))
                return false;
            lastKey = e;
            lastReceiver = o;
            return HandleKey(o, static_cast<QKeyEvent*>(e));
        }
        case QEvent::FocusIn: {
            ui::TControl* c = ControlOf(o);
            auto* wc = dynamic_cast<ui::TWinControl*>(c);
            ui::TCustomForm* form = c ? ui::GetParentForm(c) : nullptr;
            // An already active control means that the focus change came from the model, through
            // SyncFocus, and must not be sent back.
            if (!wc || !form || wc == form || form->ActiveControl() == wc || !wc->CanFocus()) break;
            Act([form, wc] { form->FocusControl(wc); });
            // The model may have refused (an exit event failed): follow it.
            QTimer::singleShot(0, this, [this, ref = ui::TRef<ui::TCustomForm>(form)] {
                // Runs after Qt has finished its own focus change. The reference yields null if
                // the form was destroyed in the meantime.
                if (ui::TCustomForm* f = ref.get()) SyncFocus(*f);
            });
            break;
        }
        case QEvent::ContextMenu: {
            ui::TControl* c = ControlOf(o);
            // Uses the nearest popup menu, starting at the control and going up through its
            // parents.
            for (ui::TControl* x = c; x; x = x->Parent()) {
                if (ui::TPopupMenu* menu = x->PopupMenu()) {
                    const QPoint pos = static_cast<QContextMenuEvent*>(e)->globalPos();
                    Act([menu, pos] { menu->Popup(pos.x(), pos.y()); });
                    // Keeps Qt from opening a menu of its own as well, such as the one of a line
                    // edit. Without a model menu Qt's stays available.
                    return true;
                }
            }
            break;
        }
        default:
            break;
    }
    return false;
}

// --------------------------------------------------------------------------- renderer

TQtRenderer::TQtRenderer()
    : impl_(std::make_unique<Impl>()), previous_(ui::Application->UserInterface()) {
    // The interface used until now was saved in previous_ by the initializer, which has to happen
    // before this call.
    ui::Application->SetUserInterface(this);
    // One look on every desktop: the Fusion style draws the controls the same everywhere.
    if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0)
        QApplication::setStyle("Fusion");
    // Keys, focus and context menus of every widget pass the renderer first (also those of
    // a widget's inner parts, such as a grid's viewport).
    qApp->installEventFilter(impl_.get());
}

TQtRenderer::~TQtRenderer() {
    // Controls outlive the renderer: take their widgets away now, so that no peer refers to
    // a renderer that is gone. The model then runs headless again.
    std::vector<ui::TControl*> realised;
    // Works on a copy, because each removed peer erases its entry from the map being read.
    for (const auto& entry : impl_->widgets)
        realised.push_back(const_cast<ui::TControl*>(entry.first));
    // The order is arbitrary. If a parent's widget goes first, Qt deletes the child widgets with
    // it, and their peers find a null pointer.
    for (ui::TControl* c : realised) c->SetPeer(nullptr);
    ui::Application->SetUserInterface(previous_);
}

void TQtRenderer::Realize(ui::TCustomForm& form) {
    impl_->Realize(form, nullptr);
}

// Null for a control that has no peer.
QWidget* TQtRenderer::WidgetOf(const ui::TControl* control) const {
    auto it = impl_->widgets.find(control);
    return it == impl_->widgets.end() ? nullptr : it->second;
}

// Renders the form into an image. The window need not be on the screen for this.
QImage TQtRenderer::Grab(ui::TCustomForm& form) {
    Realize(form);
    QWidget* w = WidgetOf(&form);
    // Lets pending events take effect before the picture is taken.
    QCoreApplication::processEvents();
    return w->grab().toImage();
}

namespace {
// Designed and default positions use the form's own coordinates; other positions are centred on
// the primary screen without its task bars. An area of 1920 by 1040 at the origin has its centre
// at (959,519), so a 400 by 300 window goes to (759,369).
void Place(QWidget* w, ui::TCustomForm& form) {
    if (form.Position() == ui::TPosition::poDesigned ||
        form.Position() == ui::TPosition::poDefault) {
        w->move(form.Left(), form.Top());
        return;
    }
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}
}  // namespace

// Shows the form and does not return until it has finished or is destroyed. Calls may nest, each
// with its own loop.
void TQtRenderer::RunModal(ui::TCustomForm& form) {
    Realize(form);
    auto* w = static_cast<TFormWindow*>(WidgetOf(&form));
    // The form can be destroyed while the loop runs, so after the loop it is tested through this
    // reference.
    ui::TRef<ui::TCustomForm> ref = &form;
    // Must come before show, since Qt does not apply a new modality to a window that is already
    // visible.
    w->setWindowModality(Qt::ApplicationModal);
    Place(w, form);
    w->show();
    w->raise();
    w->activateWindow();
    impl_->SyncFocus(form);
    // Showing and focusing can run handlers that finish the form. Its loop is not registered yet,
    // so nobody would end it if it were started now.
    if (form.ModalFinished()) return;
    QEventLoop loop;
    impl_->loops[&form] = &loop;
    if (OnModalShown) {
        // The zero timer fires inside the loop below, and is dropped with the loop if that ends
        // first.
        QTimer::singleShot(0, &loop, [this, ref] {
            if (ui::TCustomForm* f = ref.get()) {
                OnModalShown(*f);
                // The callback does not run through Act, so a form that it has finished must be
                // looked for here.
                impl_->CheckModal();
            }
        });
    }
    loop.exec();
    // For a destroyed form FormDestroying has already erased the entry, and the address must not
    // be used as a key again.
    if (ref) impl_->loops.erase(&form);
}

// A handler in OnSaveDialog replaces the native dialog entirely. Cancelling the native one gives
// an empty string.
std::string TQtRenderer::SaveFileName(const ui::TSaveDialogRequest& request) {
    if (OnSaveDialog) return OnSaveDialog(request);
    const QString name = QFileDialog::getSaveFileName(
        QApplication::activeWindow(), QString::fromStdString(request.Title),
        QString::fromStdString(request.FileName), QString::fromStdString(request.Filter));
    return name.toStdString();
}

// Returns the model's result code for the chosen button. A handler in OnMessageBox answers in
// place of the dialog.
int TQtRenderer::MessageBox(const ui::TMessageBoxRequest& box) {
    if (OnMessageBox) return OnMessageBox(box);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.Type) {
        case ui::TMsgDlgType::mtWarning:
            icon = QMessageBox::Warning;
            break;
        case ui::TMsgDlgType::mtError:
            icon = QMessageBox::Critical;
            break;
        case ui::TMsgDlgType::mtInformation:
            icon = QMessageBox::Information;
            break;
        case ui::TMsgDlgType::mtConfirmation:
            icon = QMessageBox::Question;
            break;
        default:
            break;
    }
    QMessageBox mb(icon, QString::fromStdString(box.Caption), QString::fromStdString(box.Text),
                   QMessageBox::NoButton, QApplication::activeWindow());
    // Pairs each button with its result code, since the buttons are custom ones without Qt's
    // standard codes.
    std::vector<std::pair<QAbstractButton*, int>> answers;
    // Adds a button only if the request asks for it, and makes it the default if its result is the
    // requested default answer. The role lets the style arrange the buttons, so the order of these
    // calls need not be the order on screen.
    auto add = [&](ui::TMsgDlgBtn b, const char* text, QMessageBox::ButtonRole role) {
        if (!(box.Buttons & b)) return;
        QPushButton* button = mb.addButton(QString::fromUtf8(text), role);
        answers.emplace_back(button, ui::ButtonResult(b));
        if (ui::ButtonResult(b) == box.DefaultAnswer) mb.setDefaultButton(button);
    };
    add(ui::mbYes, "Sim", QMessageBox::YesRole);
    add(ui::mbNo, "Não", QMessageBox::NoRole);
    add(ui::mbOK, "OK", QMessageBox::AcceptRole);
    add(ui::mbCancel, "Cancelar", QMessageBox::RejectRole);
    // Escape answers as cautiously as the box allows.
    const int cautious = (box.Buttons & ui::mbCancel) ? ui::mrCancel
                         : (box.Buttons & ui::mbNo)   ? ui::mrNo
                                                      : ui::mrOk;
    for (auto& [button, answer] : answers)
        if (answer == cautious) mb.setEscapeButton(button);
    mb.exec();
    for (auto& [button, answer] : answers)
        if (mb.clickedButton() == button) return answer;
    // Reached if none of the listed buttons was clicked, for example if none was requested and
    // QMessageBox supplied its own OK.
    return cautious;
}

// Builds a temporary Qt menu from the model's items and blocks until it closes. The position is in
// screen coordinates.
void TQtRenderer::PopupMenu(ui::TPopupMenu& menu, int x, int y) {
    QMenu qm;
    // A std::function, so that the lambda can call itself for submenus.
    std::function<void(QMenu&, ui::TMenuItem*)> fill = [&](QMenu& into, ui::TMenuItem* parent) {
        for (int i = 0; i < parent->Count(); ++i) {
            ui::TMenuItem* item = parent->Items(i);
            if (!item->Visible()) continue;
            if (item->IsLine()) {
                into.addSeparator();
                continue;
            }
            QString text = QString::fromStdString(item->Caption());
            // Qt shows what follows a tab in the shortcut column. This is display only and
            // registers no key.
            if (item->ShortCut())
                text += "\t" + QString::fromStdString(ui::ShortCutToText(item->ShortCut()));
            if (item->Count() > 0) {
                QMenu* sub = into.addMenu(text);
                fill(*sub, item);
                continue;
            }
            QAction* a = into.addAction(text);
            a->setEnabled(item->Enabled());
            // Qt draws a check mark for checkable actions alone. Changing the mark is left to the
            // model, as this menu is discarded after use.
            a->setCheckable(item->Checked());
            a->setChecked(item->Checked());
            // Leads from the chosen action back to its model item. The void pointer must be cast
            // back to this same type below.
            a->setData(QVariant::fromValue<void*>(item));
        }
    };
    fill(qm, menu.Items());
    QAction* chosen = qm.exec(QPoint(x, y));
    // Null when the menu was dismissed without a choice.
    if (!chosen) return;
    ui::TRef<ui::TMenuItem> item = static_cast<ui::TMenuItem*>(chosen->data().value<void*>());
    // The click runs after the menu has closed. The reference skips it if the item no longer
    // exists by then.
    impl_->Act([item] {
        if (ui::TMenuItem* i = item.get()) i->Click();
    });
}

void TQtRenderer::FormShown(ui::TCustomForm& form) {
    Realize(form);
    QWidget* w = WidgetOf(&form);
    // The same window may have been used for a modal run before, so the modality is reset before
    // it is shown.
    w->setWindowModality(Qt::NonModal);
    Place(w, form);
    w->show();
    impl_->SyncFocus(form);
}

void TQtRenderer::FormHidden(ui::TCustomForm& form) {
    if (QWidget* w = WidgetOf(&form)) w->hide();
}

void TQtRenderer::FormDestroying(ui::TCustomForm& form) {
    auto it = impl_->loops.find(&form);
    if (it != impl_->loops.end()) {
        // Without this RunModal would go on waiting for a form that no longer exists. The entry is
        // removed here because RunModal leaves it alone once its reference is null.
        it->second->quit();
        impl_->loops.erase(it);
    }
    if (auto* w = static_cast<TFormWindow*>(WidgetOf(&form))) w->allowClose = true;
}

// Lists where visible forms differ from the model, after pending paints and timers have been
// worked off. An empty list means that the peers found no difference.
std::vector<std::string> TQtRenderer::Mismatches() {
    for (const auto& entry : impl_->widgets)
        if (auto* grid = dynamic_cast<TGridWidget*>(entry.second)) {
            grid->viewport()->update();
            grid->horizontalHeader()->viewport()->update();
        }
    ProcessMessages();
    std::vector<std::string> out;
    for (const auto& [control, widget] : impl_->widgets) {
        const ui::TCustomForm* form = ui::GetParentForm(control);
        QWidget* window = form ? WidgetOf(form) : nullptr;
        // Leaves out controls without a form, and forms that the model or the window system keeps
        // hidden.
        if (window == nullptr || !form->Visible() || !window->isVisible()) continue;
        if (auto* peer = dynamic_cast<TPeer*>(control->Peer())) peer->Compare(out);
    }
    // The map has no fixed order, so sorting makes the lists of two runs comparable.
    std::sort(out.begin(), out.end());
    return out;
}

void TQtRenderer::ProcessMessages() {
    // Paint and timer events only: input stays queued until the operation is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TQtRenderer::CursorChanged(ui::TCursor cursor) {
    // Only the hourglass is told apart; any other cursor counts as the normal one. Two hourglass
    // reports in a row push one override, and the next other cursor removes it.
    const bool wait = cursor == ui::TCursor::crHourGlass;
    if (wait == impl_->waitCursor) return;
    impl_->waitCursor = wait;
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

}  // namespace qtr
