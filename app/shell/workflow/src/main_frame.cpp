/*
 * Owns the option panels, the stitcher and the photo list, and decides which workflow step
 * receives messages, commands and close requests. Activating a step hides the active panel, builds
 * the new one on first use and keeps it for the next visit. Input goes to the active panel first;
 * the video and online order steps have no panel here, so m_nCurPanel alone tells that their
 * plug-in is in charge. Closing asks the active step, then the user, then whichever panel can
 * save. The ordering library starts late, from an event source that waits until no photo tick,
 * modal window or progress dialog is pending.
 */
#include "app/shell/workflow/main_frame.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/framework/desktop_opener.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/settings/setting.h"
#include "app/shell/workflow/about_dialog.h"
#include "app/shell/workflow/plugin_bindings.h"
#include "app/shell/stitch/stitch.h"
#include "platform/mac/bundle.h"
#include "platform/mac/launch.h"
#include "qim/pc/utf.h"
#include "qim/timer.h"
#include "qim/window/application.h"

MainFrame* g_pMainFrame = nullptr;

namespace {

constexpr int32_t kSaveQuestion = 0xA8;
constexpr uint32_t kYesNoCancelQuestion = 0x23;
constexpr int32_t kAnswerYes = 6;
constexpr int32_t kAnswerCancel = 2;
constexpr int32_t kToolTipsMenu = 2, kToolTipsItem = 6;
constexpr int32_t kMsgHelpNotShown = 315;

bool InMenuItemInfo(int32_t command) {
  for (int32_t listed : s_MenuItemInfo)
    if (listed == command) return true;
  return false;
}

// A command outside 0 to 31 has no bit in the mask and counts as off; the range test also keeps
// the shift defined. Mask 0x5 gives true for commands 0 and 2 only.
bool CommandBitSet(uint32_t mask, int32_t command) {
  return command >= 0 && command < 32 && (mask >> command) & 1u;
}

// Alert and modal windows (classes 1 to 4) keep the program from taking desktop requests.
bool ModalWindowInFront() {
  qim::Application& app = qim::Application::Get();
  if (app.ModalWindow()) return true;
  const qim::Window* front = app.GetActiveWindow();
  return front && front->GetClass() >= 1 && front->GetClass() <= 4;
}

_tagImageInfo* CopyRecord(const _tagImageInfo& record) {
  return new _tagImageInfo(record);
}

}  // namespace

const char* HelpPageName(int32_t page) {
  switch (page) {
    case 1:
      return "Select_File.htm";
    case 2:
      return "Confirm Sequence.htm";
    case 3:
      return "Fine-Tune_enhance.htm";
    case 4:
      return "Print.htm";
    case 5:
      return "frame.htm";
    case 6:
    case 7:
      return "Manual.htm";
    case 8:
      return "Preview.htm";
    case 9:
      return "Order.htm";
    case 10:
      return "Video.htm";
    default:
      return "Index.htm";
  }
}

// The global pointer is set before InitUI, which already builds and shows the photo step's panel.
// InitUI returns at once without a root panel, so the last assignment leaves the current step
// defined in that case too.
MainFrame::MainFrame(qim::Panel* root)
    : m_pRootPanel(qim::Ref<qim::Panel>::Retained(root)), m_pStitch(std::make_unique<CStitch>()) {
  g_pMainFrame = this;
  const int32_t tips = g_setting.GetShowTips() == 1 ? 1 : 0;
  OnoffToolTip(tips);
  ApplyToolTipsMenu(tips);
  InitUI();
  m_nCurPanel = OP_GETPHOTO;
}

// The event source and the timer go first because their callbacks capture this object. The panels
// are deleted while the root panel is still held, since each detaches itself from its parent, and
// the photo records are freed last.
MainFrame::~MainFrame() {
  if (m_orderingSource) qim::Application::Get().RemoveEventSource(m_orderingSource);
  if (m_photoTickTimer) qim::Timers().RemoveLoopTimer(m_photoTickTimer);
  PluginBindings& bindings = GetPluginBindings();
  bindings.UnloadVideoPlugin();
  m_pStitch.reset();
  m_pPanoData.reset();
  ReleaseOptionPanels();
  m_pRootPanel = {};
  m_pStatusBar = nullptr;
  bindings.ReleaseExtras();
  bindings.StopOrdering();
  VecImage_free(m_vecImage);
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
}

