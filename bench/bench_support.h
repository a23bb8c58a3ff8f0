// What the benchmark programs share: a job timed round by round against its baseline, a reporter that keeps the ratios, and reading the options and running the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

// No preparation before a timed call.
inline void nothing_to_prepare() {}

// One round of a paired run: the job called reps times, timed call by call (prepare runs untimed before
// every call), and the baseline called once. The order flips every round, so a machine that slows down
// or speeds up during the run affects both alike. The benchmark's own time is a whole round's; the
// counters hold the job's and the baseline's time per call and the median of the rounds' ratios,
// which a burst of load on a shared machine barely moves.
template <class Job, class Baseline, class Prepare = void (*)()>
void time_against_baseline(benchmark::State& state, Job&& job, Baseline&& baseline, int32_t reps = 1,
                           Prepare&& prepare = nothing_to_prepare) {
    using clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    double job_total = 0, baseline_total = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        double seconds[2] = {0, 0};  // job, baseline
        for (int32_t pass = 0; pass < 2; pass++) {
            int32_t which = (pass + (int32_t)(rounds & 1)) & 1;
            int32_t calls = which == 0 ? reps : 1;
            for (int32_t i = 0; i < calls; i++) {
                if (which == 0) prepare();
                auto start = clock::now();
                if (which == 0) {
                    job();
                } else {
                    baseline();
                }
                benchmark::ClobberMemory();
                seconds[which] += std::chrono::duration<double>(clock::now() - start).count();
            }
        }
        seconds[0] /= reps;
        job_total += seconds[0];
        baseline_total += seconds[1];
        if (seconds[1] > 0) ratios.push_back(seconds[0] / seconds[1]);
        rounds++;
    }
    if (ratios.empty()) return;
    std::nth_element(ratios.begin(), ratios.begin() + (long)(ratios.size() / 2), ratios.end());
    state.counters["x_baseline"] = ratios[ratios.size() / 2];
    state.counters["job_us"] = 1e6 * job_total / (double)rounds;
    state.counters["baseline_us"] = 1e6 * baseline_total / (double)rounds;
}

// Prints the usual table and keeps, by benchmark name, each run's time per call (for a paired run the
// job's, not the round's) and, for a paired run, its ratio to the baseline.
struct RatioReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> seconds_per_run;
    std::map<std::string, double> ratio_of_run;
    std::map<std::string, double> baseline_of_run;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            std::string name = run.benchmark_name();
            seconds_per_run[name] = run.real_accumulated_time / (double)run.iterations;
            auto job = run.counters.find("job_us");
            if (job != run.counters.end()) seconds_per_run[name] = 1e-6 * job->second.value;
            auto ratio = run.counters.find("x_baseline");
            if (ratio != run.counters.end()) ratio_of_run[name] = ratio->second.value;
            auto baseline = run.counters.find("baseline_us");
            if (baseline != run.counters.end()) baseline_of_run[name] = 1e-6 * baseline->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per call of the named run (of its job, when paired), 0 when it did not run.
    double seconds(const std::string& name) const { return find(seconds_per_run, name); }
    double milliseconds(const std::string& name) const { return 1000.0 * seconds(name); }

    // The paired run's median ratio to its baseline, 0 when it did not run.
    double ratio(const std::string& name) const { return find(ratio_of_run, name); }

    // Seconds per call of the paired run's baseline, 0 when it did not run.
    double baseline_seconds(const std::string& name) const { return find(baseline_of_run, name); }

  private:
    static double find(const std::map<std::string, double>& table, const std::string& name) {
        auto found = table.find(name);
        return found == table.end() ? 0.0 : found->second;
    }
};

// Takes the benchmark library's options (--benchmark_filter and the like) out of the command line.
// First thing in main, so that a mistyped option stops the program before its setup: 0 then, the
// unknown words said on stderr.
inline int32_t read_benchmark_options(int* argc, char** argv) {
    benchmark::Initialize(argc, argv);
    return !benchmark::ReportUnrecognizedArguments(*argc, argv);
}

// Runs the registered benchmarks the options pick, printing the usual table, into reporter, whose
// figures the program then reports.
inline void run_benchmarks(RatioReporter* reporter) {
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
}
