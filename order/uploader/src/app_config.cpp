/*
 * Fills the global g_AppConfig from the kRemsaBundleIdentifier profile through a table with one
 * row per text field; the port passes through a local text buffer and becomes a number last.
 */
#include "order/uploader/app_config.h"

#include "order/cartane/global_config.h"
#include "order/common/profile_string.h"
#include "qim/pc/wstring.h"

AppConfig g_AppConfig{};
PFN_CreateOPRObject gfpCartaneFactory = nullptr;

namespace {

struct ConfigKey {
  char16_t* field;
  // chars is the limit handed to LoadProfileString, so it must fit the array behind field.
  const char16_t* key;  // null: the field stays empty
  int32_t chars;
  const char16_t* fallback;
};

}  // namespace

// Writes g_AppConfig whichever object it is called on, and returns 1 even when fallbacks were
// used.
int AppConfig::ReadAppConfig() {
  AppConfig& config = g_AppConfig;
  // Fallback for both uploadsite and completesite; each key can override it separately.
  const char16_t* host = OrderProducts::kDefaultOrderServerHost;
  char16_t port[kPortChars + 1] = {};
  // In the order the fields are read.
  const ConfigKey keys[] = {
      {config.szUIFolder, nullptr, kUiFolderChars, u""},
      {config.szGmid, u"gmid", kGmidChars, u""},
      {config.szSoftware, u"software", kSoftwareChars, u"Remsa"},
      {config.szVersion, u"version", kVersionChars, u"0.0.0.0"},
      {config.szLanguage, u"language", kLanguageChars, u"en"},
      {config.szCurrency, nullptr, kCurrencyChars, u""},
      {config.szCartane, u"cartane", kCartaneChars, u"Cartane.dll"},
      {config.szUploadSite, u"uploadsite", kEndpointChars, host},
      {config.szUploadUrl, u"uploadurl", kEndpointChars, u"/ovelt/fileuploader.aspx"},
      {config.szCompleteSite, u"completesite", kEndpointChars, host},
      {config.szCompleteUrl, u"completeurl", kEndpointChars, u"/ovelt/completeorder.aspx"},
      {config.szOrderStatusSite, nullptr, kEndpointChars, u""},
      {config.szOrderStatusUrl, u"orderstatusurl", kEndpointChars, u"/ovelt/orderstatus.aspx"},
      {port, u"port", kPortChars, u"443"},
  };
  for (const ConfigKey& entry : keys) {
    if (entry.key) {
      LoadProfileString(nullptr, entry.key, entry.fallback, entry.field, entry.chars, remsa::kRemsaBundleIdentifier);
    } else {
      // Clears on every call, so a value set elsewhere is lost when the configuration is read
      // again.
      entry.field[0] = 0;
    }
  }
  // Must follow the loop, which fills port; the fallback text "443" becomes 443.
  config.nPort = qim_wtoi(port);
  return 1;
}
