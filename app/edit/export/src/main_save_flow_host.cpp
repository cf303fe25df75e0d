/*
 * Gives the save flow its way to the rest of the program: one host object shows the export dialog,
 * picks the viewer writer, reports in the status bar and reads the document's border and text
 * layers. It holds no data of its own. The calls that need the main frame read g_pMainFrame each
 * time, and without a frame they do nothing or answer a default.
 */
#include "app/edit/export/main_save_flow_host.h"

#include <filesystem>
#include <string>

#include "app/edit/export/export_dlg.h"
#include "app/edit/webexport/flash_export.h"
#include "app/edit/webexport/ptviewer_export.h"
#include "app/edit/webexport/quicktime_export.h"
#include "app/shared/color_convert.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/framework/write_failure.h"
#include "app/shell/saveflow/main_save_flow.h"
#include "app/shell/workflow/main_frame.h"
#include "qim/window/application.h"

namespace {

constexpr int32_t kStringSavedTo = 1310;

class MainSaveFlowHost : public SaveFlowHost {
 public:
  qim::Window* MainWindow() override { return qim::Application::Get().GetMainWindow(); }
  int32_t ShowExportDialog(int32_t noWebFormats, qim::Picture* picture, tagSaveParam* parameters) override {
    CExportDlg dialog;
    return dialog.ShowDialog(MainWindow(), noWebFormats, picture, parameters);
  }
  // Only the three viewer formats are written here; any other format answers 0 without touching
  // the disk. The target lives on the stack for the length of the call.
  int32_t ExportViewer(int32_t format, qim::Picture* picture, const SaveTarget& where) override {
    ExportTarget target;
    target.folder = where.folder;
    target.name = where.name;
    switch (format) {
      case kExportQuickTimeVr:
        return ExportQuickTime(picture, &target);
      case kExportJavaViewer:
        return ExportPTViewer(picture, &target);
      case kExportFlashViewer:
        return ExportFlash(picture, &target);
      default:
        return 0;
    }
  }
  void ShowStatus(int32_t stringId) override {
    if (!g_pMainFrame) return;
    char16_t text[256] = {};
    ResLoadString(stringId, text, 256);
    g_pMainFrame->SetStatusText(text, 1);
  }
  void ShowSavedTo(const std::string& path) override {
    if (!g_pMainFrame) return;
    char16_t format[256] = {};
    ResLoadString(kStringSavedTo, format, 256);
    // Copied into a string because the path may be longer than the fixed buffer. A text without
    // "%s" is shown as it stands.
    std::u16string text = format;
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos)
      text.replace(at, 2, std::filesystem::path(path).u16string());
    g_pMainFrame->SetStatusText(text.c_str(), 1);
  }
  void ShowWriteFailed(const std::string& path, int32_t errorCode) override {
    ShowWriteFailure(kStringPictureNotSaved, path, errorCode);
  }
  // Without a main frame both resolutions are 300.
  int32_t DpiX() override { return g_pMainFrame ? g_pMainFrame->GetDpiX() : 300; }
  int32_t DpiY() override { return g_pMainFrame ? g_pMainFrame->GetDpiY() : 300; }
  // On false the output arguments are left unset, so the caller must look at the result first.
  bool GetBorder(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom, uint32_t& colour) override {
    const CPanoramaData* document = g_pMainFrame ? g_pMainFrame->GetPanoData() : nullptr;
    if (!document || !document->IsBorderEnabled()) return false;
    const qim::Rect widths = document->GetBorderWidth();
    left = widths.left, top = widths.top, right = widths.right, bottom = widths.bottom;
    colour = BgrToRgb(document->GetBorderColor());  // the document keeps 0x00BBGGRR
    return true;
  }
  // Empty without a document. Each entry is built from the address of the font inside the
  // document's layer, not from a copy; layers without info are skipped.
  std::vector<DocumentText> Texts() override {
    std::vector<DocumentText> texts;
    const CPanoramaData* document = g_pMainFrame ? g_pMainFrame->GetPanoData() : nullptr;
    for (int32_t i = 0; document && i < document->GetTextCount(); ++i)
      if (const _tagTextLayerInfo* info = document->GetTextLayerInfo(i))
        texts.push_back({&info->font, info->x, info->y});
    return texts;
  }
};

}  // namespace

void RegisterMainSaveFlowHost() {
  // Static, because the save flow is given only the address and the host must outlive this call.
  static MainSaveFlowHost host;
  SetMainSaveFlowHost(&host);
}
