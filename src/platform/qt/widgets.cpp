/*
 * Draws the model's controls with Qt widgets and turns mouse and window events back into calls on
 * the model. Each widget holds a reference to its control and reads the control's state when it
 * paints, so a repaint is enough to show most changes; the page tabs and the grid also need
 * SyncTabs and Refresh. Calls that stand for a person's action go through the function passed in
 * as act, which the caller supplies. Grids stack three layers: TGridModel maps table sections to
 * visible columns, the delegate paints and edits cells, and TGridWidget interprets clicks and
 * keeps widths and scrolling in step.
 */
#include "platform/qt/widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolTip>

#include "platform/qt/renderer.h"

namespace qtr {

// The two special colours become an invalid QColor rather than black, so a caller can test
// isValid() and leave the background alone, as TPanelWidget::paintEvent does.
QColor ToQColor(ui::TColor c) {
    if (c == ui::clNone || c == ui::clDefault) return {};
    const ui::TColor rgb = ui::ColorToRGB(c);
    return QColor(ui::GetRValue(rgb), ui::GetGValue(rgb), ui::GetBValue(rgb));
}

QFont ToQFont(const ui::TFont& f) {
    QFont q(FontFamily(f.Name));
    // Sizes below 6, including zero and negative ones, become 6 points, since Qt rejects a point
    // size that is not positive.
    q.setPointSize(std::max(6, f.Size));
    q.setBold(f.Bold());
    q.setItalic((f.Style & ui::fsItalic) != 0);
    q.setUnderline((f.Style & ui::fsUnderline) != 0);
    return q;
}

// Builds rich text in which the accelerator letter is underlined: "&Novo" gives "<u>N</u>ovo" and
// "A && B" gives "A&nbsp;&amp;&nbsp;B". Every character is escaped on its own, so a caption
// containing "<" is shown as typed instead of being read as a tag. An ampersand at the very end
// has no letter to mark and is shown as itself.
QString AccelRichText(const std::string& caption) {
    QString out;
    const QString s = QString::fromStdString(caption);
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) {
            if (s[i + 1] == '&') {
                out += "&amp;";
                ++i;
                continue;
            }
            out += "<u>" + QString(s[i + 1]).toHtmlEscaped() + "</u>";
            ++i;
            continue;
        }
        out += QString(s[i]).toHtmlEscaped();
    }
    // Keeps runs of spaces and prevents wrapping. Doing this last is sound because neither the
    // tags nor the escapes added above contain a space.
    return out.replace(" ", "&nbsp;");
}

// Ampersands that survive the stripping are doubled, because Qt would otherwise take a single one
// in a tab's text as a mnemonic mark and hide it.
QString PlainCaption(const std::string& caption) {
    return QString::fromStdString(ui::StripAccel(caption)).replace("&", "&&");
}

// ------------------------------------------------------------------------- TFormWindow

TFormWindow::TFormWindow(ui::TCustomForm& form, ActFn act) : form_(form), act_(std::move(act)) {
    // Closing must leave the widget alive, since the same window is shown again when its form is.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TFormWindow::closeEvent(QCloseEvent* e) {
    // With allowClose set the window closes without asking the form. Otherwise the event is
    // refused first, so the window stays up unless the form's own Close leads to hiding it.
    if (allowClose) {
        e->accept();
        return;
    }
    // The close box asks the form, which decides through its close events.
    e->ignore();
    act_([this] { form_.Close(); });
}

void TFormWindow::reject() {
    // Escape reaches the form's key handling instead of closing the dialog behind its back.
}

void TFormWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // Passes on a size the form does not have yet. A resize that began in the form arrives here
    // with equal sizes and stops, which keeps the two from resizing each other in turn.
    if (width() != form_.ClientWidth() || height() != form_.ClientHeight())
        form_.SetClientSize(width(), height());
}

// ------------------------------------------------------------------------------ panels

TPanelWidget::TPanelWidget(ui::TControl& control, QWidget* parent)
    : QWidget(parent), control_(control) {}

