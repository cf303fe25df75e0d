/*
 * Formats printf-style into a caller's 16-bit buffer. qim_vswprintf walks the format, collects the
 * flags, width, precision and length of a conversion, fetches the matching argument and sends the
 * text to a BoundedWriter, which drops what does not fit and settles the return value at the end.
 * Strings and characters are copied unit by unit, while numbers and pointers are rendered by
 * snprintf from a rebuilt narrow format and then widened. Arguments are consumed in format order,
 * so the type read for a conversion has to match what the caller passed.
 */
#include "qim/pc/wformat.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Collects the output, remembering whether anything had to be dropped.
class BoundedWriter {
 public:
  BoundedWriter(char16_t* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void put(char16_t c) {
    // One unit is held back for the terminator, so a capacity of 4 accepts 3 units. Once the
    // buffer is full used_ stops growing, and nothing can follow a dropped unit.
    if (buffer_ && used_ + 1 < capacity_) {
      buffer_[used_++] = c;
    } else {
      cut_ = true;
    }
  }
  void putAscii(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) put(static_cast<unsigned char>(s[i]));
  }
  void pad(int count, char16_t c) {
    for (int i = 0; i < count; ++i) put(c);
  }

  // Terminates the buffer and settles the result, so it comes after the last put. The text written
  // so far stays readable when -1 is returned; with a null buffer or zero capacity nothing is
  // written.
  int finish(bool valid) {
    if (!buffer_ || capacity_ == 0) return -1;
    // A high surrogate left alone at the cut loses its partner: drop it.
    if (cut_ && used_ > 0 && buffer_[used_ - 1] >= 0xD800 && buffer_[used_ - 1] <= 0xDBFF) --used_;
    buffer_[used_] = 0;
    return (cut_ || !valid) ? -1 : static_cast<int>(used_);
  }

 private:
  char16_t* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool cut_ = false;
};

enum class Length { None, hh, h, l, ll, j, z, t, L };

bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// A width or precision written in the format, saturating instead of overflowing.
int readCount(const char16_t*& p) {
  // With the count held at 2^30, the next digit is added in 64 bits and cannot overflow.
  constexpr int kLimit = 1 << 30;
  int count = 0;
  for (; isDigit(*p); ++p) count = static_cast<int>(std::min<int64_t>(int64_t{count} * 10 + (*p - u'0'), kLimit));
  return count;
}

// Formats one numeric conversion through the C library and copies its ASCII
// text. `spec` takes the width through '*' and, when precision >= 0, the
// precision through a second '*'.
template <typename T>
void formatNumber(BoundedWriter& out, const std::string& spec, int width, int precision, T value) {
  const auto print = [&](char* dst, std::size_t size) {
    return precision < 0 ? std::snprintf(dst, size, spec.c_str(), width, value)
                         : std::snprintf(dst, size, spec.c_str(), width, precision, value);
  };
  char small[128];
  // snprintf returns the full length even when it truncates, so the second pass can use a buffer
  // of exactly that size plus the zero. A %f of 1e300 needs over 300 characters and goes that way.
  const int n = print(small, sizeof small);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.putAscii(small, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  print(big.data(), big.size());
  out.putAscii(big.data(), static_cast<std::size_t>(n));
}

}  // namespace

