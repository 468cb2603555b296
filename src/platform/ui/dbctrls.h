// Data-bound controls of the platform: the data-bound label, the lookup combo box and the
// data grid `TDBGrid` with its columns.
//
// Each follows a data source through a data link: the label shows its field of the current
// record, the lookup combo box shows the list text of the key held by its field (or chosen
// by the user), and the grid shows every row of the dataset with the current record as its
// selected row. Data sources are not owned; a data source that is destroyed detaches its
// controls. User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/variant.h"
#include "platform/db/datasource.h"
#include "platform/ui/controls.h"
#include "platform/ui/grid_rows.h"
#include "platform/ui/stdctrls.h"

namespace ui {

// A data link that calls back on every notification (for controls bound to one field).
class TFieldDataLink : public db::TDataLink {
  public:
    explicit TFieldDataLink(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
    std::string FieldName;
    // The bound field of the open dataset, or null.
    db::TField* Field() const;
    void ActiveChanged() override { Fire(); }
    void DataSetChanged() override { Fire(); }
    void DataSetScrolled(int) override { Fire(); }
    void RecordChanged(db::TField*) override { Fire(); }
    void StateChanged() override { Fire(); }

  private:
    void Fire() {
        if (onChange_) onChange_();
    }
    std::function<void()> onChange_;
};

// A label that shows a field of the current record.
class TDBText : public TGraphicControl {
  public:
    explicit TDBText(TComponent* AOwner);
    ~TDBText() override;
    std::string ClassName() const override { return "TDBText"; }
    // Sizes to the text when set (off by default, as the platform's data-bound label).
    bool AutoSize = false;
    db::TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(db::TDataSource* s);
    const std::string& DataField() const { return link_.FieldName; }
    void SetDataField(const std::string& f);
    // Shows the field's text again (after a change that the dataset did not announce).
    void Refresh();

  private:
    TFieldDataLink link_;
};

// A drop-down list of the rows of `ListSource`, showing `ListField` and keyed by `KeyField`.
// With a data field, the chosen key is written to that field of `DataSource` (which follows
// the field when the record changes); without one, `KeyValue` holds the choice. A choice by
// the user moves the list dataset to the chosen row.
class TDBLookupComboBox : public TWinControl {
  public:
    explicit TDBLookupComboBox(TComponent* AOwner);
    ~TDBLookupComboBox() override;
    std::string ClassName() const override { return "TDBLookupComboBox"; }

    db::TDataSource* DataSource() const { return dataLink_.DataSource(); }
    void SetDataSource(db::TDataSource* s);
    const std::string& DataField() const { return dataLink_.FieldName; }
    void SetDataField(const std::string& f);
    db::TDataSource* ListSource() const { return listRows_.DataSource(); }
    void SetListSource(db::TDataSource* s);
    std::string KeyField, ListField;
    bool ReadOnly = false;

    const sys::Variant& KeyValue() const { return keyValue_; }
    // Sets the key by code (the list dataset does not move, the data field is not written).
    void SetKeyValue(const sys::Variant& v);
    // The list text of the current key; empty when no row has it.
    std::string Text() const override;

    // The list, in the list dataset's order.
    int ListCount();
    std::string ListText(int i);
    sys::Variant ListKey(int i);
    // The user picks list row `i`: the list dataset moves there, the data field (if any)
    // receives the key (the record goes into edit mode), then OnClick runs. Raises
    // EInvalidOperation when `i` is not a row or the control is read-only.
    void SelectListRow(int i);
    // The row holding the current key, or -1.
    int KeyRow();

  private:
    void DataChanged();
    TFieldDataLink dataLink_;
    TGridRows listRows_;
    sys::Variant keyValue_;
    bool writing_ = false;
};

enum TDBGridOption : unsigned {
    dgEditing = 1,
    dgTitles = 2,
    dgIndicator = 4,
    dgColumnResize = 8,
    dgColLines = 16,
    dgRowLines = 32,
    dgTabs = 64,
    dgRowSelect = 128,
    dgAlwaysShowSelection = 256,
    dgConfirmDelete = 512,
    dgTitleClick = 1024,
    dgTitleHotTrack = 2048
};
using TDBGridOptions = unsigned;

class TDBGrid;

// A column of a TDBGrid.
class TColumn : public TObject {
  public:
    std::string ClassName() const override { return "TColumn"; }
    std::string FieldName;
    struct {
        std::string Caption;
    } Title;
    int Width = 64;
    bool Visible = true;
    bool ReadOnly = false;
    TAlignment Alignment = TAlignment::taLeftJustify;
    TDBGrid* Grid() const { return grid_; }
    int Index() const;
    // The column's field in the open dataset, or null.
    db::TField* Field() const;

  private:
    friend class TDBGrid;
    TDBGrid* grid_ = nullptr;
};

using TDBGridClickEvent = std::function<void(TColumn* Column)>;

// The platform's data grid: rows of the dataset, one per line, the current record selected.
// Without columns of its own it shows a column for every field (made again at each opening).
class TDBGrid : public TCustomControl {
  public:
    explicit TDBGrid(TComponent* AOwner);
    ~TDBGrid() override;
    std::string ClassName() const override { return "TDBGrid"; }

    db::TDataSource* DataSource() const { return rows_.DataSource(); }
    void SetDataSource(db::TDataSource* s);

    // Persistent columns; adding one turns the generated columns off.
    TColumn* AddColumn(const std::string& fieldName, const std::string& caption = "",
                       int width = 64);
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TColumn* Columns(int i) const;

    int SelectedIndex() const { return selectedIndex_; }
    // Selects column `i` (clamped to the columns).
    void SetSelectedIndex(int i);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    TDBGridOptions Options = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                             dgRowLines | dgTabs | dgConfirmDelete;

    TDBGridClickEvent OnTitleClick;
    TDBGridClickEvent OnCellClick;

    // Rows and cells as shown.
    int RowCount() { return rows_.Count(); }
    int CurrentRow() const { return rows_.CurrentRow(); }
    std::string CellText(int row, int column);
    // The user's actions: select a row (the dataset moves), click a title, write a cell
    // (the record goes into edit mode; raises EInvalidOperation where editing is not
    // allowed or the text does not fit the field).
    void SelectRow(int row);
    void TitleClick(int column);
    void CellClick(int row, int column);
    void SetCellText(int row, int column, const std::string& text);

    bool WantsKey(WORD key, TShiftState shift) const override;
    void DefaultKeyDown(WORD& key, TShiftState shift) override;

    TGridRows& Rows() { return rows_; }

  private:
    void DataChanged(TGridChange c);
    void MakeDefaultColumns();
    TGridRows rows_;
    std::vector<std::unique_ptr<TColumn>> columns_;
    bool defaultColumns_ = true;
    int selectedIndex_ = 0;
    bool readOnly_ = false;
};

// Text of a value as data-bound controls show it (numbers with the user's decimal separator).
std::string DisplayText(const sys::Variant& v);

}  // namespace ui
