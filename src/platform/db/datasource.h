// Data sources and data links: how data-bound controls follow a dataset.
//
// A `TDataSource` names one dataset; controls own a `TDataLink` (usually a subclass)
// attached to the data source. The dataset tells every attached link when it becomes
// active or inactive (opening, closing), when its data changes (post, cancel, delete,
// insert), when a field of the current record changes, when the current row moves and
// when its state changes. While the dataset's controls are disabled
// (`DisableControls`) links hear nothing; `EnableControls` sends one catch-up
// notification. A disabled data source (`Enabled = false`) silences its links the same
// way, and enabling it again sends `ActiveChanged`.
//
// Threading: user-interface thread only. A link detaches itself when destroyed; a data
// source detaches its links when destroyed; a dataset detaches its data sources'
// links when destroyed.
#pragma once

#include <functional>
#include <vector>

#include "platform/db/dataset.h"

namespace db {

class TDataSource {
public:
    TDataSource() = default;
    explicit TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    std::string Name;

    TDataSet* DataSet() const { return dataSet_; }
    // Rebinds every attached link to the new dataset (they hear ActiveChanged).
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // When set (the default), a control that starts changing a field puts the dataset
    // into edit mode through `Edit()`.
    bool AutoEdit = true;
    // The dataset's state, or dsInactive when there is none or the source is disabled.
    TDataSetState State() const;
    // Puts the dataset into edit mode when AutoEdit is on and it is browsing.
    void Edit();

    // Events: data changed (field = the changed field, or nullptr for the whole record or
    // a move) and state changed.
    std::function<void(TDataSource&, TField*)> OnDataChange;
    std::function<void(TDataSource&)> OnStateChange;

private:
    friend class TDataLink;
    friend class TDataSet;
    void Attach(TDataLink* link);
    void Detach(TDataLink* link);
    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    std::vector<TDataLink*> links_;
};

// Observer of a dataset through a data source. Subclasses override the notifications
// they need; the default implementations do nothing.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    // Attaches to a data source (nullptr detaches); the link hears ActiveChanged.
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The dataset exists, is open and the data source is enabled.
    bool Active() const;
    // The dataset is in edit or insert mode.
    bool Editing() const;
    // Asks the data source to put the dataset into edit mode (AutoEdit); true when the
    // dataset is in edit or insert mode afterwards.
    bool Edit();

    // --- Notifications ---------------------------------------------------------------
    // The dataset opened or closed (or the link was attached to another one): controls
    // read everything again.
    virtual void ActiveChanged() {}
    // The rows changed as a whole: post, cancel, delete, insert, cancelled updates, and
    // the catch-up after EnableControls.
    virtual void DataSetChanged() {}
    // The current row moved by `distance` rows (0 when the move is not counted).
    virtual void DataSetScrolled(int distance) { (void)distance; }
    // A field of the current record was written (field != nullptr).
    virtual void RecordChanged(TField* field) { (void)field; }
    // The dataset entered or left edit/insert mode.
    virtual void EditingChanged() {}
    // Any state change (also open/close).
    virtual void StateChanged() {}
    // Before a post: a control hands its pending edit to its field.
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    friend class TDataSet;
    TDataSource* dataSource_ = nullptr;
};

}  // namespace db
