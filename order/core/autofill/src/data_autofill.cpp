#include "order/autofill/data_autofill.h"

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "order/autofill/secret_value.h"
#include "platform/mac/atomic_file.h"
#include "platform/mac/damaged_file.h"
#include "platform/mac/folders.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"

namespace OrderProducts {

CDataMgr g_dataMgr;

namespace {

constexpr char kHeader[16] = {0, 0, 0, 0, 8, 0, 0, 0, 'Z', 'O', 'V', 'A', 'N', 'T', 'A', 0};
constexpr uint32_t kPageTag = 2;
constexpr uint32_t kEntryTag = 3;
constexpr char kStoreFolder[] = "com.zovanta.webautofill";

void PutUint32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

uint32_t TextBytes(std::u16string_view text) {
  return static_cast<uint32_t>(2 * text.size() + 2);
}

void PutText(std::string& out, std::u16string_view text) {
  for (char16_t unit : text) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  out.append(2, '\0');
}

// A text of `bytes`: an even count ending with a zero unit; the text stops at
// its first zero unit.
bool ParseText(std::string_view bytes, std::u16string& text) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0 || bytes[bytes.size() - 1] != 0 || bytes[bytes.size() - 2] != 0)
    return false;
  text.clear();
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit =
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == 0) break;
    text += unit;
  }
  return true;
}

bool SameText(const char16_t* a, const char16_t* b) {
  return qim_wcsicmp(a ? a : u"", b ? b : u"") == 0;
}