namespace {
// Lights the top and left edges and darkens the bottom and right ones for a raised look, and swaps
// the two pens for a lowered one. The second pair is drawn last and so owns the corners it shares
// with the first.
void DrawBevel(QPainter& p, QRect r, ui::TBevelCut cut) {
    if (cut == ui::TBevelCut::bvNone) return;
    const QColor light(255, 255, 255), dark(160, 160, 160);
    const bool raised = cut == ui::TBevelCut::bvRaised;
    p.setPen(raised ? light : dark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(raised ? dark : light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}
}  // namespace

void TPanelWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor bg = ToQColor(control_.Color());
    // A panel without a colour of its own paints no background, so whatever Qt has put behind it
    // stays visible.
    if (bg.isValid()) p.fillRect(rect(), bg);
    if (auto* panel = dynamic_cast<ui::TPanel*>(&control_)) {
        QRect r = rect().adjusted(0, 0, -1, -1);
        DrawBevel(p, r, panel->BevelOuter());
        // The inner bevel moves in by one pixel when an outer one was drawn; without an outer
        // bevel it sits on the edge itself.
        if (panel->BevelOuter() != ui::TBevelCut::bvNone) r.adjust(1, 1, -1, -1);
        DrawBevel(p, r, panel->BevelInner());
        if (!panel->Caption().empty()) {
            p.setFont(ToQFont(panel->Font()));
            p.setPen(ToQColor(panel->Font().Color));
            p.drawText(rect(), Qt::AlignCenter,
                       QString::fromStdString(ui::StripAccel(panel->Caption())));
        }
    }
}

TBevelWidget::TBevelWidget(ui::TBevel& bevel, QWidget* parent) : QWidget(parent), bevel_(bevel) {
    // A bevel is decoration: mouse events pass through it to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevelWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool lowered = bevel_.Style() == ui::TBevelStyle::bsLowered;
    const QColor first = lowered ? QColor(128, 128, 128) : Qt::white;
    const QColor second = lowered ? Qt::white : QColor(128, 128, 128);
    const QRect r = rect();
    // Each rule is two pixels thick, one pen beside the other, which gives the engraved or
    // embossed look. The second line lies at y + 1, so a rule on the bottom edge has to start one
    // pixel early: in a bevel 20 high bottom() is 19, and the rule covers rows 18 and 19. vline
    // works the same way for columns.
    auto hline = [&](int y) {
        p.setPen(first);
        p.drawLine(r.left(), y, r.right(), y);
        p.setPen(second);
        p.drawLine(r.left(), y + 1, r.right(), y + 1);
    };
    auto vline = [&](int x) {
        p.setPen(first);
        p.drawLine(x, r.top(), x, r.bottom());
        p.setPen(second);
        p.drawLine(x + 1, r.top(), x + 1, r.bottom());
    };
    switch (bevel_.Shape()) {
        case ui::TBevelShape::bsTopLine:
            hline(r.top());
            break;
        case ui::TBevelShape::bsBottomLine:
            hline(r.bottom() - 1);
            break;
        case ui::TBevelShape::bsLeftLine:
            vline(r.left());
            break;
        case ui::TBevelShape::bsRightLine:
            vline(r.right() - 1);
            break;
        case ui::TBevelShape::bsSpacer:
            break;
        case ui::TBevelShape::bsBox:
        case ui::TBevelShape::bsFrame:
            p.setPen(first);
            // drawRect's outline reaches one pixel past the rectangle's width and height. In a 100
            // by 50 bevel the first outline spans 0 to 98 and 0 to 48, and the second 1 to 99 and
            // 1 to 49, so the pair fills the widget exactly with a one-pixel offset.
            p.drawRect(r.adjusted(0, 0, -2, -2));
            p.setPen(second);
            p.drawRect(r.adjusted(1, 1, -1, -1));
            break;
    }
}

// ----------------------------------------------------------------------- speed buttons

TSpeedButtonWidget::TSpeedButtonWidget(ui::TControl& control, QWidget* parent, ActFn act)
    : QWidget(parent), control_(control), act_(std::move(act)) {
    setAttribute(Qt::WA_Hover);
}

// Serves both speed buttons and toolbar buttons, telling them apart by dynamic_cast. The order is
// separator, frame, glyph, then caption; a separator returns early and has neither frame nor text,
// and just the divider style draws a line.
void TSpeedButtonWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    auto* tool = dynamic_cast<ui::TToolButton*>(&control_);
    if (tool && tool->IsSeparator()) {
        if (tool->Style() == ui::TToolButtonStyle::tbsDivider) {
            p.setPen(QColor(180, 180, 180));
            p.drawLine(r.center().x(), r.top() + 3, r.center().x(), r.bottom() - 3);
        }
        return;
    }
    auto* speed = dynamic_cast<ui::TSpeedButton*>(&control_);
    const bool enabled = control_.EnabledInTree();
    const bool flat = speed ? speed->Flat() : true;
    // Sunken means either latched down in the model or held by the mouse with the pointer over the
    // button.
    const bool down = (speed && speed->Down()) || (pressed_ && hover_);
    // A flat button gets its frame while hovered or down, a non-flat one at all times, and a
    // disabled one never.
    if (enabled && (down || hover_ || !flat)) {
        // The half-pixel inset puts the one-pixel pen on pixel centres; on whole coordinates
        // antialiasing would smear it over two pixels.
        QRectF frame = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QColor(down ? 110 : 160, down ? 130 : 175, down ? 170 : 205));
        p.setBrush(down ? QColor(204, 220, 240) : QColor(232, 240, 250));
        p.drawRoundedRect(frame, 3, 3);
    }
    ui::TGlyph glyph = speed ? speed->Glyph() : ui::TGlyph{};
    if (tool) {
        // Tool buttons take their image from the toolbar's image list.
        if (auto* bar = dynamic_cast<ui::TToolBar*>(tool->Parent()); bar && bar->Images)
            glyph = bar->Images->Get(tool->ImageIndex);
    }
    const bool glyphTop = !speed || speed->Layout() == ui::TButtonLayout::blGlyphTop;
    QPixmap pm;
    // A glyph above the caption leaves 18 pixels for the text and stays between 12 and 20: a
    // button 36 high gets 18, one 24 high gets 12, one 50 high gets 20. A glyph beside the caption
    // may use the height less 6, up to 16. The size applies to stock glyphs; an image loaded from
    // a file is drawn at its own size.
    const int gs =
        glyphTop ? std::min(20, std::max(12, r.height() - 18)) : std::min(16, r.height() - 6);
    if (!glyph.Stock.empty())
        pm = StockGlyph(glyph.Stock, gs, enabled);
    else if (!glyph.File.empty())
        pm = QPixmap(QString::fromStdString(glyph.File));
    const QString caption = QString::fromStdString(ui::StripAccel(control_.Caption()));
    QFont font = ToQFont(control_.Font());
    p.setFont(font);
    const QColor textColor = enabled ? ToQColor(control_.Font().Color) : QColor(150, 150, 150);
    // A pressed button moves its glyph and caption one pixel right and down.
    const int shift = down ? 1 : 0;
    QRect textRect;
    // Glyph and caption are centred as one block with a one-pixel gap. With height 44, a 20-pixel
    // glyph and a 15-pixel line, total is 36, the glyph starts at 4 and the text at 25.
    if (!pm.isNull() && !caption.isEmpty() && glyphTop) {
        const int th = QFontMetrics(font).height();
        const int total = pm.height() + 1 + th;
        const int top = (r.height() - total) / 2 + shift;
        p.drawPixmap((r.width() - pm.width()) / 2 + shift, top, pm);
        textRect = QRect(shift, top + pm.height() + 1, r.width(), th);
    } else if (!pm.isNull() && !caption.isEmpty()) {
        // The same idea sideways, with a 4-pixel gap: for width 100, a 16-pixel glyph and 40
        // pixels of text, the glyph starts at 20 and the text rectangle at 40.
        const int tw = QFontMetrics(font).horizontalAdvance(caption);
        const int left = (r.width() - pm.width() - 4 - tw) / 2 + shift;
        p.drawPixmap(left, (r.height() - pm.height()) / 2 + shift, pm);
        textRect = QRect(left + pm.width() + 4, shift, tw + 2, r.height());
    } else if (!pm.isNull()) {
        p.drawPixmap((r.width() - pm.width()) / 2 + shift, (r.height() - pm.height()) / 2 + shift,
                     pm);
    } else {
        textRect = r.translated(shift, shift);
    }
    if (!textRect.isNull() && !caption.isEmpty()) {
        p.setPen(textColor);
        // The accelerator letter is underlined.
        const std::string raw = control_.Caption();
        QString shown;
        // Index of the accelerator letter in the shown text, not in the raw caption: "Sal&var" is
        // shown as "Salvar" with index 3. A doubled ampersand shows one and sets no index, and -1
        // means no underline.
        int accelPos = -1;
        const QString q = QString::fromStdString(raw);
        for (int i = 0; i < q.size(); ++i) {
            if (q[i] == '&' && i + 1 < q.size()) {
                if (q[i + 1] != '&') accelPos = shown.size();
                shown += q[i + 1];
                ++i;
            } else {
                shown += q[i];
            }
        }
        const QFontMetrics fm(font);
        const int tw = fm.horizontalAdvance(shown);
        const int x = textRect.left() + (textRect.width() - tw) / 2;
        // drawText takes a baseline, not a top edge. With height 20, ascent 12 and descent 4 the
        // baseline is 14 below the top, so the letters occupy 2 to 18 and are centred.
        const int y = textRect.top() + (textRect.height() + fm.ascent() - fm.descent()) / 2;
        p.drawText(x, y, shown);
        if (accelPos >= 0) {
            // The width of the text before the letter gives the start of the underline, so it
            // stays right in proportional fonts.
            const int ux = x + fm.horizontalAdvance(shown.left(accelPos));
            const int uw = fm.horizontalAdvance(shown.mid(accelPos, 1));
            p.drawLine(ux, y + 2, ux + uw - 1, y + 2);
        }
    }
}

