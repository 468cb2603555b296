// The component pack's grid: a grid control showing a table view (or banded table view)
// bound to a data source, with columns, styles, in-place editors and custom drawing.
//
//   TcxGrid (control) -> TcxGridLevel -> TcxGridDBTableView / TcxGridDBBandedTableView
//                                          -> TcxGridDBColumn / TcxGridDBBandedColumn
//
// A view shows the dataset's rows (sorted by its columns' sort orders, otherwise in the
// dataset's order); its focused row is the dataset's current record. Columns carry caption,
// field, width, minimum width, visibility, sort order, editing, header alignment and header
// style, and an editor (`Properties`): text, check box, currency, or button editor; the
// editor of a row's cell can be chosen per row (`OnGetProperties`) or taken from an edit
// repository item. `CellAppearance` runs the default styles (even/odd rows, focused row)
// and then `OnCustomDrawCell`, giving the colours and text a renderer paints.
//
// Styles and repository items are components owned by a form; views and columns refer to
// them through references that clear when they are destroyed. User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/variant.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/grid_rows.h"
#include "platform/ui/stdctrls.h"

namespace ui {

class TcxCustomGridTableView;
class TcxGridColumn;
class TcxGrid;

class TcxStyle : public TComponent {
  public:
    using TComponent::TComponent;
    std::string ClassName() const override { return "TcxStyle"; }
    TColor Color = clNone;      // background; clNone keeps the default
    TColor TextColor = clNone;  // text; clNone keeps the default
    bool Bold = false;
};

class TcxStyleRepository : public TComponent {
  public:
    using TComponent::TComponent;
    std::string ClassName() const override { return "TcxStyleRepository"; }
    // Creates a style owned by `owner` (the form) and listed in this repository.
    TcxStyle* CreateStyle(TComponent* owner, const std::string& name, TColor color = clNone);
    int Count() const { return static_cast<int>(styles_.size()); }
    TcxStyle* Styles(int i) const { return styles_.at(static_cast<size_t>(i)).get(); }

  private:
    std::vector<TRef<TcxStyle>> styles_;
};

// ------------------------------------------------------------------ in-place editors

class TcxCustomEditProperties : public TObject {
  public:
    std::string ClassName() const override { return "TcxCustomEditProperties"; }
    bool ReadOnly = false;
    TAlignment Alignment = TAlignment::taLeftJustify;
    // Runs when the user changed the editor's value.
    TNotifyEvent OnEditValueChanged;
};

class TcxTextEditProperties : public TcxCustomEditProperties {
  public:
    std::string ClassName() const override { return "TcxTextEditProperties"; }
};

class TcxCheckBoxProperties : public TcxCustomEditProperties {
  public:
    std::string ClassName() const override { return "TcxCheckBoxProperties"; }
    sys::Variant ValueChecked = sys::Variant(true);
    sys::Variant ValueUnchecked = sys::Variant(false);
    // Hand the value to the field as soon as the box is clicked.
    bool ImmediatePost = false;
    // Whether `v` reads as ticked (compared as numbers when both are numeric, else as text).
    bool IsChecked(const sys::Variant& v) const;
};

class TcxCurrencyEditProperties : public TcxCustomEditProperties {
  public:
    TcxCurrencyEditProperties() { Alignment = TAlignment::taRightJustify; }
    std::string ClassName() const override { return "TcxCurrencyEditProperties"; }
    std::string DisplayFormat = ",0.00;-,0.00";
};

struct TcxEditButton {
    std::string Hint;
    std::string Caption;
    TGlyph Glyph;
    bool Default = false;
    bool Visible = true;
};

using TcxEditButtonClickEvent = std::function<void(TObject* Sender, int AButtonIndex)>;

class TcxButtonEditProperties : public TcxCustomEditProperties {
  public:
    TcxButtonEditProperties() { Buttons.push_back(TcxEditButton{"", "", {}, true, true}); }
    std::string ClassName() const override { return "TcxButtonEditProperties"; }
    std::vector<TcxEditButton> Buttons;
    TcxEditButtonClickEvent OnButtonClick;
};

class TcxEditRepositoryItem : public TComponent {
  public:
    using TComponent::TComponent;
    std::string ClassName() const override { return "TcxEditRepositoryItem"; }
    virtual TcxCustomEditProperties* Properties() = 0;
};

class TcxEditRepositoryButtonItem : public TcxEditRepositoryItem {
  public:
    using TcxEditRepositoryItem::TcxEditRepositoryItem;
    std::string ClassName() const override { return "TcxEditRepositoryButtonItem"; }
    TcxButtonEditProperties* Properties() override { return &properties_; }

