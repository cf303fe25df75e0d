// A virtual X display of a test's own, and the small process helpers around it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include <spawn.h>

namespace qim::display::test {

// The program's absolute path found in PATH, or "".
std::string FindProgram(const std::string& name);
// Starts argv[0] (an absolute path) with the arguments; the pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions = nullptr);
// Waits for a child up to `timeout`; true with its exit status when it ended.
bool WaitChild(pid_t pid, std::chrono::milliseconds timeout, int* status);
// Ends a child: SIGTERM, then SIGKILL when it lingers.
void Stop(pid_t pid);

// An X server of our own, on whatever display number it finds free; stopped on destruction.
class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay() { Stop(pid_); }

  // `xvfb` is the server's path; `screen` its first screen ("WIDTHxHEIGHTxDEPTH"). With
  // `endWithLastClient` the server also ends by itself when its last client leaves.
  bool Start(const std::string& xvfb, const std::string& screen = "640x480x24", bool endWithLastClient = false);
  const std::string& Name() const { return name_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// One virtual display for the whole test program, started on first use and named in
// DISPLAY; it ends when the program's last connection to it closes. False (a test then
// skips) when Xvfb is missing or does not start.
bool UseVirtualDisplay(const std::string& screen = "1280x1024x24");

}  // namespace qim::display::test