void MainFrame::InitUI() {
  if (!m_pRootPanel) return;
  if (qim::Element* menu = m_pRootPanel->Find("rootMenu", true)) menu->Show(false);
  if (qim::Element* win = m_pRootPanel->Find("ocat_win", true)) win->Show(false);
  if (qim::Element* mac = m_pRootPanel->Find("ocat_mac", true)) mac->Show(true);
  PluginBindings& bindings = GetPluginBindings();
  bindings.SetOrderRoot(m_pRootPanel.get());
  bindings.InitExtras();
  m_pStatusBar = m_pRootPanel->Find("status_bar", true);
  ActivateOptionPanel(OP_GETPHOTO);
  StartOrderingAtRest();
}

// The ordering's start (its library's dependencies loaded, its manager, the catalog and upload
// checks) is kept off the road to the first window and to the stitch of the photos the program
// was given: it runs once the program is first at rest.
void MainFrame::StartOrderingAtRest() {
  qim::Application& app = qim::Application::Get();
  m_orderingSource = app.AddEventSource([this] {
    if (!AtRest()) return false;
    // The id is zeroed as the source is removed, so the destructor does not remove it again and
    // OnOpenDocuments sees that no ordering start is waiting.
    qim::Application::Get().RemoveEventSource(std::exchange(m_orderingSource, 0u));
    GetPluginBindings().EnsureOrderingStarted();
    return false;
  });
}

bool MainFrame::AtRest() const {
  // The progress window stands while the engine runs, and events are handled meanwhile.
  return !m_photoTickTimer && !ModalWindowInFront() && !ProgressDialog().IsShow();
}

// --- steps ---

void MainFrame::ActivateOptionPanel(int32_t n) {
  if (n < 0 || n >= kOptionPanelCount) return;
  for (int32_t slot = 0; slot < kOptionPanelCount; ++slot) {
    COptionPanel* panel = m_pOptionPanels[size_t(slot)];
    if (!panel || !panel->IsActive()) continue;
    // The step is already on show, so its panel is not activated a second time.
    if (slot == n) return;
    panel->DeactiveSelf();
  }
  const StepInfo* step = GetStepInfo(n);
  if (HasOwnPanel(n)) {
    COptionPanel*& panel = m_pOptionPanels[size_t(n)];
    // A panel is built once and then only shown and hidden, so it keeps its state between visits.
    // The slot is taken by reference so that the new panel lands in the array.
    if (!panel) {
      qim::Panel* layer = m_pRootPanel ? m_pRootPanel->FindAs<qim::Panel>("displaylayer") : nullptr;
      panel = MakeStepPanel(n, layer);
    }
    if (panel) panel->ActiveSelf();
  }
  m_nHelpStep = step->helpPage;
  m_nCurPanel = n;
}

COptionPanel* MainFrame::GetOptionPanel(int32_t n) const {
  return n >= 0 && n < kOptionPanelCount ? m_pOptionPanels[size_t(n)] : nullptr;
}

void MainFrame::ReleaseOptionPanels() {
  for (COptionPanel*& panel : m_pOptionPanels) {
    delete panel;
    panel = nullptr;
  }
}

// --- routing ---

int32_t MainFrame::ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  handled = 0;
  for (COptionPanel* panel : m_pOptionPanels) {
    if (!panel || !panel->IsActive()) continue;
    const int32_t result = panel->ProcessMessage(message, word, lparam, handled);
    if (handled) return result;
  }
  if (m_nCurPanel == OP_ONLINE)
    GetPluginBindings().OnlineProcessMessage(message, word, lparam, handled);
  else if (m_nCurPanel == OP_VIDEO)
    GetPluginBindings().ProcessVideoPanel(message, word, lparam, handled);
  return 0;
}

