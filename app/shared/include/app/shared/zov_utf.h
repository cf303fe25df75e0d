// UTF-8 <-> UTF-16 conversions of zero-terminated strings into caller buffers.
//
// A result must fit whole: text is never cut (a cut path names another file).
// UTF-8 takes up to 3 bytes per UTF-16 unit, so a buffer for the UTF-8 of n
// units needs 3 n + 1 bytes; the UTF-16 of n bytes needs at most n + 1 units.
#pragma once

#include <cstddef>

// UTF-8 of src with a zero into dst (dstSize bytes). dst, or null (and dst
// emptied when dstSize > 0) when src is null, holds an unpaired surrogate or
// does not fit.
char* unichar_to_utf8(const char16_t* src, char* dst, std::size_t dstSize);
// UTF-16 of src with a zero into dst (capacity units). dst, or null (and dst
// emptied) when src is null, not valid UTF-8 or does not fit.
char16_t* utf8_to_unichar(const char* src, char16_t* dst, std::size_t capacity);
// As unichar_to_utf8; 1 on success, 0 otherwise.
int Zov_UnicodeToUTF8(const char16_t* src, char* dst, std::size_t size);
// The UTF-16 units of src into dst without a zero (the caller clears the
// buffer); 1 on success; 0 with nothing written when a pointer is null, src is
// not valid UTF-8 or its units exceed capacity.
int Zov_UTF8ToUnicode(const char* src, char16_t* dst, std::size_t capacity);
// New buffers (release with free) holding the converted text and a zero; null
// for a null string, text that cannot be converted or no memory. W2ACopy's
// buffer has max(2049, 3 x units + 1) bytes; A2WCopy's 2 x bytes + 2 bytes.
char* W2ACopy(const char16_t* src);
char16_t* A2WCopy(const char* src);
