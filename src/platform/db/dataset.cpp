/*
 * Holds a result set in memory and lets callers walk and edit it while bound controls are kept
 * informed. Each row has a numeric id that stays the same while the dataset is open; order_ lists
 * the ids in display order, and rowLog_ and originalPos_ are indexed by id. Edits collect in
 * buffer_ until Post moves them into the row, after applying them through InternalApply or noting
 * them in the change log. CommitUpdates forgets that log and CancelUpdates undoes it. Change
 * notifications normally pass through Broadcast, which holds them back while controls are
 * disabled.
 */
#include "platform/db/dataset.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "platform/base/date_format.h"
#include "platform/db/datasource.h"

namespace db {
namespace {

// Leaves bytes outside a-z alone, whatever the locale, so the bytes of multi-byte UTF-8 characters
// are compared exactly.
unsigned char UpperAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

// One shared null, so that accessors returning a reference have an object to refer to when there
// is no row.
const sys::Variant& NullValue() {
    static const sys::Variant null;
    return null;
}

bool IsIntegerType(TFieldType t) {
    return t == ftShortint || t == ftSmallint || t == ftInteger || t == ftLargeint;
}
bool IsDateType(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}
bool IsTextType(TFieldType t) {
    return t == ftString || t == ftWideString || t == ftMemo || t == ftWideMemo;
}

// Decides a match for Locate more loosely than Variant's own equality: integer 5 matches float
// 5.0, and a date field matches a plain day count. Other pairs are compared as text, so integer 5
// also matches "5". Null matches null alone.
bool SameValue(TFieldType type, const sys::Variant& a, const sys::Variant& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    if (a.IsNumeric() && b.IsNumeric()) return a.AsFloat() == b.AsFloat();
    if (IsDateType(type) && a.type() != sys::Variant::Type::String &&
        b.type() != sys::Variant::Type::String)
        return a.AsFloat() == b.AsFloat();
    return a.AsString() == b.AsString();
}

}  // namespace

// Has to fold letters exactly as NameNoCaseEqual does; names that compare equal but hash
// differently would not be found.
size_t NameNoCaseHash::operator()(std::string_view s) const noexcept {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the upper-cased bytes
    for (char c : s) h = (h ^ static_cast<unsigned char>(UpperAscii(c))) * 1099511628211ull;
    // Where size_t has 32 bits, both halves of the hash count.
    if constexpr (sizeof(size_t) < sizeof(uint64_t)) return static_cast<size_t>(h ^ (h >> 32));
    return static_cast<size_t>(h);
}

bool NameNoCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

const char* FieldTypeName(TFieldType t) {
    switch (t) {
        case ftUnknown:
            return "ftUnknown";
        case ftBoolean:
            return "ftBoolean";
        case ftShortint:
            return "ftShortint";
        case ftSmallint:
            return "ftSmallint";
        case ftInteger:
            return "ftInteger";
        case ftLargeint:
            return "ftLargeint";
        case ftFloat:
            return "ftFloat";
        case ftBCD:
            return "ftBCD";
        case ftFMTBcd:
            return "ftFMTBcd";
        case ftString:
            return "ftString";
        case ftWideString:
            return "ftWideString";
        case ftMemo:
            return "ftMemo";
        case ftWideMemo:
            return "ftWideMemo";
        case ftBlob:
            return "ftBlob";
        case ftDate:
            return "ftDate";
        case ftTime:
            return "ftTime";
        case ftDateTime:
            return "ftDateTime";
        case ftTimeStamp:
            return "ftTimeStamp";
    }
    return "ftUnknown";
}

// --- TField ----------------------------------------------------------------------------

TField::TField(TDataSet& dataSet, int index, std::string name, TFieldType type)
    : dataSet_(&dataSet), index_(index), name_(std::move(name)), type_(type) {
    DisplayLabel = name_;
}

std::string TField::Origin() const {
    if (baseColumn_.empty()) return {};
    return baseTable_.empty() ? baseColumn_ : baseTable_ + "." + baseColumn_;
}

// Booleans do not count as numeric here, although Convert stores them as integers.
bool TField::IsNumeric() const {
    return IsIntegerType(type_) || type_ == ftFloat || type_ == ftBCD || type_ == ftFMTBcd;
}

const sys::Variant& TField::Value() const {
    return dataSet_->FieldValue(index_);
}
sys::Variant TField::OldValue() const {
    return dataSet_->FieldOldValue(index_);
}
bool TField::Modified() const {
    return dataSet_->FieldModified(index_);
}

// Conversion happens before the dataset is touched, so a value that does not fit the field leaves
// the edit buffer as it was.
void TField::SetValue(const sys::Variant& v) {
    if (ReadOnly) throw sys::Exception("Field '" + name_ + "' cannot be modified");
    dataSet_->SetFieldValue(index_, Convert(type_, v, name_));
}

std::string TField::AsString() const {
    const sys::Variant& v = Value();
    // Dates take the DateTimeToStr form here, not the ISO text that Variant::AsString would give.
    if (v.type() == sys::Variant::Type::DateTime) return sys::DateTimeToStr(v.AsDateTime());
    return v.AsString();
}

void TField::SetAsString(const std::string& v) {
    sys::TDateTime t;
    // Empty text skips the date parser and reaches Convert, which turns it into null for a date
    // field.
    if (IsDateType(type_) && !v.empty()) {
        if (!sys::TryStrToDateTime(v, t))
            throw sys::Exception("'" + v + "' is not a valid date and time for field '" + name_ +
                                 "'");
        SetValue(sys::Variant::FromDateTime(t));
        return;
    }
    SetValue(sys::Variant(v));
}

// Brings a value into the form in which a field of this type is stored, or raises with the field's
// name in the message. Null passes unchanged, and zero-length text becomes null for number,
// boolean and date fields but stays empty text in text fields. Text of blanks only is not empty in
// this sense and raises for a number field. A type that no branch handles keeps the value as
// given.
sys::Variant TField::Convert(TFieldType type, const sys::Variant& v, const std::string& fieldName) {
    using T = sys::Variant::Type;
    if (v.IsNull()) return v;
    const bool emptyText = v.type() == T::String && v.RawText().empty();
    try {
        if (IsIntegerType(type) || type == ftBoolean) {
            if (emptyText) return sys::Variant();
            if (v.type() == T::Float || v.type() == T::DateTime) {
                const double d = v.AsFloat();
                // Rounding a double beyond the 64-bit range has no defined result. The limit lies
                // just under 2^63, about 9.223e18, and the test also stops NAN and infinities.
                if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                    throw sys::Exception("Value " + v.AsString() + " is out of range for field '" +
                                         fieldName + "'");
            }
            const int64_t n = v.AsInteger();
            int64_t lo = std::numeric_limits<int64_t>::min(),
                    hi = std::numeric_limits<int64_t>::max();
            // The rounded number is what gets checked: 127.4 becomes 127 and fits ftShortint,
            // while 127.5 becomes 128 and raises.
            if (type == ftShortint) lo = -128, hi = 127;
            if (type == ftSmallint) lo = -32768, hi = 32767;
            if (type == ftInteger)
                lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
            if (n < lo || n > hi)
                throw sys::Exception("Value " + std::to_string(n) + " is out of range for field '" +
                                     fieldName + "'");
            // Any non-zero number is stored as integer 1, so 7 and 1 compare equal afterwards.
            if (type == ftBoolean) return sys::Variant(n != 0);
            return v.type() == T::Integer ? v : sys::Variant(n);
        }
        if (type == ftFloat) {
            if (emptyText) return sys::Variant();
            return v.type() == T::Float ? v : sys::Variant(v.AsFloat());
        }
        if (type == ftBCD || type == ftFMTBcd) {
            if (emptyText) return sys::Variant();
            // Integers stay integers here, because a double cannot hold every whole number above
            // 2^53 exactly.
            if (v.type() == T::Integer || v.type() == T::Float) return v;
            return sys::Variant(v.AsFloat());
        }
        if (IsDateType(type)) {
            if (emptyText) return sys::Variant();
            return v.type() == T::DateTime ? v : sys::Variant::FromDateTime(v.AsDateTime());
        }
        if (IsTextType(type)) return v.type() == T::String ? v : sys::Variant(v.AsString());
        if (type == ftBlob) {
            return v.type() == T::Bytes ? v : sys::Variant::FromBytes(v.AsString());
        }
    } catch (const sys::Exception& e) {
        const std::string msg = e.Message();
        // Range errors raised above already name the field; errors from the Variant readers do not
        // and get it appended.
        if (msg.find("'" + fieldName + "'") != std::string::npos) throw;
        throw sys::Exception(msg + " (field '" + fieldName + "')");
    }
    return v;
}

// --- TDataSet: lifetime ----------------------------------------------------------------

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
    // Subclasses close themselves (their InternalClose is gone by now); what is left is
    // to drop the rows and tell the bound controls that the dataset is gone.
    state_ = dsInactive;
    ClearStorage();
    // The list is taken over first, so handlers called below find no sources left on this dataset.
    const std::vector<TDataSource*> srcs = std::move(sources_);
    sources_.clear();
    // Every source is detached before the first link is told; otherwise a control could reach the
    // dying dataset through a source whose turn has not come.
    for (TDataSource* s : srcs) s->dataSet_ = nullptr;
    for (TDataSource* s : srcs) {
        const std::vector<TDataLink*> links = s->links_;
        for (TDataLink* l : links) {
            try {
                l->ActiveChanged();
            } catch (...) {
                // A control's error cannot be reported from a destructor.
            }
        }
    }
}

