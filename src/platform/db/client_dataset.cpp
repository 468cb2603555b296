/*
 * Fills an in-memory dataset from the provider's source, opening the source only for the time of
 * the copy if it was closed.
 */
#include "platform/db/client_dataset.h"

namespace db {

void TClientDataSet::SetProvider(TDataSetProvider* provider) {
    if (provider == provider_) return;
    // Rows copied from the previous provider must not stay visible under the new one.
    Close();
    provider_ = provider;
}

void TClientDataSet::InternalOpen() {
    if (!provider_ || !provider_->DataSet)
        throw sys::Exception(MessagePrefix() + "Missing data provider or data packet");
    TDataSet& source = *provider_->DataSet;
    if (source.Active()) {
        CopyDataFrom(source);
        return;
    }
    source.Open();
    try {
        CopyDataFrom(source);
    } catch (...) {
        source.Close();
        throw;
    }
    source.Close();
}

}  // namespace db