void TSpeedButtonWidget::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}
void TSpeedButtonWidget::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}
// A hidden button gets no leave event: a window closed from its toolbar would otherwise
// show that button hovered when it opens again.
void TSpeedButtonWidget::hideEvent(QHideEvent*) {
    hover_ = false;
    pressed_ = false;
}
void TSpeedButtonWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && control_.EnabledInTree()) {
        pressed_ = true;
        // A press proves the pointer is here, so the sunken look does not depend on an enter event
        // having come first.
        hover_ = true;
        update();
    }
}
// A click needs the press to have begun on this button, the release to fall inside it, and the
// control to be still enabled at that moment. Dragging off before letting go cancels it.
void TSpeedButtonWidget::mouseReleaseEvent(QMouseEvent* e) {
    const bool click = pressed_ && rect().contains(e->position().toPoint()) &&
                       e->button() == Qt::LeftButton && control_.EnabledInTree();
    // Reset before the click is delivered, because its handler may run a nested event loop, during
    // which the button would otherwise stay drawn as pressed.
    pressed_ = false;
    update();
    if (click) {
        ui::TControl* c = &control_;
        act_([c] { c->Click(); });
    }
}

// ----------------------------------------------------------------------- page control

TPagesWidget::TPagesWidget(ui::TPageControl& pages, QWidget* parent, ActFn act)
    : QWidget(parent), pages_(pages), tabs_(new QTabBar(this)), act_(std::move(act)) {
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    QObject::connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        // Qt also emits currentChanged when the code itself adds, removes or selects tabs. While
        // SyncTabs runs, syncing_ keeps those signals from being taken for a person's choice.
        if (syncing_ || i < 0 || i >= pages_.PageCount()) return;
        ui::TTabSheet* page = pages_.Pages(i);
        act_([this, page] { pages_.SelectPage(page); });
        // Qt has already moved to the clicked tab. Reading the active page back from the model
        // returns the bar to the old tab if the page did not change.
        SyncTabs();
    });
}