std::string TDataSet::MessagePrefix() const {
    return Name.empty() ? std::string() : Name + ": ";
}

void TDataSet::CheckActive() const {
    if (state_ == dsInactive)
        throw sys::Exception(MessagePrefix() + "Cannot perform this operation on a closed dataset");
}

// Rows, ids, positions and log entries refer to each other by number, so they are reset together.
// Field objects are destroyed as well, which ends any TField pointer a caller has kept.
void TDataSet::ClearStorage() {
    fields_.clear();
    fieldIndex_.clear();
    fieldCount_ = 0;
    blocks_.clear();
    rowIds_ = 0;
    order_.clear();
    originalPos_.clear();
    rowLog_.clear();
    log_.clear();
    buffer_.clear();
    blobModified_.clear();
    modified_ = false;
    cur_ = -1;
    insertPos_ = prevCur_ = -1;
    bof_ = eof_ = true;
}

// The state stays dsInactive while InternalOpen loads fields and rows, so a failure only needs the
// storage cleared to leave the dataset closed. Controls are told once cursor and state are set,
// and AfterScroll fires only when there is a row to stand on.
void TDataSet::Open() {
    if (state_ != dsInactive) return;
    Fire(BeforeOpen);
    ClearStorage();
    try {
        InternalOpen();
    } catch (...) {
        ClearStorage();
        throw;
    }
    cur_ = order_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = order_.empty();
    state_ = dsBrowse;
    NotifyActive();
    Fire(AfterOpen);
    if (!order_.empty()) Fire(AfterScroll);
}

