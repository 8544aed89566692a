// The demo client as a user runs it: orv-client processes against a real orv-server on loopback.
//
// OrvStartUp/<frame rate>/<update check>: from the fork of orv-client (content already updated:
// version 2 in the writable folder) to its gameplay module's "demo module: started" line, with or
// without the update check (which asks the server and pauses 500 ms before comparing), through the whole
// start-up sequence (process start, types, global components, manifest bundle, the signed module
// verified and loaded, UI packages, tables, the module entered). Baseline: a process started to
// read the same content files raw (cat of the read-only folder, the writable folder and the
// built-in resources, to /dev/null), from its fork to its exit.
//
// OrvUpdate: a first run with a fresh writable folder, from the client's "start-up: updating
// content" line to its "start-up: content updated" line (the server's manifest, the local one,
// the comparison, the changed files downloaded, checked against the manifest and stored), less the
// 500 ms pause the updater makes before comparing (the counter with_pause_ms keeps it). Baseline:
// curl fetching the server's manifest, then the same changed files three at a time into a fresh
// folder, md5sum checking them and sync flushing them (one shell, started per iteration).
//
// OrvMemory: the client's resident memory after 1,000 frames, its growth over the next 10,000, and
// over the 10,000 after those (1,000 frames a second, so that the module plays its game against the
// server within the first window and stays connected), from its own --memory-every lines.

#include "BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A child process whose output (stdout and stderr) is read line by line with arrival times.
class Child {
 public:
  Child(const std::string& program, std::vector<std::string> args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    started = Clock::now();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::dup2(fds[1], STDERR_FILENO);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    fd_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(fd_);
  }

  // Reads lines until one matches; its arrival time, or none at the end of the output or after
  // `limit`. Every line read is kept in `lines`.
  std::optional<Clock::time_point> WaitFor(const std::regex& pattern, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      for (; scanned_ < lines.size(); ++scanned_) {
        if (std::regex_search(lines[scanned_].text, pattern)) return lines[scanned_++].at;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      const auto now = Clock::now();
      partial_.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        lines.push_back({partial_.substr(0, end), now});
        partial_.erase(0, end + 1);
      }
    }
  }
  // Asks the process to quit and waits for it (reading its output meanwhile, so that it never
  // blocks on a full pipe); killed after 5 s. Its exit status.
  int Stop() {
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buffer[4096];
        if (::read(fd_, buffer, sizeof buffer) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Output() const {
    std::string all;
    for (const auto& line : lines) all += line.text + "\n";
    return all;
  }

  struct Line {
    std::string text;
    Clock::time_point at;
  };
  std::vector<Line> lines;
  Clock::time_point started;

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string partial_;
  size_t scanned_ = 0;
};

// The server serving content version 2, and a writable folder updated once, for all benchmarks.
struct Demo {
  Demo() {
    work = fs::temp_directory_path() / ("orv-bench-demo-" + std::to_string(std::random_device{}()));
    fs::create_directories(work);
    server.emplace(ORV_SERVER_PATH, std::vector<std::string>{"--port", "0", "--http-port", "0", "--content",
                                                              ORV_DEMO_CONTENT_V2_DIR, "--quiet"});
    const std::regex kcp("^orv-server: KCP on ");
    if (!server->WaitFor(kcp)) throw std::runtime_error("orv-server did not start:\n" + server->Output());
    std::smatch m;
    for (const auto& line : server->lines) {
      if (std::regex_search(line.text, m, std::regex(R"(listening on (127\.0\.0\.1:\d+))"))) gameAddress = m[1];
      if (std::regex_search(line.text, m, std::regex(R"(content on (http://127\.0\.0\.1:\d+/))"))) bundleServerUrl = m[1];
    }
    // The updated writable folder of the start-up runs.
    Child first(ORV_CLIENT_PATH, ClientArgs(work / "updated", 0, -1));
    if (!first.WaitFor(std::regex("^demo module: started"))) throw std::runtime_error("no start:\n" + first.Output());
    first.Stop();
  }
  ~Demo() {
    server->Stop();
    std::error_code ec;
    fs::remove_all(work, ec);
  }

  std::vector<std::string> ClientArgs(const fs::path& data, int frameRate, int64_t frames) const {
    return {"--content", ORV_DEMO_CONTENT_DIR, "--resources", ORV_DEMO_RESOURCES_DIR, "--data", data.string(),
            "--server", gameAddress, "--bundle-server-url", bundleServerUrl, "--frame-rate", std::to_string(frameRate),
            "--frames", std::to_string(frames)};
  }

  fs::path work;
  std::optional<Child> server;
  std::string gameAddress;
  std::string bundleServerUrl;
};

Demo& TheDemo() {
  static Demo demo;
  return demo;
}

void Fail(benchmark::State& state, const std::string& why) { state.SkipWithError(why.c_str()); }

void OrvStartUp(benchmark::State& state) {
  Demo& demo = TheDemo();
  const int frameRate = static_cast<int>(state.range(0));
  // With the update check, the updater asks the server and finds nothing to do (its 500 ms pause
  // included); without it (--no-update) the client opens what it has.
  const bool check = state.range(1) != 0;
  for (auto _ : state) {
    std::vector<std::string> args = demo.ClientArgs(demo.work / "updated", frameRate, -1);
    if (!check) args.push_back("--no-update");
    Child client(ORV_CLIENT_PATH, args);
    const auto started = client.WaitFor(std::regex("^demo module: started"));
    if (!started) return Fail(state, "the module did not start:\n" + client.Output());
    state.SetIterationTime(std::chrono::duration<double>(*started - client.started).count());
    for (const auto& line : client.lines) {
      if (line.text.find("content is up to date") != std::string::npos) continue;
      if (line.text.find("content updated") != std::string::npos) return Fail(state, "the content was not up to date");
    }
    state.PauseTiming();
    client.Stop();
    state.ResumeTiming();
  }
}

void BaselineStartUp(benchmark::State& state) {
  Demo& demo = TheDemo();
  // The files the start-up has to hand: the shipped content, the downloaded content, the built-in resources.
  std::vector<std::string> files;
  const std::vector<fs::path> roots = {ORV_DEMO_CONTENT_DIR, demo.work / "updated" / "Orv", ORV_DEMO_RESOURCES_DIR};
  for (const fs::path& root : roots) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
  }
  std::string command = "exec cat";
  for (const auto& f : files) command += " '" + f + "'";
  command += " > /dev/null";
  for (auto _ : state) {
    Child cat("/bin/sh", {"-c", command});
    const int status = cat.Wait();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - cat.started).count());
    if (status != 0) return Fail(state, "cat failed");
  }
  state.counters["files"] = static_cast<double>(files.size());
}

