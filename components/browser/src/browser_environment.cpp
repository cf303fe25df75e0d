/*
 * Turns environment variables into one settings object and writes the trace files those settings
 * ask for. An unset variable and an empty one read the same, and either leaves the default
 * behaviour. Both writers do nothing without a log path and open their file anew on each call.
 */
#include "browser_environment.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace browser {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

// Shared by the whole process, so that copies of the settings writing to one log take turns.
std::mutex g_logMutex;

}  // namespace

BrowserEnvironment BrowserEnvironment::FromProcess() {
    BrowserEnvironment env;
    for (const std::string& name : SplitCommas(Env("QUILLORA_BROWSER_WITHOUT")))
        env.without_.insert(name);
    env.failStart_ = Env("QUILLORA_BROWSER_FAIL_START") == "1";
    env.threaded_ = Env("QUILLORA_BROWSER_THREAD") == "1";
    for (const std::string& item : SplitCommas(Env("QUILLORA_BROWSER_SELECT"))) {
        if (item == "-") {
            env.preset_.push_back({-1});
        } else if (item.find_first_not_of("0123456789") == std::string::npos && item.size() < 9) {
            env.preset_.push_back({std::atoi(item.c_str())});
        }
    }
    env.lateClick_ = Env("QUILLORA_BROWSER_LATE_CLICK");
    env.logPath_ = Env("QUILLORA_BROWSER_LOG");
    return env;
}

void BrowserEnvironment::Log(const std::string& line) const {
    if (logPath_.empty()) return;
    std::lock_guard<std::mutex> lock(g_logMutex);
    // The temporary stream closes at the end of this statement, so the line is written out before
    // the lock is released.
    std::ofstream(logPath_, std::ios::app) << line << '\n';
}

void BrowserEnvironment::WriteInitRecord(const void* bytes, size_t size) const {
    if (logPath_.empty()) return;
    std::ofstream(logPath_ + ".init", std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(bytes), std::streamsize(size));
}

}  // namespace browser
