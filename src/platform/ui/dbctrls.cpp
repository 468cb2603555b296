/*
 * Turns dataset values into display text and keeps three data-aware controls in step with their
 * datasets: a label, a lookup combo box and a grid. Dataset changes arrive through callbacks
 * handed to link and row objects, which refresh cached state or report a changed property. User
 * actions go the other way: they move to a record, request edit mode, then write the field. The
 * combo box joins two sources, one holding the stored key and one supplying the rows that
 * translate it into text.
 */
#include "platform/ui/dbctrls.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/date_format.h"
#include "platform/ui/format.h"

namespace ui {

// Null becomes an empty string, so callers can measure or show the result without testing for null
// first. Floats and date-times go through their own formatters, while all remaining types use the
// variant's own text.
std::string DisplayText(const sys::Variant& v) {
    switch (v.type()) {
        case sys::Variant::Type::Null:
            return "";
        case sys::Variant::Type::Integer:
            return v.AsString();
        case sys::Variant::Type::Float:
            return FormatFloat("", v.AsFloat());
        case sys::Variant::Type::DateTime:
            return sys::DateTimeToStr(v.AsDateTime());
        default:
            return v.AsString();
    }
}

// Looks the field up by name on each call, so no field pointer is kept across a dataset being
// closed or replaced. An inactive link or an empty name gives null.
db::TField* TFieldDataLink::Field() const {
    if (!Active() || FieldName.empty()) return nullptr;
    return DataSet()->FindField(FieldName);
}

// ----------------------------------------------------------------------------- TDBText

TDBText::TDBText(TComponent* AOwner) : TGraphicControl(AOwner), link_([this] { Refresh(); }) {
    SetBounds(0, 0, 65, 17);
}

TDBText::~TDBText() {
    // Lets Refresh recognise teardown and return early if the link still calls back while members
    // are being destroyed.
    BeginDestroy();
}

void TDBText::SetDataSource(db::TDataSource* s) {
    link_.SetDataSource(s);
    Refresh();
}

void TDBText::SetDataField(const std::string& f) {
    link_.FieldName = f;
    Refresh();
}

void TDBText::Refresh() {
    if (Destroying()) return;
    db::TField* f = link_.Field();
    SetCaption(f ? DisplayText(f->Value()) : std::string());
}

// ------------------------------------------------------------------- TDBLookupComboBox

TDBLookupComboBox::TDBLookupComboBox(TComponent* AOwner)
    : TWinControl(AOwner), dataLink_([this] { DataChanged(); }), listRows_([this](TGridChange c) {
          // Only a changed list dataset or changed rows alter the items; other notifications, such
          // as UpdateData, are ignored here.
          if (!Destroying() && (c == TGridChange::Active || c == TGridChange::Data))
              Changed(TProp::Items);
      }) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 145, 21);
}

TDBLookupComboBox::~TDBLookupComboBox() {
    BeginDestroy();
}

void TDBLookupComboBox::SetDataSource(db::TDataSource* s) {
    dataLink_.SetDataSource(s);
    DataChanged();
}

void TDBLookupComboBox::SetDataField(const std::string& f) {
    dataLink_.FieldName = f;
    DataChanged();
}

void TDBLookupComboBox::SetListSource(db::TDataSource* s) {
    listRows_.SetDataSource(s);
    Changed(TProp::Items);
}

void TDBLookupComboBox::DataChanged() {
    // Without a bound field name the key set through SetKeyValue is left alone, so the control
    // also works unbound. While writing_ is set, SelectListRow is storing the key itself and will
    // publish it afterwards.
    if (Destroying() || writing_ || dataLink_.FieldName.empty()) return;
    db::TField* f = dataLink_.Field();
    SetKeyValue(f ? f->Value() : sys::Variant());
}

void TDBLookupComboBox::SetKeyValue(const sys::Variant& v) {
    keyValue_ = v;
    Changed(TProp::ItemIndex);
}

namespace {
// Numbers compare by value, so an integer 3 matches a float 3.0 even if their texts differ. A null
// matches only another null; other mixes compare as text.
bool SameKey(const sys::Variant& a, const sys::Variant& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    if (a.IsNumeric() && b.IsNumeric()) return a.AsFloat() == b.AsFloat();
    return a.AsString() == b.AsString();
}
}  // namespace

int TDBLookupComboBox::ListCount() {
    return listRows_.Count();
}

std::string TDBLookupComboBox::ListText(int i) {
    db::TDataSet* ds = listRows_.DataSet();
    db::TField* f = ds ? ds->FindField(ListField) : nullptr;
    return f ? DisplayText(listRows_.Value(i, f->Index())) : std::string();
}

