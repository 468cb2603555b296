// Widgets that draw what Qt has no ready widget for: flat speed buttons with the glyph above
// the caption, bevel lines, panels with bevels, page controls, and grids that paint each
// cell as the component model says.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QWidget>
#include <functional>

#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/stdctrls.h"

namespace qtr {

QColor ToQColor(ui::TColor c);
QFont ToQFont(const ui::TFont& f);
// Rich text of a caption with its accelerator letter underlined.
QString AccelRichText(const std::string& caption);
// Plain text of a caption, '&' kept only as a literal ("A&&B" -> "A&&B" for Qt widgets that
// would otherwise grab the letter as their own shortcut).
QString PlainCaption(const std::string& caption);

// Runs a person's action on the model (errors to the default display) and lets the modal
// loop end if the action closed the innermost modal form.
using ActFn = std::function<void(const std::function<void()>&)>;

class TFormWindow : public QDialog {
  public:
    TFormWindow(ui::TCustomForm& form, ActFn act);
    bool allowClose = false;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void reject() override;

  private:
    ui::TCustomForm& form_;
    ActFn act_;
};

class TPanelWidget : public QWidget {
  public:
    TPanelWidget(ui::TControl& control, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    ui::TControl& control_;
};

class TBevelWidget : public QWidget {
  public:
    TBevelWidget(ui::TBevel& bevel, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    ui::TBevel& bevel_;
};

// Speed buttons and tool buttons.
class TSpeedButtonWidget : public QWidget {
  public:
    TSpeedButtonWidget(ui::TControl& control, QWidget* parent, ActFn act);
    // Drawn as under the mouse.
    bool Hovered() const { return hover_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

  private:
    ui::TControl& control_;
    ActFn act_;
    bool hover_ = false, pressed_ = false;
};

class TPagesWidget : public QWidget {
  public:
    TPagesWidget(ui::TPageControl& pages, QWidget* parent, ActFn act);
    void SyncTabs();
    QTabBar* Tabs() const { return tabs_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    ui::TPageControl& pages_;
    QTabBar* tabs_;
    ActFn act_;
    bool syncing_ = false;
};

// Grids: a table whose cells, header and clicks are the model's.
class TGridModel : public QAbstractTableModel {
  public:
    explicit TGridModel(ui::TControl& grid) : grid_(grid) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    ui::TcxCustomGridTableView* View() const;
    ui::TDBGrid* DBGrid() const { return dynamic_cast<ui::TDBGrid*>(&grid_); }
    ui::TcxGridColumn* CxColumn(int section) const;
    int DBColumn(int section) const;

  private:
    ui::TControl& grid_;
};

class TGridWidget : public QTableView {
  public:
    TGridWidget(ui::TControl& grid, QWidget* parent, ActFn act);
    void Refresh();
    // Hands an open cell editor's text to the model.
    void CommitEdit();
    // Whether a cell editor is open.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    TGridModel* Model() const { return model_; }
    ActFn act;

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool viewportEvent(QEvent* e) override;

  private:
    void FitColumns();
    ui::TControl& grid_;
    TGridModel* model_;
};

}  // namespace qtr