int qim_vswprintf(char16_t* buffer, std::size_t capacity, const char16_t* format, va_list args) {
  BoundedWriter out(buffer, capacity);
  if (!format) return out.finish(false);
  va_list ap;
  // Working on a copy leaves the caller's list where it was. From here on va_end must be reached,
  // so an error clears `valid` to leave the loop and does not return directly.
  va_copy(ap, args);
  bool valid = true;
  for (const char16_t* p = format; *p && valid; ++p) {
    if (*p != u'%') {
      out.put(*p);
      continue;
    }
    ++p;
    if (*p == u'%') {
      out.put(u'%');
      continue;
    }
    std::string flags;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') flags.push_back(static_cast<char>(*p++));
    int width = 0;
    if (*p == u'*') {
      width = va_arg(ap, int);
      if (width < 0) {
        // As in printf, a negative width from '*' means the '-' flag plus the absolute value: -8
        // becomes width 8, left-aligned. INT_MIN has no positive counterpart in int, hence
        // INT_MAX.
        flags.push_back('-');
        width = width == INT_MIN ? INT_MAX : -width;
      }
      ++p;
    } else {
      width = readCount(p);
    }
    int precision = -1;
    if (*p == u'.') {
      ++p;
      precision = 0;
      if (*p == u'*') {
        precision = va_arg(ap, int);
        ++p;
      } else {
        precision = readCount(p);
      }
    }
    // Selects the argument type for the integer conversions. For floating point only L matters,
    // and before s, S, c and p a length is accepted without effect.
    Length length = Length::None;
    if (*p == u'h')
      length = (*++p == u'h') ? (++p, Length::hh) : Length::h;
    else if (*p == u'l')
      length = (*++p == u'l') ? (++p, Length::ll) : Length::l;
    else if (*p == u'j')
      ++p, length = Length::j;
    else if (*p == u'z')
      ++p, length = Length::z;
    else if (*p == u't')
      ++p, length = Length::t;
    else if (*p == u'L')
      ++p, length = Length::L;

    // Padding past the buffer is cut anyway; a smaller width keeps the
    // same outcome without formatting gigabytes of spaces.
    width = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(width), capacity));
    const bool leftAlign = flags.find('-') != std::string::npos;
    const char16_t conversion = *p;
    switch (conversion) {
      case u's':
      case u'S': {
        const char16_t* s = va_arg(ap, const char16_t*);
        if (!s) s = u"(null)";
        std::size_t n = 0;
        while (s[n] && (precision < 0 || n < static_cast<std::size_t>(precision))) ++n;
        const int fill = width > static_cast<int>(n) ? width - static_cast<int>(n) : 0;
        if (!leftAlign) out.pad(fill, u' ');
        for (std::size_t i = 0; i < n; ++i) out.put(s[i]);
        if (leftAlign) out.pad(fill, u' ');
        break;
      }
      case u'c': {
        // A char16_t passed through '...' is promoted to int, so it has to be fetched as int.
        const auto c = static_cast<char16_t>(va_arg(ap, int));
        const int fill = width > 1 ? width - 1 : 0;
        if (!leftAlign) out.pad(fill, u' ');
        out.put(c);
        if (leftAlign) out.pad(fill, u' ');
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'o':
      case u'x':
      case u'X':
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
      case u'p': {
        const bool isSigned = conversion == u'd' || conversion == u'i';
        const bool isFloat = conversion != u'p' && !isSigned && conversion != u'u' && conversion != u'o' &&
                             conversion != u'x' && conversion != u'X';
        // The width goes through '*' even when it is 0, which means none. For %-6.2f the spec is
        // "%-*.*", emit adds the length and the letter, and 6 and 2 travel as arguments.
        const std::string spec = "%" + flags + (precision < 0 ? "*" : "*.*");
        const char conv = static_cast<char>(conversion);
        auto emit = [&](const char* lengthText, auto value) {
          formatNumber(out, spec + lengthText + conv, width, precision, value);
        };
        if (conversion == u'p') {
          emit("", va_arg(ap, void*));
        } else if (isFloat) {
          if (length == Length::L)
            emit("L", va_arg(ap, long double));
          else
            emit("", va_arg(ap, double));
        } else if (isSigned) {
          switch (length) {
            case Length::hh:
              emit("", static_cast<int>(static_cast<signed char>(va_arg(ap, int))));
              break;
            case Length::h:
              emit("", static_cast<int>(static_cast<short>(va_arg(ap, int))));
              break;
            case Length::l:
              emit("l", va_arg(ap, long));
              break;
            case Length::ll:
              emit("ll", va_arg(ap, long long));
              break;
            case Length::j:
              emit("j", va_arg(ap, intmax_t));
              break;
            case Length::z:
            case Length::t:
              emit("t", va_arg(ap, ptrdiff_t));
              break;
            default:
              emit("", va_arg(ap, int));
              break;
          }
        } else {
          switch (length) {
            case Length::hh:
              // Narrow arguments arrive promoted; the cast brings back the value the length asks
              // for, so %hhu of 300 prints 44.
              emit("", static_cast<unsigned>(static_cast<unsigned char>(va_arg(ap, unsigned))));
              break;
            case Length::h:
              emit("", static_cast<unsigned>(static_cast<unsigned short>(va_arg(ap, unsigned))));
              break;
            case Length::l:
              emit("l", va_arg(ap, unsigned long));
              break;
            case Length::ll:
              emit("ll", va_arg(ap, unsigned long long));
              break;
            case Length::j:
              emit("j", va_arg(ap, uintmax_t));
              break;
            case Length::z:
            case Length::t:
              emit("z", va_arg(ap, size_t));
              break;
            default:
              emit("", va_arg(ap, unsigned));
              break;
          }
        }
        break;
      }
      default:  // %n, unknown conversions and a format ending in '%'
        valid = false;
        break;
    }
    // After a format that ends in '%', p already stands on the terminator and the loop's ++p would
    // step past it.
    if (!*p) break;
  }
  va_end(ap);
  return out.finish(valid);
}

int qim_swprintf(char16_t* buffer, std::size_t capacity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = qim_vswprintf(buffer, capacity, format, args);
  va_end(args);
  return result;
}