// Unlike ProcessMessage this does not reset `handled`, so the caller passes it as 0; otherwise the
// panels are skipped. Of the frame's own commands only About sets it, and the others still travel
// on to the active panel.
int32_t MainFrame::DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  const bool fromMenu = word == CMD_SOURCE_MENU;
  PluginBindings& bindings = GetPluginBindings();
  if (command >= CMD_EXTRAS && command <= CMD_EXTRAS + 4) {
    if (bindings.ExtrasLoaded()) bindings.ExtrasCommand(command);
  } else if (command == CMD_HELP && fromMenu) {
    OnHelp(-1);
  } else if (command == CMD_HOWTOSHOOT && fromMenu) {
    OnMenuItemHelpTutorial(CMD_HOWTOSHOOT);
  } else if (command == CMD_TUTORIAL && fromMenu) {
    OnMenuItemHelpTutorial(CMD_TUTORIAL);
  } else if (command == CMD_ABOUT && fromMenu) {
    handled = 1;
    ShowAboutBox(GetProductVersion());
  } else if (command == CMD_TOOLTIPS && fromMenu) {
    // A stored value other than 1 counts as off, so the first toggle from it turns the tips on.
    const int32_t on = g_setting.GetShowTips() == 1 ? 0 : 1;
    g_setting.SetShowTips(on);
    OnoffToolTip(on);
    ApplyToolTipsMenu(on);
  }
  if (!handled) {
    for (COptionPanel* panel : m_pOptionPanels) {
      if (!panel || !panel->IsActive()) continue;
      const int32_t result = panel->DoCommand(command, word, lparam, handled);
      if (handled) return result;
    }
  }
  if (m_nCurPanel == OP_VIDEO) {
    // The video plug-in answers into a variable of its own, so the caller's `handled` does not
    // show whether the plug-in took the command.
    int32_t videoHandled = 0;
    bindings.VideoDoCommand(command, word, lparam, videoHandled);
  }
  return 0;
}