void TDataSet::Close() {
    if (state_ == dsInactive) return;
    Fire(BeforeClose);
    CloseSilently();
    Fire(AfterClose);
}

// Ends the dataset without the close events, which suits destructors of derived classes:
// InternalClose is still their own version there. An edit in progress and the change log are
// dropped, not posted.
void TDataSet::CloseSilently() {
    if (state_ == dsInactive) return;
    // Runs while the state is still active and the rows still exist.
    InternalClose();
    state_ = dsInactive;
    ClearStorage();
    NotifyActive();
}

// Has to come before the first AddRow, since the size of the row blocks is derived from
// fieldCount_.
void TDataSet::DefineFields(const std::vector<TFieldDef>& defs) {
    fields_.clear();
    fieldIndex_.clear();
    fields_.reserve(defs.size());
    for (size_t i = 0; i < defs.size(); ++i) {
        const TFieldDef& d = defs[i];
        auto f = std::make_unique<TField>(*this, static_cast<int>(i), d.Name, d.DataType);
        f->size_ = d.Size;
        f->precision_ = d.Precision;
        f->scale_ = d.Scale;
        f->baseTable_ = d.BaseTable;
        f->baseColumn_ = d.BaseColumn;
        f->Required = d.Required;
        f->ProviderFlags = d.ProviderFlags;
        // emplace does not overwrite, so a later column of the same name can be reached by index
        // only.
        fieldIndex_.emplace(d.Name, static_cast<int>(i));  // first of duplicates wins
        fields_.push_back(std::move(f));
    }
    fieldCount_ = fields_.size();
}

// Returns a row of nulls for the caller to fill. The pointer stays good while more rows are added,
// because a full block is not enlarged; a new one is allocated beside it.
sys::Variant* TDataSet::AddRow() {
    const uint32_t id = rowIds_++;
    // The low bits of the id are zero at the start of each run of kBlockMask + 1 rows, which is
    // when a new block is due.
    if ((id & kBlockMask) == 0)
        blocks_.push_back(
            std::make_unique<sys::Variant[]>((kBlockMask + 1) * std::max<size_t>(fieldCount_, 1)));
    order_.push_back(id);
    // originalPos_ and rowLog_ each gain one entry per id, here and in Post, so that the id can
    // serve as their index. A log index of -1 means no recorded change.
    originalPos_.push_back(static_cast<uint32_t>(order_.size() - 1));
    rowLog_.push_back(-1);
    return Row(id);
}