  private:
    TcxButtonEditProperties properties_;
};

class TcxEditRepository : public TComponent {
  public:
    using TComponent::TComponent;
    std::string ClassName() const override { return "TcxEditRepository"; }
    // Creates a button item owned by `owner` (the form) and listed here.
    TcxEditRepositoryButtonItem* CreateButtonItem(TComponent* owner, const std::string& name);
    int Count() const { return static_cast<int>(items_.size()); }
    TcxEditRepositoryItem* Items(int i) const { return items_.at(static_cast<size_t>(i)).get(); }

  private:
    std::vector<TRef<TcxEditRepositoryItem>> items_;
};

// ---------------------------------------------------------------------------- records

// A row of a view as events see it.
struct TcxCustomGridRecord {
    TcxCustomGridTableView* View = nullptr;
    int Index = -1;        // display position
    int RecordIndex = -1;  // position in the dataset
    // The value of the view's column `itemIndex` (also of hidden columns).
    sys::Variant Values(int itemIndex) const;
    std::string DisplayTexts(int itemIndex) const;
    bool Focused() const;
};

enum class TcxDataSortOrder { soNone, soAscending, soDescending };

using TcxGetPropertiesEvent = std::function<void(
    TcxGridColumn* Sender, TcxCustomGridRecord* ARecord, TcxCustomEditProperties*& AProperties)>;

class TcxGridColumn : public TComponent {
  public:
    explicit TcxGridColumn(TComponent* AOwner);
    ~TcxGridColumn() override;
    std::string ClassName() const override { return "TcxGridColumn"; }

    TcxCustomGridTableView* GridView() const { return view_; }
    // Position among the view's columns (display order), -1 without a view.
    int Index() const;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& c);
    struct {
        std::string FieldName;
    } DataBinding;
    int Width() const { return width_; }
    void SetWidth(int w);
    int MinWidth = 20;
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    // Offered in the user's column customization.
    bool VisibleForCustomization = true;
    TcxDataSortOrder SortOrder() const { return sortOrder_; }
    void SetSortOrder(TcxDataSortOrder s);
    struct {
        bool Editing = true;
        bool Focusing = true;
        bool Sorting = true;
    } Options;
    TAlignment HeaderAlignmentHorz = TAlignment::taLeftJustify;
    struct {
        TRef<TcxStyle> Header;
        TRef<TcxStyle> Content;
    } Styles;

    // The column's own editor (a text editor unless replaced).
    TcxCustomEditProperties* Properties() const { return properties_.get(); }
    template <class P>
    P* SetPropertiesClass() {
        auto p = std::make_unique<P>();
        P* raw = p.get();
        properties_ = std::move(p);
        return raw;
    }
    // An edit repository item whose editor replaces the column's own.
    TRef<TcxEditRepositoryItem> RepositoryItem;
    TcxGetPropertiesEvent OnGetProperties;
    // The editor of the cell in `record` (null: the column's own): repository item or own
    // properties, then the per-row choice.
    TcxCustomEditProperties* PropertiesFor(TcxCustomGridRecord* record);
    // The editor without the per-row choice (repository item or own properties); the
    // display text of a cell follows it, so the per-row event may read display texts.
    TcxCustomEditProperties* DefaultProperties() const;

    // The bound field in the open dataset, or null.
    db::TField* Field() const;
    bool Focused() const;

  private:
    friend class TcxCustomGridTableView;
    TcxCustomGridTableView* view_ = nullptr;
    std::string caption_;
    int width_ = 64;
    bool visible_ = true;
    TcxDataSortOrder sortOrder_ = TcxDataSortOrder::soNone;
    std::unique_ptr<TcxCustomEditProperties> properties_;
};

class TcxGridDBColumn : public TcxGridColumn {
  public:
    using TcxGridColumn::TcxGridColumn;
    std::string ClassName() const override { return "TcxGridDBColumn"; }
};

class TcxGridDBBandedColumn : public TcxGridDBColumn {
  public:
    using TcxGridDBColumn::TcxGridDBColumn;
    std::string ClassName() const override { return "TcxGridDBBandedColumn"; }
    struct {
        int BandIndex = 0;
    } Position;
};

// ------------------------------------------------------------------------ custom draw

