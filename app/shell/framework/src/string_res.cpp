/*
 * Holds the one loaded string table and reads texts from it by id. InitRes needs a live app with a
 * file manager; before it succeeds, and again after ReleaseRes, lookups in the shared table give
 * zero or empty results and elements keep their text. Separate helpers supply the language code,
 * the folder of language files and bundles opened by path.
 */
#include "app/shell/framework/string_res.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "app/shell/framework/qim_app.h"
#include "qim/locale.h"
#include "qim/text_controls.h"

namespace {

qim::Ref<qim::AuiResource> g_ResObj;

}  // namespace

void InitRes(const char* name) {
  if (g_ResObj) return;
  CQUVQimApp* app = CQUVQimApp::s_QimApp;
  if (!app || !name) return;
  app->PushAUIToFileManager(name, nullptr);
  // If this yields nothing, g_ResObj stays empty and a later InitRes tries again.
  if (qim::FileManager* files = app->GetFileManager()) g_ResObj = files->Open(name);
}

void ReleaseRes() {
  g_ResObj = nullptr;
}

const qim::AuiResource* ResStringTable() {
  return g_ResObj.get();
}

int32_t ResLoadString(int32_t id, char16_t* buffer, int32_t size) {
  if (!g_ResObj) return 0;
  const qim::StaticText* text = g_ResObj->GetString(id);
  if (!text) return 0;
  if (!buffer) return text->GetText(nullptr, 0);
  return text->GetText(buffer, size);
}

std::u16string ResString(const qim::AuiResource* table, int32_t id) {
  const qim::StaticText* text = table ? table->GetString(id) : nullptr;
  return text ? text->GetText() : std::u16string();
}

// "%s of %s" filled with 3 and 10 gives "3 of 10". The search resumes after each inserted value,
// so a "%s" inside a value stays as it is; surplus values are ignored.
std::u16string ResStringFilled(int32_t id, std::initializer_list<std::u16string> values) {
  std::u16string text = ResString(id);
  size_t from = 0;
  for (const std::u16string& value : values) {
    const size_t at = text.find(u"%s", from);
    if (at == std::u16string::npos) break;
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}

void ResSetElementText(int32_t id, qim::Element* element) {
  if (!g_ResObj || !element) return;
  if (const qim::StaticText* text = g_ResObj->GetString(id)) element->SetTextFrom(*text);
}

// Splits the language value into its two bytes: 0x656E gives "en". The buffer needs four bytes, as
// two zeros follow.
int32_t GetLangCode(char* code) {
  if (!code) return 0;
  const uint16_t lang = qim::Locale().GetLang();
  code[0] = char(lang >> 8);
  code[1] = char(lang & 0xFF);
  code[2] = code[3] = 0;
  return 1;
}

int32_t GetAppLanguageFolder(char* path, const char* subFolder) {
  if (!path || !subFolder) return 0;
  const auto bundle = platform::mac::MainBundle();
  if (!bundle) return 0;
  std::error_code ec;
  const std::string root = bundle->contentsFolder() + "/Language";
  if (!std::filesystem::is_directory(root, ec)) return 0;
  char lang[4];
  GetLangCode(lang);
  const std::string base = root + "/" + subFolder + "/";
  std::string result = base + lang + "/";
  if (!std::filesystem::is_directory(result, ec)) result = base + "en/";
  // The terminator has to fit as well, so 1023 characters is the longest result, and path must
  // have room for 1024 bytes.
  if (result.size() >= 1024) return 0;
  std::memcpy(path, result.c_str(), result.size() + 1);
  return 1;
}

std::shared_ptr<const platform::mac::Bundle> CreateBundleByPath(const char* path) {
  if (!path || !*path) return nullptr;
  return platform::mac::Bundle::Open(path);
}
