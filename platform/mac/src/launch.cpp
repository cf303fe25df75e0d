/*
 * Starts programs, application bundles and the desktop's URL opener as detached children. Each
 * launch goes through Spawn, which sets up the child's descriptors, session and signals and then
 * hands the pid to a background thread that waits for it. URLs given to OpenURL first pass
 * CheckedUrlForOpening, which accepts http, https and file URLs and returns a normalized form, or
 * an empty string as refusal. A positive pid or a true result says only that the child was
 * started; how it ended reaches the callbacks, on the waiting thread.
 */
#include "platform/mac/launch.h"

#include "platform/mac/bundle.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform::mac {

namespace {

// `ended`, when given, gets the child's wait status.
void ReapWhenDone(pid_t pid, std::function<void(int status)> ended) {
    try {
        std::thread([pid, ended = std::move(ended)] {
            int status = 0;
            // A signal can interrupt the wait while the child still runs, so EINTR means wait
            // again.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (ended) ended(status);
        }).detach();
    } catch (...) {
        // No thread to spare: the child stays a zombie until this process ends.
    }
}

// Only `s` is lowered, so `prefix` must already be in lower case or it can never match.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendPercent(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    // The high four bits come first: byte 0xC3 becomes "%C3".
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Percent-encodes what a URL may not carry as it is; false for control characters.
bool EncodeUrlText(std::string_view text, std::string& out) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // A refusal can leave `out` partly filled; the callers then drop it. "%" itself passes
        // unchanged, so escapes already in the URL are not encoded twice.
        if (c < 0x20 || c == 0x7F) return false;
        if (c >= 0x80 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}')
            AppendPercent(out, c);
        else
            out += ch;
    }
    return true;
}

// A path as the path of a file URL: everything but unreserved characters and "/" encoded.
std::string EncodePath(std::string_view path) {
    std::string out;
    for (char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
            out += ch;
        else
            AppendPercent(out, c);
    }
    return out;
}

bool DecodePercent(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, while "%41"
        // passes and gives 4 * 16 + 1 = 65, the letter A.
        if (i + 2 >= text.size()) return false;
        const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        const char decoded = static_cast<char>(high * 16 + low);
        // A zero byte would end the path early once it is passed on as a C string.
        if (decoded == '\0') return false;
        out += decoded;
        i += 2;
    }
    return true;
}

// realpath resolves links, "." and ".." and fails for a path that does not exist, so an empty
// result also covers missing files.
std::string CanonicalPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string CheckedWebUrl(std::string_view url, std::size_t schemeLength) {
    const std::string_view rest = url.substr(schemeLength);  // after "://"
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    // Without a delimiter authorityEnd is npos, and substr then takes all of the rest as
    // authority.
    const std::string_view authority = rest.substr(0, authorityEnd);
    if (authority.empty() || authority.find_first_of(" \t") != std::string_view::npos) return {};
    std::string out;
    for (char c : url.substr(0, schemeLength))
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!EncodeUrlText(rest, out)) return {};
    return out;
}

// Accepts only existing files inside the application's own bundle. The path is decoded and
// resolved before the comparison, so that ".." or a link is judged by where it leads.
std::string CheckedFileUrl(std::string_view url) {
    std::string_view rest = url.substr(7);  // after "file://"
    // Removes nine of the ten matched characters; the slash stays as the start of the path.
    if (StartsWithNoCase(rest, "localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return {};  // another host, or no path
    const std::size_t pathEnd = rest.find_first_of("?#");
    std::string path;
    if (!DecodePercent(rest.substr(0, pathEnd), path)) return {};
    const std::string real = CanonicalPath(path);
    auto app = ApplicationBundle();
    if (real.empty() || !app) return {};
    const std::string& root = app->folder();
    // The character after the root must be a slash: with root /opt/App, /opt/App/help.html passes
    // but /opt/Apple/x does not. The root itself is refused because it is not longer.
    if (real.size() <= root.size() || real.compare(0, root.size(), root) != 0 ||
        real[root.size()] != '/')
        return {};
    // Built from the resolved path rather than the given text, so the result names the very file
    // that was compared.
    std::string out = "file://" + EncodePath(real);
    if (pathEnd != std::string_view::npos && !EncodeUrlText(rest.substr(pathEnd), out)) return {};
    return out;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, bool searchPath,
            std::function<void(int status)> ended = {},
            ChildOutput output = ChildOutput::kDiagnostics) {
    std::vector<char*> argv;
    // The array borrows the strings' memory, so `program` and `arguments` must stay unchanged
    // until the spawn call returns.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output == ChildOutput::kDiscarded) {
        // The order matters: descriptor 1 must point to /dev/null before 2 is made a copy of it.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        // The program's standard output is its own (command-line hosts print results there):
        // what a child writes goes with the diagnostics.
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    }
    // A session of its own, default signal handling and an empty mask: the child does
    // not share our terminal's fate nor inherit what we block or ignore.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The two signal sets above take effect only through their flags here.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno. It is kept and stored after
    // the cleanup calls, so callers can read errno after -1.
    const int error =
        searchPath
            ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
            : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    // From here on the waiting thread owns the pid. A second waitpid for it elsewhere would
    // compete for the exit status.
    ReapWhenDone(pid, std::move(ended));
    return pid;
}

}  // namespace

