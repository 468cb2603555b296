/*
 * Keeps a dataset, its data sources and their links pointing at one another, and passes changes
 * down to the links. Each setter leaves the old partner, stores the new pointer, registers there
 * and only then notifies, so a callback already sees the new binding. Neither side owns the other.
 */
#include "platform/db/datasource.h"

#include <algorithm>

namespace db {

// --- TDataSource -----------------------------------------------------------------------

TDataSource::~TDataSource() {
    if (dataSet_) dataSet_->RemoveDataSource(this);
    // A link may outlive its source; clearing its pointer keeps the link's destructor from calling
    // Detach on a destroyed object. The links get no notification here.
    for (TDataLink* l : links_) l->dataSource_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_) dataSet_->RemoveDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddDataSource(this);
    // A callback may attach or detach links and so change links_; walking a copy keeps the loop's
    // iterators valid.
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* l : links) {
        l->ActiveChanged();
        l->StateChanged();
    }
    if (OnStateChange) OnStateChange(*this);
}

void TDataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* l : links) l->ActiveChanged();
}

TDataSetState TDataSource::State() const {
    return (dataSet_ && enabled_) ? dataSet_->State() : dsInactive;
}

void TDataSource::Edit() {
    if (AutoEdit && dataSet_ && dataSet_->State() == dsBrowse) dataSet_->Edit();
}

void TDataSource::Attach(TDataLink* link) {
    // A link is listed once however often it is attached, so each event reaches it once.
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::Detach(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

// --- TDataLink -------------------------------------------------------------------------

TDataLink::~TDataLink() {
    if (dataSource_) dataSource_->Detach(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_) return;
    if (dataSource_) dataSource_->Detach(this);
    dataSource_ = source;
    if (dataSource_) dataSource_->Attach(this);
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    return dataSource_ && dataSource_->Enabled() && dataSource_->DataSet() &&
           dataSource_->DataSet()->Active();
}

bool TDataLink::Editing() const {
    const TDataSetState s = dataSource_ ? dataSource_->State() : dsInactive;
    return s == dsEdit || s == dsInsert;
}

bool TDataLink::Edit() {
    if (!Editing() && dataSource_) dataSource_->Edit();
    // Reads the state again because the request may have done nothing, for example with AutoEdit
    // off or no dataset.
    return Editing();
}

}  // namespace db