// The drawing surface handed to custom-draw events: brush and font of the cell, and the
// rectangles the handler filled.
struct TcxCanvas {
    struct {
        TColor Color = clWindow;
    } Brush;
    TFont Font;
    std::vector<TRect> Filled;
    void FillRect(const TRect& r) { Filled.push_back(r); }
};

struct TcxGridTableDataCellViewInfo {
    TcxCustomGridRecord* GridRecord = nullptr;
    TcxGridColumn* Item = nullptr;
    TRect Bounds;
    sys::Variant Value;
    std::string Text;
    bool Selected = false;  // the row is the focused row
    bool Focused = false;   // the cell is the focused cell
};

using TcxGridTableDataCellCustomDrawEvent =
    std::function<void(TcxCustomGridTableView* Sender, TcxCanvas* ACanvas,
                       TcxGridTableDataCellViewInfo* AViewInfo, bool& ADone)>;
using TcxGridCellClickEvent =
    std::function<void(TcxCustomGridTableView* Sender, TcxGridTableDataCellViewInfo* ACellViewInfo,
                       int AButton, TShiftState AShift, bool& AHandled)>;

// How a cell is painted, after the default styles and the custom-draw event.
struct TcxCellAppearance {
    TColor Background = clWindow;  // plain RGB
    TFont Font;
    std::string Text;
    TAlignment Alignment = TAlignment::taLeftJustify;
    // The handler painted the cell itself: the renderer draws only the background.
    bool Done = false;
    enum class Kind { Text, CheckBox, ButtonEdit } Editor = Kind::Text;
    bool Checked = false;
    int Buttons = 0;  // visible editor buttons (button editors)
    std::vector<TGlyph> ButtonGlyphs;  // their glyphs, in order (empty glyph: "…")
};

// ------------------------------------------------------------------------------- view

class TcxCustomGridTableView : public TComponent {
  public:
    explicit TcxCustomGridTableView(TComponent* AOwner);
    ~TcxCustomGridTableView() override;
    std::string ClassName() const override { return "TcxCustomGridTableView"; }

    // The grid control that shows this view (set through its level), or null.
    TcxGrid* Grid() const { return grid_.get(); }

    db::TDataSource* DataSource() const { return rows_.DataSource(); }
    void SetDataSource(db::TDataSource* s);
    db::TDataSet* DataSet() const { return rows_.DataSet(); }

    // Creates a column of type C owned by `owner` (the form), appended to the view.
    template <class C = TcxGridDBColumn>
    C* CreateColumn(TComponent* owner, const std::string& name) {
        auto* c = new C(owner);
        c->SetName(name);
        AddColumn(c);
        return c;
    }
    void AddColumn(TcxGridColumn* c);
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TcxGridColumn* Columns(int i) const;
    // The first column bound to that field (case-insensitive), or null.
    TcxGridColumn* GetColumnByFieldName(const std::string& fieldName) const;
    // Visible columns in display order.
    std::vector<TcxGridColumn*> VisibleColumns() const;

    struct {
        bool ColumnAutoWidth = false;
        bool GroupByBox = true;
        bool Header = true;
        bool BandHeaders = true;
        bool Indicator = false;
        bool Flat = false;
    } OptionsView;
    struct {
        bool Editing = true;
        bool Inserting = true;
        bool Deleting = true;
        bool CancelOnExit = true;
        // Sorting compares text without regard to letter case.
        bool CaseInsensitive = false;
    } OptionsData;
    struct {
        bool FocusCellOnTab = false;
        bool GoToNextCellOnEnter = false;
    } OptionsBehavior;
    struct {
        bool HideSelection = false;
    } OptionsSelection;
    struct {
        TRef<TcxStyle> Content, ContentEven, ContentOdd, Header, Selection;
    } Styles;

    TcxGridTableDataCellCustomDrawEvent OnCustomDrawCell;
    TcxGridCellClickEvent OnCellClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnFocusedRecordChanged;

    // Display updates are held while locked; EndUpdate shows the view again.
    void BeginUpdate() { ++updateLock_; }
    void EndUpdate();
    bool IsUpdateLocked() const { return updateLock_ > 0; }

    // Rows in display order.
    int RowCount();
    TcxCustomGridRecord* Rows(int displayRow);
    int FocusedRowIndex();
    // Makes the row at that display position the dataset's current record.
    void SetFocusedRowIndex(int displayRow);
    TcxGridColumn* FocusedColumn() const;
    void SetFocusedColumn(TcxGridColumn* c);
    // Moves the focus to the next (previous) focusable cell in display order, on to the
    // next (previous) row after the last (first) column. False at the end of the rows.
    bool FocusNextCell(bool goForward = true);

