// What every picture test shares: the offscreen application, the folder the pictures go
// to, and ways to look at a picture the way a user looks at the window: where a control
// or a grid cell is drawn, the colour behind it and the colour of what is written on it.
//
// A picture test grabs a form (qtr::TQtRenderer::Grab), checks what a user would see go
// wrong there, and saves the picture into the build folder (SavePicture). The pictures in
// docs/screenshots/ are refreshed from there only on purpose, by scripts/screenshots.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "platform/qt/renderer.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"

namespace qttest {

// The one QApplication of the test program, offscreen unless a platform was chosen.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "qt_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        a->setStyle("Fusion");
        return a;
    }();
    return *app;
}

// A renderer for offscreen pictures: a message box shown while it presents the windows
// fails the test and is answered cautiously, instead of waiting for a click that never comes.
inline void FailOnMessageBoxes(qtr::TQtRenderer& renderer) {
    renderer.OnMessageBox = [](const ui::TMessageBoxRequest& box) {
        ADD_FAILURE() << "unexpected message box: " << box.Text;
        return (box.Buttons & ui::mbCancel) ? ui::mrCancel
               : (box.Buttons & ui::mbNo)   ? ui::mrNo
                                            : ui::mrOk;
    };
}

// Where the pictures of the tests go: <build folder>/screenshots/<file>, the folder made
// when missing.
inline QString PicturePath(const std::string& file) {
    const QString dir = QString(BUILD_DIR) + "/screenshots";
    QDir().mkpath(dir);
    return dir + "/" + QString::fromStdString(file);
}

// Saves `picture` as PicturePath(file) (PNG); a picture that cannot be saved fails the test.
inline void SavePicture(const QImage& picture, const std::string& file) {
    EXPECT_FALSE(picture.isNull()) << file;
    EXPECT_TRUE(picture.save(PicturePath(file), "PNG")) << PicturePath(file).toStdString();
}

// Where `control` is drawn in the picture of `form` (its rectangle in the form's client
// coordinates, which are the picture's); an empty rectangle when it has no widget.
inline QRect RectOf(qtr::TQtRenderer& renderer, ui::TCustomForm& form,
                    const ui::TControl* control) {
    QWidget* top = renderer.WidgetOf(&form);
    QWidget* w = renderer.WidgetOf(control);
    if (top == nullptr || w == nullptr) return {};
    return QRect(w->mapTo(top, QPoint(0, 0)), w->size());
}

// Where a data cell of `grid` is drawn in the picture of `form`: `row` counts the rows
// on the screen from 0, `column` is the caption of a visible column. Fails the test and
// returns an empty rectangle when there is no such cell.
inline QRect CellRect(qtr::TQtRenderer& renderer, ui::TCustomForm& form, const ui::TControl* grid,
                      int row, const std::string& column) {
    QWidget* top = renderer.WidgetOf(&form);
    auto* view = qobject_cast<QTableView*>(renderer.WidgetOf(grid));
    if (top == nullptr || view == nullptr) {
        ADD_FAILURE() << "the grid has no table on the screen";
        return {};
    }
    QAbstractItemModel* model = view->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (view->isColumnHidden(c) ||
            model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString() !=
                column)
            continue;
        const QRect cell = view->visualRect(model->index(row, c));
        if (cell.isEmpty()) break;
        return QRect(view->viewport()->mapTo(top, cell.topLeft()), cell.size());
    }
    ADD_FAILURE() << "no cell at row " << row << ", column \"" << column << "\"";
    return {};
}

// The colour most pixels of `area` have: the background of a cell, a panel or a button.
inline QColor Background(const QImage& picture, const QRect& area) {
    std::map<QRgb, int> count;
    const QRect r = area & picture.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++count[picture.pixel(x, y) & 0xFFFFFF];
    QRgb best = 0;
    int most = -1;
    for (auto [rgb, n] : count)
        if (n > most) best = rgb, most = n;
    return QColor(best);
}

// How far apart two colours are (the largest difference of a channel).
inline int Distance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// The colour of what is written or drawn in `area`: the pixel furthest from its background
// (the core of a letter, not its smoothed edge). The background itself when nothing in the
// area stands out from it, so an empty cell or a missing caption shows as such.
inline QColor Ink(const QImage& picture, const QRect& area) {
    const QColor back = Background(picture, area);
    QColor ink = back;
    int furthest = 48;  // smoothing and grid lines stay below this
    const QRect r = area & picture.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (const int d = Distance(c, back); d > furthest) ink = c, furthest = d;
        }
    return ink;
}

// Colour classes a user tells apart at a glance.
inline bool IsRed(const QColor& c) {
    return c.red() >= 160 && c.green() <= 90 && c.blue() <= 90;
}
inline bool IsBlack(const QColor& c) {
    return c.red() <= 80 && c.green() <= 80 && c.blue() <= 80;
}
inline bool IsWhite(const QColor& c) {
    return c.red() >= 245 && c.green() >= 245 && c.blue() >= 245;
}
// Blue that text or a highlight is painted in (navy captions, a selected row).
inline bool IsBlue(const QColor& c) {
    return c.blue() >= 100 && c.blue() - c.red() >= 60 && c.blue() - c.green() >= 30;
}
// The pale yellow that tints value and approver columns.
inline bool IsPaleYellow(const QColor& c) {
    return c.red() >= 235 && c.green() >= 235 && c.blue() <= c.red() - 15 && c.blue() >= 100;
}
inline bool IsNear(const QColor& c, const QColor& expected, int tolerance = 12) {
    return Distance(c, expected) <= tolerance;
}

// Expects a caption written in black at `caption`, standing just left of the control at
// `control` on the same line.
inline void ExpectCaptionBeside(const QImage& picture, const QRect& caption, const QRect& control) {
    EXPECT_PRED1(IsBlack, Ink(picture, caption));
    EXPECT_LT(caption.right(), control.left());
    EXPECT_NEAR(caption.center().y(), control.center().y(), 6);
}

}  // namespace qttest

// Colours print as rgb(r, g, b) in failure messages.
inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << "rgb(" << c.red() << ", " << c.green() << ", " << c.blue() << ")";
}
