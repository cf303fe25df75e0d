/*
 * Saves a copy of the panorama to a folder of its own under Documents, says where it went and,
 * when a partner site is set, offers to open it. SavePartnerCopy makes the folder, gets a free
 * name from PartnerFileName and leaves the writing to the caller's save function; only after a
 * successful save does it show the file and the site.
 */
#include "app/stitchui/view/partner_copy.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <utility>

#include "app/shared/zov_utf.h"
#include "app/shell/framework/desktop_opener.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/settings/setting.h"
#include "app/shell/workflow/main_frame.h"
#include "platform/mac/folders.h"
#include "platform/mac/launch.h"
#include "qim/pc/utf.h"
#include "view_panel_support.h"

namespace {

constexpr char kPartnerFolder[] = "My Panoramic images";
constexpr int32_t kStrSavingPartner = 38;
constexpr int32_t kMsgPartnerSaved = 246;

constexpr int32_t kStrSavedTo = 1310;
constexpr int32_t kMsgNothingOpened = 316;
constexpr int32_t kMsgFolderNotOpened = 317;
constexpr int32_t kMsgSiteNotOpened = 318;

}  // namespace

std::string PartnerFileName(const std::string& folder) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stem[64] = {};
  std::snprintf(stem, sizeof stem, "Pan %4d-%02d-%02d-%02d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // A saved picture is never written over: a taken name gets "_1", "_2" ... before ".JPG".
  std::string path = folder + "/" + stem + ".JPG";
  struct stat info {};
  // lstat also counts a link whose target is gone as taken. The loop ends at the first name lstat
  // fails on.
  for (int32_t n = 1; ::lstat(path.c_str(), &info) == 0; ++n)
    path = folder + "/" + stem + "_" + std::to_string(n) + ".JPG";
  return path;
}

void SavePartnerCopy(const PartnerSave& save) {
  const std::u16string text = ResString(kStrSavingPartner);
  ShowProgress(text.c_str(), result_view::MainWindow(), 0);
  SetProgress(text.c_str(), 0);
  const std::string documents = platform::mac::FindFolder(platform::mac::FolderKind::Documents, true);
  const std::string folder = documents + "/" + kPartnerFolder;
  ::mkdir(folder.c_str(), 0755);
  struct stat info {};
  bool saved = false;
  std::string path;
  // mkdir also fails when the folder is already there, so its result says little; stat decides
  // whether a folder stands at that path.
  if (!documents.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    path = PartnerFileName(folder);
    saved = save(path, [](long percent, void*) { ::SetProgress(nullptr, int32_t(percent)); });
  }
  HideProgress();
  if (!saved) return;
  const std::u16string name = qim::pc::ToUtf16(path);
  const auto sayWhere = [&name] {
    if (g_pMainFrame) g_pMainFrame->SetStatusText(ResStringFilled(kStrSavedTo, {name}).c_str(), 0);
  };
  sayWhere();
  char16_t url[1024] = {};
  g_setting.GetWendroURL(url, 1024);
  // One UTF-16 unit takes at most 3 bytes in UTF-8, so 1024 units fit.
  char address[3 * 1024] = {};
  Zov_UnicodeToUTF8(url, address, sizeof address);
  // Without a partner site there is nothing to ask about: the file is shown in its folder.
  const bool hasSite = IsWebAddress(address);
  if (hasSite && QMessageBox(kMsgPartnerSaved, kMbOkCancel | kMbIconInformation) != kIdOk) return;
  const bool folderShown = DesktopOpened([&](auto told) { return platform::mac::RevealFile(path, std::move(told)); });
  const bool pageShown =
      !hasSite || DesktopOpened([&](auto told) { return platform::mac::OpenURL(address, std::move(told)); });
  // Nothing on screen would tell what the desktop did not open; the box names only that.
  if (!folderShown || !pageShown) {
    // Reached only when something failed: folder shown means the site failed, page shown means the
    // folder failed, neither means both. Without a site pageShown is true, so the site is never
    // blamed.
    const int32_t text = folderShown ? kMsgSiteNotOpened : pageShown ? kMsgFolderNotOpened : kMsgNothingOpened;
    QMessageBox(ResStringFilled(text, {name, qim::pc::ToUtf16(address)}).c_str(), kMbIconWarning);
  }
  sayWhere();
}

bool IsWebAddress(std::string_view address) {
  for (std::string_view scheme : {"http://", "https://"}) {
    // Letter case doesn't matter, but something must follow the scheme. The size test comes first
    // because the characters of a string_view need not end in a zero.
    if (address.size() > scheme.size() && strncasecmp(address.data(), scheme.data(), scheme.size()) == 0) return true;
  }
  return false;
}