// Expects empty storage, as Open provides before InternalOpen. It takes the source's posted rows
// in their current order: an edit still in the source's buffer is left out, deleted rows are
// absent, and its change log is not carried over, so the copy starts without recorded changes.
void TDataSet::CopyDataFrom(const TDataSet& source) {
    std::vector<TFieldDef> defs;
    defs.reserve(source.fields_.size());
    for (const auto& f : source.fields_) {
        TFieldDef d;
        d.Name = f->FieldName();
        d.DataType = f->DataType();
        d.Size = f->Size();
        d.Precision = f->Precision();
        d.Scale = f->Scale();
        d.Required = f->Required;
        d.ProviderFlags = f->ProviderFlags;
        d.BaseTable = f->BaseTable();
        d.BaseColumn = f->BaseColumn();
        defs.push_back(std::move(d));
    }
    DefineFields(defs);
    for (size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->Visible = source.fields_[i]->Visible;
        fields_[i]->DisplayLabel = source.fields_[i]->DisplayLabel;
        fields_[i]->DisplayWidth = source.fields_[i]->DisplayWidth;
    }
    order_.reserve(source.order_.size());
    for (uint32_t id : source.order_) {
        const sys::Variant* from = source.Row(id);
        sys::Variant* to = AddRow();
        std::copy(from, from + fieldCount_, to);
    }
}

// --- Fields ----------------------------------------------------------------------------

TField& TDataSet::Fields(int i) const {
    if (i < 0 || i >= FieldCount())
        throw sys::Exception(MessagePrefix() + "Field index " + std::to_string(i) +
                             " out of range");
    return *fields_[static_cast<size_t>(i)];
}

TField* TDataSet::FindField(const std::string& name) const {
    auto it = fieldIndex_.find(std::string_view(name));
    return it == fieldIndex_.end() ? nullptr : fields_[static_cast<size_t>(it->second)].get();
}

TField& TDataSet::FieldByName(const std::string& name) const {
    TField* f = FindField(name);
    if (!f) throw sys::Exception(MessagePrefix() + "Field '" + name + "' not found");
    return *f;
}

// While a record is edited or inserted, the fields read from the buffer, so callers and controls
// see values not yet posted. Such a reference ends with the next Post or Cancel, which clears the
// buffer.
const sys::Variant& TDataSet::FieldValue(int index) const {
    if (state_ == dsEdit || state_ == dsInsert) return buffer_[static_cast<size_t>(index)];
    if (cur_ < 0 || state_ == dsInactive) return NullValue();
    return Row(order_[static_cast<size_t>(cur_)])[index];
}

// Gives the value as it was before any recorded change. Once a row has been posted into the log,
// its first old values count, not those of the latest post. Inserted records have no old value and
// give null.
sys::Variant TDataSet::FieldOldValue(int index) const {
    if (state_ == dsInsert || state_ == dsInactive || cur_ < 0) return sys::Variant();
    const uint32_t id = order_[static_cast<size_t>(cur_)];
    const int li = rowLog_[id];
    if (li >= 0) {
        const TChangeRecord& rec = log_[static_cast<size_t>(li)];
        if (rec.Kind == TUpdateKind::ukInsert) return sys::Variant();
        return rec.OldValues[static_cast<size_t>(index)];
    }
    // During an edit the row itself is still unchanged, so it serves as the old value.
    return Row(id)[index];
}

bool TDataSet::FieldModified(int index) const {
    if (state_ != dsEdit && state_ != dsInsert) return false;
    return blobModified_[static_cast<size_t>(index)] != 0;
}

void TDataSet::SetFieldValue(int index, sys::Variant v) {
    if (state_ != dsEdit && state_ != dsInsert)
        throw sys::Exception(MessagePrefix() + "Dataset not in edit or insert mode");
    buffer_[static_cast<size_t>(index)] = std::move(v);
    modified_ = true;
    // Only blob fields raise this flag; modified_ covers a write to any field.
    if (fields_[static_cast<size_t>(index)]->IsBlob())
        blobModified_[static_cast<size_t>(index)] = 1;
    NotifyRecordChanged(fields_[static_cast<size_t>(index)].get());
}

// --- Navigation ------------------------------------------------------------------------

int TDataSet::RecNo() const {
    // Appending to three rows reports record 4, the place the new record will take. Without a
    // current row the result is 0.
    if (state_ == dsInsert) return insertPos_ + 1;
    return cur_ + 1;
}

