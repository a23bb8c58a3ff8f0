// What the benchmark programs share: a reporter that keeps each run's time for the ratios they print.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Prints the usual table and keeps each run's real time per iteration, by benchmark name.
struct RatioReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> seconds_per_run;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            seconds_per_run[run.benchmark_name()] = run.real_accumulated_time / (double)run.iterations;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of the named run, 0 when it did not run.
    double seconds(const std::string& name) const {
        auto found = seconds_per_run.find(name);
        return found == seconds_per_run.end() ? 0.0 : found->second;
    }

    double milliseconds(const std::string& name) const { return 1000.0 * seconds(name); }
};
