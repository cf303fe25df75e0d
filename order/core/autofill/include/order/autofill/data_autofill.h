// What the check-out page's form fields held, remembered per web site so the
// page can be filled again next time: one file "<site>.dat" per site in the
// folder "com.zovanta.webautofill" of the user's Preferences.
//
// Site file (integers 32-bit little-endian; a text is UTF-16LE code units and
// one zero unit, its length counts bytes including the zero):
//   header   00 00 00 00  08 00 00 00  "ZOVANTA" 00
//   page     tag 2, L, name (L bytes), then its entries
//   entry    tag 3, T = 16 + A + B + C + D, then A main type, B sub type,
//            C name, D value, each length followed by its text
//
// Card numbers, security codes and passwords are never kept: an entry whose
// type or name marks it as one, or whose value is a card, IBAN or identity
// number however written (secret_value.h), is refused, left out when saving
// and dropped when loading.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OrderProducts {

// True for a field that holds a card number, a card security code or a password.
bool IsSensitiveField(const char16_t* mainType, const char16_t* subType, const char16_t* name);

// Reads a site file from memory, every length checked against what is left.
class CAutoFillReader {
 public:
  explicit CAutoFillReader(std::string_view bytes) : m_bytes(bytes) {}
  bool ReadUint32(uint32_t& value);
  bool ReadBytes(std::size_t count, std::string_view& out);
  void StepBack(std::size_t count) { m_offset -= count; }
  bool AtEnd() const { return m_offset >= m_bytes.size(); }

 private:
  std::string_view m_bytes;
  std::size_t m_offset = 0;
};

// One remembered form element.
class CDataAutoFill {
 public:
  virtual ~CDataAutoFill() = default;

  // 0 for null; else the text is replaced: 1.
  int SetMainType(const char16_t* text) { return Set(m_mainType, text); }
  int SetSubType(const char16_t* text) { return Set(m_subType, text); }
  int SetName(const char16_t* text) { return Set(m_name, text); }
  int SetValue(const char16_t* text) { return Set(m_value, text); }
  // Null until set.
  const char16_t* GetMainType() const { return Get(m_mainType); }
  const char16_t* GetSubType() const { return Get(m_subType); }
  const char16_t* GetName() const { return Get(m_name); }
  const char16_t* GetValue() const { return Get(m_value); }

  // A card or password field, or a secret value whatever the field is called.
  bool IsSensitive() const;

  // Appends the entry block after its tag: 0 (nothing appended) without a value.
  int Save(std::string& file) const;
  // Reads the entry block after its tag: 0 when it is damaged.
  int Load(CAutoFillReader& file);

 private:
  static int Set(std::optional<std::u16string>& field, const char16_t* text);
  static const char16_t* Get(const std::optional<std::u16string>& field) { return field ? field->c_str() : nullptr; }

  std::optional<std::u16string> m_mainType, m_subType, m_name, m_value;
};

// One page of a site.
class CDataUri {
 public:
  CDataUri() = default;
  explicit CDataUri(const char16_t* name);
  virtual ~CDataUri() = default;

  const char16_t* GetName() const { return m_name ? m_name->c_str() : nullptr; }
  // The entry of (main type, sub type, name) without regard to case; null when
  // any of the three is null or there is none.
  CDataAutoFill* GetDataAutoFillByIdentity(const char16_t* mainType, const char16_t* subType,
                                           const char16_t* name) const;
  // Appends the entry: 1; 0 (entry dropped) for null or a sensitive field.
  int InsertAutoFillObject(std::unique_ptr<CDataAutoFill> entry);
  std::size_t EntryCount() const { return m_entries.size(); }

  int Save(std::string& file) const;
  int Load(CAutoFillReader& file);

 private:
  std::vector<std::unique_ptr<CDataAutoFill>> m_entries;
  std::optional<std::u16string> m_name;
};

// One web site: its pages, loaded from and saved to its file.
class CDataSite {
 public:
  CDataSite(const char16_t* name, std::string dataDirectory);
  virtual ~CDataSite() = default;

  const char16_t* GetName() const { return m_name.c_str(); }
  CDataUri* GetDataUriByName(const char16_t* name) const;
  // Appends the page: 1, or 0 for null.
  int InsertUriObject(std::unique_ptr<CDataUri> page);
  std::size_t PageCount() const { return m_pages.size(); }

  // The site's file; "" when the directory or name is empty, the name is not a
  // plain file name or the path is too long.
  std::string FilePath() const;
  // Writes the file (mode 0600, through a temporary file): 1, or 0 when it
  // could not be written; a site whose pages cannot be written leaves no file.
  int Save() const;
  // 1 when the file had the header (pages read before damage stay); 0 otherwise. A file with
  // another header or a damaged page is kept as "<site>.dat.damaged-<time>", so the next save
  // does not replace it.
  int Load();

 private:
  std::u16string m_name;
  std::string m_dataDirectory;
  std::vector<std::unique_ptr<CDataUri>> m_pages;
};

// The store: at most one site loaded at a time.
class CDataMgr {
 public:
  static constexpr std::size_t kPathCapacity = 1024;

  // The store in <user Preferences>/com.zovanta.webautofill, found or made on
  // first use and set to mode 0700 (also when it existed with another mode);
  // when that fails the data directory stays empty and nothing is ever saved.
  CDataMgr() = default;
  // For tests and tools: the store in this folder.
  explicit CDataMgr(std::string dataDirectory) : m_dataDirectory(std::move(dataDirectory)) {}
  virtual ~CDataMgr() = default;  // the current site goes without being saved

  const std::string& GetDataDirectory();
  // The site of that name, keeping the current one when the name matches
  // (without regard to case); otherwise the current one is saved and the new
  // one read from its file. Null for a null name.
  CDataSite* LoadSiteData(const char16_t* site);
  // Saves the current site (it stays loaded): its result, 0 when there is none.
  int UnloadSiteData();

 private:
  std::optional<std::string> m_dataDirectory;
  std::unique_ptr<CDataSite> m_site;
};

// The process's store.
extern CDataMgr g_dataMgr;

}  // namespace OrderProducts