// Makes the tab bar match the model. Tab i always stands for page i: surplus tabs go from the end,
// and the rest are renamed in place.
void TPagesWidget::SyncTabs() {
    syncing_ = true;
    while (tabs_->count() > pages_.PageCount()) tabs_->removeTab(tabs_->count() - 1);
    for (int i = 0; i < pages_.PageCount(); ++i) {
        const QString text = PlainCaption(pages_.Pages(i)->Caption());
        if (i >= tabs_->count())
            tabs_->addTab(text);
        else
            tabs_->setTabText(i, text);
        // A hidden page keeps its tab, merely invisible, because removing it would shift the
        // indexes that the currentChanged handler uses to find pages.
        tabs_->setTabVisible(i, pages_.Pages(i)->TabVisible);
    }
    tabs_->setCurrentIndex(pages_.ActivePageIndex());
    tabs_->setFont(ToQFont(pages_.Font()));
    syncing_ = false;
    update();
}

void TPagesWidget::resizeEvent(QResizeEvent*) {
    tabs_->setGeometry(2, 0, width() - 4, ui::TPageControl::kTabHeight);
}

void TPagesWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The frame starts on the last row of the tab strip, so the tabs touch it. Its outline ends at
    // kTabHeight - 1 + height() - kTabHeight, which is height() - 1, the widget's last row.
    const QRect frame(0, ui::TPageControl::kTabHeight - 1, width() - 1,
                      height() - ui::TPageControl::kTabHeight);
    p.fillRect(frame, palette().color(QPalette::Window));
    p.setPen(QColor(170, 170, 170));
    p.drawRect(frame);
}

// ------------------------------------------------------------------------------ grids

ui::TcxCustomGridTableView* TGridModel::View() const {
    // Null when the control is another kind of grid or has no active view; the methods below then
    // try DBGrid(). The view is looked up on each call, so a change of active view needs no notice
    // here.
    auto* g = dynamic_cast<ui::TcxGrid*>(&grid_);
    return g ? g->ActiveView() : nullptr;
}

// Sections count visible columns alone, so a section number is not a column number. Gives null for
// a section out of range or a grid without a view.
ui::TcxGridColumn* TGridModel::CxColumn(int section) const {
    ui::TcxCustomGridTableView* v = View();
    if (!v) return nullptr;
    const auto cols = v->VisibleColumns();
    return section >= 0 && section < static_cast<int>(cols.size())
               ? cols[static_cast<size_t>(section)]
               : nullptr;
}

// Turns a section into a column index by skipping hidden columns, or gives -1. With columns A,
// hidden B and C, section 1 passes A, skips B and returns index 2.
int TGridModel::DBColumn(int section) const {
    ui::TDBGrid* g = DBGrid();
    if (!g) return -1;
    int n = 0;
    for (int i = 0; i < g->ColumnCount(); ++i) {
        if (!g->Columns(i)->Visible) continue;
        if (n++ == section) return i;
    }
    return -1;
}

int TGridModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means Qt is asking for children of a cell, and a table has none.
    if (parent.isValid()) return 0;
    if (ui::TcxCustomGridTableView* v = View()) return v->RowCount();
    if (ui::TDBGrid* g = DBGrid()) return g->RowCount();
    return 0;
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    if (ui::TcxCustomGridTableView* v = View()) return static_cast<int>(v->VisibleColumns().size());
    if (ui::TDBGrid* g = DBGrid()) {
        int n = 0;
        for (int i = 0; i < g->ColumnCount(); ++i) n += g->Columns(i)->Visible ? 1 : 0;
        return n;
    }
    return 0;
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
    // Just the text comes from here; colours, fonts and alignment are fetched by the delegate when
    // it paints.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (ui::TcxCustomGridTableView* v = View()) {
        ui::TcxGridColumn* c = CxColumn(index.column());
        return c ? QString::fromStdString(v->CellText(index.row(), c)) : QVariant();
    }
    if (ui::TDBGrid* g = DBGrid()) {
        const int c = DBColumn(index.column());
        return c >= 0 ? QString::fromStdString(g->CellText(index.row(), c)) : QVariant();
    }
    return {};
}

QVariant TGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        if (ui::TcxGridColumn* c = CxColumn(section)) return QString::fromStdString(c->Caption());
        if (ui::TDBGrid* g = DBGrid(); g && DBColumn(section) >= 0)
            return QString::fromStdString(g->Columns(DBColumn(section))->Title.Caption);
    }
    return {};
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (ui::TcxCustomGridTableView* v = View()) {
        ui::TcxGridColumn* c = CxColumn(index.column());
        auto* props = c ? c->PropertiesFor(v->Rows(index.row())) : nullptr;
        // A button editor takes typed text unless it is read-only (its buttons stay
        // clickable beside the text).
        auto* buttons = dynamic_cast<ui::TcxButtonEditProperties*>(props);
        // Check boxes are left out because a click toggles them without an editor. The view has
        // the last word through CanEditCell. Cells of a TDBGrid never get the editable flag.
        const bool textEditor = props && !dynamic_cast<ui::TcxCheckBoxProperties*>(props) &&
                                (!buttons || !buttons->ReadOnly);
        if (c && textEditor && v->CanEditCell(index.row(), c)) f |= Qt::ItemIsEditable;
    }
    return f;
}

namespace {

// Width in pixels of one editor button. Painting, the text editor's geometry, the hint lookup and
// the click test all compute with it, so buttons react exactly where they are drawn.
constexpr int kButtonWidth = 18;

// Header painted with the column's header style and alignment.
class THeader : public QHeaderView {
  public:
    THeader(TGridModel* model, QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent), model_(model) {
        // Without this the header emits no sectionClicked, and the title clicks connected in
        // TGridWidget's constructor would not arrive.
        setSectionsClickable(true);
        setHighlightSections(false);
    }

    // The whole caption when the column is too narrow to show it; empty when it fits.
    QString CaptionCut(int section) const {
        const QString text =
            model_->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        // The 8 pixels are the 4-pixel margins that paintSection leaves on each side: a section 60
        // wide has room for 52. Both places must keep the same figure, or the hint would disagree
        // with the ellipsis.
        return fontMetrics().horizontalAdvance(text) > sectionSize(section) - 8 ? text : QString();
    }

  protected:
    bool viewportEvent(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const int section = logicalIndexAt(help->pos());
            const QString cut = section >= 0 ? CaptionCut(section) : QString();
            if (cut.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), cut, this);
            return true;
        }
        return QHeaderView::viewportEvent(e);
    }

    void paintSection(QPainter* p, const QRect& rect, int section) const override {
        p->save();
        QColor bg(236, 238, 242);
        Qt::Alignment align = Qt::AlignLeft;
        if (ui::TcxGridColumn* c = model_->CxColumn(section)) {
            // The column's header style replaces the default grey if it names a colour. Sections
            // of a TDBGrid have no such column and keep the default colour and left alignment.
            if (ui::TcxStyle* s = c->Styles.Header.get(); s && s->Color != ui::clNone)
                bg = ToQColor(s->Color);
            if (c->HeaderAlignmentHorz == ui::TAlignment::taCenter) align = Qt::AlignHCenter;
            if (c->HeaderAlignmentHorz == ui::TAlignment::taRightJustify) align = Qt::AlignRight;
        }
        QLinearGradient grad(rect.topLeft(), rect.bottomLeft());
        grad.setColorAt(0, bg.lighter(104));
        grad.setColorAt(1, bg.darker(104));
        p->fillRect(rect, grad);
        p->setPen(QColor(190, 192, 198));
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        p->drawLine(rect.topRight(), rect.bottomRight());
        p->setPen(Qt::black);
        p->setFont(font());
        const QString text =
            model_->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        p->drawText(rect.adjusted(4, 0, -4, 0), align | Qt::AlignVCenter,
                    fontMetrics().elidedText(text, Qt::ElideRight, rect.width() - 8));
        p->restore();
    }

  private:
    TGridModel* model_;
};

