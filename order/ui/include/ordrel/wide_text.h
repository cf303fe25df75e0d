// Ordrel's routines on zero-terminated UTF-16 text. Callers give buffers large enough for
// what a routine writes; null arguments are answered as each routine says.
#pragma once

#include "qim/strings/qim_string.h"

namespace ordrel {

// Code page 0 Windows Latin-1, 65001 UTF-8, any other Mac Roman; outSize 0 asks for the
// size to allocate (count x 3 + 3).
using qim::WideCharToMultiByte;

// A new[] buffer holding the UTF-8 of text, stored in *out (the caller deletes it); the
// converted length + 1, or 0 (nothing stored) for a null text or out.
int g_UnicodeToUTF8(const char16_t* text, char** out);

bool istspace(char16_t c);  // 9 to 13 and 32
bool istdigit(char16_t c);  // "0" to "9"
bool istalpha(char16_t c);  // "A" to "Z", "a" to "z"
// Lower-cases "A" to "Z" in place; returns s.
char16_t* tstrLower(char16_t* s);
// The first occurrence of find in s, ignoring the case of "A" to "Z"; null when there is none
// or either text is null or empty.
const char16_t* tstrstri(const char16_t* s, const char16_t* find);

// Copies in to out with every occurrence of find replaced by with; a null or empty with
// drops the occurrences. Answers the number replaced; 0 with out untouched when out, in or
// find is null or find is empty. out must not overlap in.
int StrReplace(char16_t* out, const char16_t* in, const char16_t* find, const char16_t* with);
// The same, finding occurrences with tstrstri.
int StrReplaceI(char16_t* out, const char16_t* in, const char16_t* find, const char16_t* with);

// 1 when every character is a space (32), also for an empty text; 0 otherwise or for null.
int IsAllSpace(const char16_t* s);
// Removes the first UTF-8 XML declaration (<?xml version="1.0" encoding="UTF-8"?>) from s.
void ReplaceXml(char16_t* s);

}  // namespace ordrel
