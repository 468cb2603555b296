// Datasets and fields: the record-oriented view of a result that every query, client
// dataset and data-bound control works with.
//
// A `TDataSet` holds the rows it has read in memory, one current record, and a state
// (inactive, browse, edit, insert). Fields describe the columns: name, data type after
// the connection's type mapping, update flags (`ProviderFlags`), `Required`, and they
// read and write the value of the current record. Edits happen in a record buffer that
// `Post` writes to the dataset (and, depending on the dataset, to the database) and
// `Cancel` discards. Every change posted is kept in the change log (one record per
// changed row with its original and current values) until it is committed or cancelled,
// when the dataset caches its updates.
//
// Events are `std::function<void(TDataSet&)>` members fired in the platform's order:
//   Open:    BeforeOpen, AfterOpen, AfterScroll (when there is a row)
//   Close:   BeforeClose, AfterClose
//   Append / Insert: BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert, AfterScroll
//   Edit:    BeforeEdit, AfterEdit
//   Post:    BeforePost, required-field check, AfterPost
//   Cancel:  BeforeCancel, AfterCancel
//   Delete:  BeforeDelete, BeforeScroll, AfterDelete, AfterScroll
//   moves:   (a pending edit is posted first) BeforeScroll, AfterScroll
// An event that raises aborts the operation: a Before* event leaves the dataset as it
// was; OnNewRecord cancels the new record; an After* event's error reaches the caller
// with the operation already done. `sys::EAbort` from BeforePost is how a handler
// refuses a post silently (the record stays in edit or insert mode).
//
// Threading: user-interface thread only. `TField` pointers are valid while the dataset
// stays open; fields are created again at every opening.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/variant.h"
#include "platform/db/driver.h"

namespace db {

class TDataSet;
class TDataLink;
class TDataSource;

// Data type of a field, after the connection's type mapping.
enum TFieldType {
    ftUnknown,
    ftBoolean,
    ftShortint,  // signed 8-bit integer
    ftSmallint,  // signed 16-bit integer
    ftInteger,   // signed 32-bit integer
    ftLargeint,  // signed 64-bit integer
    ftFloat,     // 64-bit floating point
    ftBCD,       // exact decimal (held as a number)
    ftFMTBcd,    // exact decimal, high-precision form (held as a number)
    ftString,
    ftWideString,
    ftMemo,      // text of unlimited size: a large object
    ftWideMemo,  // the same, wide form
    ftBlob,      // bytes of unlimited size: a large object
    ftDate,
    ftTime,
    ftDateTime,
    ftTimeStamp,  // date-time stamp
};

// "ftFloat", "ftInteger", ...: for messages and tests.
const char* FieldTypeName(TFieldType t);

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Update flags of a field: what the generated INSERT/UPDATE/DELETE statements do with it.
enum TProviderFlag {
    pfInUpdate = 1,  // written by INSERT and UPDATE
    pfInWhere = 2,   // its value as read locates the row in UPDATE and DELETE
    pfInKey = 4,     // part of the row's key
    pfHidden = 8,
};

// A set of provider flags: `TProviderFlags{pfInUpdate, pfInWhere}`, `flags.Contains(pfInKey)`,
// `flags << pfInKey`, `flags >> pfInWhere`.
class TProviderFlags {
  public:
    TProviderFlags() = default;
    TProviderFlags(std::initializer_list<TProviderFlag> flags) {
        for (auto f : flags) bits_ |= f;
    }
    bool Contains(TProviderFlag f) const { return (bits_ & f) != 0; }
    bool Empty() const { return bits_ == 0; }
    TProviderFlags& operator<<(TProviderFlag f) {
        bits_ |= f;
        return *this;
    }
    TProviderFlags& operator>>(TProviderFlag f) {
        bits_ &= ~static_cast<unsigned>(f);
        return *this;
    }
    bool operator==(const TProviderFlags& o) const { return bits_ == o.bits_; }
    bool operator!=(const TProviderFlags& o) const { return bits_ != o.bits_; }
    unsigned Bits() const { return bits_; }

  private:
    unsigned bits_ = 0;
};

// One column of a dataset. Reads and writes the current record of its dataset; writing
// needs the dataset in edit or insert mode (or, with a data source that auto-edits, a
// control puts it there first).
class TField {
  public:
    TField(TDataSet& dataSet, int index, std::string name, TFieldType type);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet& DataSet() const { return *dataSet_; }
    const std::string& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    // 0-based position in the dataset's fields.
    int Index() const { return index_; }
    // Declared size of strings (characters), 0 when unknown.
    int Size() const { return size_; }
    int Precision() const { return precision_; }
    int Scale() const { return scale_; }
    // Where the value comes from: table and column, empty when computed.
    const std::string& BaseTable() const { return baseTable_; }
    const std::string& BaseColumn() const { return baseColumn_; }
    // "TABLE.COLUMN", or empty when computed.
    std::string Origin() const;
    bool IsBlob() const { return type_ == ftMemo || type_ == ftWideMemo || type_ == ftBlob; }
    bool IsNumeric() const;