uint32_t ReadLength(std::string_view block, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(block[at + static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

bool CAutoFillReader::ReadUint32(uint32_t& value) {
  std::string_view bytes;
  if (!ReadBytes(4, bytes)) return false;
  value = ReadLength(bytes, 0);
  return true;
}

bool CAutoFillReader::ReadBytes(std::size_t count, std::string_view& out) {
  if (m_offset > m_bytes.size() || count > m_bytes.size() - m_offset) return false;
  out = m_bytes.substr(m_offset, count);
  m_offset += count;
  return true;
}

int CDataAutoFill::Set(std::optional<std::u16string>& field, const char16_t* text) {
  if (!text) return 0;
  field = text;
  return 1;
}

bool CDataAutoFill::IsSensitive() const {
  if (IsSensitiveField(GetMainType(), GetSubType(), GetName())) return true;
  // Without the page, the value is judged by itself and its field's name.
  return m_value && IsSecretValue(*m_value, false, m_name ? std::u16string_view(*m_name) : std::u16string_view());
}

int CDataAutoFill::Save(std::string& file) const {
  if (!m_value) return 0;
  // A text never set is written as an empty one.
  const auto view = [](const std::optional<std::u16string>& field) {
    return field ? std::u16string_view(*field) : std::u16string_view();
  };
  const std::u16string_view texts[] = {view(m_mainType), view(m_subType), view(m_name), *m_value};
  uint64_t total = 16;
  for (std::u16string_view text : texts) total += TextBytes(text);
  if (total > UINT32_MAX) return 0;
  PutUint32(file, static_cast<uint32_t>(total));
  for (std::u16string_view text : texts) {
    PutUint32(file, TextBytes(text));
    PutText(file, text);
  }
  return 1;
}

int CDataAutoFill::Load(CAutoFillReader& file) {
  uint32_t total = 0;
  std::string_view block;
  if (!file.ReadUint32(total) || !file.ReadBytes(total, block)) return 0;
  // Four length-prefixed texts, each inside the block.
  std::u16string texts[4];
  std::size_t at = 0;
  for (std::u16string& text : texts) {
    if (block.size() - at < 4) return 0;
    const uint32_t length = ReadLength(block, at);
    at += 4;
    if (length > block.size() - at || !ParseText(block.substr(at, length), text)) return 0;
    at += length;
  }
  m_mainType = texts[0];
  m_subType = texts[1];
  m_name = texts[2];
  m_value = texts[3];
  return 1;
}

CDataUri::CDataUri(const char16_t* name) {
  if (name) m_name = name;
}

CDataAutoFill* CDataUri::GetDataAutoFillByIdentity(const char16_t* mainType, const char16_t* subType,
                                                   const char16_t* name) const {
  if (!mainType || !subType || !name) return nullptr;
  for (const auto& entry : m_entries)
    if (SameText(entry->GetMainType(), mainType) && SameText(entry->GetSubType(), subType) &&
        SameText(entry->GetName(), name))
      return entry.get();
  return nullptr;
}

int CDataUri::InsertAutoFillObject(std::unique_ptr<CDataAutoFill> entry) {
  if (!entry || entry->IsSensitive()) return 0;
  m_entries.push_back(std::move(entry));
  return 1;
}

int CDataUri::Save(std::string& file) const {
  if (!m_name) return 0;
  PutUint32(file, TextBytes(*m_name));
  PutText(file, *m_name);
  for (const auto& entry : m_entries) {
    // A field renamed into a card or password field, or given a secret value, after it joined
    // is still never written.
    if (entry->IsSensitive()) continue;
    std::string block;
    if (!entry->Save(block)) return 0;
    PutUint32(file, kEntryTag);
    file += block;
  }
  return 1;
}

int CDataUri::Load(CAutoFillReader& file) {
  if (m_name) return 0;
  uint32_t length = 0;
  std::string_view bytes;
  std::u16string name;
  if (!file.ReadUint32(length) || !file.ReadBytes(length, bytes) || !ParseText(bytes, name)) return 0;
  m_name = name;
  for (;;) {
    uint32_t tag = 0;
    // A file cut inside a tag is damaged; one that ends here is not.
    if (!file.ReadUint32(tag)) return file.AtEnd() ? 1 : 0;
    if (tag != kEntryTag) {
      file.StepBack(4);  // the next page's tag
      return 1;
    }
    auto entry = std::make_unique<CDataAutoFill>();
    if (!entry->Load(file)) return 0;
    // A card or password field, or a secret value, written by an older version is dropped here.
    InsertAutoFillObject(std::move(entry));
  }
}

CDataSite::CDataSite(const char16_t* name, std::string dataDirectory)
    : m_name(name ? name : u""), m_dataDirectory(std::move(dataDirectory)) {}

CDataUri* CDataSite::GetDataUriByName(const char16_t* name) const {
  if (!name) return nullptr;
  for (const auto& page : m_pages)
    if (SameText(page->GetName(), name)) return page.get();
  return nullptr;
}

int CDataSite::InsertUriObject(std::unique_ptr<CDataUri> page) {
  if (!page) return 0;
  m_pages.push_back(std::move(page));
  return 1;
}

std::string CDataSite::FilePath() const {
  if (m_dataDirectory.empty() || m_name.empty()) return {};
  // The site name comes from a web address: it must stay one file name in the store.
  if (m_name.find(u'/') != std::u16string::npos || m_name.find(u'\0') != std::u16string::npos) return {};
  std::string path = m_dataDirectory + "/" + qim::pc::ToUtf8(m_name) + ".dat";
  if (path.size() >= CDataMgr::kPathCapacity) return {};
  return path;
}

int CDataSite::Save() const {
  const std::string path = FilePath();
  if (path.empty()) return 0;
  std::string file(kHeader, sizeof kHeader);
  for (const auto& page : m_pages) {
    PutUint32(file, kPageTag);
    if (!page->Save(file)) {
      ::unlink(path.c_str());
      return 0;
    }
  }
  return platform::mac::WriteFileAtomically(path, file, 0600) ? 1 : 0;
}

int CDataSite::Load() {
  const std::string path = FilePath();
  std::string bytes;
  if (path.empty() || !platform::mac::ReadWholeFile(path, bytes)) return 0;
  // A damaged file is kept for a person: the next save writes only what was read before the damage.
  if (bytes.size() < sizeof kHeader || std::memcmp(bytes.data(), kHeader, sizeof kHeader) != 0) {
    platform::mac::KeepDamagedFile(path);
    return 0;
  }
  CAutoFillReader file(std::string_view(bytes).substr(sizeof kHeader));
  for (;;) {
    uint32_t tag = 0;
    const bool tagRead = file.ReadUint32(tag);
    if (!tagRead && !file.AtEnd()) {
      platform::mac::KeepDamagedFile(path);  // cut inside a tag
      return 0;
    }
    if (!tagRead || tag != kPageTag) return 1;
    auto page = std::make_unique<CDataUri>();
    if (!page->Load(file)) {
      platform::mac::KeepDamagedFile(path);
      return 0;
    }
    m_pages.push_back(std::move(page));
  }
}

const std::string& CDataMgr::GetDataDirectory() {
  if (!m_dataDirectory) {
    m_dataDirectory = std::string();
    const std::string preferences = platform::mac::FindFolder(platform::mac::FolderKind::UserPreferences, true);
    const std::string folder = preferences + "/" + kStoreFolder;
    // A folder made earlier, or by someone else, may be open to others: the values typed into
    // the billing page are the user's alone.
    if (!preferences.empty() && platform::mac::MakeFolders(folder, 0700) && ::chmod(folder.c_str(), 0700) == 0)
      *m_dataDirectory = folder;
  }
  return *m_dataDirectory;
}

CDataSite* CDataMgr::LoadSiteData(const char16_t* site) {
  if (!site) return nullptr;
  if (m_site && SameText(m_site->GetName(), site)) return m_site.get();
  if (m_site) m_site->Save();
  m_site = std::make_unique<CDataSite>(site, GetDataDirectory());
  m_site->Load();
  return m_site.get();
}

int CDataMgr::UnloadSiteData() {
  return m_site ? m_site->Save() : 0;
}

}  // namespace OrderProducts
