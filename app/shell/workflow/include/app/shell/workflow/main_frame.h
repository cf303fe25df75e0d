// The workflow controller: the table of the steps with their panels (built on first
// use, kept until the controller goes), the project's photos, type, resolution and unsaved
// flag, the status bar, and the switchboard that offers window messages and menu commands to
// the active step panels in slot order. One per main window; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shared/geometry_types.h"
#include "app/shell/document/pano_data.h"
#include "app/shell/workflow/image_info.h"
#include "app/shell/workflow/option_panel.h"
#include "app/shell/workflow/step_panels.h"
#include "qim/panel.h"

// Menu command ids.
inline constexpr int32_t CMD_EXTRAS = 1;  // 1..5
inline constexpr int32_t CMD_EXPORTFRAMES = 9;
inline constexpr int32_t CMD_OPENVIDEO = 10;
inline constexpr int32_t CMD_STARTOVER = 11;
inline constexpr int32_t CMD_OPENPANORAMA = 12;
inline constexpr int32_t CMD_SAVEAS = 13;
inline constexpr int32_t CMD_SAVEAS2 = 14;
inline constexpr int32_t CMD_PAGESETUP = 15;
inline constexpr int32_t CMD_PRINT = 16;
inline constexpr int32_t CMD_ZOOMIN = 18;
inline constexpr int32_t CMD_ZOOMOUT = 19;
inline constexpr int32_t CMD_FULLSCREEN = 20;
inline constexpr int32_t CMD_PROPERTIES = 21;
inline constexpr int32_t CMD_HELP = 22;
inline constexpr int32_t CMD_HOWTOSHOOT = 23;
inline constexpr int32_t CMD_TUTORIAL = 24;
inline constexpr int32_t CMD_ABOUT = 25;
inline constexpr int32_t CMD_TOOLTIPS = 27;
// No menu item follows it (it is not one of s_MenuItemInfo); the steps that show a picture clear
// its bit all the same.
inline constexpr int32_t CMD_UNLISTED = 28;
// File > Quit (Command-Q): the close box's question about unsaved work, then the program ends.
inline constexpr int32_t CMD_QUIT = 26;

// The commands whose menu items follow the enable masks.
inline constexpr std::array<int32_t, 16> s_MenuItemInfo{
    CMD_STARTOVER, CMD_OPENPANORAMA, CMD_OPENVIDEO,  CMD_EXPORTFRAMES, CMD_SAVEAS,     CMD_SAVEAS2,
    CMD_PAGESETUP, CMD_PRINT,        CMD_ZOOMIN,     CMD_ZOOMOUT,      CMD_FULLSCREEN, CMD_PROPERTIES,
    CMD_TOOLTIPS,  CMD_HELP,         CMD_HOWTOSHOOT, CMD_TUTORIAL};

class CStitch;

enum enumPanoramaType : int32_t { PANO_AUTO = 0, PANO_HORIZONTAL = 1, PANO_360 = 2, PANO_VERTICAL = 3, PANO_TILE = 4 };

// The help page file of a help page number ("Index.htm" for an unknown one).
const char* HelpPageName(int32_t page);

class MainFrame {
 public:
  explicit MainFrame(qim::Panel* root);
  virtual ~MainFrame();
  MainFrame(const MainFrame&) = delete;
  MainFrame& operator=(const MainFrame&) = delete;