    // Update flags and required flag; set from the result's metadata at opening and
    // changed freely by code afterwards (typically in AfterOpen).
    TProviderFlags ProviderFlags;
    bool Required = false;
    // Presentation hints for data-bound controls.
    bool Visible = true;
    bool ReadOnly = false;
    std::string DisplayLabel;  // the field name unless set
    int DisplayWidth = 0;      // characters, 0 for the control's choice

    // The value of the current record (null on an empty or closed dataset).
    const sys::Variant& Value() const;
    // The value as read from the database (before any change to this row);
    // null for a row being inserted.
    sys::Variant OldValue() const;
    bool IsNull() const { return Value().IsNull(); }
    // Text of the value; dates and times follow the process's short date and long time
    // patterns.
    std::string AsString() const;
    double AsFloat() const { return Value().AsFloat(); }
    int64_t AsInteger() const { return Value().AsInteger(); }
    bool AsBoolean() const { return Value().AsBoolean(); }
    sys::TDateTime AsDateTime() const { return Value().AsDateTime(); }
    // Text shown by controls.
    std::string DisplayText() const { return AsString(); }

    // Writers: convert to the field's type (raise `sys::Exception` for a value the type
    // cannot hold, naming the field) and store it in the record buffer. Empty text
    // written to a numeric or date field clears it; text written to a date field is read
    // with the short date pattern (or in the interchange form).
    void SetValue(const sys::Variant& v);
    void SetAsString(const std::string& v);
    void SetAsFloat(double v) { SetValue(sys::Variant(v)); }
    void SetAsInteger(int64_t v) { SetValue(sys::Variant(v)); }
    void SetAsBoolean(bool v) { SetValue(sys::Variant(v)); }
    void SetAsDateTime(sys::TDateTime v) { SetValue(sys::Variant::FromDateTime(v)); }
    void Clear() { SetValue(sys::Variant()); }

    // Large-object fields: whether the content was written in the current record buffer
    // since the record was last read, posted or cancelled.
    bool Modified() const;

    // Converts a value to what a field of type `type` holds; raises on impossible values.
    static sys::Variant Convert(TFieldType type, const sys::Variant& v,
                                const std::string& fieldName);

  private:
    friend class TDataSet;
    TDataSet* dataSet_;
    int index_;
    std::string name_;
    TFieldType type_;
    int size_ = 0, precision_ = -1, scale_ = -1;
    std::string baseTable_, baseColumn_;
};

// Kind of a change-log record.
enum class TUpdateKind { ukModify, ukInsert, ukDelete };

// One changed row in the change log. `OldValues` are the row as read (empty for an
// inserted row), `NewValues` the row as it is now (empty for a deleted row); both are
// in field order. `Error` holds the message of the last failed apply of this row (empty
// when it applied or was never applied), `ErrorCode` the database's code.
struct TChangeRecord {
    TUpdateKind Kind = TUpdateKind::ukModify;
    std::vector<sys::Variant> OldValues;
    std::vector<sys::Variant> NewValues;
    std::string Error;
    int ErrorCode = 0;
    // Identity of the row inside its dataset (stable while the dataset is open).
    uint32_t RowId = 0;
};

// Description of a field before it exists: what a dataset's opening produces.
struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0, Precision = -1, Scale = -1;
    bool Required = false;
    TProviderFlags ProviderFlags{pfInUpdate, pfInWhere};
    std::string BaseTable, BaseColumn;
};

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;

// Hash and equality of names without regard to ASCII letter case, usable with
// std::string_view keys for lookups that allocate nothing.
struct NameNoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept;
};
struct NameNoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

class TDataSet {
  public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // Component name, used in messages ("Q_Estoque: ...") when set.
    std::string Name;

