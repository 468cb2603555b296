/*
 * Presents the rows of a dataset as a grid of cells and turns clicks, keys and typed text back
 * into row moves and field edits. Two row numberings run through it: data rows, as `rows_` counts
 * them, and display rows, the order after sorting; EnsureOrder builds the mapping between them
 * when it is next needed. Dataset notices enter through DataChanged, which marks that mapping
 * stale and reports to the grid's peer, while CellAppearance works out how one cell looks. Edits
 * start with FocusCell, because values are written to the dataset's current record. That move can
 * reorder the rows, so the editing methods look the display row up again before they use it.
 */
#include "platform/ui/cxgrid.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "platform/ui/format.h"
#include "platform/ui/forms.h"

namespace ui {

namespace {
// Null matches only null. Two values that are numbers, or text that parses as numbers, compare by
// value, so a text field holding "1" equals the number 1; the rest compare as exact,
// case-sensitive text.
bool LooseEqual(const sys::Variant& a, const sys::Variant& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    double x, y;
    if ((a.IsNumeric() || sys::TryStrToFloat(a.AsString(), x)) &&
        (b.IsNumeric() || sys::TryStrToFloat(b.AsString(), y)))
        return a.AsFloat() == b.AsFloat();
    return a.AsString() == b.AsString();
}

std::string LowerAscii(std::string s) {
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Orders values as a grid sorts them: empty first, numbers by value, text as text.
int CompareValues(const sys::Variant& a, const sys::Variant& b, bool caseInsensitive) {
    // Two nulls tie, and a null sorts below any value. A descending key reverses the sign in
    // EnsureOrder, so empty cells come last there.
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    if (a.IsNumeric() && b.IsNumeric()) {
        const double x = a.AsFloat(), y = b.AsFloat();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.type() == sys::Variant::Type::DateTime && b.type() == sys::Variant::Type::DateTime) {
        const double x = a.AsDateTime(), y = b.AsDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Text that holds digits is still compared as text here, unlike in LooseEqual: "10" sorts
    // before "9".
    std::string x = a.AsString(), y = b.AsString();
    if (caseInsensitive) {
        x = LowerAscii(x);
        y = LowerAscii(y);
    }
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}
}  // namespace

TcxStyle* TcxStyleRepository::CreateStyle(TComponent* owner, const std::string& name,
                                          TColor color) {
    auto* s = new TcxStyle(owner);
    s->SetName(name);
    s->Color = color;
    styles_.emplace_back(s);
    return s;
}

TcxEditRepositoryButtonItem* TcxEditRepository::CreateButtonItem(TComponent* owner,
                                                                 const std::string& name) {
    auto* item = new TcxEditRepositoryButtonItem(owner);
    item->SetName(name);
    items_.emplace_back(item);
    return item;
}

bool TcxCheckBoxProperties::IsChecked(const sys::Variant& v) const {
    // The loose comparison lets a field and ValueChecked differ in type, such as "1" and 1. A null
    // field counts as unchecked unless ValueChecked is null too.
    return LooseEqual(v, ValueChecked);
}

// ---------------------------------------------------------------------------- records

sys::Variant TcxCustomGridRecord::Values(int itemIndex) const {
    // The index counts every column of the view, hidden ones included. A bad index yields an empty
    // value here, whereas View->Columns would throw.
    if (!View || itemIndex < 0 || itemIndex >= View->ColumnCount()) return {};
    return View->CellValue(Index, View->Columns(itemIndex));
}

std::string TcxCustomGridRecord::DisplayTexts(int itemIndex) const {
    if (!View || itemIndex < 0 || itemIndex >= View->ColumnCount()) return {};
    return View->CellText(Index, View->Columns(itemIndex));
}

bool TcxCustomGridRecord::Focused() const {
    // Index is a display row, so it is compared with the focused display row and not with the
    // dataset's row number.
    return View && View->FocusedRowIndex() == Index;
}

// ---------------------------------------------------------------------------- columns

TcxGridColumn::TcxGridColumn(TComponent* AOwner)
    : TComponent(AOwner), properties_(std::make_unique<TcxTextEditProperties>()) {}

TcxGridColumn::~TcxGridColumn() {
    BeginDestroy();
    // Leaves no dangling pointer in the view's column list. If the view died first, its destructor
    // has already set `view_` to null and this is skipped.
    if (view_) view_->RemoveColumn(this);
}

// Position among all columns, hidden ones included, or -1 when the column has no view. It is
// searched for on each call, so it stays right after columns are added or removed.
int TcxGridColumn::Index() const {
    if (!view_) return -1;
    for (int i = 0; i < view_->ColumnCount(); ++i)
        if (view_->Columns(i) == this) return i;
    return -1;
}

void TcxGridColumn::SetCaption(const std::string& c) {
    caption_ = c;
    if (view_) view_->Changed();
}
void TcxGridColumn::SetWidth(int w) {
    // Negative widths become 0. MinWidth is not applied here but when ColumnDisplayWidths computes
    // what is shown.
    width_ = std::max(w, 0);
    if (view_) view_->Changed();
}
void TcxGridColumn::SetVisible(bool v) {
    visible_ = v;
    if (view_) view_->Changed();
}
void TcxGridColumn::SetSortOrder(TcxDataSortOrder s) {
    sortOrder_ = s;
    if (view_) {
        // The order is invalidated before the peer hears of the change, so a peer that reads rows
        // straight away gets the new sorting.
        view_->InvalidateOrder();
        view_->Changed();
    }
}

TcxCustomEditProperties* TcxGridColumn::DefaultProperties() const {
    return RepositoryItem ? RepositoryItem->Properties() : properties_.get();
}

// Picks the editor for one cell: the repository item's or the column's own properties, which
// OnGetProperties may replace through the reference. If the result is null, the column's own
// properties are used. `record` can be null, as when CellAppearance is asked for a row that does
// not exist, so handlers must allow for that.
TcxCustomEditProperties* TcxGridColumn::PropertiesFor(TcxCustomGridRecord* record) {
    TcxCustomEditProperties* p = DefaultProperties();
    if (OnGetProperties) OnGetProperties(this, record, p);
    return p ? p : properties_.get();
}

// Looked up by name on each call, so a replaced dataset needs no refresh here. Null when there is
// no view, no dataset or no field of that name; callers must check.
db::TField* TcxGridColumn::Field() const {
    db::TDataSet* ds = view_ ? view_->DataSet() : nullptr;
    return ds ? ds->FindField(DataBinding.FieldName) : nullptr;
}

bool TcxGridColumn::Focused() const {
    return view_ && view_->FocusedColumn() == this;
}

// ------------------------------------------------------------------------------- view

TcxCustomGridTableView::TcxCustomGridTableView(TComponent* AOwner)
    : TComponent(AOwner), rows_([this](TGridChange c) { DataChanged(c); }) {}

TcxCustomGridTableView::~TcxCustomGridTableView() {
    BeginDestroy();
    // Columns can outlive the view; clearing their back pointer keeps their setters and destructor
    // from calling into a dead view.
    for (TcxGridColumn* c : columns_) c->view_ = nullptr;
}

void TcxCustomGridTableView::SetDataSource(db::TDataSource* s) {
    rows_.SetDataSource(s);
    orderStale_ = true;
    Changed();
}

void TcxCustomGridTableView::AddColumn(TcxGridColumn* c) {
    // A column belongs to one view at a time. Adding it again to the same view moves it to the end
    // instead of listing it twice.
    if (c->view_) c->view_->RemoveColumn(c);
    c->view_ = this;
    columns_.push_back(c);
    orderStale_ = true;
    Changed();
}

void TcxCustomGridTableView::RemoveColumn(TcxGridColumn* c) {
    columns_.erase(std::remove(columns_.begin(), columns_.end(), c), columns_.end());
    // Checked because the caller may pass a column that belongs to another view, whose link must
    // stay intact.
    if (c->view_ == this) c->view_ = nullptr;
    orderStale_ = true;
    if (!Destroying()) Changed();
}

TcxGridColumn* TcxCustomGridTableView::Columns(int i) const {
    if (i < 0 || i >= ColumnCount())
        throw EInvalidOperation("List index out of bounds (" + std::to_string(i) + ")");
    return columns_[static_cast<size_t>(i)];
}

TcxGridColumn* TcxCustomGridTableView::GetColumnByFieldName(const std::string& fieldName) const {
    for (TcxGridColumn* c : columns_)
        if (SameText(c->DataBinding.FieldName, fieldName)) return c;
    return nullptr;
}

std::vector<TcxGridColumn*> TcxCustomGridTableView::VisibleColumns() const {
    std::vector<TcxGridColumn*> out;
    for (TcxGridColumn* c : columns_)
        if (c->Visible()) out.push_back(c);
    return out;
}

void TcxCustomGridTableView::EndUpdate() {
    // Locks nest, and the notice goes out when the last one is released. Changes made under the
    // lock were dropped by Changed, so this single Data notice stands for them all. A surplus call
    // does nothing.
    if (updateLock_ > 0 && --updateLock_ == 0) Changed();
}

void TcxCustomGridTableView::Changed() {
    if (Destroying() || updateLock_ > 0) return;
    if (TcxGrid* g = grid_.get()) g->Changed(TProp::Data);
}

// Receives the notices of `rows_`. UpdateData arrives before a post and only asks the peer to
// deliver an open cell edit; the other kinds may mark the order stale, report a new focused row
// and refresh the grid.
void TcxCustomGridTableView::DataChanged(TGridChange c) {
    if (Destroying()) return;
    if (c == TGridChange::UpdateData) {
        // A cell edit still open in the renderer goes to its field before the post.
        if (TcxGrid* g = grid_.get()) g->Changed(TProp::PendingEdit);
        return;
    }
    // State is included because a record being inserted has its own place at the end, so entering
    // or leaving insert state changes the order. A plain Scroll keeps the sorting.
    if (c == TGridChange::Active || c == TGridChange::Data || c == TGridChange::State)
        orderStale_ = true;
    if (c == TGridChange::Scroll || c == TGridChange::Data || c == TGridChange::Active) {
        const int focused = rows_.CurrentRow();
        // This compares data rows, so sorting the grid again while the same record stays current
        // does not raise the event.
        if (focused != lastFocusedRow_) {
            // Stored before the event runs, so a handler that causes another notice does not get
            // the event a second time for the same row.
            lastFocusedRow_ = focused;
            if (OnFocusedRecordChanged) OnFocusedRecordChanged(this);
        }
    }
    Changed();
}

// Rebuilds the display order if it is stale or the row count changed. `order_` maps display row to
// data row and `displayOf_` maps back. With an ascending sort over the values 30, 10, 20, `order_`
// is {1, 2, 0} and `displayOf_` is {2, 0, 1}. Methods that read these lists must call this first.
void TcxCustomGridTableView::EnsureOrder() {
    const int n = rows_.Count();
    if (!orderStale_ && static_cast<int>(order_.size()) == n) return;
    orderStale_ = false;
    order_.clear();
    db::TDataSet* ds = rows_.DataSet();
    int inserting = -1;
    // The row being inserted is held out of the sort, so it does not jump about while its key
    // fields are being filled in.
    if (ds && ds->State() == db::dsInsert) inserting = rows_.CurrentRow();
    for (int i = 0; i < n; ++i)
        if (i != inserting) order_.push_back(i);
    // Sort keys: columns with a sort order, in column order.
    std::vector<std::pair<int, bool>> keys;  // field index, descending
    if (ds) {
        // The first sorted column in the list is the main key and later ones break ties.
        // Visibility is not checked, so a hidden column still sorts; a column whose field is not
        // found adds no key.
        for (TcxGridColumn* c : columns_) {
            if (c->SortOrder() == TcxDataSortOrder::soNone) continue;
            if (db::TField* f = ds->FindField(c->DataBinding.FieldName))
                keys.emplace_back(f->Index(), c->SortOrder() == TcxDataSortOrder::soDescending);
        }
    }
    if (!keys.empty()) {
        const bool ci = OptionsData.CaseInsensitive;
        // A stable sort keeps rows with equal keys in dataset order. The result must be strict, so
        // ties on every key return false. For a descending key, 5 against 3 gives r = 1 and thus
        // true, placing 5 first.
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            for (const auto& [field, desc] : keys) {
                const int r = CompareValues(rows_.Value(a, field), rows_.Value(b, field), ci);
                if (r != 0) return desc ? r > 0 : r < 0;
            }
            return false;
        });
    }
    // A record being inserted shows at the end until it is posted.
    if (inserting >= 0) order_.push_back(inserting);
    // Sized by data rows, with -1 marking a row that has no display position.
    displayOf_.assign(static_cast<size_t>(n), -1);
    for (size_t i = 0; i < order_.size(); ++i)
        displayOf_[static_cast<size_t>(order_[i])] = static_cast<int>(i);
    // The records are created anew on each rebuild, so a pointer obtained from Rows is valid only
    // until the next one. Keep the row number, not the pointer.
    records_.clear();
    for (int i = 0; i < static_cast<int>(order_.size()); ++i) {
        auto r = std::make_unique<TcxCustomGridRecord>();
        r->View = this;
        r->Index = i;
        r->RecordIndex = order_[static_cast<size_t>(i)];
        records_.push_back(std::move(r));
    }
}

int TcxCustomGridTableView::RowCount() {
    EnsureOrder();
    return static_cast<int>(order_.size());
}

int TcxCustomGridTableView::DataRow(int displayRow) {
    EnsureOrder();
    // Returns -1 for a row outside the grid, which CellValue turns into an empty value and
    // SetFocusedRowIndex into an exception.
    if (displayRow < 0 || displayRow >= static_cast<int>(order_.size())) return -1;
    return order_[static_cast<size_t>(displayRow)];
}

TcxCustomGridRecord* TcxCustomGridTableView::Rows(int displayRow) {
    EnsureOrder();
    if (displayRow < 0 || displayRow >= static_cast<int>(records_.size())) return nullptr;
    return records_[static_cast<size_t>(displayRow)].get();
}

int TcxCustomGridTableView::FocusedRowIndex() {
    EnsureOrder();
    const int current = rows_.CurrentRow();
    // No current row gives -1, as does a data row beyond the mapping.
    if (current < 0 || current >= static_cast<int>(displayOf_.size())) return -1;
    return displayOf_[static_cast<size_t>(current)];
}

void TcxCustomGridTableView::SetFocusedRowIndex(int displayRow) {
    const int dataRow = DataRow(displayRow);
    if (dataRow < 0)
        throw EInvalidOperation("Row " + std::to_string(displayRow) + " does not exist");
    // Staying on the same row must not reach MoveTo, so an edit in progress there is left alone.
    if (dataRow == rows_.CurrentRow()) return;
    rows_.MoveTo(dataRow);
    Changed();
}

TcxGridColumn* TcxCustomGridTableView::FocusedColumn() const {
    // A focused column that gets hidden stays remembered, so it regains the focus when shown
    // again. Meanwhile the first visible column that allows focusing stands in for it.
    if (TcxGridColumn* c = focusedColumn_.get(); c && c->Visible()) return c;
    for (TcxGridColumn* c : columns_)
        if (c->Visible() && c->Options.Focusing) return c;
    return nullptr;
}

void TcxCustomGridTableView::SetFocusedColumn(TcxGridColumn* c) {
    if (c && c->view_ != this) throw EInvalidOperation("The column belongs to another view");
    focusedColumn_ = c;
    Changed();
}

// Moves along the focusable visible columns and wraps to the neighbouring row at either end. With
// three such columns and the last one focused, going forward gives i = 3, which is out of range,
// so the first column of the next row is taken. Returns false, with nothing moved, at the first or
// last cell of the grid.
bool TcxCustomGridTableView::FocusNextCell(bool goForward) {
    std::vector<TcxGridColumn*> cols;
    for (TcxGridColumn* c : VisibleColumns())
        if (c->Options.Focusing) cols.push_back(c);
    if (cols.empty()) return false;
    auto it = std::find(cols.begin(), cols.end(), FocusedColumn());
    int i = it == cols.end() ? 0 : static_cast<int>(it - cols.begin());
    i += goForward ? 1 : -1;
    if (i >= 0 && i < static_cast<int>(cols.size())) {
        SetFocusedColumn(cols[static_cast<size_t>(i)]);
        return true;
    }
    const int row = FocusedRowIndex() + (goForward ? 1 : -1);
    if (row < 0 || row >= RowCount()) return false;
    SetFocusedRowIndex(row);
    SetFocusedColumn(goForward ? cols.front() : cols.back());
    return true;
}

sys::Variant TcxCustomGridTableView::CellValue(int displayRow, TcxGridColumn* column) {
    db::TField* f = column ? column->Field() : nullptr;
    const int dataRow = DataRow(displayRow);
    // A missing column, field or row reads as an empty value, so painting code need not check
    // first.
    if (!f || dataRow < 0) return {};
    return rows_.Value(dataRow, f->Index());
}

std::string TcxCustomGridTableView::CellText(int displayRow, TcxGridColumn* column) {
    const sys::Variant v = CellValue(displayRow, column);
    if (v.IsNull()) return "";
    // The column's default properties decide the format; OnGetProperties is not consulted, so a
    // per-record editor does not alter the text. Under a currency editor, text that parses as a
    // number is formatted too, and other text is shown as it is.
    TcxCustomEditProperties* p = column->DefaultProperties();
    if (auto* cur = dynamic_cast<TcxCurrencyEditProperties*>(p)) {
        double d;
        if (v.IsNumeric()) return FormatFloat(cur->DisplayFormat, v.AsFloat());
        if (sys::TryStrToFloat(v.AsString(), d)) return FormatFloat(cur->DisplayFormat, d);
    }
    return DisplayText(v);
}

// Builds the look of a cell in layers, each overriding the one before: grid font and window
// colours, the style, the selection, then the custom draw handler. Contrast is checked after the
// handler because it may have changed the colours.
TcxCellAppearance TcxCustomGridTableView::CellAppearance(int displayRow, TcxGridColumn* column,
                                                         const TRect& bounds) {
    TcxCellAppearance a;
    TcxCustomGridRecord* rec = Rows(displayRow);
    TcxGrid* grid = grid_.get();
    a.Font = grid ? grid->Font() : TFont{};
    a.Font.Color = clWindowText;
    // One style is chosen, not merged: the column's own, else the even or odd row style, else the
    // view's. Display row 0 counts as even, so striping follows what is seen and not the data
    // rows.
    const TcxStyle* style =
        column && column->Styles.Content ? column->Styles.Content.get() : nullptr;
    if (!style) style = (displayRow % 2 == 0) ? Styles.ContentEven.get() : Styles.ContentOdd.get();
    if (!style) style = Styles.Content.get();
    TColor background = clWindow;
    if (style && style->Color != clNone) background = style->Color;
    if (style && style->TextColor != clNone) a.Font.Color = style->TextColor;
    if (style && style->Bold) a.Font.Style |= fsBold;
    const bool focusedRow = rec && displayRow == FocusedRowIndex();
    const bool gridFocused = grid && grid->Focused();
    // The selection of an unfocused grid shows only if HideSelection is off, and then in the
    // button colours instead of the highlight.
    const bool selectionShown = focusedRow && (gridFocused || !OptionsSelection.HideSelection);
    TColor selectionText = clNone;
    if (selectionShown) {
        const TcxStyle* sel = Styles.Selection.get();
        background =
            gridFocused ? (sel && sel->Color != clNone ? sel->Color : clHighlight) : clBtnFace;
        selectionText = gridFocused
                            ? (sel && sel->TextColor != clNone ? sel->TextColor : clHighlightText)
                            : clBtnText;
        a.Font.Color = selectionText;
    }
    TcxCustomEditProperties* props = column ? column->PropertiesFor(rec) : nullptr;
    if (props) a.Alignment = props->Alignment;
    TcxCanvas canvas;
    canvas.Brush.Color = background;
    canvas.Font = a.Font;
    TcxGridTableDataCellViewInfo info;
    info.GridRecord = rec;
    info.Item = column;
    info.Bounds = bounds;
    info.Value = CellValue(displayRow, column);
    info.Text = CellText(displayRow, column);
    // Selected covers every cell of the focused row, while Focused marks the one cell in the
    // focused column.
    info.Selected = focusedRow;
    info.Focused = focusedRow && column == FocusedColumn();
    bool done = false;
    if (OnCustomDrawCell && rec) OnCustomDrawCell(this, &canvas, &info, done);
    // Colours, font and text are read back from the objects the handler received, so its changes
    // take effect. ColorToRGB turns system colours into real ones, which the contrast calculation
    // needs.
    a.Background = ColorToRGB(canvas.Brush.Color);
    a.Font = canvas.Font;
    a.Font.Color = ColorToRGB(a.Font.Color);
    a.Text = info.Text;
    a.Done = done;
    // If text and background are both still the selection's own colours, they are kept whatever
    // their contrast; the correction is for pairs that a handler changed.
    if (selectionShown && ContrastRatio(a.Font.Color, a.Background) < kMinTextContrast &&
        !(a.Font.Color == ColorToRGB(selectionText) && a.Background == ColorToRGB(background))) {
        // A colour a handler chose for the text (the red of a changed row) cannot be read
        // on the selection: the cell takes the inactive selection colour and the text a
        // shade of its own colour that can be read there.
        a.Background = ColorToRGB(clBtnFace);
        a.Font.Color = ReadableOn(a.Font.Color, a.Background);
    }
    if (auto* cb = dynamic_cast<TcxCheckBoxProperties*>(props)) {
        a.Editor = TcxCellAppearance::Kind::CheckBox;
        a.Checked = cb->IsChecked(info.Value);
    } else if (auto* be = dynamic_cast<TcxButtonEditProperties*>(props)) {
        a.Editor = TcxCellAppearance::Kind::ButtonEdit;
        // Hidden buttons are left out, so a position in ButtonGlyphs is not an index into Buttons.
        // With the first of three buttons hidden, glyph 0 is button 1, and ClickEditorButton
        // expects the 1.
        for (const TcxEditButton& b : be->Buttons)
            if (b.Visible) a.ButtonGlyphs.push_back(b.Glyph);
        a.Buttons = static_cast<int>(a.ButtonGlyphs.size());
    }
    return a;
}

// Gives one width per visible column, in order. With ColumnAutoWidth they are scaled to the total:
// 100 and 200 in 400 become 133 and 266, and the last takes the missing pixel for 267. Minimum
// widths win over the total, so the sum can exceed it.
std::vector<int> TcxCustomGridTableView::ColumnDisplayWidths(int totalWidth) const {
    std::vector<int> widths;
    const auto cols = VisibleColumns();
    for (TcxGridColumn* c : cols) widths.push_back(std::max(c->Width(), c->MinWidth));
    if (!OptionsView.ColumnAutoWidth || cols.empty() || totalWidth <= 0) return widths;
    const int sum = std::accumulate(widths.begin(), widths.end(), 0);
    if (sum <= 0) return widths;
    int used = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        // The product is formed in long long because width times total could overflow an int.
        int w = static_cast<int>(static_cast<long long>(cols[i]->Width()) * totalWidth / sum);
        widths[i] = std::max(w, cols[i]->MinWidth);
        used += widths[i];
    }
    // The last column takes what rounding left over.
    widths.back() = std::max(cols.back()->MinWidth, widths.back() + totalWidth - used);
    return widths;
}

