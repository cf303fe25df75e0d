#include "virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <X11/Xlib.h>

extern char** environ;

namespace qim::display::test {

using Clock = std::chrono::steady_clock;

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

pid_t Spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

bool WaitChild(pid_t pid, std::chrono::milliseconds timeout, int* status) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  if (!WaitChild(pid, std::chrono::seconds(5), &status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

bool VirtualDisplay::Start(const std::string& xvfb, const std::string& screen, bool endWithLastClient) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child writes its display number to descriptor 3. Its own output goes nowhere, so a
  // server outliving the test never holds the test runner's pipes open.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_ = Spawn({xvfb, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                endWithLastClient ? "-terminate" : "-noreset"},
               &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 100) > 0) {
      char buffer[16];
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, size_t(n));
    }
  }
  close(fds[0]);
  if (pid_ <= 0 || number.find('\n') == std::string::npos) return false;
  name_ = number.substr(0, number.find('\n'));
  name_.insert(name_.begin(), ':');
  return true;
}

bool UseVirtualDisplay(const std::string& screen) {
  static const bool started = [&] {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) return false;
    // Never stopped from here: windows of the test may use it until the program ends, and the
    // server ends with the program's last connection.
    static VirtualDisplay* display = new VirtualDisplay();
    if (!display->Start(xvfb, screen, true)) return false;
    // A connection of our own, open until the program ends: the server then ends with the
    // program even when nothing else ever connected.
    static Display* keeper = XOpenDisplay(display->Name().c_str());
    if (!keeper) return false;
    setenv("DISPLAY", display->Name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    return true;
  }();
  return started;
}

}  // namespace qim::display::test