int TDataSet::RecordCount() const {
    return state_ == dsInactive ? 0 : static_cast<int>(order_.size());
}

// Reads stored rows by display position without moving the cursor. The row being edited shows its
// posted values here, not the buffer.
const sys::Variant& TDataSet::RowValue(int row, int fieldIndex) const {
    if (state_ == dsInactive || row < 0 || row >= static_cast<int>(order_.size()) ||
        fieldIndex < 0 || fieldIndex >= static_cast<int>(fieldCount_))
        return NullValue();
    return Row(order_[static_cast<size_t>(row)])[fieldIndex];
}

bool TDataSet::IsEmpty() const {
    return order_.empty() && state_ != dsInsert;
}

void TDataSet::DoScrolled(int oldPos) {
    NotifyScrolled(cur_ - oldPos);
    Fire(AfterScroll);
}

void TDataSet::First() {
    CheckActive();
    // A pending edit is posted before the cursor moves; if that raises, the cursor stays where it
    // is.
    CheckBrowseMode();
    Fire(BeforeScroll);
    const int old = cur_;
    cur_ = order_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = order_.empty();
    DoScrolled(old);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeScroll);
    const int old = cur_;
    cur_ = static_cast<int>(order_.size()) - 1;
    eof_ = true;
    bof_ = order_.empty();
    DoScrolled(old);
}

// Returns the distance really moved, which the ends may cut short. In four rows at index 1, moving
// by 5 aims at 6, stops at 3, sets eof_ and returns 2. Next on the last row returns 0 and sets
// eof_, which is what ends a loop that runs until the end flag. A distance of 0 still fires the
// scroll events.
int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeScroll);
    const int old = cur_;
    const int n = static_cast<int>(order_.size());
    if (n > 0 && distance != 0) {
        int target = cur_ + distance;
        if (distance > 0) {
            bof_ = false;
            eof_ = target >= n;
            if (eof_) target = n - 1;
        } else {
            eof_ = false;
            bof_ = target < 0;
            if (bof_) target = 0;
        }
        cur_ = target;
    }
    DoScrolled(old);
    return cur_ - old;
}

void TDataSet::Next() {
    MoveBy(1);
}
void TDataSet::Prior() {
    MoveBy(-1);
}

void TDataSet::SetRecNo(int n) {
    CheckActive();
    CheckBrowseMode();
    if (order_.empty()) return;
    Fire(BeforeScroll);
    const int old = cur_;
    // Out-of-range numbers go to the nearest row: 99 in a set of four selects the fourth. Neither
    // end flag is set, even on the first or last row.
    cur_ = std::clamp(n, 1, static_cast<int>(order_.size())) - 1;
    bof_ = eof_ = false;
    DoScrolled(old);
}

// Searches from the first row, whatever the current position. Without a match the cursor stays and
// no scroll event fires, but a pending edit has been posted by then.
bool TDataSet::Locate(const std::string& fieldName, const sys::Variant& value) {
    CheckActive();
    CheckBrowseMode();
    const TField& f = FieldByName(fieldName);
    for (size_t i = 0; i < order_.size(); ++i) {
        if (!SameValue(f.DataType(), Row(order_[i])[f.Index()], value)) continue;
        Fire(BeforeScroll);
        const int old = cur_;
        cur_ = static_cast<int>(i);
        bof_ = eof_ = false;
        DoScrolled(old);
        return true;
    }
    return false;
}

// --- Editing ---------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState s) {
    if (s == state_) return;
    state_ = s;
    NotifyStateChanged();
}

// Brings the dataset out of editing by posting, not by cancelling; an error from Post reaches the
// caller, who must not go on.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) Post();
}

// Prepares an empty buffer; no row exists until Post. cur_ keeps its value meanwhile, and prevCur_
// lets Cancel return to it.
void TDataSet::BeginInsert(bool append) {
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeInsert);
    Fire(BeforeScroll);
    prevCur_ = cur_;
    // Inserting at index 2 gives the new record that index and moves the present row to 3; in an
    // empty dataset both modes use 0.
    insertPos_ = append ? static_cast<int>(order_.size()) : std::max(cur_, 0);
    buffer_.assign(fieldCount_, sys::Variant());
    blobModified_.assign(fieldCount_, 0);
    modified_ = false;
    SetState(dsInsert);
    try {
        // Fired in insert mode so that the handler can write default values. If it raises, the
        // insert is withdrawn.
        Fire(OnNewRecord);
    } catch (...) {
        buffer_.clear();
        SetState(dsBrowse);
        NotifyDataChanged();
        throw;
    }
    NotifyDataChanged();
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TDataSet::Append() {
    BeginInsert(true);
}
void TDataSet::Insert() {
    BeginInsert(false);
}