void TcxCustomGridTableView::ApplyBestFit() {
    const int n = RowCount();
    for (TcxGridColumn* c : columns_) {
        size_t chars = c->Caption().size();
        // Measuring stops after 500 rows to bound the cost, so a longer text further down can
        // still be cut off.
        for (int r = 0; r < n && r < 500; ++r) chars = std::max(chars, CellText(r, c).size());
        // An estimate, not a font measurement: a longest text of 10 bytes gives 10 * 7 + 12 = 82.
        // Writing `width_` directly avoids a notice per column; the single Changed below covers
        // them all.
        c->width_ = std::max(c->MinWidth, static_cast<int>(chars) * 7 + 12);
    }
    Changed();
}

// The view, the column, the cell's editor and the field must all permit editing. Whether the
// dataset can enter edit mode is not tested here; SetCellText and ToggleCheckBox find that out
// from `rows_.Edit()`.
bool TcxCustomGridTableView::CanEditCell(int displayRow, TcxGridColumn* column) {
    if (!column || !OptionsData.Editing || !column->Options.Editing) return false;
    TcxCustomEditProperties* p = column->PropertiesFor(Rows(displayRow));
    if (p && p->ReadOnly) return false;
    db::TField* f = column->Field();
    return f && !f->ReadOnly;
}

