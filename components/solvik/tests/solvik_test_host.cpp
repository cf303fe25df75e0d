/*
 * Sets up a complete host for one test and tears it down again. The constructor first redirects
 * the environment into the scratch folder, then picks the main bundle, loads the library and finds
 * its export, and last builds the window. From there results come back by two paths: window
 * messages pass through Record into a list in memory, while the browser's calls are read from a
 * log file on each request. Clicks and pending events go the other way, into the window.
 */
#include "solvik_test_host.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/mac/bundle.h"
#include "qim/album/album.h"
#include "qim/pc/utf.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"

namespace solvik::testing {

using platform::mac::testing::MakePath;
using platform::mac::testing::ScopedEnv;

SolvikHost::SolvikHost(const HostSetup& setup) {
    // The fallback folder is not created here, so no browser can be found in it.
    const std::string local =
        setup.browserInstalled ? std::string(BROWSER_LOCAL_SUPPORT) : scratch_ / "no-local-support";
    const std::pair<const char*, std::string> settings[] = {
        {"QUILLORA_LOCAL_SUPPORT", local},        {"XDG_DATA_HOME", scratch_ / "data"},
        {"XDG_CONFIG_HOME", scratch_ / "config"}, {"XDG_PICTURES_DIR", setup.pictures},
        {"XDG_VIDEOS_DIR", scratch_ / "videos"},  {"QUILLORA_BROWSER_LOG", scratch_ / "calls.log"},
    };
    for (const auto& [name, value] : settings)
        env_.push_back(std::make_unique<ScopedEnv>(name, value));
    // These get no value before the setup's own entries follow, so a setting inherited from the
    // shell can't change a test that didn't ask for it.
    for (const char* name :
         {"QUILLORA_BROWSER_SELECT", "QUILLORA_BROWSER_FAIL_START", "QUILLORA_BROWSER_WITHOUT",
          "QUILLORA_BROWSER_THREAD", "QUILLORA_BROWSER_LATE_CLICK"}) {
        env_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    }
    for (const auto& [name, value] : setup.browserEnv)
        env_.push_back(std::make_unique<ScopedEnv>(name.c_str(), value));
    MakePath(scratch_ / "videos");

    // The application bundle the build staged: Solvik loads from its PlugIns folder. Without
    // the browser it ships, an application of the same PlugIns and nothing else.
    std::string app = QUILLORA_APP;
    if (!setup.browserShipped) {
        app = scratch_ / "Plain.app";
        MakePath(app + "/Contents");
        std::filesystem::create_directory_symlink(std::string(QUILLORA_APP) + "/Contents/PlugIns",
                                                  app + "/Contents/PlugIns");
    }
    // Has to come before the load, which takes the library from this bundle's PlugIns folder.
    platform::mac::SetMainBundleFolder(app);
    solvik_ = qim::pc::QimLoadLibrary(std::string(SOLVIK_BUNDLE));
    // Not checked here; Create tests the pointer and returns null without it.
    create_ = reinterpret_cast<CoCreateDRObjectProc>(
        qim::pc::QimGetProcAddress(solvik_, kCoCreateDRObjectName));

    root_ = qim::MakeRef<qim::Panel>();
    root_->SetLocalSize({800, 600});
    auto host = qim::MakeRef<qim::Panel>();
    host->SetName("cata_browser");
    // Starting at 40 with a height of 560, the panel ends at 600, the window's bottom edge.
    host->SetLocalPos({0, 40});
    host->SetLocalSize({800, 560});
    host->InsertInto(root_.get());
    // A plain pointer: the local reference ends with the constructor, so the panel lives on
    // through the tree under root_.
    host_ = host.get();
    window_.Create(root_.get(), {0, 0, 800, 600});
    window_.SetMessageHandler(&SolvikHost::Record, this);
    window_.Show(qim::kShowNormal);
}

// Pending events run while the window and the library's code still exist, and the library goes
// only after the window is closed. Services from Create must be released before this, as their
// code is unloaded here.
SolvikHost::~SolvikHost() {
    Pump();
    window_.Close();
    if (solvik_) qim::pc::QimFreeLibrary(solvik_);
    platform::mac::SetMainBundleFolder("");
}

IDRMediaService* SolvikHost::Create() {
    void* out = nullptr;
    if (!create_ || create_(CLSID_MediaService, IID_IDRMediaService, &out) != DR_S_OK)
        return nullptr;
    return static_cast<IDRMediaService*>(out);
}

// A failed init doesn't stop the later calls; only its result is returned, so callers must check
// it themselves.
int32_t SolvikHost::StartBrowser(IDRMediaService* service) {
    const int32_t started = service->InitMediaService(&window_, u"Quillora", 0);
    service->LoadMediaService(host_);
    service->Show(true);
    service->RegisterSetSelectedCallBack();
    return started;
}

int32_t SolvikHost::Record(qim::Window&, uint32_t message, intptr_t word, intptr_t lparam,
                           int32_t& handled, void* user) {
    auto* self = static_cast<SolvikHost*>(user);
    if (message < 9000 || message > 9999) return 0;  // input and the toolkit's own messages
    HostMessage m{message, {}, word, lparam, std::this_thread::get_id()};
    // Copies the text now, since the pointer in word may not outlive the handler; later readers
    // should use path and treat word as a bare number.
    if (message == MediaFileClickedMessage && word)
        m.path = reinterpret_cast<const char16_t*>(word);
    self->messages_.push_back(m);
    handled = 1;
    return 0;
}

std::vector<HostMessage> SolvikHost::MessagesOf(uint32_t message) const {
    std::vector<HostMessage> out;
    for (const HostMessage& m : messages_) {
        if (m.message == message) out.push_back(m);
    }
    return out;
}

// Reads the file afresh each time; a log that doesn't exist yet gives an empty list.
std::vector<std::string> SolvikHost::Calls() const {
    std::vector<std::string> lines;
    std::ifstream in(scratch_ / "calls.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> SolvikHost::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : Calls()) {
        // Searching backwards from position 0 can match only at the start of the line.
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
}

void SolvikHost::ClearCalls() const {
    std::ofstream(scratch_ / "calls.log", std::ios::trunc);
}

std::string SolvikHost::InitRecordBytes() const {
    std::ifstream in(scratch_ / "calls.log.init", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// False when the album isn't there or gives no rectangle for the index; no click is sent then.
bool SolvikHost::ClickCell(int32_t index) {
    auto* album = dynamic_cast<qim::Album*>(root_->Find("albm_files", true));
    qim::Rect cell;
    if (!album || !album->GetItemRect(index, cell)) return false;
    const qim::Rect client = album->GetClientRect();
    const qim::Point at = album->GetPos();
    // Aims at the middle of the cell: edges 10 and 110 with at.x 5 and client.left 2 give x = 5 +
    // 2 + 60 = 67.
    const qim::Point point{
        at.x + client.left + (cell.left + cell.right) / 2,
        at.y + client.top + (cell.top + cell.bottom) / 2 - album->GetScrollLeft()};
    qim::HeadlessDriver driver;
    driver.Click(window_, point);
    return true;
}

void SolvikHost::Pump() {
    qim::Application::Get().ProcessPendingEvents();
}

// The user pointer must be the PathList itself; the path is stored as converted bytes, independent
// of the caller's text.
void PathList::Add(const char16_t* path, void* user) {
    std::string bytes;
    qim::pc::Utf16ToPath(path, bytes);
    static_cast<PathList*>(user)->paths.push_back(bytes);
}

}  // namespace solvik::testing
