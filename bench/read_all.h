// Reading a statement's whole result the way a dataset does, for benchmarks of drivers.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/db/driver.h"

// Reads every value of every row of an executed driver statement; returns the row count.
inline int ReadAll(db::Statement& st) {
    int rows = 0;
    std::vector<sys::Variant> row(static_cast<size_t>(st.ColumnCount()));
    while (st.Step()) {
        st.ColumnValues(row.data());
        benchmark::DoNotOptimize(row.data());
        ++rows;
    }
    return rows;
}