  // --- routing ---
  // Offers a window message to the active panels in slot order; the first that sets
  // `handled` answers. Then the order library or the video plug-in when it owns the step.
  virtual int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled);
  // Non-zero when the program may close; may ask the user to save first.
  virtual int32_t AskClose();
  virtual void UpdateMenuItemState() {}
  virtual int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled);
  // 1 with `enable` set when the command follows the masks and an answer was found.
  virtual int32_t UpdateCommand(int32_t command, int32_t& enable);

  // --- steps ---
  void ActivateOptionPanel(int32_t n);
  COptionPanel* GetOptionPanel(int32_t n) const;
  // The panel of slot `slot` as the step interface or panel class T; null when the slot has no
  // panel (it is not built) or its panel is not a T.
  template <class T>
  T* StepAs(int32_t slot) const {
    COptionPanel* panel = GetOptionPanel(slot);
    return dynamic_cast<T*>(panel);
  }
  void ReleaseOptionPanels();
  int32_t GetCurrentStep() const { return m_nCurPanel; }
  int32_t GetHelpStep() const { return m_nHelpStep; }

  // --- project ---
  void SetPanoramaType(int32_t type) { m_ePanoType = type; }
  int32_t GetPanoramaType() const { return m_ePanoType; }
  void SetDpi(int32_t x, int32_t y) { m_nDpiX = x, m_nDpiY = y; }
  int32_t GetDpiX() const { return m_nDpiX; }
  int32_t GetDpiY() const { return m_nDpiY; }
  // A result not yet saved. Saving it, or dropping it for another, also ends its edits.
  void SetNeedSave(int32_t needSave) {
    m_bNeedSave = needSave;
    if (!needSave) m_bEdited = 0;
  }
  int32_t ISNeedSave() const { return m_bNeedSave; }
  // Something the person did to the result (straighten, crop, seams, border, text): only this
  // is worth the question before the result is dropped; a fresh stitch is made again by Stitch.
  void SetEdited(int32_t edited) {
    m_bEdited = edited;
    if (edited) m_bNeedSave = 1;
  }
  int32_t ISEdited() const { return m_bEdited; }
  int32_t m_bAutoStitch = 0;
  int32_t m_nOutputSize = 0;
  int32_t m_nTileRows = 0, m_nTileCols = 0;
  int32_t m_bPortrait = 0;
  int32_t m_bVideoResult = 0;

  // --- stitcher ---
  CStitch* GetStitch() const { return m_pStitch.get(); }
  // Takes ownership; the current stitcher (and its engine instance) goes unless it is the same.
  void SetStitch(CStitch* stitch);

  // --- photos ---
  void VecImage_set(const std::vector<_tagImageInfo*>& list);
  void VecImage_get(std::vector<_tagImageInfo*>& list) const;
  static void VecImage_free(std::vector<_tagImageInfo*>& list);
  int32_t VecImage_check() const;
  const std::vector<_tagImageInfo*>& Images() const { return m_vecImage; }

  // --- window ---
  // The element "status_bar", looked up at each call.
  qim::Element* GetStatusPanel() const;
  // With `processEvent` one pending event is dispatched, so the text shows during long work.
  void SetStatusText(const char16_t* text, int32_t processEvent);
  void OnoffToolTip(int32_t on);
  // Disables every item of menus 1 and 2 before the order library takes over the window.
  void UpdateMenuOrderLine();
  void ShowViewMenu(int32_t) {}
  // The product version (from the Extras plug-in when loaded, else the bundle's version).
  const std::u16string& GetProductVersion();
  // Builds the print panel when missing; drops it again when set-up failed.
  int32_t SetupPrinter(int32_t orientation);
  // Sets a cursor of the platform cursor table by id.
  void SetCursor(int32_t id);
  qim::Panel* GetRootPanel() const { return m_pRootPanel.get(); }
  // The document of the panorama's texts and border.
  CPanoramaData* GetPanoData() const { return m_pPanoData.get(); }

  // --- the video plug-in and the print-ordering library (defined with the bindings) ---
  // Handed to the video plug-in: leave the video step for the photo step; the menu state
  // changed; a stitched mosaic is ready (vertical 1 gives the vertical result view).
  static int32_t VideoPanelProc(intptr_t user, int32_t code);
  static int32_t VideoMenuProc(intptr_t user, int32_t code);
  static int32_t VideoResultProc(intptr_t user, char** dib, SRect32 crop, intptr_t vertical);
  // Handed to the print-ordering library: it leaves ordering with code 0 (photo step), 1 (result
  // view), 2 (edit step) or 3 (print step), with a picture reference for 1 and 2 that is released.
  static int32_t PanelProc(intptr_t picture, int32_t code);
  // Back into the video step after its result was shown; 0 when the plug-in is not bound.
  int32_t EnterVideoPanel();

  // --- help ---
  // A negative page is the current step's.
  void OnHelp(int32_t page);
  void OnMenuItemHelpTutorial(int32_t command);
  // Opens a help page; false when the Help folder or page is missing or cannot be opened.
  static bool OpenHelpPage(const char* name);

  // --- desktop requests ---
  // Stores the files among the documents for the photo step (folders are left out; indexes
  // are consecutive and the count is what was stored) and tells the photo step at once.
  void OnOpenDocuments(const std::vector<std::string>& paths);
  // The quit request: false keeps the program (a modal window is up, or closing was refused).
  bool OnQuitRequest();

 private:
  void InitUI();
  void ApplyToolTipsMenu(int32_t on);
  void StartOrderingAtRest();
  bool AtRest() const;

  int32_t m_nDpiX = 300, m_nDpiY = 300;
  int32_t m_ePanoType = PANO_AUTO;
  qim::Ref<qim::Panel> m_pRootPanel;
  std::array<COptionPanel*, kOptionPanelCount> m_pOptionPanels{};
  qim::Element* m_pStatusBar = nullptr;
  int32_t m_bNeedSave = 0;
  int32_t m_bEdited = 0;
  int32_t m_nHelpStep = 0;
  std::vector<_tagImageInfo*> m_vecImage;
  int32_t m_nCurPanel = 0;
  std::unique_ptr<CStitch> m_pStitch;
  std::unique_ptr<CPanoramaData> m_pPanoData = std::make_unique<CPanoramaData>();
  std::u16string m_productVersion;
  uint32_t m_orderingSource = 0;
  // Set while the photo step's tick that takes handed-over files is still to come.
  uint64_t m_photoTickTimer = 0;
};

// The controller of the main window; null before it is built and after it is gone.
extern MainFrame* g_pMainFrame;

// The photo step is told that dropped files are waiting in the preferences.
inline constexpr uint32_t kMsgDropWaiting = 0x4D44;  // 'MD'
