// Console output of Google Benchmark plus each benchmark's adjusted real and CPU time, so
// a benchmark program can print the ratio of two of them measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> realTime, cpuTime;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            realTime[r.benchmark_name()] = r.GetAdjustedRealTime();
            cpuTime[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // `a` / `b` in real and CPU time; false when either did not run or `b` took no time.
    bool Ratio(const std::string& a, const std::string& b, double& real, double& cpu) const {
        const auto ra = realTime.find(a), rb = realTime.find(b);
        if (ra == realTime.end() || rb == realTime.end() || rb->second <= 0) return false;
        real = ra->second / rb->second;
        cpu = cpuTime.at(a) / cpuTime.at(b);
        return true;
    }
};