// Arguments are checked before anything moves. The grid takes the focus before the row changes, so
// an error raised while the focus moves leaves the current row as it was.
void TcxCustomGridTableView::FocusCell(int displayRow, TcxGridColumn* column) {
    if (!column || column->view_ != this) throw EInvalidOperation("The column is not in this view");
    if (displayRow < 0 || displayRow >= RowCount())
        throw EInvalidOperation("Row " + std::to_string(displayRow) + " does not exist");
    if (TcxGrid* g = grid_.get(); g && g->CanFocus() && !g->Focused()) g->SetFocus();
    SetFocusedRowIndex(displayRow);
    // Clicking a column that refuses the focus still selects the row, but the focused column stays
    // the same.
    if (column->Options.Focusing) SetFocusedColumn(column);
}

void TcxCustomGridTableView::CellClick(int displayRow, TcxGridColumn* column) {
    FocusCell(displayRow, column);
    // The move may have posted an inserted record: find the row again by its data row.
    const int row = FocusedRowIndex();
    TcxGridTableDataCellViewInfo info;
    info.GridRecord = Rows(row);
    info.Item = column;
    info.Value = CellValue(row, column);
    info.Text = CellText(row, column);
    info.Selected = true;
    info.Focused = true;
    bool handled = false;
    if (OnCellClick) OnCellClick(this, &info, 1, 0, handled);
}

