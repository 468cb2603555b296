/*
 * Serves grid cells from a private copy of a dataset's rows, overlaid with the live record buffer
 * while a record is edited or inserted. The nested Link receives the dataset's notifications,
 * marks the copy stale where needed and passes the change on; the copy is rebuilt only when Count
 * or Value is next called. Moving and editing go to the real dataset, not to the copy.
 */
#include "platform/ui/grid_rows.h"

namespace ui {

namespace {
// A private dataset that copies the rows of another one (the base class offers the copy to
// subclasses only). It has no events and no data sources, so walking it disturbs nobody.
class TRowCopy : public db::TDataSet {
  public:
    explicit TRowCopy(const db::TDataSet& source) : source_(source) {}
    ~TRowCopy() override { CloseSilently(); }

  protected:
    void InternalOpen() override { CopyDataFrom(source_); }

  private:
    const db::TDataSet& source_;
};
}  // namespace

class TGridRows::Link : public db::TDataLink {
  public:
    explicit Link(TGridRows& owner) : owner_(owner) {}
    void ActiveChanged() override { Notify(TGridChange::Active, true); }
    void DataSetChanged() override { Notify(TGridChange::Data, true); }
    void DataSetScrolled(int) override { Notify(TGridChange::Scroll, false); }
    void RecordChanged(db::TField*) override { Notify(TGridChange::Record, false); }
    void EditingChanged() override { Notify(TGridChange::State, true); }
    void UpdateData() override { Notify(TGridChange::UpdateData, false); }

  private:
    // Marks the copy stale before calling onChange_, so a handler that reads Count or Value at
    // once gets fresh rows. Scrolling and field changes keep the copy, since the record being
    // edited is read live.
    void Notify(TGridChange c, bool stale) {
        if (stale) owner_.stale_ = true;
        if (owner_.onChange_) owner_.onChange_(c);
    }
    TGridRows& owner_;
};

TGridRows::TGridRows(std::function<void(TGridChange)> onChange)
    : link_(std::make_unique<Link>(*this)), onChange_(std::move(onChange)) {}

// Defined here because link_ can delete a Link only where that class is complete.
TGridRows::~TGridRows() = default;

void TGridRows::SetDataSource(db::TDataSource* source) {
    stale_ = true;
    link_->SetDataSource(source);
}

db::TDataSource* TGridRows::DataSource() const {
    return link_->DataSource();
}

db::TDataSet* TGridRows::DataSet() const {
    return link_->Active() ? link_->DataSet() : nullptr;
}

bool TGridRows::Active() const {
    return link_->Active();
}

void TGridRows::Reload() {
    stale_ = false;
    rows_.clear();
    db::TDataSet* ds = DataSet();
    if (!ds) return;
    TRowCopy copy(*ds);
    copy.Open();
    const int n = copy.FieldCount();
    rows_.reserve(static_cast<size_t>(copy.RecordCount()));
    for (copy.First(); !copy.Eof(); copy.Next()) {
        std::vector<sys::Variant> row;
        row.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(copy.Fields(i).Value());
        rows_.push_back(std::move(row));
    }
}

int TGridRows::Count() {
    if (stale_) Reload();
    db::TDataSet* ds = DataSet();
    if (!ds) return 0;
    return static_cast<int>(rows_.size()) + (ds->State() == db::dsInsert ? 1 : 0);
}

int TGridRows::CurrentRow() const {
    db::TDataSet* ds = DataSet();
    if (!ds || ds->IsEmpty()) return -1;
    // RecNo counts from 1, grid rows from 0.
    return ds->RecNo() - 1;
}

sys::Variant TGridRows::Value(int row, int fieldIndex) {
    if (stale_) Reload();
    db::TDataSet* ds = DataSet();
    if (!ds || row < 0 || fieldIndex < 0 || fieldIndex >= ds->FieldCount()) return {};
    const int current = CurrentRow();
    const db::TDataSetState st = ds->State();
    // Values not yet posted exist only in the live buffer, so the current row bypasses the copy.
    if ((st == db::dsEdit || st == db::dsInsert) && row == current)
        return ds->Fields(fieldIndex).Value();
    int stored = row;
    // An inserted record has no place in the copy, so rows after it sit one lower there: with the
    // insert at row 2, row 3 reads stored row 2.
    if (st == db::dsInsert && current >= 0 && row > current) --stored;
    if (stored >= static_cast<int>(rows_.size())) return {};
    const auto& r = rows_[static_cast<size_t>(stored)];
    return fieldIndex < static_cast<int>(r.size()) ? r[static_cast<size_t>(fieldIndex)]
                                                   : sys::Variant();
}

void TGridRows::MoveTo(int row) {
    db::TDataSet* ds = DataSet();
    // Asking for the current row returns early, so an edit in progress there is not posted.
    if (!ds || row < 0 || row == CurrentRow()) return;
    // Leaving a record being edited or inserted posts it; an inserted record keeps its
    // place among the rows, so the row numbers stay valid.
    ds->CheckBrowseMode();
    ds->SetRecNo(row + 1);
}

bool TGridRows::Edit() {
    return link_->Edit();
}

}  // namespace ui