void TDataSet::Edit() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) return;
    // There is no row to edit, so editing an empty dataset starts a new record.
    if (order_.empty()) {
        Insert();
        return;
    }
    Fire(BeforeEdit);
    const sys::Variant* row = Row(order_[static_cast<size_t>(cur_)]);
    buffer_.assign(row, row + fieldCount_);
    blobModified_.assign(fieldCount_, 0);
    modified_ = false;
    SetState(dsEdit);
    Fire(AfterEdit);
}

int TDataSet::FindLog(uint32_t rowId) const {
    return rowLog_[rowId];
}

// Needed after an erase from the log, because the entries behind the gap move down by one and the
// stored indexes would point at the wrong record.
void TDataSet::RebuildLogIndex() {
    std::fill(rowLog_.begin(), rowLog_.end(), -1);
    for (size_t i = 0; i < log_.size(); ++i) rowLog_[log_[i].RowId] = static_cast<int32_t>(i);
}

// Checks the buffer, then applies or logs the change, and only then updates the stored rows. An
// error up to that point leaves the dataset in its edit or insert mode with the buffer intact, so
// the user can correct the record or cancel it.
void TDataSet::Post() {
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    // Has to come first: controls may still hold typed text that BeforePost and the required check
    // need to see.
    NotifyUpdateData();
    Fire(BeforePost);
    // Only null counts as missing; empty text in a required text field passes.
    for (const auto& f : fields_)
        if (f->Required && buffer_[static_cast<size_t>(f->Index())].IsNull())
            throw sys::Exception(MessagePrefix() + "Field '" + f->FieldName() +
                                 "' must have a value");

    if (state_ == dsInsert) {
        TChangeRecord change;
        change.Kind = TUpdateKind::ukInsert;
        change.NewValues = buffer_;
        if (!CachesUpdates()) InternalApply(change);  // raises: record stays in insert mode
        const uint32_t id = rowIds_++;
        if ((id & kBlockMask) == 0)
            blocks_.push_back(std::make_unique<sys::Variant[]>((kBlockMask + 1) *
                                                               std::max<size_t>(fieldCount_, 1)));
        std::move(buffer_.begin(), buffer_.end(), Row(id));
        order_.insert(order_.begin() + insertPos_, id);
        // The largest number marks a row that has no position among the rows as read;
        // CommitUpdates gives it one.
        originalPos_.push_back(std::numeric_limits<uint32_t>::max());
        rowLog_.push_back(-1);
        cur_ = insertPos_;
        if (CachesUpdates()) {
            // The id is known only now, so the record gets it just before it enters the log.
            change.RowId = id;
            rowLog_[id] = static_cast<int32_t>(log_.size());
            log_.push_back(std::move(change));
        }
    } else {
        const uint32_t id = order_[static_cast<size_t>(cur_)];
        sys::Variant* row = Row(id);
        bool changed = false;
        // Compares type as well as value, so integer 5 replaced by float 5.0 counts as a change.
        // An unchanged record is neither applied nor logged, yet the post events still fire.
        for (size_t i = 0; i < fieldCount_ && !changed; ++i) changed = buffer_[i] != row[i];
        if (changed) {
            const int li = rowLog_[id];
            if (!CachesUpdates()) {
                TChangeRecord change;
                change.Kind = TUpdateKind::ukModify;
                change.RowId = id;
                change.OldValues.assign(row, row + fieldCount_);
                change.NewValues = buffer_;
                InternalApply(change);  // raises: record stays in edit mode
            } else if (li >= 0) {
                TChangeRecord& rec = log_[static_cast<size_t>(li)];
                // Only the new values are replaced, so the record keeps the net change. A value
                // read as 5 and posted as 7 and then 9 is logged as 5 to 9; posting 5 again
                // removes the record. An inserted row stays an insert, now with the latest values.
                rec.NewValues = buffer_;
                rec.Error.clear();
                rec.ErrorCode = 0;
                if (rec.Kind == TUpdateKind::ukModify && rec.NewValues == rec.OldValues) {
                    log_.erase(log_.begin() + li);  // changed back to the values as read
                    RebuildLogIndex();
                }
            } else {
                TChangeRecord rec;
                rec.Kind = TUpdateKind::ukModify;
                rec.RowId = id;
                rec.OldValues.assign(row, row + fieldCount_);
                rec.NewValues = buffer_;
                rowLog_[id] = static_cast<int32_t>(log_.size());
                log_.push_back(std::move(rec));
            }
            std::move(buffer_.begin(), buffer_.end(), row);
        }
    }
    // No field may be read between this and SetState, because FieldValue still looks into the
    // buffer while the state is dsEdit or dsInsert.
    buffer_.clear();
    modified_ = false;
    bof_ = eof_ = false;
    // Controls are told after the state is back to dsBrowse, so they read the stored row.
    SetState(dsBrowse);
    NotifyDataChanged();
    Fire(AfterPost);
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    Fire(BeforeCancel);
    const bool wasInsert = state_ == dsInsert;
    buffer_.clear();
    modified_ = false;
    SetState(dsBrowse);
    if (wasInsert) {
        // The clamp keeps the cursor on an existing row. After a cancelled edit the cursor and end
        // flags need no change, since the row was never touched.
        cur_ = order_.empty() ? -1 : std::clamp(prevCur_, 0, static_cast<int>(order_.size()) - 1);
        bof_ = cur_ <= 0;
        eof_ = order_.empty();
    }
    NotifyDataChanged();
    Fire(AfterCancel);
}

