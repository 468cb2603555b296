// An in-memory dataset fed by a provider.
//
// A `TDataSetProvider` names a source dataset (typically a `TQuery`). Opening a
// `TClientDataSet` opens the provider's dataset, copies its fields (with their flags and
// presentation hints) and all its rows into memory, and closes the source again. A
// source that is already open is read as it stands and left open. The client dataset
// can be closed and reopened any number of times; each opening reads the source anew,
// so a changed text or changed parameters of a closed source query take effect.
//
// Edits of a client dataset stay in memory (its change log counts them); they are not
// written back through the provider.
//
// Threading: user-interface thread only.
#pragma once

#include "platform/db/dataset.h"

namespace db {

class TDataSetProvider {
public:
    TDataSetProvider() = default;
    explicit TDataSetProvider(TDataSet* dataSet) : DataSet(dataSet) {}
    std::string Name;
    TDataSet* DataSet = nullptr;
};

class TClientDataSet : public TDataSet {
public:
    TClientDataSet() = default;
    explicit TClientDataSet(TDataSetProvider* provider) : provider_(provider) {}
    ~TClientDataSet() override { CloseSilently(); }

    TDataSetProvider* Provider() const { return provider_; }
    // Closes the client dataset when the provider changes.
    void SetProvider(TDataSetProvider* provider);

protected:
    // Raises sys::Exception("Missing data provider or data packet") without a provider
    // or source dataset.
    void InternalOpen() override;

private:
    TDataSetProvider* provider_ = nullptr;
};

}  // namespace db