void TcxCustomGridTableView::CellDblClick(int displayRow, TcxGridColumn* column) {
    // A double click is also a click: OnCellClick runs before OnDblClick, and an error in it
    // prevents the second event.
    CellClick(displayRow, column);
    if (OnDblClick) OnDblClick(this);
}

// Types a value into a cell as the person would: focus it, check that it can be edited, enter edit
// mode, then write the field. Nothing here posts the record.
void TcxCustomGridTableView::SetCellText(int displayRow, TcxGridColumn* column,
                                         const std::string& text) {
    FocusCell(displayRow, column);
    const int row = FocusedRowIndex();
    TcxCustomEditProperties* p = column->PropertiesFor(Rows(row));
    if (!CanEditCell(row, column))
        throw EInvalidOperation("The cell \"" + column->Caption() + "\" cannot be edited");
    if (!rows_.Edit()) throw EInvalidOperation("The dataset is not in edit mode");
    db::TField* f = column->Field();
    double d;
    if (text.empty()) {
        // Empty text stores null, not zero or an empty string.
        f->Clear();
    } else if (f->IsNumeric() || dynamic_cast<TcxCurrencyEditProperties*>(p)) {
        // A currency editor demands a number even on a text field. When parsing fails the field
        // keeps its value, but the dataset has already entered edit mode.
        if (!TryTextToFloat(text, d)) throw sys::Exception("'" + text + "' is not a valid number");
        f->SetAsFloat(d);
    } else {
        f->SetAsString(text);
    }
    if (p && p->OnEditValueChanged) p->OnEditValueChanged(column);
}

