// The toolkit's reference-counted strings with copy-on-write: CQimStringW
// (UTF-16 code units) and CQimStringA (8-bit, Windows Latin-1). A string is one
// pointer to its first character; the buffer header sits directly in front.
// Copies share one buffer until one of them changes; empty strings point at a
// shared buffer that is never counted nor freed.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

// Header in front of every string buffer: header, characters and a
// terminating zero live in one block.
struct QimStringData {
  std::atomic<int32_t> nRefs;  // negative: never shared by reference, never freed
  int32_t nDataLength;         // characters, without the terminator
  int32_t nAllocLength;        // characters the buffer holds, without the terminator
};
static_assert(sizeof(QimStringData) == 12, "the header is three 32-bit values");

// The shared empty buffers (count negative, length 0).
extern QimStringData* const _qimtmpDataNilW;
extern const char16_t* const _qimtmpPchNilW;
extern QimStringData* const _qimtmpDataNilA;
extern const char* const _qimtmpPchNilA;

namespace qim::detail {

// Buffer primitives shared by the wide and the narrow class.
template <typename CharT>
class QimStringBase {
 public:
  int GetLength() const { return GetData()->nDataLength; }
  int GetAllocLength() const { return GetData()->nAllocLength; }
  bool IsEmpty() const { return GetData()->nDataLength == 0; }
  operator const CharT*() const { return m_pchData; }

  // n = 0 points at the shared empty buffer; false when the allocation fails
  // (the string is then unchanged).
  bool AllocBuffer(int n);
  // Keeps an unshared buffer that already holds n characters, else makes a
  // new one of exactly n.
  bool AllocBeforeWrite(int n);
  // Gives a shared buffer a private copy.
  void CopyBeforeWrite();
  // Sets the length to n (or to that of the zero-terminated text when -1).
  void ReleaseBuffer(int n = -1);
  // Drops this string's reference; the string becomes empty.
  void Release();

 protected:
  QimStringBase();
  QimStringBase(const QimStringBase& source);
  QimStringBase& operator=(const QimStringBase&) = delete;  // each class assigns through AssignFrom
  ~QimStringBase() { Release(); }

  QimStringData* GetData() const {
    return reinterpret_cast<QimStringData*>(reinterpret_cast<char*>(m_pchData) - sizeof(QimStringData));
  }
  bool IsNil() const;
  void AssignFrom(const QimStringBase& source);
  void AssignCopy(int n, const CharT* text);
  void ConcatInPlace(int n, const CharT* text);

  CharT* m_pchData;
};

extern template class QimStringBase<char16_t>;
extern template class QimStringBase<char>;

}  // namespace qim::detail

class CQimStringW : public qim::detail::QimStringBase<char16_t> {
 public:
  CQimStringW() = default;
  CQimStringW(const char16_t* text);  // null or empty: the empty string
  CQimStringW(const CQimStringW& source) = default;

  CQimStringW& operator=(const CQimStringW& source);
  CQimStringW& operator=(const char16_t* text);  // null counts as empty
  CQimStringW& operator=(const char* latin1);    // Windows Latin-1

  CQimStringW& operator+=(const char16_t* text);
  CQimStringW& operator+=(const CQimStringW& text);

  // printf-style assignment; "%s" takes a zero-terminated UTF-16 text and "%c"
  // a UTF-16 unit. False (string unchanged) for a malformed format.
  bool Format(const char16_t* format, ...);
  bool FormatV(const char16_t* format, va_list args);

  // The text as Windows Latin-1 in at most min(size, length + 1) bytes,
  // zero-terminated; the number of bytes written including the terminator.
  int GetCString(char* buffer, int size) const;

  // Wide to Latin-1 into count bytes; the output is terminated at the last byte written.
  static int _wcstombsz(char* out, const char16_t* text, int count);
  // Latin-1 to wide into at most count - 1 characters, rest of count zero-filled.
  static int _mbstowcsz(char16_t* out, const char* text, int count);

  friend bool operator<(const CQimStringW& a, const CQimStringW& b);
};

class CQimStringA : public qim::detail::QimStringBase<char> {
 public:
  CQimStringA() = default;
  CQimStringA(const char* text);
  CQimStringA(const char16_t* text);  // converted to Windows Latin-1
  CQimStringA(const CQimStringA& source) = default;

  CQimStringA& operator=(const CQimStringA& source);
  CQimStringA& operator=(const char16_t* text);

  // Wide to Latin-1: count 0 answers an upper bound (3 x length + 3);
  // otherwise clears count bytes, converts and answers the length + 1.
  static int _wcstombsz(char* out, const char16_t* text, int count);

 private:
  void AssignWide(const char16_t* text);
};

namespace qim {

// Code pages understood by WideCharToMultiByte: 0 Windows Latin-1, 65001
// UTF-8, anything else Mac Roman.
constexpr uint32_t kCodePageLatin1 = 0;
constexpr uint32_t kCodePageUtf8 = 65001;
constexpr uint32_t kCodePageMacRoman = 1;

// length -1: the whole zero-terminated text. size 0 answers an upper bound
// (3 x length + 3). Otherwise clears size bytes of out and converts the whole
// text; a text that does not fit, or holds a character the code page cannot
// represent, leaves out empty. Answers the bytes written + 1.
int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* text, int length, char* out, int size,
                        const char* defaultChar = nullptr, int* usedDefaultChar = nullptr);

// Narrow text of a code page as UTF-16; malformed UTF-8 becomes U+FFFD.
std::u16string DecodeCodePage(uint32_t codePage, std::string_view bytes);

}  // namespace qim
