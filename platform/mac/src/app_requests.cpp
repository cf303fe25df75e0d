/*
 * Holds two kinds of request until a caller collects them: documents to open and a wish to quit.
 * The document list sits behind a mutex, and a newer request replaces one not yet taken. The quit
 * request is an atomic flag plus a byte in a pipe, so a signal handler can raise it and a caller
 * waiting on the read end wakes up. Taking either request clears it.
 */
#include "platform/mac/app_requests.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform::mac {

namespace {

std::mutex g_documentsMutex;
std::vector<std::string> g_pendingDocuments;

std::atomic<bool> g_quitRequested{false};
// The self-pipe: the signal handler may only write to it.
std::atomic<int> g_wakeRead{-1};
std::atomic<int> g_wakeWrite{-1};
std::once_flag g_pipeOnce;

void MakeWakePipe() {
    int fds[2];
    // If no pipe can be made, both descriptors stay -1 and RequestQuit only sets the flag.
    // Non-blocking ends keep the handler from hanging on a full pipe and let the drain loop stop
    // at an empty one.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_wakeRead = fds[0];
    g_wakeWrite = fds[1];
}

void OnQuitSignal(int) {
    RequestQuit();
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return path;
    std::string folder(buffer);
    return (folder == "/" ? folder : folder + "/") + path;
}

}  // namespace

// With working folder /w, the arguments "-v a.txt -- -b.txt" give /w/a.txt and /w/-b.txt: options
// are skipped until "--", after which a leading dash belongs to a name.
void SetLaunchArguments(int argc, const char* const* argv) {
    std::vector<std::string> documents;
    bool optionsEnded = false;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && !argument.empty() && argument[0] == '-') continue;
        if (!argument.empty()) documents.push_back(Absolute(argument));
    }
    std::lock_guard<std::mutex> lock(g_documentsMutex);
    g_pendingDocuments = std::move(documents);
}

void RequestOpenDocuments(std::vector<std::string> documents) {
    std::lock_guard<std::mutex> lock(g_documentsMutex);
    g_pendingDocuments = std::move(documents);
}

std::vector<std::string> TakeOpenDocumentsRequest() {
    std::lock_guard<std::mutex> lock(g_documentsMutex);
    return std::exchange(g_pendingDocuments, {});
}

bool InstallQuitSignalHandler() {
    std::call_once(g_pipeOnce, MakeWakePipe);
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0;
}

void RequestQuit() {
    // The signal may interrupt code that has yet to look at errno, so the handler must leave it
    // unchanged.
    const int savedErrno = errno;
    g_quitRequested.store(true);
    const int fd = g_wakeWrite.load();
    if (fd >= 0) (void)!::write(fd, "q", 1);  // a full pipe is already readable
    errno = savedErrno;
}

bool QuitRequested() {
    return g_quitRequested.load();
}

bool TakeQuitRequest() {
    // Drain first: a request arriving meanwhile then keeps both its flag and its byte.
    const int fd = g_wakeRead.load();
    if (fd >= 0 && g_quitRequested.load()) {
        char drain[64];
        while (::read(fd, drain, sizeof drain) > 0) {
        }
    }
    return g_quitRequested.exchange(false);
}

int QuitRequestDescriptor() {
    std::call_once(g_pipeOnce, MakeWakePipe);
    return g_wakeRead.load();
}

}  // namespace platform::mac
