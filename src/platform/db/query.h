// A query: a parameterised SQL statement on a connection, opened as a dataset or executed.
//
// The text is kept as lines (`SQL`); parameters are written `:name` in the text and are
// found again each time the text changes (values of parameters that keep their name
// are kept). Changing the text of an open query closes it. Opening a query on a closed
// connection opens the connection.
//
// Opening reads all rows into memory. Fields get the connection's type mapping and
// default update flags: columns of the update table get {pfInUpdate, pfInWhere};
// computed columns named like a column of the update table get {pfInUpdate}; columns of
// other tables and other computed columns get none, so they are never written unless
// code gives them flags. `Required` follows the NOT NULL constraint of the update
// table's columns; other columns are not required.
//
// Posting and deleting write to the update table (`UpdateTableName`, or the table of
// the first column that has one):
//   INSERT  the pfInUpdate fields that hold a value;
//   UPDATE  SET the pfInUpdate fields whose value changed,
//           WHERE the pfInWhere fields equal their values as read (IS NULL for nulls);
//   DELETE  WHERE as for UPDATE.
// Every value is bound as a parameter. An UPDATE or DELETE that touches no row fails with
// "Record not found or changed by another user"; one that touches several fails too
// (the fields that locate the row are not unique). Without any pfInWhere field nothing
// is written and the row fails: a statement without WHERE would change every row.
//
// Without `CachedUpdates` each post and delete is written at once (and raises on
// failure, leaving the record in its mode). With `CachedUpdates` they go to the change
// log only, and `ApplyUpdates` writes them in the order they were made.
//
// Threading: user-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace db {

// A list of text lines that tells its owner when it changes.
class TStrings {
public:
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int i) const { return lines_.at(static_cast<size_t>(i)); }
    const std::string& Strings(int i) const { return (*this)[i]; }
    void SetStrings(int i, const std::string& s);
    void Add(const std::string& s);
    void Insert(int i, const std::string& s);
    void Delete(int i);
    void Clear();
    // First line equal to `s`, or -1.
    int IndexOf(const std::string& s) const;
    // The lines joined with "\n" (no trailing line break).
    std::string Text() const;
    // Splits at line breaks ("\r\n" or "\n").
    void SetText(const std::string& text);
    const std::vector<std::string>& Lines() const { return lines_; }

    std::function<void()> OnChange;

private:
    void Changed() {
        if (OnChange) OnChange();
    }
    std::vector<std::string> lines_;
};

// A named parameter of a query. Setting a value also sets the data type; a parameter
// never set has no value and makes opening or executing fail with an error naming it.
class TParam {
public:
    explicit TParam(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    TFieldType DataType() const { return type_; }
    void SetDataType(TFieldType t) { type_ = t; }
    const sys::Variant& Value() const { return value_; }
    bool IsNull() const { return value_.IsNull(); }
    // Whether a value (null included) was given.
    bool Bound() const { return bound_; }

    void SetAsFloat(double v) { Set(ftFloat, sys::Variant(v)); }
    void SetAsInteger(int64_t v) { Set(ftLargeint, sys::Variant(v)); }
    void SetAsString(const std::string& v) { Set(ftString, sys::Variant(v)); }
    void SetAsDateTime(sys::TDateTime v) { Set(ftDateTime, sys::Variant::FromDateTime(v)); }
    void SetAsBoolean(bool v) { Set(ftBoolean, sys::Variant(v)); }
    // A value of any kind; the data type follows the value unless one was set.
    void SetValue(const sys::Variant& v);
    // Null, keeping the data type.
    void Clear() {
        value_ = sys::Variant();
        bound_ = true;
    }
    double AsFloat() const { return value_.AsFloat(); }
    int64_t AsInteger() const { return value_.AsInteger(); }
    std::string AsString() const { return value_.AsString(); }
    sys::TDateTime AsDateTime() const { return value_.AsDateTime(); }

private:
    void Set(TFieldType t, sys::Variant v) {
        type_ = t;
        value_ = std::move(v);
        bound_ = true;
    }
    std::string name_;
    TFieldType type_ = ftUnknown;
    sys::Variant value_;
    bool bound_ = false;
};

class TParams {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TParam& Items(int i) { return items_.at(static_cast<size_t>(i)); }
    const TParam& Items(int i) const { return items_.at(static_cast<size_t>(i)); }
    // Case-insensitive; raises sys::Exception("Parameter 'X' not found").
    TParam& ParamByName(const std::string& name);
    TParam* FindParam(const std::string& name);

private:
    friend class TQuery;
    std::vector<TParam> items_;
};

// Names of the `:name` parameters of an SQL text, in order of first appearance (each
// once, first spelling kept). Skips string literals, quoted identifiers, comments and
// the `:=` of PL/SQL.
std::vector<std::string> ParseParamNames(const std::string& sql);

class TQuery : public TDataSet {
public:
    explicit TQuery(TConnection* connection = nullptr);
    ~TQuery() override;

    TConnection* Connection() const { return connection_; }
    // Closes the query when it changes.
    void SetConnection(TConnection* connection);

    TStrings SQL;
    TParams& Params() { return params_; }
    TParam& ParamByName(const std::string& name) { return params_.ParamByName(name); }

    // Runs a statement that returns no rows (DML, PL/SQL blocks); opens the connection
    // on demand. Raises the database's error unchanged.
    void ExecSQL();
    // Rows affected by the last ExecSQL.
    int64_t RowsAffected() const { return rowsAffected_; }
    // Optional: checks the text with the database now (errors surface here instead of
    // at Open/ExecSQL). The prepared statement is reused until the text changes.
    void Prepare();
    void Unprepare();
    bool Prepared() const { return stmt_ != nullptr; }

    // Cached updates (may be switched only while the change log is empty).
    bool CachedUpdates() const { return cachedUpdates_; }
    void SetCachedUpdates(bool on);
    // The table that posted changes are written to.
    std::string UpdateTableName;

    // Writes the change log to the database in the order of the changes. Rows that the
    // database refuses stay in the log with their error and are counted; it never raises
    // for a refused row. `maxErrors` < 0: no limit; otherwise it stops once more than
    // `maxErrors` rows failed. Applied rows stay in the log (marked without error) until
    // `CommitUpdates`, so a rolled-back transaction can be applied again. Returns the
    // number of rows that failed. A closed dataset has nothing to apply (0). Raises only
    // when it cannot start: no update table, or an update table name that is not a
    // plain (optionally schema-qualified) identifier.
    int ApplyUpdates(int maxErrors = -1);

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool CachesUpdates() const override { return cachedUpdates_; }
    void InternalApply(const TChangeRecord& change) override;

private:
    friend class TConnection;
    void SqlChanged();
    Statement& PreparedStatement();
    void BindParams(Statement& st);
    std::string UpdateTable() const;
    void ApplyOne(const TChangeRecord& change,
                  std::vector<std::pair<std::string, std::unique_ptr<Statement>>>* cache);
    void ConnectionClosing();

    TConnection* connection_ = nullptr;
    TParams params_;
    std::unique_ptr<Statement> stmt_;
    int64_t rowsAffected_ = 0;
    bool cachedUpdates_ = false;
    std::string resolvedUpdateTable_;
    std::vector<std::string> columnSql_;  // per field: its column in the update table
    std::string columnSqlTable_;
};

}  // namespace db