sys::Variant TDBLookupComboBox::ListKey(int i) {
    db::TDataSet* ds = listRows_.DataSet();
    db::TField* f = ds ? ds->FindField(KeyField) : nullptr;
    return f ? listRows_.Value(i, f->Index()) : sys::Variant();
}

// Searches the list from the top, so the first row wins when keys repeat. A null key selects no
// row, and -1 also means that the key is absent from the list.
int TDBLookupComboBox::KeyRow() {
    if (keyValue_.IsNull()) return -1;
    const int n = ListCount();
    for (int i = 0; i < n; ++i)
        if (SameKey(ListKey(i), keyValue_)) return i;
    return -1;
}

std::string TDBLookupComboBox::Text() const {
    // The row lookups are non-const members, so this const getter has to cast to reach them.
    auto* self = const_cast<TDBLookupComboBox*>(this);
    const int row = self->KeyRow();
    return row < 0 ? std::string() : self->ListText(row);
}

void TDBLookupComboBox::SelectListRow(int i) {
    if (ReadOnly) throw EInvalidOperation("The list is read-only");
    if (i < 0 || i >= ListCount())
        throw EInvalidOperation("List index out of bounds (" + std::to_string(i) + ")");
    // Taken before the list moves, so notifications caused by MoveTo cannot alter which key gets
    // stored.
    const sys::Variant key = ListKey(i);
    listRows_.MoveTo(i);
    if (!dataLink_.FieldName.empty() && dataLink_.DataSource()) {
        if (!dataLink_.Edit()) throw EInvalidOperation("The dataset is not in edit mode");
        db::TField* f = dataLink_.Field();
        if (!f) throw sys::Exception("Field '" + dataLink_.FieldName + "' not found");
        // Setting the field can notify dataLink_, which would re-enter DataChanged. The flag
        // suppresses that and must be cleared on the exception path too, or later dataset changes
        // would be ignored.
        writing_ = true;
        try {
            f->SetValue(key);
        } catch (...) {
            writing_ = false;
            throw;
        }
        writing_ = false;
    }
    // Reached only when the write succeeded or no field is bound, so Click handlers see the new
    // key already in place.
    SetKeyValue(key);
    Click();
}

// ----------------------------------------------------------------------------- TDBGrid

int TColumn::Index() const {
    for (int i = 0; grid_ && i < grid_->ColumnCount(); ++i)
        if (grid_->Columns(i) == this) return i;
    return -1;
}

db::TField* TColumn::Field() const {
    if (!grid_) return nullptr;
    db::TDataSet* ds = grid_->Rows().DataSet();
    return ds ? ds->FindField(FieldName) : nullptr;
}

TDBGrid::TDBGrid(TComponent* AOwner)
    : TCustomControl(AOwner), rows_([this](TGridChange c) { DataChanged(c); }) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 320, 120);
}

TDBGrid::~TDBGrid() {
    BeginDestroy();
}

void TDBGrid::SetDataSource(db::TDataSource* s) {
    rows_.SetDataSource(s);
    DataChanged(TGridChange::Active);
}

void TDBGrid::DataChanged(TGridChange c) {
    if (Destroying()) return;
    // A pending edit leaves columns and rows as they are, so it is reported separately and skips
    // the column rebuild.
    if (c == TGridChange::UpdateData) {
        Changed(TProp::PendingEdit);
        return;
    }
    if (c == TGridChange::Active && defaultColumns_) MakeDefaultColumns();
    Changed(TProp::Data);
}

// Builds one column per dataset field in field order, replacing the existing ones, so TColumn
// pointers obtained earlier become invalid. Without a dataset the grid ends up with no columns.
void TDBGrid::MakeDefaultColumns() {
    columns_.clear();
    db::TDataSet* ds = rows_.DataSet();
    if (!ds) return;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const db::TField& f = ds->Fields(i);
        auto c = std::make_unique<TColumn>();
        c->grid_ = this;
        c->FieldName = f.FieldName();
        c->Title.Caption = f.DisplayLabel.empty() ? f.FieldName() : f.DisplayLabel;
        c->Visible = f.Visible;
        // A display width of 10 gives 74 pixels; 0 marks the column for measuring below.
        c->Width = f.DisplayWidth > 0 ? f.DisplayWidth * 7 + 4 : 0;
        columns_.push_back(std::move(c));
    }
    // Columns without a display width fit their title and the first rows' texts.
    const int rows = std::min(rows_.Count(), 100);
    // Column i matches field i here, so i serves as the field index too. The longest text sets the
    // width: 8 characters give 78 pixels, 2 give 30 raised to 40, and 40 give 334 cut to 320.
    for (size_t i = 0; i < columns_.size(); ++i) {
        TColumn& c = *columns_[i];
        if (c.Width > 0) continue;
        size_t chars = c.Title.Caption.size();
        for (int r = 0; r < rows; ++r)
            chars = std::max(chars, DisplayText(rows_.Value(r, static_cast<int>(i))).size());
        c.Width = std::clamp(static_cast<int>(chars) * 8 + 14, 40, 320);
    }
    if (selectedIndex_ >= ColumnCount()) selectedIndex_ = 0;
}