// Returns 1 when `enable` was set, and 0, leaving it untouched, when no step could be asked or the
// command is not in s_MenuItemInfo. The step receives the addresses of the two masks as word and
// lparam and fills them as AnswerMenuState does.
int32_t MainFrame::UpdateCommand(int32_t command, int32_t& enable) {
  // All bits start set, so a step that ignores the query leaves its commands enabled.
  uint32_t masks[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  int32_t handled = 0;
  bool asked = false;
  if (m_nCurPanel == OP_VIDEO) {
    GetPluginBindings().VideoDoCommand(CMD_QUERYSTATE, intptr_t(&masks[0]), intptr_t(&masks[1]), handled);
    asked = true;
  } else {
    for (COptionPanel* panel : m_pOptionPanels) {
      if (!panel || !panel->IsActive()) continue;
      panel->DoCommand(CMD_QUERYSTATE, intptr_t(&masks[0]), intptr_t(&masks[1]), handled);
      asked = true;
      break;
    }
  }
  if (!asked || !InMenuItemInfo(command)) return 0;
  // Both masks must have the bit. With zooming in impossible, AnswerMenuState clears CMD_ZOOMIN in
  // the second mask only, and that is enough to give 0 here.
  enable = CommandBitSet(masks[0], command) && CommandBitSet(masks[1], command) ? 1 : 0;
  return 1;
}

// Returns 1 when the window may close and 0 when it must stay. A step that answers CMD_ASKCLOSE
// itself settles the matter; otherwise unsaved work leads to the save question.
int32_t MainFrame::AskClose() {
  if (m_nCurPanel == OP_ONLINE) return GetPluginBindings().OnlineAskClose() ? 0 : 1;
  COptionPanel* active = nullptr;
  for (COptionPanel* panel : m_pOptionPanels) {
    if (panel && panel->IsActive()) {
      active = panel;
      break;
    }
  }
  if (!active) return 1;
  int32_t handled = 0;
  int32_t result = active->DoCommand(CMD_ASKCLOSE, 0, 0, handled);
  if (handled) return result;
  if (!ISEdited()) return 1;
  const int32_t answer = QMessageBox(kSaveQuestion, kYesNoCancelQuestion);
  // An answer of -1 is treated like Cancel, so the window stays open unless the user chose
  // otherwise.
  if (answer == kAnswerCancel || answer == -1) return 0;
  if (answer != kAnswerYes) return 1;
  handled = 0;
  result = active->DoCommand(CMD_SAVE, 0, 0, handled);
  // The save's own result decides: a save that returns 0, such as a cancelled export dialog, keeps
  // the window open.
  if (handled) return result;
  // The active panel cannot save: the result view of the current orientation may.
  COptionPanel* view = m_pOptionPanels[size_t(m_bPortrait ? OP_VIEW_V : OP_VIEW)];
  if (view && view != active) {
    handled = 0;
    result = view->DoCommand(CMD_SAVE, 0, 0, handled);
    if (handled) return result;
  }
  // Nobody saved: closing now would lose the work.
  return 0;
}

// --- photos ---

void MainFrame::VecImage_free(std::vector<_tagImageInfo*>& list) {
  for (_tagImageInfo* record : list) delete record;
  list.clear();
}

void MainFrame::SetStitch(CStitch* stitch) {
  // Takes ownership of the stitcher and deletes the previous one. Resetting to the pointer already
  // held would delete the object and keep a dangling pointer, hence the test.
  if (stitch != m_pStitch.get()) m_pStitch.reset(stitch);
}

// Stores copies, so the caller keeps its own records. The old list is freed first, so m_vecImage
// itself must not be passed in.
void MainFrame::VecImage_set(const std::vector<_tagImageInfo*>& list) {
  VecImage_free(m_vecImage);
  for (const _tagImageInfo* record : list)
    if (record) m_vecImage.push_back(CopyRecord(*record));
}

// Frees whatever the given list held before filling it with copies, which the caller then owns and
// releases with VecImage_free.
void MainFrame::VecImage_get(std::vector<_tagImageInfo*>& list) const {
  VecImage_free(list);
  for (const _tagImageInfo* record : m_vecImage)
    if (record) list.push_back(CopyRecord(*record));
}

// Tests only that each path still exists, not that it can be read; an empty list gives 1.
int32_t MainFrame::VecImage_check() const {
  struct stat info {};
  for (const _tagImageInfo* record : m_vecImage)
    if (::stat(record->path.c_str(), &info) != 0) return 0;
  return 1;
}

// --- window ---

qim::Element* MainFrame::GetStatusPanel() const {
  return m_pRootPanel ? m_pRootPanel->Find("status_bar", true) : nullptr;
}

void MainFrame::SetStatusText(const char16_t* text, int32_t processEvent) {
  qim::Element* status = GetStatusPanel();
  if (!status) return;
  status->SetText(text ? std::u16string_view(text) : std::u16string_view());
  if (processEvent) Mac_ProcessEvent(qim::Application::Get().GetMainWindow());
}

void MainFrame::OnoffToolTip(int32_t on) {
  if (m_pRootPanel) m_pRootPanel->EnableTips(on != 0);
}

void MainFrame::ApplyToolTipsMenu(int32_t on) {
  if (qim::Menu* menu = qim::Application::Get().GetMenuBar().FindMenu(kToolTipsMenu))
    if (qim::MenuItem* item = menu->Item(kToolTipsItem)) item->checked = on != 0;
}

void MainFrame::UpdateMenuOrderLine() {
  qim::MenuBar& bar = qim::Application::Get().GetMenuBar();
  for (int32_t id : {1, 2})
    if (qim::Menu* menu = bar.FindMenu(id)) menu->EnableAll(false);
  // The window can be closed in the cart, so Quit stays.
  bar.EnableCommand(CMD_QUIT, true);
}

// The extras plug-in's version wins over the bundle's. The first non-empty answer is cached; while
// both are empty, the next call asks again.
const std::u16string& MainFrame::GetProductVersion() {
  if (m_productVersion.empty()) {
    PluginBindings& bindings = GetPluginBindings();
    if (bindings.ExtrasLoaded()) m_productVersion = bindings.ExtrasProductVersion();
    if (m_productVersion.empty()) {
      const auto bundle = platform::mac::MainBundle();
      const std::string version = bundle ? bundle->infoString("CFBundleShortVersionString") : std::string();
      m_productVersion.assign(version.begin(), version.end());
    }
  }
  return m_productVersion;
}

// Printer set-up can be asked for before the print step was ever opened, so its panel is built
// here and left hidden, the current step staying as it is.
int32_t MainFrame::SetupPrinter(int32_t orientation) {
  COptionPanel*& panel = m_pOptionPanels[OP_PRINT];
  if (!panel) {
    qim::Panel* layer = m_pRootPanel ? m_pRootPanel->FindAs<qim::Panel>("displaylayer") : nullptr;
    panel = MakeStepPanel(OP_PRINT, layer);
    if (panel) panel->DeactiveSelf();
  }
  const int32_t result = SetupPrinterOn(panel, orientation);
  if (result == 0) {
    // A failed set-up discards the panel and empties the slot, so the next attempt or activation
    // builds a new one.
    delete panel;
    panel = nullptr;
    return 0;
  }
  return result;
}

void MainFrame::SetCursor(int32_t id) {
  qim::Application::Get().SetResourceCursor(id);
}

int32_t MainFrame::EnterVideoPanel() {
  m_bVideoResult = 0;
  return GetPluginBindings().ReenterVideoPanel();
}

// --- help ---

bool MainFrame::OpenHelpPage(const char* name) {
  char folder[1024] = {};
  const std::string path = GetAppLanguageFolder(folder, "Help") ? std::string(folder) + name : std::string(name);
  struct stat info {};
  const bool shown = ::stat(path.c_str(), &info) == 0 && DesktopOpened([&](auto told) {
                       return platform::mac::OpenURL("file://" + path, std::move(told));
                     });
  // Nothing on screen would tell that the page did not open.
  if (!shown) {
    std::u16string text = ResString(kMsgHelpNotShown);
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, qim::pc::ToUtf16(path));
    QMessageBox(text.c_str(), kMbIconWarning);
  }
  return shown;
}

