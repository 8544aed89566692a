#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace OrvTest {

// A program run as a child process with its standard output and error merged and collected by a
// reader thread; optionally with a lowered descriptor limit (set in the child only, so the test
// process is unharmed). Killed at destruction if still running.
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& program, std::vector<std::string> args,
                         std::optional<rlim_t> descriptorLimit = std::nullopt) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      if (descriptorLimit) {
        const rlimit limit{*descriptorLimit, *descriptorLimit};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
      ::dup2(fds[1], STDOUT_FILENO);
      ::dup2(fds[1], STDERR_FILENO);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    fd_ = fds[0];
    reader_ = std::thread([this] { Read(); });
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    reader_.join();
    ::close(fd_);
  }

  // Everything written so far.
  std::string Output() const {
    std::lock_guard lock(mutex_);
    return output_;
  }
  // Waits until the output matches `pattern` (or `limit` passes); returns the first capture
  // group, or the whole match when there is none; empty when it did not appear.
  std::string WaitFor(const std::regex& pattern, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::smatch match;
      const std::string text = Output();
      if (std::regex_search(text, match, pattern)) return match.size() > 1 ? match[1].str() : match[0].str();
      if (std::chrono::steady_clock::now() > deadline) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Waits for the process to end (within `limit`); its exit status, 128 + signal, or -1 if it
  // is still running.
  int WaitExit(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // Its last words may still be in the pipe: wait for the reader to reach the end.
        while (!eof_.load() && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
  // SIGTERM, then the exit status as WaitExit gives it.
  int Terminate() {
    ::kill(pid_, SIGTERM);
    return WaitExit();
  }

 private:
  void Read() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        eof_ = true;  // the child and every copy of the pipe's write end are gone
        return;
      }
      std::lock_guard lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::atomic<bool> eof_{false};
  mutable std::mutex mutex_;
  std::string output_;
};

}  // namespace OrvTest