TColumn* TDBGrid::AddColumn(const std::string& fieldName, const std::string& caption, int width) {
    // The first explicit column discards the generated ones and stops DataChanged from
    // regenerating them. Columns are held by unique_ptr, so returned pointers survive later
    // additions.
    if (defaultColumns_) {
        columns_.clear();
        defaultColumns_ = false;
    }
    auto c = std::make_unique<TColumn>();
    c->grid_ = this;
    c->FieldName = fieldName;
    c->Title.Caption = caption.empty() ? fieldName : caption;
    c->Width = width;
    columns_.push_back(std::move(c));
    Changed(TProp::Data);
    return columns_.back().get();
}

TColumn* TDBGrid::Columns(int i) const {
    if (i < 0 || i >= ColumnCount())
        throw EInvalidOperation("List index out of bounds (" + std::to_string(i) + ")");
    return columns_[static_cast<size_t>(i)].get();
}

void TDBGrid::SetSelectedIndex(int i) {
    if (ColumnCount() == 0) {
        selectedIndex_ = 0;
        return;
    }
    // Out-of-range positions are clamped, which lets the arrow keys step past either end without a
    // check of their own.
    selectedIndex_ = std::max(0, std::min(i, ColumnCount() - 1));
    Changed(TProp::Focus);
}

void TDBGrid::SetReadOnly(bool v) {
    readOnly_ = v;
    Changed(TProp::ReadOnly);
}

std::string TDBGrid::CellText(int row, int column) {
    db::TField* f = Columns(column)->Field();
    return f ? DisplayText(rows_.Value(row, f->Index())) : std::string();
}

void TDBGrid::SelectRow(int row) {
    if (row < 0 || row >= RowCount())
        throw EInvalidOperation("Row " + std::to_string(row) + " does not exist");
    rows_.MoveTo(row);
}

void TDBGrid::TitleClick(int column) {
    TColumn* c = Columns(column);
    if (OnTitleClick) OnTitleClick(c);
}

void TDBGrid::CellClick(int row, int column) {
    SelectRow(row);
    SetSelectedIndex(column);
    if (OnCellClick) OnCellClick(Columns(column));
}

void TDBGrid::SetCellText(int row, int column, const std::string& text) {
    TColumn* c = Columns(column);
    db::TField* f = c->Field();
    // All permission checks come before SelectRow, so a refused edit leaves the current record and
    // selected column untouched.
    if (readOnly_ || !(Options & dgEditing) || c->ReadOnly || !f || f->ReadOnly)
        throw EInvalidOperation("The cell cannot be edited");
    // The row must become current before Edit, because the field write goes to the dataset's
    // current record.
    SelectRow(row);
    SetSelectedIndex(column);
    if (!rows_.Edit()) throw EInvalidOperation("The dataset is not in edit mode");
    double d;
    // Empty text, or text that does not parse as a number, goes to SetAsString even for a numeric
    // field.
    if (f->IsNumeric() && !text.empty() && TryTextToFloat(text, d))
        f->SetAsFloat(d);
    else
        f->SetAsString(text);
}

bool TDBGrid::WantsKey(WORD key, TShiftState) const {
    return (key == VK_TAB && (Options & dgTabs)) || key == VK_UP || key == VK_DOWN ||
           key == VK_LEFT || key == VK_RIGHT;
}

void TDBGrid::DefaultKeyDown(WORD& key, TShiftState shift) {
    db::TDataSet* ds = rows_.DataSet();
    switch (key) {
        case VK_UP:
            if (ds) ds->Prior();
            break;
        case VK_DOWN:
            if (ds) ds->Next();
            break;
        case VK_LEFT:
            SetSelectedIndex(selectedIndex_ - 1);
            break;
        case VK_RIGHT:
            SetSelectedIndex(selectedIndex_ + 1);
            break;
        case VK_TAB:
            SetSelectedIndex((shift & ssShift) ? selectedIndex_ - 1 : selectedIndex_ + 1);
            break;
        default:
            return;
    }
    // Zero marks the key as handled; keys not listed above return earlier and keep their value.
    key = 0;
}

}  // namespace ui