void TcxCustomGridTableView::ToggleCheckBox(int displayRow, TcxGridColumn* column) {
    FocusCell(displayRow, column);
    const int row = FocusedRowIndex();
    auto* p = dynamic_cast<TcxCheckBoxProperties*>(column->PropertiesFor(Rows(row)));
    if (!p) throw EInvalidOperation("The cell \"" + column->Caption() + "\" is not a check box");
    if (!CanEditCell(row, column))
        throw EInvalidOperation("The cell \"" + column->Caption() + "\" cannot be edited");
    if (!rows_.Edit()) throw EInvalidOperation("The dataset is not in edit mode");
    db::TField* f = column->Field();
    // Whatever does not match ValueChecked, null included, counts as unchecked, so the first
    // toggle checks it.
    const sys::Variant next = p->IsChecked(f->Value()) ? p->ValueUnchecked : p->ValueChecked;
    // The flag decides what OnEditValueChanged sees in the field: the new value when set, the old
    // one otherwise. Neither branch posts the record.
    if (p->ImmediatePost) {
        f->SetValue(next);
        if (p->OnEditValueChanged) p->OnEditValueChanged(column);
    } else {
        if (p->OnEditValueChanged) p->OnEditValueChanged(column);
        f->SetValue(next);
    }
}

void TcxCustomGridTableView::ClickEditorButton(int displayRow, TcxGridColumn* column,
                                               int buttonIndex) {
    FocusCell(displayRow, column);
    const int row = FocusedRowIndex();
    auto* p = dynamic_cast<TcxButtonEditProperties*>(column->PropertiesFor(Rows(row)));
    if (!p) throw EInvalidOperation("The cell \"" + column->Caption() + "\" has no buttons");
    // CanEditCell is not used on purpose of the check: ReadOnly on the editor or field does not
    // block the button, only the editing options do.
    if (!OptionsData.Editing || !column->Options.Editing)
        throw EInvalidOperation("The cell \"" + column->Caption() + "\" cannot be edited");
    // The index counts hidden buttons as well, and naming a hidden one is an error.
    if (buttonIndex < 0 || buttonIndex >= static_cast<int>(p->Buttons.size()) ||
        !p->Buttons[static_cast<size_t>(buttonIndex)].Visible)
        throw EInvalidOperation("The cell has no button " + std::to_string(buttonIndex));
    if (p->OnButtonClick) p->OnButtonClick(column, buttonIndex);
}