// Cells painted as the component model's appearance says (styles, custom draw, editors).
class TCellDelegate : public QStyledItemDelegate {
  public:
    TCellDelegate(TGridWidget* grid, ui::TControl& control)
        : QStyledItemDelegate(grid), grid_(grid), control_(control) {}

    void paint(QPainter* p, const QStyleOptionViewItem& opt,
               const QModelIndex& index) const override {
        p->save();
        TGridModel* m = grid_->Model();
        ui::TcxCellAppearance a;
        bool ok = true;
        // The appearance comes from model code that may throw, and an exception must not travel
        // through Qt's painting. After a failure the cell gets a white background and its grid
        // lines but no content.
        try {
            if (ui::TcxCustomGridTableView* v = m->View()) {
                ui::TcxGridColumn* c = m->CxColumn(index.column());
                const QRect r = opt.rect;
                // QRect's right() and bottom() are the last pixels inside, while the rectangle
                // passed here ends one past them: a cell 50 wide at x 0 has right() 49 and is
                // passed as 50.
                a = v->CellAppearance(index.row(), c,
                                      ui::TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
            } else if (ui::TDBGrid* g = m->DBGrid()) {
                const int col = m->DBColumn(index.column());
                a.Text = g->CellText(index.row(), col);
                a.Font = g->Font();
                a.Font.Color = ui::clBlack;
                a.Background = ui::clWhite;
                // The whole current row gets a pale tint; the selected cell takes the full
                // highlight colour while the grid has the focus.
                if (index.row() == g->CurrentRow()) {
                    const bool cell = col == g->SelectedIndex() && g->Focused();
                    a.Background = cell ? ui::ColorToRGB(ui::clHighlight) : ui::RGB(220, 232, 248);
                    a.Font.Color = cell ? ui::clWhite : ui::clBlack;
                }
            }
        } catch (...) {
            // A custom-draw handler that fails while painting leaves the cell plain.
            ok = false;
        }
        const QRect r = opt.rect;
        p->fillRect(r, ok ? ToQColor(a.Background) : QColor(Qt::white));
        // Done suppresses the text, check box and buttons; the background and grid lines are drawn
        // regardless.
        if (ok && !a.Done) {
            QFont f = ToQFont(a.Font);
            p->setFont(f);
            p->setPen(ToQColor(a.Font.Color));
            if (a.Editor == ui::TcxCellAppearance::Kind::CheckBox) {
                QStyleOptionButton box;
                box.rect = QRect(r.center().x() - 7, r.center().y() - 7, 14, 14);
                box.state =
                    QStyle::State_Enabled | (a.Checked ? QStyle::State_On : QStyle::State_Off);
                grid_->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, grid_);
            } else {
                QRect tr = r.adjusted(4, 0, -4, 0);
                // Buttons appear on the focused row alone, the same condition that the click and
                // hint code test.
                const bool showButtons = a.Editor == ui::TcxCellAppearance::Kind::ButtonEdit &&
                                         a.Buttons > 0 && IsFocusedRow(index);
                if (showButtons) tr.setRight(tr.right() - kButtonWidth * a.Buttons);
                Qt::Alignment al = Qt::AlignLeft;
                if (a.Alignment == ui::TAlignment::taRightJustify) al = Qt::AlignRight;
                if (a.Alignment == ui::TAlignment::taCenter) al = Qt::AlignHCenter;
                const QString text = QString::fromStdString(a.Text);
                p->drawText(tr, al | Qt::AlignVCenter,
                            QFontMetrics(f).elidedText(text, Qt::ElideRight, tr.width()));
                if (showButtons) {
                    for (int b = 0; b < a.Buttons; ++b) {
                        QStyleOptionButton btn;
                        // Button 0 is the rightmost. With the cell's right() at 199, button 0
                        // covers 182 to 198 and button 1 covers 164 to 180. The hit tests invert
                        // this with (right - x) / kButtonWidth, so x 190 gives 0 and x 170 gives
                        // 1.
                        btn.rect = QRect(r.right() - kButtonWidth * (b + 1) + 1, r.top() + 1,
                                         kButtonWidth - 1, r.height() - 2);
                        btn.state = QStyle::State_Enabled | QStyle::State_Raised;
                        const ui::TGlyph& g = a.ButtonGlyphs[static_cast<size_t>(b)];
                        if (!g.Stock.empty()) {
                            btn.icon = QIcon(StockGlyph(g.Stock, 12));
                            btn.iconSize = QSize(12, 12);
                        } else {
                            btn.text = QStringLiteral("…");
                        }
                        grid_->style()->drawControl(QStyle::CE_PushButton, &btn, p, grid_);
                    }
                }
            }
        }
        // The delegate draws the lines itself because the table's own grid is switched off.
        p->setPen(QColor(222, 224, 228));
        p->drawLine(r.bottomLeft(), r.bottomRight());
        p->drawLine(r.topRight(), r.bottomRight());
        p->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        // The editor must stay a QLineEdit: setEditorData and setModelData cast to it unchecked,
        // and CommitEdit finds it by that type.
        auto* e = new QLineEdit(parent);
        e->setFrame(false);
        return e;
    }
    // A button editor's text box leaves room for its buttons.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        // The properties are asked for per row, as one column may use different editors in
        // different rows. Two buttons take 36 pixels off the right of the text box.
        QRect r = option.rect;
        TGridModel* m = grid_->Model();
        ui::TcxCustomGridTableView* v = m->View();
        ui::TcxGridColumn* c = m->CxColumn(index.column());
        if (v && c)
            if (auto* b = dynamic_cast<ui::TcxButtonEditProperties*>(
                    c->PropertiesFor(v->Rows(index.row()))))
                r.setRight(r.right() - kButtonWidth * static_cast<int>(b->Buttons.size()));
        editor->setGeometry(r);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        const std::string text = static_cast<QLineEdit*>(editor)->text().toStdString();
        TGridModel* m = grid_->Model();
        ui::TcxCustomGridTableView* v = m->View();
        ui::TcxGridColumn* c = m->CxColumn(index.column());
        if (!v || !c) return;
        const int row = index.row();
        // Typed text goes straight to the view as a user action instead of through the Qt model's
        // setData. The text is copied beforehand, so the call does not depend on the editor still
        // existing.
        grid_->act([v, c, row, text] { v->SetCellText(row, c, text); });
    }

  private:
    bool IsFocusedRow(const QModelIndex& index) const {
        ui::TcxCustomGridTableView* v = grid_->Model()->View();
        return v && v->FocusedRowIndex() == index.row();
    }
    TGridWidget* grid_;
    ui::TControl& control_;
};

}  // namespace

