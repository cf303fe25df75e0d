// The uploader's configuration, read once at start from its own Info.plist,
// and the bound factory of the order core.
#pragma once

#include <cstddef>
#include <cstdint>

#include "order/opr/opr_guid.h"

namespace remsa {

// The bundle whose Info.plist holds the keys below.
inline constexpr char16_t kRemsaBundleIdentifier[] = u"com.Zovanta.Remsa";

}  // namespace remsa

// Each text field holds at most the key's character count and a terminator.
struct AppConfig {
  static constexpr std::size_t kUiFolderChars = 1024;
  static constexpr std::size_t kGmidChars = 64;
  static constexpr std::size_t kSoftwareChars = 128;
  static constexpr std::size_t kVersionChars = 64;
  static constexpr std::size_t kLanguageChars = 8;
  static constexpr std::size_t kCurrencyChars = 16;
  static constexpr std::size_t kCartaneChars = 1024;
  static constexpr std::size_t kEndpointChars = 64;
  static constexpr std::size_t kPortChars = 4;

  char16_t szUIFolder[kUiFolderChars + 1];  // nothing fills it
  char16_t szGmid[kGmidChars + 1];
  char16_t szSoftware[kSoftwareChars + 1];
  char16_t szVersion[kVersionChars + 1];
  char16_t szLanguage[kLanguageChars + 1];
  char16_t szCurrency[kCurrencyChars + 1];  // nothing fills it
  char16_t szCartane[kCartaneChars + 1];    // read, not used: the bundle name is fixed
  char16_t szUploadSite[kEndpointChars + 1];
  char16_t szUploadUrl[kEndpointChars + 1];
  char16_t szCompleteSite[kEndpointChars + 1];
  char16_t szCompleteUrl[kEndpointChars + 1];
  char16_t szOrderStatusSite[kEndpointChars + 1];  // nothing fills it
  char16_t szOrderStatusUrl[kEndpointChars + 1];
  int32_t nPort;  // 443 selects https, any other value http

  // Fills g_AppConfig from the keys of the bundle "com.Zovanta.Remsa", each
  // missing key taking its default; returns 1.
  static int ReadAppConfig();
};

extern AppConfig g_AppConfig;

// Cartane's CreateOPRObject once the application has bound it; null before.
extern PFN_CreateOPRObject gfpCartaneFactory;
