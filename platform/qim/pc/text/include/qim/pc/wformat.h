// printf into a 16-bit buffer with a 16-bit format.
//
// Conversions behave as in printf, except: %s and %S take a zero-terminated
// 16-bit string (null prints "(null)"), width and precision counting units;
// %c takes one 16-bit unit. %n is refused. The result always ends with a zero
// when capacity (in units) is non-zero; text that does not fit is cut without
// splitting a surrogate pair.
#pragma once

#include <cstdarg>
#include <cstddef>

// Units written before the zero, or -1 when the result was cut or the format
// is invalid.
int qim_swprintf(char16_t* buffer, std::size_t capacity, const char16_t* format, ...);
int qim_vswprintf(char16_t* buffer, std::size_t capacity, const char16_t* format, va_list args);
