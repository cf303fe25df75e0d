// Texts that go into the web pages of the viewer exports: the user's language test, names
// taken from paths in the page's character set (Shift_JIS X0213 for a Japanese user, else
// UTF-8), and page templates filled by plain replacement, never as format strings.
#pragma once

#include <string>
#include <string_view>

// 1 when the user's first language is Japanese: the first entry of the "AppleLanguages"
// preference when that preference is set (0 when it is not an array of strings), else the
// first language named by LANGUAGE, LC_ALL, LC_MESSAGES or LANG (the first one set).
int IsJapaneseVersion();

// The UTF-8 text in the page character set: Shift_JIS X0213 for a Japanese user when the
// text converts, else the text as it is.
std::string ToPageCharset(std::string_view utf8);

// The last component of `path` without its extension into `name`, and the text after its last
// "." into `extension` (empty without one); both in the page character set. Null outputs are
// skipped. 0 when the path holds no "/" (outputs untouched), else 1.
int GetFileName(const char* path, std::string* name, std::string* extension);

// The text with <, >, &, " and ' written as character references.
std::string EscapeHtml(std::string_view text);

// Every "%s" of the template becomes `value`; with `percentEscapes`, "%%" becomes "%" as well.
// Nothing else is special.
std::string FillPageTemplate(std::string_view pageTemplate, std::string_view value, bool percentEscapes);