TGridWidget::TGridWidget(ui::TControl& grid, QWidget* parent, ActFn a)
    : QTableView(parent), act(std::move(a)), grid_(grid), model_(new TGridModel(grid)) {
    setModel(model_);
    // Replaces the default header, so it has to come before the height setting and the signal
    // connection below, which would otherwise apply to the discarded one.
    setHorizontalHeader(new THeader(model_, this));
    setItemDelegate(new TCellDelegate(this, grid));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setFixedHeight(22);
    // The focused row and cell belong to the component model and are painted by the delegate; a Qt
    // selection beside them could show a different row.
    setSelectionMode(QAbstractItemView::NoSelection);
    setShowGrid(false);
    // Qt opens no editor by itself; mousePressEvent decides when one opens.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QObject::connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Title clicks are passed on for a TDBGrid; with the other grid kind they do nothing here.
        if (ui::TDBGrid* g = model_->DBGrid()) {
            const int c = model_->DBColumn(section);
            if (c >= 0) act([g, c] { g->TitleClick(c); });
        }
    });
}

void TGridWidget::Refresh() {
    // Resetting the model would close the open editor and lose what was typed, so during an edit
    // the cells are just repainted.
    if (state() == QAbstractItemView::EditingState) {
        viewport()->update();
        return;
    }
    model_->Reset();
    // Widths are set after the reset, when the header has the sections of the current visible
    // columns. Scrolling comes last, so it works with the final layout.
    FitColumns();
    if (ui::TcxCustomGridTableView* v = model_->View()) {
        const int row = v->FocusedRowIndex();
        if (row >= 0) scrollTo(model_->index(row, 0));
    }
}

