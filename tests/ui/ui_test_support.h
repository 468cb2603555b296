// Shared pieces of the component-model tests: a scripted user that reports to GoogleTest
// and an in-memory dataset.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/ui/scripted_user.h"

namespace uitest {

inline ui::TScriptedUser::FailureHandler ReportToGTest() {
    return [](const std::string& m) { ADD_FAILURE() << "scripted user: " << m; };
}

// A dataset over rows held in memory; posted changes stay in its change log.
class TMemTable : public db::TDataSet {
  public:
    TMemTable(std::vector<db::TFieldDef> defs, std::vector<std::vector<sys::Variant>> rows)
        : defs_(std::move(defs)), rows_(std::move(rows)) {}
    ~TMemTable() override { CloseSilently(); }

  protected:
    void InternalOpen() override {
        DefineFields(defs_);
        for (const auto& r : rows_) {
            sys::Variant* to = AddRow();
            for (size_t i = 0; i < r.size(); ++i) to[i] = r[i];
        }
    }

  private:
    std::vector<db::TFieldDef> defs_;
    std::vector<std::vector<sys::Variant>> rows_;
};

inline db::TFieldDef Def(const std::string& name, db::TFieldType type) {
    db::TFieldDef d;
    d.Name = name;
    d.DataType = type;
    return d;
}

}  // namespace uitest