// Must agree with KeyDown: a key not claimed here may be taken by the form as a dialog key. Escape
// is claimed only during an edit or insert, which leaves it to the form at other times.
bool TcxCustomGridTableView::WantsKey(WORD key, TShiftState shift) const {
    const db::TDataSet* ds = DataSet();
    const bool editing = ds && (ds->State() == db::dsEdit || ds->State() == db::dsInsert);
    return key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT ||
           (key == VK_TAB && OptionsBehavior.FocusCellOnTab) ||
           (key == VK_RETURN && (shift & ssCtrl)) ||
           (key == VK_RETURN && OptionsBehavior.GoToNextCellOnEnter) ||
           (key == VK_ESCAPE && editing);
}

// Cases that break fall through to `key = 0`, which marks the key as consumed; those that return
// leave it for others. An arrow at the edge of the grid is consumed although nothing moves.
void TcxCustomGridTableView::KeyDown(WORD& key, TShiftState shift) {
    switch (key) {
        case VK_UP:
            if (FocusedRowIndex() > 0) SetFocusedRowIndex(FocusedRowIndex() - 1);
            break;
        case VK_DOWN:
            // With no focused row the index is -1, so Down goes to row 0 if there is one.
            if (FocusedRowIndex() + 1 < RowCount()) SetFocusedRowIndex(FocusedRowIndex() + 1);
            break;
        case VK_LEFT:
        case VK_RIGHT: {
            auto cols = VisibleColumns();
            auto it = std::find(cols.begin(), cols.end(), FocusedColumn());
            if (it == cols.end()) break;
            if (key == VK_LEFT && it != cols.begin()) SetFocusedColumn(*(it - 1));
            if (key == VK_RIGHT && it + 1 != cols.end()) SetFocusedColumn(*(it + 1));
            break;
        }
        case VK_TAB:
            if (!OptionsBehavior.FocusCellOnTab) return;
            // The result is ignored, so Tab in the last cell is consumed and the focus stays in
            // the grid.
            FocusNextCell(!(shift & ssShift));
            break;
        case VK_RETURN:
            if (shift & ssCtrl) {
                // Ctrl+Enter clicks the default button of the focused cell's button editor.
                const int row = FocusedRowIndex();
                TcxGridColumn* c = FocusedColumn();
                auto* p = c && row >= 0
                              ? dynamic_cast<TcxButtonEditProperties*>(c->PropertiesFor(Rows(row)))
                              : nullptr;
                if (!p) return;
                for (size_t b = 0; b < p->Buttons.size(); ++b)
                    if (p->Buttons[b].Default && p->Buttons[b].Visible) {
                        // Cleared before the click so that the key counts as consumed even if the
                        // button's handler throws.
                        key = 0;
                        ClickEditorButton(row, c, static_cast<int>(b));
                        return;
                    }
                return;
            }
            if (!OptionsBehavior.GoToNextCellOnEnter) return;
            FocusNextCell(!(shift & ssShift));
            break;
        case VK_ESCAPE: {
            // Escape drops the row's pending edit (a row being inserted disappears).
            db::TDataSet* ds = DataSet();
            if (!ds || (ds->State() != db::dsEdit && ds->State() != db::dsInsert)) return;
            ds->Cancel();
            break;
        }
        default:
            return;
    }
    key = 0;
}

