#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace OrvBench {

// Console reporter that, after the run, prints each "Orv..." benchmark beside its "Baseline..."
// twin (same arguments) as a ratio of their times per item (medians when repeated).
class BaselineReporter : public benchmark::ConsoleReporter {
 public:
  explicit BaselineReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions, the median stands for the benchmark; otherwise its single run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.str();
      if (!median && medians_.count(name)) continue;
      const double items = run.counters.count("items") ? static_cast<double>(run.counters.at("items")) : 1.0;
      // Adjusted times are in the benchmark's own unit: convert to nanoseconds.
      const double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      perItem_[name] = ns / items;
      if (median) medians_.insert(name);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %14s %14s %8s\n", "benchmark", "orv ns/item", "baseline ns/item", "ratio");
    for (const auto& [name, ours] : perItem_) {
      if (name.rfind("Orv", 0) != 0) continue;
      const std::string twin = "Baseline" + name.substr(3);
      auto it = perItem_.find(twin);
      if (it == perItem_.end()) continue;
      std::printf("%-44s %14.2f %14.2f %8.2f\n", name.c_str(), ours, it->second, ours / it->second);
    }
  }

 private:
  std::map<std::string, double> perItem_;
  std::set<std::string> medians_;
};

// Colour codes only for a terminal, as the library's own reporter does: --benchmark_color=
// true/false forces it, "auto" (the default) asks whether stdout is a terminal that shows colour.
inline benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int argc, char** argv) {
  std::string color = "auto";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--benchmark_color=", 0) == 0) color = arg.substr(std::string_view("--benchmark_color=").size());
  }
  bool useColor = false;
  if (color == "true" || color == "yes" || color == "1") {
    useColor = true;
  } else if (color == "auto") {
    const char* term = std::getenv("TERM");
    useColor = ::isatty(STDOUT_FILENO) != 0 && term != nullptr && std::string_view(term) != "dumb";
  }
  return useColor ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular;
}

// Spins for two seconds. A freshly started run's CPU needs a few seconds to reach full speed on
// this kind of machine (the first benchmark of a process, always ours, ran up to 1.6x slower, and
// a baseline put first did the same): spinning first keeps the ramp off whichever side is
// measured first. For the benchmarks whose items take nanoseconds.
inline void WarmUp() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  uint64_t spins = 0;
  while (std::chrono::steady_clock::now() < end) benchmark::DoNotOptimize(++spins);
}

// Runs the registered benchmarks with the baseline table at the end.
inline int RunWithBaselines(int argc, char** argv) {
  const auto options = ConsoleOptions(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BaselineReporter reporter(options);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace OrvBench
