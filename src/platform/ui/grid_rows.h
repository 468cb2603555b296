// The rows of a dataset as a grid shows them, read without moving the dataset's cursor.
//
// A data-bound grid must show every row while the dataset keeps its current record, and
// walking the dataset would fire its scroll events for each row. `TGridRows` keeps a copy
// of the posted rows, made again whenever the dataset reports a change as a whole, and
// shows the record being edited or inserted from the dataset's live record buffer. Row
// numbers are 0-based in the dataset's order; a record being inserted takes its place
// there. User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/variant.h"
#include "platform/db/datasource.h"

namespace ui {

enum class TGridChange { Active, Data, Record, Scroll, State, UpdateData };

class TGridRows {
  public:
    // `onChange` hears every notification of the dataset (after the copy is marked stale).
    explicit TGridRows(std::function<void(TGridChange)> onChange);
    ~TGridRows();
    TGridRows(const TGridRows&) = delete;
    TGridRows& operator=(const TGridRows&) = delete;

    void SetDataSource(db::TDataSource* source);
    db::TDataSource* DataSource() const;
    // The open dataset behind the source, or null.
    db::TDataSet* DataSet() const;
    bool Active() const;

    // Rows, including a record being inserted.
    int Count();
    // The value of field `fieldIndex` in row `row` (null outside the rows).
    sys::Variant Value(int row, int fieldIndex);
    // The row that is the dataset's current record, or -1.
    int CurrentRow() const;
    // Makes `row` the dataset's current record (its scroll events run; a record being
    // edited is posted first, as any move does).
    void MoveTo(int row);
    // Asks the data source to put the dataset into edit mode; true when editing then.
    bool Edit();
    // Discards the copy so the next read makes it again.
    void Invalidate() { stale_ = true; }

  private:
    class Link;
    void Reload();
    std::unique_ptr<Link> link_;
    std::function<void(TGridChange)> onChange_;
    std::vector<std::vector<sys::Variant>> rows_;
    bool stale_ = true;
};

}  // namespace ui