    // --- Opening and closing -------------------------------------------------------
    void Open();
    void Close();
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    // --- Fields --------------------------------------------------------------------
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int i) const;
    // Case-insensitive lookup; raises sys::Exception("Field 'X' not found").
    TField& FieldByName(const std::string& name) const;
    // Case-insensitive lookup; nullptr when there is no such field.
    TField* FindField(const std::string& name) const;

    // --- Navigation ----------------------------------------------------------------
    // Moves post a record in edit or insert mode first (as the platform does).
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves by `distance` rows (negative: back); returns the rows actually moved.
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    // 1-based number of the current row; 0 when there is none.
    int RecNo() const;
    // Moves to row `n`, clamped to the rows that exist.
    void SetRecNo(int n);
    int RecordCount() const;
    // True when there is no current row (a row being inserted counts as one).
    bool IsEmpty() const;
    // The stored value of field `fieldIndex` in row `row` (0-based, display order),
    // without moving the cursor: what grids read to paint rows other than the current
    // one. A record being edited reads as stored; a record being inserted is not among
    // the rows. Null for a row or field out of range and on a closed dataset.
    const sys::Variant& RowValue(int row, int fieldIndex) const;
    // Finds the first row whose field `fieldName` equals `value` (compared as text for
    // text fields, as numbers for numeric fields) and makes it current; false and no
    // move when there is none.
    bool Locate(const std::string& fieldName, const sys::Variant& value);

    // --- Editing -------------------------------------------------------------------
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts the current record when it is being edited or inserted.
    void CheckBrowseMode();
    // Whether a field of the record buffer was written since Edit/Insert.
    bool Modified() const { return modified_; }

    // --- Change log ----------------------------------------------------------------
    // Rows changed since the log was last committed or cancelled.
    int ChangeCount() const { return static_cast<int>(log_.size()); }
    bool UpdatesPending() const { return !log_.empty(); }
    const std::vector<TChangeRecord>& ChangeLog() const { return log_; }
    // The applied changes become the dataset's unchanged data: clears the log.
    void CommitUpdates();
    // Restores every changed row as it was read (inserted rows disappear, deleted rows
    // come back in place) and clears the log. A record in edit or insert mode is
    // cancelled first.
    void CancelUpdates();

    // --- Controls ------------------------------------------------------------------
    // Suspends notifications to data-bound controls; calls nest. EnableControls
    // tells the controls about everything that changed meanwhile.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // --- Events --------------------------------------------------------------------
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord;

    // Called by TField; not for general use.
    const sys::Variant& FieldValue(int index) const;
    sys::Variant FieldOldValue(int index) const;
    void SetFieldValue(int index, sys::Variant v);
    bool FieldModified(int index) const;

  protected:
    // Subclasses produce the fields and the rows: InternalOpen calls DefineFields once,
    // then AddRow for every row read. Raising leaves the dataset closed.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() {}
    // Writes a posted change straight to its source when the dataset does not cache
    // updates; raising refuses the post (the record stays in its mode) or the delete.
    virtual bool CachesUpdates() const { return true; }
    virtual void InternalApply(const TChangeRecord& change) { (void)change; }

    void DefineFields(const std::vector<TFieldDef>& defs);
    // Defines the fields of `source` (names, types, flags) and copies its rows as they
    // stand (a record being edited in `source` counts as it was before the edit).
    void CopyDataFrom(const TDataSet& source);
    // Closes without firing events (for destructors).
    void CloseSilently();
    // Storage for the next row: FieldCount() values, null, to be filled in place.
    sys::Variant* AddRow();
    // Name for messages: "Name: " or "".
    std::string MessagePrefix() const;
    void CheckActive() const;

    std::vector<TChangeRecord> log_;

  private:
    friend class TDataLink;
    friend class TDataSource;
    friend class TField;
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void ClearStorage();
    sys::Variant* Row(uint32_t rowId) const {
        return blocks_[rowId >> kBlockBits].get() + (rowId & kBlockMask) * fieldCount_;
    }
    void SetState(TDataSetState s);
    void Fire(const TDataSetNotifyEvent& e) {
        if (e) e(*this);
    }
    void BeginInsert(bool append);
    void DoScrolled(int oldPos);
    int FindLog(uint32_t rowId) const;
    void RebuildLogIndex();
    // Tells every enabled data source's links (`toLink`) and the source itself
    // (`toSource`), or, while controls are disabled, only sets `deferred`.
    template <class ToLink, class ToSource>
    void Broadcast(bool& deferred, ToLink toLink, ToSource toSource);
    void NotifyActive();
    void NotifyDataChanged();
    void NotifyRecordChanged(TField* field);
    void NotifyScrolled(int distance);
    void NotifyStateChanged();
    void NotifyUpdateData();

    static constexpr unsigned kBlockBits = 10;
    static constexpr unsigned kBlockMask = (1u << kBlockBits) - 1;

    TDataSetState state_ = dsInactive;
    std::vector<std::unique_ptr<TField>> fields_;
    std::unordered_map<std::string, int, NameNoCaseHash, NameNoCaseEqual> fieldIndex_;
    size_t fieldCount_ = 0;
    // Row storage: values in blocks of 1024 rows, rows addressed by id; `order_` lists
    // the ids of the visible rows in display order.
    std::vector<std::unique_ptr<sys::Variant[]>> blocks_;
    uint32_t rowIds_ = 0;
    std::vector<uint32_t> order_;
    std::vector<uint32_t> originalPos_;  // per row id: position as read (for CancelUpdates)
    std::vector<int32_t> rowLog_;        // per row id: index in log_, -1 when unchanged
    int cur_ = -1;                       // index in order_ of the current row
    bool bof_ = true, eof_ = true;
    // Record buffer of edit/insert mode.
    std::vector<sys::Variant> buffer_;
    std::vector<char> blobModified_;
    bool modified_ = false;
    int insertPos_ = -1;  // where a row being inserted goes in order_
    int prevCur_ = -1;    // current row before Insert/Append (restored on Cancel)
    int disableCount_ = 0;
    bool changedWhileDisabled_ = false;
    bool activeChangedWhileDisabled_ = false;
    std::vector<TDataSource*> sources_;
};

}  // namespace db