// ------------------------------------------------------------------------ level, grid

void TcxGridLevel::SetGridView(TcxCustomGridTableView* v) {
    view_ = v;
    // Together with AddLevel this links view and grid whichever call comes first: a level without
    // a grid waits for AddLevel to do it.
    if (v && grid_) v->SetGrid(grid_.get());
    if (TcxGrid* g = grid_.get()) g->Changed(TProp::Data);
}

TcxGrid::TcxGrid(TComponent* AOwner) : TCustomControl(AOwner) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 250, 200);
}

void TcxGrid::AddLevel(TcxGridLevel* level) {
    levels_.emplace_back(level);
    level->grid_ = this;
    if (TcxCustomGridTableView* v = level->GridView()) v->SetGrid(this);
    Changed(TProp::Data);
}

TcxCustomGridTableView* TcxGrid::ActiveView() const {
    // The first level that has a view wins. Entries can be null, hence the check on each level.
    for (const auto& l : levels_)
        if (TcxGridLevel* level = l.get())
            if (TcxCustomGridTableView* v = level->GridView()) return v;
    return nullptr;
}

bool TcxGrid::WantsKey(WORD key, TShiftState shift) const {
    TcxCustomGridTableView* v = ActiveView();
    // Without a view the grid claims no keys, and DefaultKeyDown leaves the key untouched.
    return v && v->WantsKey(key, shift);
}

void TcxGrid::DefaultKeyDown(WORD& key, TShiftState shift) {
    if (TcxCustomGridTableView* v = ActiveView()) v->KeyDown(key, shift);
}

}  // namespace ui