constexpr double UpdatePauseSeconds = 0.5;

void OrvUpdate(benchmark::State& state) {
  Demo& demo = TheDemo();
  int run = 0;
  double withPause = 0;
  for (auto _ : state) {
    const fs::path data = demo.work / ("fresh-" + std::to_string(run++));
    Child client(ORV_CLIENT_PATH, demo.ClientArgs(data, 0, -1));
    const auto begun = client.WaitFor(std::regex("^start-up: updating content from "));
    const auto ended = client.WaitFor(std::regex("^start-up: content updated: 2 files"));
    if (!begun || !ended) return Fail(state, "no update:\n" + client.Output());
    const double seconds = std::chrono::duration<double>(*ended - *begun).count();
    withPause += seconds;
    state.SetIterationTime(seconds - UpdatePauseSeconds);
    state.PauseTiming();
    client.Stop();
    state.ResumeTiming();
  }
  state.counters["with_pause_ms"] = withPause * 1000.0 / static_cast<double>(state.iterations());
}

void BaselineUpdate(benchmark::State& state) {
  Demo& demo = TheDemo();
  // The files the client downloads: those whose digests differ between the two versions.
  const std::string base = demo.bundleServerUrl + "Android1.0/StreamingAssets/";
  int run = 0;
  for (auto _ : state) {
    const fs::path folder = demo.work / ("curl-" + std::to_string(run++));
    fs::create_directories(folder);
    const std::string f = folder.string();
    std::ostringstream md5;
    for (const char* name : {"code.bndl", "config.bndl"}) {
      // The expected digests as the server's manifest lists them (grep -o the entry, then the MD5).
      md5 << "grep -o '\"" << name << "\":{[^}]*}' '" << f << "/Version.txt' | sed 's/.*\"MD5\":\"\\([0-9a-f]*\\)\".*/\\1  "
          << name << "/' >> '" << f << "/sums' && ";
    }
    const std::string command = "cd '" + f + "' && curl -sfS -o Version.txt '" + base + "Version.txt' && cat '" +
                                ORV_DEMO_CONTENT_DIR + "/Version.txt' > /dev/null && curl -sfS --parallel --parallel-max 3 -o code.bndl '" +
                                base + "code.bndl' -o config.bndl '" + base + "config.bndl' && " + md5.str() +
                                "md5sum --quiet -c sums && sync code.bndl config.bndl Version.txt";
    Child shell("/bin/sh", {"-c", command});
    const int status = shell.Wait();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - shell.started).count());
    if (status != 0) return Fail(state, "the curl baseline failed:\n" + shell.Output());
  }
}

void OrvMemory(benchmark::State& state) {
  Demo& demo = TheDemo();
  for (auto _ : state) {
    std::vector<std::string> args = demo.ClientArgs(demo.work / "updated", 1000, 21000);
    args.insert(args.end(), {"--memory-every", "1000"});
    Child client(ORV_CLIENT_PATH, args);
    const auto at1000 = client.WaitFor(std::regex("^orv-client: frame 1000: resident memory"), std::chrono::seconds(120));
    const auto at11000 = client.WaitFor(std::regex("^orv-client: frame 11000: resident memory"), std::chrono::seconds(300));
    const auto at21000 = client.WaitFor(std::regex("^orv-client: frame 21000: resident memory"), std::chrono::seconds(300));
    if (!at1000 || !at11000 || !at21000) return Fail(state, "no memory lines:\n" + client.Output());
    bool played = false;
    for (const auto& l : client.lines) played = played || l.text.rfind("demo module: played", 0) == 0;
    if (!played) return Fail(state, "the module did not play its game:\n" + client.Output());
    std::vector<double> kb;
    std::smatch m;
    const std::regex line(R"(^orv-client: frame (\d+): resident memory (\d+) kB)");
    for (const auto& l : client.lines) {
      if (std::regex_search(l.text, m, line)) kb.push_back(std::stod(m[2]));
    }
    state.SetIterationTime(std::chrono::duration<double>(*at11000 - *at1000).count());
    state.counters["rss_1000_kB"] = kb.front();
    state.counters["growth_1k_11k_kB"] = kb[10] - kb.front();
    state.counters["growth_11k_21k_kB"] = kb.back() - kb[10];
    double peak = 0;
    for (double v : kb) peak = std::max(peak, v);
    state.counters["peak_kB"] = peak;
    client.Wait();
  }
}

BENCHMARK(OrvStartUp)->Args({0, 0})->Args({60, 0})->Args({0, 1})->Args({60, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BaselineStartUp)->Args({0, 0})->Args({60, 0})->Args({0, 1})->Args({60, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(OrvUpdate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BaselineUpdate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(OrvMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