void MainFrame::OnHelp(int32_t page) {
  // A negative page means the help page of the current step, as the Help menu asks for with -1.
  OpenHelpPage(HelpPageName(page < 0 ? m_nHelpStep : page));
}

void MainFrame::OnMenuItemHelpTutorial(int32_t command) {
  if (command == CMD_HOWTOSHOOT)
    OpenHelpPage("How to shoot.htm");
  else if (command == CMD_TUTORIAL)
    OpenHelpPage("Shooting Checklist.htm");
}

// --- desktop requests ---

void MainFrame::OnOpenDocuments(const std::vector<std::string>& paths) {
  // Requests arriving under a modal window are dropped, not queued.
  if (ModalWindowInFront()) return;
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    struct stat info {};
    if (path.size() >= 1024 || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    files.push_back(path);
  }
  const auto stored = uint32_t(g_setting.SetDroppedFiles(files));
  if (stored == 0) return;
  if (COptionPanel* photos = m_pOptionPanels[OP_GETPHOTO]) {
    int32_t handled = 0;
    photos->ProcessMessage(kMsgDropWaiting, intptr_t(stored), 0, handled);
  }
  // The photo step goes on with the files on its next tick (one toolkit tick), stitching them
  // when it stitches at once; a timer of the same delay started after its own fires after it, and
  // the ordering starts once the program is at rest after that.
  constexpr double kPhotoStepTickSeconds = 1.0 / 60;
  // The timer matters only while the ordering start is still waiting, as its id being non-zero is
  // what holds AtRest back; one pending timer serves several requests.
  if (m_orderingSource && !m_photoTickTimer)
    m_photoTickTimer = qim::Timers().InstallLoopTimer(kPhotoStepTickSeconds, 0, [this] { m_photoTickTimer = 0; });
}

bool MainFrame::OnQuitRequest() {
  if (ModalWindowInFront()) return false;
  return AskClose() != 0;
}