pid_t LaunchProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // A bare name such as "xdg-open" is looked up in PATH; anything with a slash must be absolute.
    const bool bareName = !program.empty() && program.find('/') == std::string::npos;
    if (!bareName && (program.empty() || program[0] != '/')) {
        errno = EINVAL;  // a relative path would depend on the current folder
        return -1;
    }
    return Spawn(program, arguments, bareName);
}

pid_t LaunchApplication(const std::string& bundleFolder,
                        const std::vector<std::string>& documents) {
    return LaunchApplication(bundleFolder, documents, ChildOutput::kDiagnostics);
}

pid_t LaunchApplication(const std::string& bundleFolder, const std::vector<std::string>& documents,
                        ChildOutput output) {
    auto bundle = Bundle::Open(bundleFolder);
    if (!bundle) {
        errno = ENOENT;
        return -1;
    }
    const std::string program = bundle->executablePath();
    if (program.empty() || program[0] != '/') {
        errno = EINVAL;  // a relative path would depend on the current folder
        return -1;
    }
    return Spawn(program, documents, false, {}, output);
}

std::string CheckedUrlForOpening(std::string_view url) {
    if (StartsWithNoCase(url, "http://")) return CheckedWebUrl(url, 7);
    if (StartsWithNoCase(url, "https://")) return CheckedWebUrl(url, 8);
    if (StartsWithNoCase(url, "file://")) return CheckedFileUrl(url);
    return {};
}

bool OpenURL(std::string_view url) {
    const std::string checked = CheckedUrlForOpening(url);
    return !checked.empty() && LaunchProgram("xdg-open", {checked}) > 0;
}

// `ended` is not called when this returns false. Otherwise it normally runs on the waiting thread,
// so whatever it touches must allow for that.
bool OpenURL(std::string_view url, std::function<void(bool opened)> ended) {
    const std::string checked = CheckedUrlForOpening(url);
    if (checked.empty()) return false;
    const auto told = [ended = std::move(ended)](int status) {
        // A child killed by a signal has no exit code, so it counts as not opened.
        if (ended) ended(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    return Spawn("xdg-open", {checked}, true, told) > 0;
}

namespace {

// The file URL of the folder that holds `path`; "" when `path` does not exist.
std::string HoldingFolderUrl(const std::string& path) {
    const std::string real = CanonicalPath(path);
    if (real.empty()) return {};
    const auto slash = real.find_last_of('/');
    // For a file directly under the root the slash is at 0, and substr would give an empty name.
    const std::string folder = slash == 0 ? std::string("/") : real.substr(0, slash);
    return "file://" + EncodePath(folder);
}

}  // namespace

// Opens the folder that holds the file, without pointing out the file itself. The URL does not
// pass CheckedUrlForOpening, whose file rule would limit it to the application bundle.
bool RevealFile(const std::string& path) {
    const std::string url = HoldingFolderUrl(path);
    return !url.empty() && LaunchProgram("xdg-open", {url}) > 0;
}

bool RevealFile(const std::string& path, std::function<void(bool shown)> ended) {
    const std::string url = HoldingFolderUrl(path);
    if (url.empty()) return false;
    const auto told = [ended = std::move(ended)](int status) {
        if (ended) ended(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    return Spawn("xdg-open", {url}, true, told) > 0;
}

}  // namespace platform::mac