// Removes the current row from order_ only; its values stay in the block, so CancelUpdates can
// bring it back by its id. A record still being inserted is just cancelled, and edits not yet
// posted to an existing row are discarded.
void TDataSet::Delete() {
    CheckActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (order_.empty())
        throw sys::Exception(MessagePrefix() + "Cannot perform this operation on an empty dataset");
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    const uint32_t id = order_[static_cast<size_t>(cur_)];
    const sys::Variant* row = Row(id);
    const int li = rowLog_[id];
    if (!CachesUpdates()) {
        TChangeRecord change;
        change.Kind = TUpdateKind::ukDelete;
        change.RowId = id;
        change.OldValues.assign(row, row + fieldCount_);
        InternalApply(change);  // raises: nothing changes
    } else if (li >= 0 && log_[static_cast<size_t>(li)].Kind == TUpdateKind::ukInsert) {
        log_.erase(log_.begin() + li);  // never written: forget it
        RebuildLogIndex();
    } else if (li >= 0) {
        TChangeRecord& rec = log_[static_cast<size_t>(li)];
        // A row changed earlier becomes a delete that keeps its first old values, so the log
        // describes the row as it was read.
        rec.Kind = TUpdateKind::ukDelete;
        rec.NewValues.clear();
        rec.Error.clear();
        rec.ErrorCode = 0;
    } else {
        TChangeRecord rec;
        rec.Kind = TUpdateKind::ukDelete;
        rec.RowId = id;
        rec.OldValues.assign(row, row + fieldCount_);
        rowLog_[id] = static_cast<int32_t>(log_.size());
        log_.push_back(std::move(rec));
    }
    buffer_.clear();
    modified_ = false;
    const int old = cur_;
    order_.erase(order_.begin() + cur_);
    // The next row moves into the freed index. Deleting index 1 of four rows keeps cur_ at 1;
    // deleting index 3 moves it to 2 and sets eof_, so a loop that deletes until the end stops.
    if (cur_ >= static_cast<int>(order_.size())) cur_ = static_cast<int>(order_.size()) - 1;
    bof_ = order_.empty();
    eof_ = order_.empty() || old >= static_cast<int>(order_.size());
    SetState(dsBrowse);
    NotifyDataChanged();
    Fire(AfterDelete);
    Fire(AfterScroll);
}

// Makes the present rows the new starting point by dropping the log and renumbering positions; it
// writes nothing itself. A later CancelUpdates goes back no further than this.
void TDataSet::CommitUpdates() {
    if (state_ == dsInactive) return;
    log_.clear();
    std::fill(rowLog_.begin(), rowLog_.end(), -1);
    for (size_t i = 0; i < order_.size(); ++i) originalPos_[order_[i]] = static_cast<uint32_t>(i);
}

