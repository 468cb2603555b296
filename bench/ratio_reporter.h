// Console output of Google Benchmark plus the real and CPU time of every repetition of
// every benchmark, so a benchmark program can print the ratio of two of them measured in
// the same run, as the median and the minimum over the repetitions.
//
// `InitBenchmarks` runs five repetitions in random interleaved order, each after a short
// unmeasured warm-up, unless the command line says otherwise, so that both sides of a
// ratio see the same machine load.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    struct Samples {
        std::vector<double> real, cpu;
    };
    std::map<std::string, Samples> samples;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            Samples& s = samples[r.benchmark_name()];
            s.real.push_back(r.GetAdjustedRealTime());
            s.cpu.push_back(r.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    struct Ratios {
        double medianReal = 0, medianCpu = 0, minReal = 0, minCpu = 0;
        size_t repetitions = 0;
    };

    // `a` / `b`, each named as registered (arguments such as "/min_time:2.000" may follow);
    // false when either did not run or `b` took no time.
    bool Ratio(const std::string& a, const std::string& b, Ratios& out) const {
        const Samples* sa = Find(a);
        const Samples* sb = Find(b);
        if (!sa || !sb || sa->real.empty() || sb->real.empty()) return false;
        if (Min(sb->real) <= 0 || Min(sb->cpu) <= 0) return false;
        out.medianReal = Median(sa->real) / Median(sb->real);
        out.medianCpu = Median(sa->cpu) / Median(sb->cpu);
        out.minReal = Min(sa->real) / Min(sb->real);
        out.minCpu = Min(sa->cpu) / Min(sb->cpu);
        out.repetitions = std::min(sa->real.size(), sb->real.size());
        return true;
    }

    // Prints "what: a / b = median ..., minimum ..." and, with a target, whether the
    // median real-time ratio meets it.
    void Print(const std::string& what, const std::string& a, const std::string& b,
               double target = 0) const {
        Ratios r;
        if (!Ratio(a, b, r)) {
            std::printf("%s: not measured\n", what.c_str());
            return;
        }
        std::printf(
            "%s: %.3fx real, %.3fx CPU (median); %.3fx real, %.3fx CPU (minimum); %zu "
            "repetitions",
            what.c_str(), r.medianReal, r.medianCpu, r.minReal, r.minCpu, r.repetitions);
        if (target > 0)
            std::printf("; target %.2fx: %s", target, r.medianReal <= target ? "met" : "NOT met");
        std::printf("\n");
    }

  private:
    const Samples* Find(const std::string& name) const {
        for (const auto& [key, s] : samples)
            if (key == name || key.rfind(name + "/", 0) == 0) return &s;
        return nullptr;
    }
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    static double Min(const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    }
};

// benchmark::Initialize with five interleaved repetitions unless the command line sets
// the repetitions or the interleaving itself.
inline void InitBenchmarks(int* argc, char** argv) {
    static std::vector<std::string> extra;
    static std::vector<char*> args;
    bool repetitions = false, interleaving = false, warmUp = false;
    for (int i = 1; i < *argc; ++i) {
        const std::string a = argv[i];
        repetitions = repetitions || a.rfind("--benchmark_repetitions", 0) == 0;
        interleaving = interleaving || a.rfind("--benchmark_enable_random_interleaving", 0) == 0;
        warmUp = warmUp || a.rfind("--benchmark_min_warmup_time", 0) == 0;
    }
    args.assign(argv, argv + *argc);
    if (!repetitions) extra.push_back("--benchmark_repetitions=5");
    if (!interleaving) extra.push_back("--benchmark_enable_random_interleaving=true");
    // Every repetition first runs unmeasured for a while, so that memory first touched and
    // caches first filled count against neither side.
    if (!warmUp) extra.push_back("--benchmark_min_warmup_time=0.2");
    for (std::string& e : extra) args.push_back(e.data());
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    *argc = n;
}

// A new directory under the temporary directory (TMPDIR when set), for a benchmark's files.
inline std::string BenchTempDir(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return tmpl;
}