    sys::Variant CellValue(int displayRow, TcxGridColumn* column);
    std::string CellText(int displayRow, TcxGridColumn* column);
    TcxCellAppearance CellAppearance(int displayRow, TcxGridColumn* column,
                                     const TRect& bounds = TRect{});
    // Widths of the visible columns when the view is `totalWidth` pixels wide (shared out
    // in proportion with automatic column width, never below a column's minimum).
    std::vector<int> ColumnDisplayWidths(int totalWidth) const;
    // Sizes the columns to their content (estimated from text lengths).
    void ApplyBestFit();

    // Whether the user may edit the cell (view, column and editor allow it).
    bool CanEditCell(int displayRow, TcxGridColumn* column);

    // The user's actions on cells (the grid takes the focus first). Errors propagate to
    // the caller, which is the entry of the user's action.
    void CellClick(int displayRow, TcxGridColumn* column);
    void CellDblClick(int displayRow, TcxGridColumn* column);
    // Writes typed text into a cell: the record goes into edit mode and the field receives
    // the value (numbers read with the user's separators). Raises EInvalidOperation where
    // editing is not allowed.
    void SetCellText(int displayRow, TcxGridColumn* column, const std::string& text);
    // Clicks a check-box cell.
    void ToggleCheckBox(int displayRow, TcxGridColumn* column);
    // Clicks button `buttonIndex` of a button-editor cell.
    void ClickEditorButton(int displayRow, TcxGridColumn* column, int buttonIndex = 0);

    // Keys when the grid has the focus: arrows, Tab and Enter move between cells,
    // Ctrl+Enter clicks the default button of the focused cell's button editor, Escape
    // cancels the pending edit of the row.
    bool WantsKey(WORD key, TShiftState shift) const;
    void KeyDown(WORD& key, TShiftState shift);

    void RemoveColumn(TcxGridColumn* c);
    // Sorts the rows again at the next read (a sort order changed).
    void InvalidateOrder() { orderStale_ = true; }
    void SetGrid(TcxGrid* g) { grid_ = g; }
    // Tells the grid control to repaint.
    void Changed();

  private:
    void DataChanged(TGridChange c);
    void EnsureOrder();
    int DataRow(int displayRow);
    void FocusCell(int displayRow, TcxGridColumn* column);
    TGridRows rows_;
    std::vector<TcxGridColumn*> columns_;
    std::vector<int> order_;      // display position -> data row
    std::vector<int> displayOf_;  // data row -> display position (-1: not shown)
    bool orderStale_ = true;
    std::vector<std::unique_ptr<TcxCustomGridRecord>> records_;
    TRef<TcxGridColumn> focusedColumn_;
    TRef<TcxGrid> grid_;
    int updateLock_ = 0;
    int lastFocusedRow_ = -2;
};

class TcxGridDBTableView : public TcxCustomGridTableView {
  public:
    using TcxCustomGridTableView::TcxCustomGridTableView;
    std::string ClassName() const override { return "TcxGridDBTableView"; }
};

class TcxGridDBBandedTableView : public TcxGridDBTableView {
  public:
    using TcxGridDBTableView::TcxGridDBTableView;
    std::string ClassName() const override { return "TcxGridDBBandedTableView"; }
    struct TBand {
        std::string Caption;
        int Width = 0;
    };
    std::vector<TBand> Bands{TBand{}};
};

class TcxGridLevel : public TComponent {
  public:
    using TComponent::TComponent;
    std::string ClassName() const override { return "TcxGridLevel"; }
    TcxCustomGridTableView* GridView() const { return view_.get(); }
    void SetGridView(TcxCustomGridTableView* v);

  private:
    friend class TcxGrid;
    TRef<TcxCustomGridTableView> view_;
    TRef<TcxGrid> grid_;
};

// The grid control. It shows the view of its first level.
class TcxGrid : public TCustomControl {
  public:
    explicit TcxGrid(TComponent* AOwner);
    std::string ClassName() const override { return "TcxGrid"; }
    void AddLevel(TcxGridLevel* level);
    TcxCustomGridTableView* ActiveView() const;
    bool WantsKey(WORD key, TShiftState shift) const override;
    void DefaultKeyDown(WORD& key, TShiftState shift) override;

  private:
    std::vector<TRef<TcxGridLevel>> levels_;
};

}  // namespace ui