void TGridWidget::CommitEdit() {
    if (state() != QAbstractItemView::EditingState) return;
    if (auto* editor = viewport()->findChild<QLineEdit*>()) {
        // The commit must precede the close: it makes the delegate read the text through
        // setModelData, while closing discards the editor. NoHint keeps Qt from opening another
        // cell's editor afterwards.
        emit itemDelegate()->commitData(editor);
        emit itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TGridWidget::FitColumns() {
    if (ui::TcxCustomGridTableView* v = model_->View()) {
        // The view shares out the available width itself and returns one width per section, which
        // is why this is repeated on every resize.
        const auto widths = v->ColumnDisplayWidths(viewport()->width());
        for (int i = 0; i < static_cast<int>(widths.size()); ++i)
            setColumnWidth(i, widths[static_cast<size_t>(i)]);
        horizontalHeader()->setVisible(v->OptionsView.Header);
    } else if (ui::TDBGrid* g = model_->DBGrid()) {
        // The section number advances for visible columns alone, in step with DBColumn.
        int section = 0;
        for (int i = 0; i < g->ColumnCount(); ++i)
            if (g->Columns(i)->Visible) setColumnWidth(section++, g->Columns(i)->Width);
    }
}

void TGridWidget::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    FitColumns();
}

bool TGridWidget::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // Editor buttons of the focused row show their hints.
        auto* help = static_cast<QHelpEvent*>(e);
        const QModelIndex index = indexAt(help->pos());
        ui::TcxCustomGridTableView* v = model_->View();
        ui::TcxGridColumn* c = index.isValid() ? model_->CxColumn(index.column()) : nullptr;
        if (v && c && v->FocusedRowIndex() == index.row()) {
            auto* p =
                dynamic_cast<ui::TcxButtonEditProperties*>(c->PropertiesFor(v->Rows(index.row())));
            const QRect r = visualRect(index);
            // Inverts the button layout of the delegate. Left of the buttons the result reaches
            // Buttons.size() or more, and the range check rejects it.
            const int b = (r.right() - help->pos().x()) / kButtonWidth;
            if (p && b >= 0 && b < static_cast<int>(p->Buttons.size()) &&
                !p->Buttons[static_cast<size_t>(b)].Hint.empty()) {
                QToolTip::showText(help->globalPos(),
                                   QString::fromStdString(p->Buttons[static_cast<size_t>(b)].Hint),
                                   this);
                return true;
            }
        }
        QToolTip::hideText();
        // An ignored help event is offered by Qt to the parent widgets, so a hint of the
        // surrounding control can still appear.
        e->ignore();
        return true;
    }
    return QTableView::viewportEvent(e);
}

void TGridWidget::mousePressEvent(QMouseEvent* e) {
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid() || e->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(e);
        return;
    }
    const int row = index.row(), section = index.column();
    if (ui::TcxCustomGridTableView* v = model_->View()) {
        ui::TcxGridColumn* c = model_->CxColumn(section);
        if (!c) return;
        // Must be read before CellClick, which can move the focus. The first click on a text cell
        // therefore focuses it, and a later click on the same cell opens the editor.
        const bool wasFocused = v->FocusedRowIndex() == row && v->FocusedColumn() == c;
        const QRect r = visualRect(index);
        const int x = e->position().toPoint().x();
        auto* props = c->PropertiesFor(v->Rows(row));
        auto* buttons = dynamic_cast<ui::TcxButtonEditProperties*>(props);
        const int nButtons = buttons ? static_cast<int>(buttons->Buttons.size()) : 0;
        // Tests the row focused before this click, since other rows show no buttons; there the
        // same spot counts as an ordinary cell click. The cell gets its click first, then the
        // button.
        if (buttons && v->FocusedRowIndex() == row && x > r.right() - kButtonWidth * nButtons) {
            const int b = (r.right() - x) / kButtonWidth;
            act([v, c, row] { v->CellClick(row, c); });
            act([v, c, row, b] { v->ClickEditorButton(row, c, b); });
            return;
        }
        act([v, c, row] { v->CellClick(row, c); });
        // A check box toggles on the first click, with no need for the cell to be focused already.
        if (dynamic_cast<ui::TcxCheckBoxProperties*>(props) && v->CanEditCell(row, c)) {
            act([v, c, row] { v->ToggleCheckBox(row, c); });
        } else if (wasFocused && (model_->flags(index) & Qt::ItemIsEditable)) {
            // AllEditTriggers makes Qt open the editor even though the widget's own triggers are
            // switched off.
            edit(index, QAbstractItemView::AllEditTriggers, e);
        }
    } else if (ui::TDBGrid* g = model_->DBGrid()) {
        const int c = model_->DBColumn(section);
        act([g, row, c] {
            // The grid takes the focus before the cell click is delivered, as far as it can accept
            // it.
            if (g->CanFocus()) g->SetFocus();
            g->CellClick(row, c);
        });
    }
}

// Qt sends this in place of the second press, so a fast double click does not reach the code that
// opens the editor. The first press has already delivered CellClick; the base class is left out on
// purpose of keeping Qt's own double-click handling away.
void TGridWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid()) return;
    const int row = index.row();
    if (ui::TcxCustomGridTableView* v = model_->View()) {
        ui::TcxGridColumn* c = model_->CxColumn(index.column());
        if (c) act([v, c, row] { v->CellDblClick(row, c); });
    } else if (ui::TDBGrid* g = model_->DBGrid()) {
        act([g] { g->DblClick(); });
    }
}

}  // namespace qtr
