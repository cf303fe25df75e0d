// Starting programs and handing URLs and folders to the desktop. Programs get an
// argument vector through posix_spawn, never a command line through a shell.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace platform::mac {

// Starts `program` (an absolute path, or a bare name looked up in PATH) with
// argv = {program, arguments...} in a session of its own, stdin from /dev/null, and
// does not wait for it; the child is reaped when it ends. Its pid, or -1 (errno set).
pid_t LaunchProgram(const std::string& program, const std::vector<std::string>& arguments);

// Starts the program of an application bundle (<bundle>/Contents/MacOS/<executable>)
// with the given documents as arguments.
pid_t LaunchApplication(const std::string& bundleFolder,
                        const std::vector<std::string>& documents = {});

// Where a started program's standard output and error go: with this process's diagnostics on
// its standard error, or nowhere.
enum class ChildOutput { kDiagnostics, kDiscarded };
pid_t LaunchApplication(const std::string& bundleFolder, const std::vector<std::string>& documents,
                        ChildOutput output);

// The URL as it would be handed to the desktop opener, or "" when it is refused:
// http and https URLs with a host (spaces, non-ASCII and characters URLs may not carry
// are percent-encoded; control characters are refused), and file URLs naming an
// existing item inside the application bundle (rebuilt from the item's real path).
// Every other scheme (javascript:, data:, ftp:, mailto: ...) is refused.
std::string CheckedUrlForOpening(std::string_view url);

// Opens a checked URL with xdg-open; false when refused or when it could not start.
bool OpenURL(std::string_view url);
// The same; once xdg-open has ended, `ended` is told on a worker thread whether it opened the
// URL (exit status 0: it found a program for it). Not told when false comes back.
bool OpenURL(std::string_view url, std::function<void(bool opened)> ended);

// Opens the folder that holds `path` in the file manager; false when `path` does not exist.
bool RevealFile(const std::string& path);
// The same; once the opener has ended, `ended` is told on a worker thread whether it showed the
// folder. Not told when false comes back.
bool RevealFile(const std::string& path, std::function<void(bool shown)> ended);

}  // namespace platform::mac
