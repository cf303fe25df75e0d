// A host for the media service as the application is one: the staged application bundle as
// main bundle, Solvik.bundle loaded from its PlugIns folder, a headless window whose handler
// records what reaches it, and a private home (user folders, Pictures, the browser's call log).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qim/pc/library.h"
#include "qim/window/window.h"
#include "solvik/media_service.h"
#include "test_support.h"

namespace solvik::testing {

struct HostMessage {
    uint32_t message;
    std::u16string path;  // 9317: the text of its word, read during the handler
    intptr_t word, lparam;
    std::thread::id thread;
};

// What a test changes about the browser and the machine before the host starts.
struct HostSetup {
    bool browserInstalled = true;  // in the all-users support folder
    bool browserShipped = true;    // in the application's SharedSupport
    std::string pictures = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope";
    std::vector<std::pair<std::string, std::string>> browserEnv;  // QUILLORA_BROWSER_* settings
};

inline HostSetup NoBrowser() {
    HostSetup setup;
    setup.browserInstalled = false;
    setup.browserShipped = false;
    return setup;
}

inline HostSetup OnlyTheShippedBrowser() {
    HostSetup setup;
    setup.browserInstalled = false;
    return setup;
}

inline HostSetup WithBrowserEnv(std::vector<std::pair<std::string, std::string>> env) {
    HostSetup setup;
    setup.browserEnv = std::move(env);
    return setup;
}

class SolvikHost {
public:
    explicit SolvikHost(const HostSetup& setup = {});
    ~SolvikHost();

    // Creates the service through the bundle's export; null when that fails.
    IDRMediaService* Create();
    CoCreateDRObjectProc Export() const { return create_; }
    qim::Window& GetWindow() { return window_; }
    qim::Panel& GetHostPanel() { return *host_; }

    // Creates, starts the browser in the window, shows it inside the host panel and registers
    // for clicks; the init result.
    int32_t StartBrowser(IDRMediaService* service);

    const std::vector<HostMessage>& Messages() const { return messages_; }
    std::vector<HostMessage> MessagesOf(uint32_t message) const;
    // The browser's call log, one entry per line.
    std::vector<std::string> Calls() const;
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    void ClearCalls() const;
    std::string InitRecordBytes() const;
    std::string UserSupport() const { return scratch_ / "data"; }
    std::string Scratch() const { return scratch_.path(); }
    // Presses and releases the mouse on the album cell of a file.
    bool ClickCell(int32_t index);
    void Pump();

private:
    static int32_t Record(qim::Window&, uint32_t message, intptr_t word, intptr_t lparam,
                          int32_t& handled, void* user);

    platform::mac::testing::ScratchFolder scratch_;
    std::vector<std::unique_ptr<platform::mac::testing::ScopedEnv>> env_;
    qim::pc::QimLibrary solvik_ = nullptr;
    CoCreateDRObjectProc create_ = nullptr;
    qim::Ref<qim::Panel> root_;
    qim::Panel* host_ = nullptr;
    qim::Window window_;
    std::vector<HostMessage> messages_;
};

// Paths handed to a MediaPathCallback.
struct PathList {
    std::vector<std::string> paths;
    static void Add(const char16_t* path, void* user);
};

}  // namespace solvik::testing
