// A program started for a test without a shell, its standard output (and on
// request its standard error, where diagnostics go) on a pipe; reads wait at most
// a bounded time, and a program still running at the end is sent SIGTERM and
// waited for.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace ordersrv {

class TestProgram {
 public:
  enum class Read { kStandardOutput, kStandardOutputAndError };
  explicit TestProgram(std::vector<std::string> arguments, Read read = Read::kStandardOutput) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (read == Read::kStandardOutputAndError) posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~TestProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      Wait();
    }
    if (out_ >= 0) ::close(out_);
  }
  TestProgram(const TestProgram&) = delete;
  TestProgram& operator=(const TestProgram&) = delete;

  // One line, waiting at most timeoutMs for each byte.
  std::string ReadLine(int timeoutMs = 10000) {
    std::string line;
    char c;
    pollfd ready{out_, POLLIN, 0};
    while (::poll(&ready, 1, timeoutMs) == 1 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Everything until the output closes (or nothing arrives for timeoutMs).
  std::string ReadAll(int timeoutMs = 120000) {
    std::string all;
    char buffer[4096];
    pollfd ready{out_, POLLIN, 0};
    for (ssize_t got; ::poll(&ready, 1, timeoutMs) == 1 && (got = ::read(out_, buffer, sizeof buffer)) > 0;)
      all.append(buffer, static_cast<size_t>(got));
    return all;
  }
  // The last line of everything the program prints (nothing for timeoutMs ends the reading).
  std::string LastLine(int timeoutMs = 120000) {
    std::string all = ReadAll(timeoutMs);
    while (!all.empty() && all.back() == '\n') all.pop_back();
    const size_t newline = all.rfind('\n');
    return newline == std::string::npos ? all : all.substr(newline + 1);
  }
  // The wait status (waitpid) once the program has ended.
  int Wait() {
    int status = -1;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  bool Started() const { return pid_ > 0; }
  // Whether the program still runs (it is not waited for: Wait and Kill still can be).
  bool Running() const {
    if (pid_ <= 0) return false;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }
  // Sends the signal (SIGKILL: the program ends where it stands) and waits for the end.
  int Kill(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
    return Wait();
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace ordersrv