// Rebuilds the rows as read, or as last committed, from the log: inserted rows are left out,
// changed rows get their old values and deleted rows return. With A, B, C read, B deleted and X
// inserted after A, the kept rows are A and C, then B is added, and sorting by original position
// gives A, B, C.
void TDataSet::CancelUpdates() {
    if (state_ == dsInactive) return;
    Cancel();
    if (log_.empty()) return;
    std::vector<uint32_t> rows;
    rows.reserve(order_.size() + log_.size());
    for (uint32_t id : order_) {
        const int li = rowLog_[id];
        if (li >= 0 && log_[static_cast<size_t>(li)].Kind == TUpdateKind::ukInsert) continue;
        rows.push_back(id);
    }
    for (const TChangeRecord& rec : log_) {
        if (rec.Kind != TUpdateKind::ukInsert) {
            std::copy(rec.OldValues.begin(), rec.OldValues.end(), Row(rec.RowId));
        }
        if (rec.Kind == TUpdateKind::ukDelete) rows.push_back(rec.RowId);
    }
    std::sort(rows.begin(), rows.end(),
              [this](uint32_t a, uint32_t b) { return originalPos_[a] < originalPos_[b]; });
    order_ = std::move(rows);
    log_.clear();
    std::fill(rowLog_.begin(), rowLog_.end(), -1);
    if (order_.empty())
        cur_ = -1;
    else
        cur_ = std::clamp(cur_, 0, static_cast<int>(order_.size()) - 1);
    bof_ = cur_ <= 0;
    eof_ = order_.empty();
    NotifyDataChanged();
}

// --- Data sources and links ------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource* source) {
    // A source listed twice would be told twice about each change.
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void TDataSet::DisableControls() {
    ++disableCount_;
}

// Calls nest: only the one that balances the first DisableControls sends anything, and surplus
// calls do nothing. However many changes were held back, controls get one notification, and a
// change of the active state takes precedence over a data change.
void TDataSet::EnableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ > 0) return;
    const bool active = activeChangedWhileDisabled_, changed = changedWhileDisabled_;
    // Cleared before notifying, so that changes made by a handler are recorded afresh if it
    // disables the controls again.
    activeChangedWhileDisabled_ = changedWhileDisabled_ = false;
    if (active)
        NotifyActive();
    else if (changed)
        NotifyDataChanged();
}

// Calls toLink for the links of each enabled source and then toSource for the source itself. While
// controls are disabled it only sets the given flag, so details such as the field or the scroll
// distance are not kept. A disabled source is passed over and gets nothing later.
template <class ToLink, class ToSource>
void TDataSet::Broadcast(bool& deferred, ToLink toLink, ToSource toSource) {
    if (disableCount_ > 0) {
        deferred = true;
        return;
    }
    // Copies: a handler may attach or detach sources and links while they are told.
    const std::vector<TDataSource*> srcs = sources_;
    for (TDataSource* s : srcs) {
        if (!s->Enabled()) continue;
        const std::vector<TDataLink*> links = s->links_;
        for (TDataLink* l : links) toLink(*l);
        toSource(*s);
    }
}

void TDataSet::NotifyActive() {
    Broadcast(
        activeChangedWhileDisabled_,
        [](TDataLink& l) {
            l.ActiveChanged();
            l.StateChanged();
        },
        [](TDataSource& s) {
            if (s.OnStateChange) s.OnStateChange(s);
        });
}

void TDataSet::NotifyDataChanged() {
    Broadcast(
        changedWhileDisabled_, [](TDataLink& l) { l.DataSetChanged(); },
        [](TDataSource& s) {
            if (s.OnDataChange) s.OnDataChange(s, nullptr);
        });
}

// Passes on the field that changed; the other data notifications hand OnDataChange a null field,
// meaning no particular one.
void TDataSet::NotifyRecordChanged(TField* field) {
    Broadcast(
        changedWhileDisabled_, [field](TDataLink& l) { l.RecordChanged(field); },
        [field](TDataSource& s) {
            if (s.OnDataChange) s.OnDataChange(s, field);
        });
}

void TDataSet::NotifyScrolled(int distance) {
    Broadcast(
        changedWhileDisabled_, [distance](TDataLink& l) { l.DataSetScrolled(distance); },
        [](TDataSource& s) {
            if (s.OnDataChange) s.OnDataChange(s, nullptr);
        });
}

void TDataSet::NotifyStateChanged() {
    Broadcast(
        changedWhileDisabled_,
        [](TDataLink& l) {
            l.EditingChanged();
            l.StateChanged();
        },
        [](TDataSource& s) {
            if (s.OnStateChange) s.OnStateChange(s);
        });
}

void TDataSet::NotifyUpdateData() {
    // Controls hand over pending edits even while their notifications are suspended:
    // a post must never lose what the user typed.
    const std::vector<TDataSource*> srcs = sources_;
    for (TDataSource* s : srcs) {
        if (!s->Enabled()) continue;
        const std::vector<TDataLink*> links = s->links_;
        for (TDataLink* l : links) l->UpdateData();
    }
}

}  // namespace db
