/*
 * Loads the service bundle from an application, creates the media service and takes it through one
 * session against a headless window. What the service reports comes back through the two Probe
 * callbacks, which print a line for each event as it happens. The last line sums up the session,
 * so a caller can compare the output as text. Events are processed by hand between the steps, and
 * teardown runs in the reverse order of setup: service, window, library.
 */
#include "solvik_probe.h"

#include "platform/mac/bundle.h"
#include "platform/mac/folders.h"
#include "qim/album/album.h"
#include "qim/pc/library.h"
#include "qim/pc/utf.h"
#include "qim/render/window_frame.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"
#include "solvik/media_service.h"

namespace solvikprobe {

namespace {

constexpr char kUsage[] = "usage: solvik-probe [--app <Quillora.app>] [--snap <file.png>]\n";

// Receives both callbacks through their user pointer, so it has to outlive the window's message
// handler and the service's calls.
struct Probe {
    std::ostream& out;
    bool clicked = false;

    // For a clicked file, word carries the address of a UTF-16 path, and zero is printed as an
    // empty path. Setting handled marks the two known messages as dealt with; other messages leave
    // it untouched.
    static int32_t OnMessage(qim::Window&, uint32_t message, intptr_t word, intptr_t lparam,
                             int32_t& handled, void* user) {
        auto* self = static_cast<Probe*>(user);
        if (message == solvik::MediaFileClickedMessage) {
            self->clicked = true;
            self->out << "message 9317 "
                      << qim::pc::ToUtf8(word ? reinterpret_cast<const char16_t*>(word) : u"")
                      << " " << lparam << "\n";
            handled = 1;
        } else if (message == solvik::ScanFolderCompleteMessage) {
            self->out << "message 9516\n";
            handled = 1;
        }
        return 0;
    }

    static void OnSelected(const char16_t* path, void* user) {
        static_cast<Probe*>(user)->out << "selected " << qim::pc::ToUtf8(path) << "\n";
    }
};

// A click on the first cell of the browser's album, as the user would make it.
bool ClickFirstCell(qim::Window& window) {
    auto* album = dynamic_cast<qim::Album*>(window.Find("albm_files"));
    // Without the album or a first item there is nothing to click, and the caller goes on without
    // a click.
    qim::Rect cell;
    if (!album || !album->GetItemRect(0, cell)) return false;
    // The cell's centre is moved by the album's position and its client origin. With the album at
    // x 10, a client left of 2 and a cell from 0 to 100, the click lands at x 62.
    const qim::Rect client = album->GetClientRect();
    const qim::Point at = album->GetPos();
    qim::HeadlessDriver driver;
    driver.Click(window,
                 {at.x + client.left + (cell.left + cell.right) / 2,
                  at.y + client.top + (cell.top + cell.bottom) / 2 - album->GetScrollLeft()});
    return true;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string app = QUILLORA_APP, snap;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--app" && i + 1 < args.size()) {
            app = args[++i];
        } else if (args[i] == "--snap" && i + 1 < args.size()) {
            snap = args[++i];
        } else {
            err << kUsage;
            return 2;
        }
    }
    // The bundle is loaded by its bare name, so the application's folder is set first.
    platform::mac::SetMainBundleFolder(app);
    qim::pc::QimLibrary library = qim::pc::QimLoadPlugIn("Solvik.bundle");
    auto create = reinterpret_cast<solvik::CoCreateDRObjectProc>(
        qim::pc::QimGetProcAddress(library, solvik::kCoCreateDRObjectName));
    // A null pointer stands for a failed load as well as a missing entry point, so the library is
    // freed here only if it was loaded.
    if (!create) {
        err << "solvik-probe: cannot load Solvik.bundle: " << qim::pc::QimLastLibraryError()
            << "\n";
        if (library) qim::pc::QimFreeLibrary(library);
        return 1;
    }

    Probe probe{out};
    auto root = qim::MakeRef<qim::Panel>();
    root->SetLocalSize({1024, 700});
    auto host = qim::MakeRef<qim::Panel>();
    // The panel that is handed to LoadMediaService further down as the place for the browser.
    host->SetName("cata_browser");
    host->SetLocalSize({1024, 700});
    host->InsertInto(root.get());
    qim::Window window;
    window.Create(root.get(), {0, 0, 1024, 700});
    window.SetMessageHandler(&Probe::OnMessage, &probe);
    window.Show(qim::kShowNormal);

    int status = 0;
    int32_t selected = 0, released = 0, init = 0;
    void* object = nullptr;
    // If creation fails, the session is skipped but the summary is still printed, with zeros, and
    // the status stays 0.
    if (create(solvik::CLSID_MediaService, solvik::IID_IDRMediaService, &object) ==
            solvik::DR_S_OK &&
        object) {
        auto* service = static_cast<solvik::IDRMediaService*>(object);
        init = service->InitMediaService(&window, u"Quillora", 0);
        service->LoadMediaService(host.get());
        service->Show(true);
        service->RegisterSetSelectedCallBack();
        selected = service->GetSelectedPictures(&Probe::OnSelected, &probe);
        service->SetGategory(0);
        const std::string folder =
            platform::mac::FindFolder(platform::mac::FolderKind::Pictures, false);
        out << "folder " << folder << "\n";
        service->SetFolder(qim::pc::ToUtf16(folder).c_str());
        // Lets the work queued by the steps above run before the first cell is looked up.
        qim::Application::Get().ProcessPendingEvents();
        // The click itself proves nothing: probe.clicked is set only when the service's message
        // arrives while these events are processed.
        if (ClickFirstCell(window)) qim::Application::Get().ProcessPendingEvents();
        if (!snap.empty()) {
            if (const int code = qim::render::SnapshotWindow(window, snap); code != 0) {
                err << snap << ": cannot write the PNG (error " << code << ")\n";
                // A failed snapshot only sets the status, so the service is still shut down and
                // released below.
                status = 1;
            }
        }
        service->UninitMediaService();
        // Release returns the references left; zero means the probe held the last one, printed as
        // released=1.
        released = service->Release() == 0 ? 1 : 0;
    }
    qim::Application::Get().ProcessPendingEvents();
    window.Close();
    // Freed after the service is released, the last events are processed and the window is closed,
    // because code from the bundle must not be called once it is unloaded.
    qim::pc::QimFreeLibrary(library);
    out << "init=" << init << " selected=" << selected << " clicked=" << (probe.clicked ? 1 : 0)
        << " released=" << released << "\n";
    return status;
}

}  // namespace solvikprobe
