/*
 * Implements reference-counted, copy-on-write character buffers for char and char16_t. Each text
 * sits directly behind a QimStringData header with its count, length and capacity, and a string
 * holds a pointer to the characters. Default-constructed strings point at one static buffer per
 * character type, whose count of -1 keeps it from being shared by counting or freed. Copies add a
 * reference where they can; writers then check the count and move to a buffer of their own when
 * another owner exists.
 */
#include <cstddef>
#include <cstring>
#include <new>

#include "qim/strings/qim_string.h"

namespace {

template <typename CharT>
struct NilBuffer {
  QimStringData data{{-1}, 0, 0};
  CharT chars[1] = {0};
};

NilBuffer<char16_t> g_nilW;
NilBuffer<char> g_nilA;

// AllocBuffer puts the characters at data + 1, so the static buffers must have no padding between
// header and text either.
static_assert(offsetof(NilBuffer<char16_t>, chars) == sizeof(QimStringData));
static_assert(offsetof(NilBuffer<char>, chars) == sizeof(QimStringData));

template <typename CharT>
int TextLength(const CharT* text) {
  int n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

}  // namespace

QimStringData* const _qimtmpDataNilW = &g_nilW.data;
const char16_t* const _qimtmpPchNilW = g_nilW.chars;
QimStringData* const _qimtmpDataNilA = &g_nilA.data;
const char* const _qimtmpPchNilA = g_nilA.chars;

namespace qim::detail {

namespace {
template <typename CharT>
CharT* NilChars();
template <>
char16_t* NilChars<char16_t>() {
  return g_nilW.chars;
}
template <>
char* NilChars<char>() {
  return g_nilA.chars;
}
}  // namespace

template <typename CharT>
QimStringBase<CharT>::QimStringBase() : m_pchData(NilChars<CharT>()) {}

template <typename CharT>
QimStringBase<CharT>::QimStringBase(const QimStringBase& source) : m_pchData(NilChars<CharT>()) {
  QimStringData* data = source.GetData();
  if (data->nRefs.load(std::memory_order_relaxed) >= 0) {
    // Relaxed order is enough here: the source already holds a reference, so the buffer cannot go
    // away during the copy.
    data->nRefs.fetch_add(1, std::memory_order_relaxed);
    m_pchData = source.m_pchData;
  } else {
    // A negative count forbids sharing, so the text is copied. For the static empty buffer the
    // length is 0 and this string simply stays on it.
    AssignCopy(data->nDataLength, source.m_pchData);
  }
}

template <typename CharT>
bool QimStringBase<CharT>::IsNil() const {
  return m_pchData == NilChars<CharT>();
}

// Overwrites m_pchData without releasing what it pointed to, so callers must save the old pointer
// first. On failure m_pchData is left as it was.
template <typename CharT>
bool QimStringBase<CharT>::AllocBuffer(int n) {
  if (n <= 0) {
    m_pchData = NilChars<CharT>();
    return true;
  }
  // The extra unit is for the terminator: five char16_t units need the header plus 12 bytes.
  const std::size_t bytes = sizeof(QimStringData) + sizeof(CharT) * (static_cast<std::size_t>(n) + 1);
  void* block = ::operator new(bytes, std::nothrow);
  if (!block) return false;
  auto* data = new (block) QimStringData{{1}, n, n};
  m_pchData = reinterpret_cast<CharT*>(data + 1);
  m_pchData[n] = 0;
  return true;
}

template <typename CharT>
void QimStringBase<CharT>::Release() {
  if (IsNil()) return;
  QimStringData* data = GetData();
  // Buffers with a negative count other than the shared empty one are never freed.
  if (data->nRefs.load(std::memory_order_relaxed) >= 0 && data->nRefs.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
    // The count before the subtraction was 1 or less, so this was the last owner. The
    // acquire-release order makes other threads' earlier use of the buffer happen before it is
    // destroyed.
    data->~QimStringData();
    ::operator delete(data);
  }
  m_pchData = NilChars<CharT>();
}

template <typename CharT>
bool QimStringBase<CharT>::AllocBeforeWrite(int n) {
  QimStringData* data = GetData();
  if (!IsNil() && data->nRefs.load(std::memory_order_acquire) < 2 && data->nAllocLength >= n) return true;
  CharT* previous = m_pchData;
  QimStringBase kept;  // holds the old buffer until the new one exists
  kept.m_pchData = previous;
  m_pchData = NilChars<CharT>();
  if (AllocBuffer(n)) return true;
  m_pchData = previous;
  // kept must let go again, or leaving the function would release the buffer this string still
  // uses.
  kept.m_pchData = NilChars<CharT>();
  return false;
}

template <typename CharT>
void QimStringBase<CharT>::CopyBeforeWrite() {
  QimStringData* data = GetData();
  if (data->nRefs.load(std::memory_order_acquire) <= 1) return;
  CharT* shared = m_pchData;
  const int length = data->nDataLength;
  if (!AllocBuffer(length)) return;
  std::memcpy(m_pchData, shared, sizeof(CharT) * (static_cast<std::size_t>(length) + 1));
  QimStringBase previous;
  previous.m_pchData = shared;  // drops the shared reference on leaving
}

template <typename CharT>
void QimStringBase<CharT>::ReleaseBuffer(int n) {
  CopyBeforeWrite();
  if (IsNil()) return;
  QimStringData* data = GetData();
  // A negative n means the caller does not know the length, so it is measured up to the
  // terminator.
  if (n < 0) n = TextLength(m_pchData);
  if (n > data->nAllocLength) n = data->nAllocLength;
  data->nDataLength = n;
  m_pchData[n] = 0;
}

template <typename CharT>
void QimStringBase<CharT>::AssignFrom(const QimStringBase& source) {
  if (m_pchData == source.m_pchData) return;
  QimStringData* own = GetData();
  QimStringData* theirs = source.GetData();
  if ((own->nRefs.load(std::memory_order_relaxed) < 0 && !IsNil()) ||
      theirs->nRefs.load(std::memory_order_relaxed) < 0) {
    AssignCopy(theirs->nDataLength, source.m_pchData);
    return;
  }
  theirs->nRefs.fetch_add(1, std::memory_order_relaxed);
  Release();
  m_pchData = source.m_pchData;
}

template <typename CharT>
void QimStringBase<CharT>::AssignCopy(int n, const CharT* text) {
  if (n <= 0 || !text) {
    // An unshared buffer is cut to length 0 and kept for later writes; a shared one is given up
    // instead.
    if (!IsNil() && GetData()->nRefs.load(std::memory_order_acquire) < 2) {
      ReleaseBuffer(0);
    } else {
      Release();
    }
    return;
  }
  if (!AllocBeforeWrite(n)) return;
  std::memmove(m_pchData, text, sizeof(CharT) * static_cast<std::size_t>(n));
  GetData()->nDataLength = n;
  m_pchData[n] = 0;
}

template <typename CharT>
void QimStringBase<CharT>::ConcatInPlace(int n, const CharT* text) {
  if (n <= 0 || !text) return;
  QimStringData* data = GetData();
  const int length = data->nDataLength;
  if (!IsNil() && data->nRefs.load(std::memory_order_acquire) < 2 && length + n <= data->nAllocLength) {
    std::memmove(m_pchData + length, text, sizeof(CharT) * static_cast<std::size_t>(n));
    data->nDataLength = length + n;
    m_pchData[length + n] = 0;
    return;
  }
  CharT* previous = m_pchData;
  m_pchData = NilChars<CharT>();
  // The new buffer has exactly the joined length and no spare room: "abc" plus "defg" gets a
  // capacity of 7.
  if (!AllocBuffer(length + n)) {
    m_pchData = previous;
    return;
  }
  std::memcpy(m_pchData, previous, sizeof(CharT) * static_cast<std::size_t>(length));
  // The text may lie inside the old buffer (s += s): copy it before that buffer goes.
  std::memcpy(m_pchData + length, text, sizeof(CharT) * static_cast<std::size_t>(n));
  QimStringBase old;
  old.m_pchData = previous;
}

// The member bodies are visible only in this source file, so both character types are instantiated
// here for others to link against.
template class QimStringBase<char16_t>;
template class QimStringBase<char>;

}  // namespace qim::detail
