// Test-only settings of the media browser, read from the environment once per start. They
// make the browser do what a real one cannot be made to do at will:
//
//   QUILLORA_BROWSER_LOG=<file>      appends one line per call the browser receives
//                                    ("B5 1 0 0", "F14 133", "X18 -full \"/p\"", ...) and writes
//                                    the start-up record's bytes to <file>.init
//   QUILLORA_BROWSER_SELECT=<list>   the selection at start: indexes into the displayed folder
//                                    in display order, separated by commas; "-" is an item that
//                                    cannot report its path ("0,1,-")
//   QUILLORA_BROWSER_FAIL_START=1    the start (browser slot 3) fails
//   QUILLORA_BROWSER_WITHOUT=<names> interfaces the browser does not offer, separated by
//                                    commas: framework, interfunction, enumerator, command,
//                                    display, view, selector, preview, library, rating,
//                                    library2, library3
//   QUILLORA_BROWSER_THREAD=1        clicks and event notifications come from a second thread
//   QUILLORA_BROWSER_LATE_CLICK=<p>  at shutdown the browser still reports a click on <p>
//                                    through the last registered selection callback
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace browser {

struct PresetItem {
    int index = -1;  // -1: an item without a path
};

class BrowserEnvironment {
public:
    static BrowserEnvironment FromProcess();

    bool Offers(const std::string& name) const { return without_.count(name) == 0; }
    bool FailStart() const { return failStart_; }
    bool Threaded() const { return threaded_; }
    const std::vector<PresetItem>& PresetSelection() const { return preset_; }
    const std::string& LateClick() const { return lateClick_; }

    // Appends a line to the call log (any thread); nothing without a log.
    void Log(const std::string& line) const;
    void WriteInitRecord(const void* bytes, size_t size) const;

private:
    std::set<std::string> without_;
    bool failStart_ = false;
    bool threaded_ = false;
    std::vector<PresetItem> preset_;
    std::string lateClick_;
    std::string logPath_;
};

}  // namespace browser
