/*
 * Looks up installed fonts by building fontconfig patterns, running a match, sort or list on them
 * and copying the outcome into FaceInfo values or names. FindFace settles for the default face
 * when the family is missing, whereas FindNamedFace returns an invalid face if only a generic
 * default would answer. The public lookups take FcLock first, then check FcReady and only then
 * call fontconfig; the internal helpers rely on the lock being held already.
 */
#include "qim/text/face.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <memory>
#include <mutex>
#include <set>
#include <unistd.h>

namespace qim::text {
namespace {

// Fontconfig's configuration is loaded once; its calls are serialised here because the
// current configuration is shared process state.
std::mutex& FcLock() {
  static std::mutex lock;
  return lock;
}

bool FcReady() {
  // The initialiser runs once and its result is kept, so after a failed FcInit later calls return
  // false without another try.
  static const bool ready = [] {
    if (FcInit() != FcTrue) return false;
    // Fontconfig's configuration is released at exit, so nothing of it outlives the program.
    std::atexit(&FcFini);
    return true;
  }();
  return ready;
}

// Where fonts-dejavu-core puts the default face, for systems whose fontconfig finds nothing.
constexpr char kDefaultFacePath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Returns the n-th value of a property as a copy, because the string fontconfig hands out belongs
// to the pattern and dies with it. A missing value gives an empty string.
std::string StringOf(FcPattern* pattern, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

int IntOf(FcPattern* pattern, const char* object, int fallback) {
  int value = fallback;
  // The result code can be ignored: when the property is missing, value still holds the fallback.
  FcPatternGetInteger(pattern, object, 0, &value);
  return value;
}

FaceInfo InfoOf(FcPattern* font) {
  FaceInfo info;
  info.path = StringOf(font, FC_FILE);
  info.index = IntOf(font, FC_INDEX, 0);
  info.family = StringOf(font, FC_FAMILY);
  // Demi-bold and anything heavier counts as bold; below, any slant but roman, oblique included,
  // counts as italic.
  info.bold = IntOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR) >= FC_WEIGHT_DEMIBOLD;
  info.italic = IntOf(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
  return info;
}

// A font can carry several family names, so each is compared in turn. The empty string StringOf
// returns past the last one ends the loop.
bool HasFamily(FcPattern* font, std::string_view family) {
  for (int n = 0;; ++n) {
    const std::string name = StringOf(font, FC_FAMILY, n);
    if (name.empty()) return false;
    if (SameFamily(name, family)) return true;
  }
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

PatternPtr RequestPattern(const FaceRequest& request) {
  PatternPtr pattern(FcPatternCreate());
  const std::string family = request.family.empty() ? kDefaultFamily : request.family;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  // The configuration's rules come first, adding aliases and substitutes, and the defaults then
  // fill in what is still unset. Fontconfig expects both steps before a match.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  return pattern;
}

FaceInfo BuiltInDefault() {
  FaceInfo info;
  // If the file cannot be read the path stays empty, and the caller gets an invalid face.
  if (access(kDefaultFacePath, R_OK) == 0) {
    info.path = kDefaultFacePath;
    info.family = kDefaultFamily;
  }
  return info;
}

}  // namespace

// Walks both names in step without building normalised copies. The helper skips spaces and hyphens
// and yields a lower-case byte, or -1 at the end, so "DejaVu Sans" equals "dejavu-sans" and two
// names match only if they end together.
bool SameFamily(std::string_view a, std::string_view b) {
  auto next = [](std::string_view s, size_t& i) -> int {
    while (i < s.size() && (s[i] == ' ' || s[i] == '-')) ++i;
    // std::tolower is undefined for negative values other than EOF, so bytes above 0x7F must go
    // through unsigned char.
    return i < s.size() ? std::tolower(static_cast<unsigned char>(s[i++])) : -1;
  };
  size_t i = 0, j = 0;
  for (;;) {
    const int ca = next(a, i), cb = next(b, j);
    if (ca != cb) return false;
    if (ca < 0) return true;
  }
}

FaceInfo FindFace(const FaceRequest& request, bool* exact) {
  if (exact) *exact = false;
  std::lock_guard<std::mutex> guard(FcLock());
  if (!FcReady()) return BuiltInDefault();
  const std::string wanted = request.family.empty() ? kDefaultFamily : request.family;
  PatternPtr pattern = RequestPattern(request);
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return BuiltInDefault();
  FaceInfo info = InfoOf(match.get());
  if (!info.IsValid()) return BuiltInDefault();
  // FcFontMatch returns the closest font even for an unknown name, so only a comparison of
  // families tells whether the request was met.
  if (exact) *exact = HasFamily(match.get(), wanted);
  if (!HasFamily(match.get(), wanted)) {
    // A family fontconfig substituted for a missing one is the default face, so every
    // missing name looks alike whatever the local configuration prefers.
    FaceRequest fallback = request;
    fallback.family = kDefaultFamily;
    PatternPtr def = RequestPattern(fallback);
    PatternPtr defMatch(FcFontMatch(nullptr, def.get(), &result));
    // If the default family is not installed either, the first substitute stays in info.
    if (defMatch && HasFamily(defMatch.get(), kDefaultFamily)) info = InfoOf(defMatch.get());
  }
  return info;
}

namespace {

// The face fontconfig falls back to for a name it does not know: the generic default of the
// request's kind. Called with the lock held.
bool IsGenericDefault(const FaceInfo& face, const FaceRequest& style) {
  // The generic families are matched with the caller's bold and italic, so that a bold request is
  // compared with the bold default.
  for (const char* generic : {"sans-serif", "serif", "monospace"}) {
    FaceRequest request = style;
    request.family = generic;
    PatternPtr pattern = RequestPattern(request);
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    // The path alone does not identify a face, since one collection file can hold several; the
    // index tells them apart.
    if (match && StringOf(match.get(), FC_FILE) == face.path && IntOf(match.get(), FC_INDEX, 0) == face.index)
      return true;
  }
  return false;
}

// An installed face whose full name is `name`, preferring the requested style. Lock held.
FaceInfo FindByFullName(const std::string& name, const FaceRequest& style) {
  // FcFontList returns fonts that agree with the properties in the pattern, so the full name is
  // the only one set, and no substitution is run on it.
  PatternPtr pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FULLNAME, reinterpret_cast<const FcChar8*>(name.c_str()));
  // These are the five properties InfoOf reads; one left out here would be missing from the listed
  // fonts.
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern.get(), objects);
  FcObjectSetDestroy(objects);
  FaceInfo found;
  if (fonts) {
    for (int i = 0; i < fonts->nfont; ++i) {
      const FaceInfo info = InfoOf(fonts->fonts[i]);
      if (!info.IsValid()) continue;
      const bool styled = info.bold == style.bold && info.italic == style.italic;
      // The first valid face is kept as a stopgap, and one with the requested style replaces it
      // and ends the search.
      if (!found.IsValid() || styled) found = info;
      if (styled) break;
    }
    FcFontSetDestroy(fonts);
  }
  return found;
}

// Splits a trailing style off a full name: "Times Roman" is "Times" in its plain style.
bool SplitStyle(std::string_view name, std::string_view& family, bool& bold, bool& italic) {
  // The order matters: " Bold Italic" has to be tried before " Italic", or "Arial Bold Italic"
  // would be split into "Arial Bold" and italic.
  static constexpr struct {
    std::string_view word;
    bool bold, italic;
  } kStyles[] = {{" Bold Italic", true, true}, {" Bold Oblique", true, true}, {" BoldItalic", true, true},
                 {" Roman", false, false},     {" Regular", false, false},    {" Plain", false, false},
                 {" Book", false, false},      {" Normal", false, false},     {" Bold", true, false},
                 {" Italic", false, true},     {" Oblique", false, true}};
  for (const auto& s : kStyles) {
    // The name must be longer than the style word, so the remaining family is never empty.
    if (name.size() > s.word.size() && name.ends_with(s.word)) {
      family = name.substr(0, name.size() - s.word.size());
      // Styles are only added: a caller asking for bold "Times Roman" still gets bold.
      bold = bold || s.bold;
      italic = italic || s.italic;
      return true;
    }
  }
  return false;
}

// Tries the name as a family, then as a full name, then as a family with a style split off, and
// accepts fontconfig's substitute last. It calls itself and not FindNamedFace, because FcLock's
// mutex cannot be taken twice by one thread. Each recursion has a shorter name, so it ends.
FaceInfo FindNamedFaceLocked(std::string_view name, bool bold, bool italic) {
  const FaceRequest request{std::string(name), bold, italic};
  PatternPtr pattern = RequestPattern(request);
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  const FaceInfo matched = match ? InfoOf(match.get()) : FaceInfo{};
  if (matched.IsValid() && HasFamily(match.get(), name)) return matched;
  if (FaceInfo full = FindByFullName(request.family, request); full.IsValid()) return full;
  std::string_view family;
  bool styleBold = bold, styleItalic = italic;
  if (SplitStyle(name, family, styleBold, styleItalic)) {
    if (FaceInfo styled = FindNamedFaceLocked(family, styleBold, styleItalic); styled.IsValid()) return styled;
  }
  // A substitute that differs from the generic defaults is taken as a real equivalent of the name;
  // one that equals them only means the name is unknown.
  if (matched.IsValid() && !IsGenericDefault(matched, request)) return matched;
  return {};
}

}  // namespace

FaceInfo FindNamedFace(std::string_view name, bool bold, bool italic) {
  // RequestPattern would turn an empty name into the default family, so it is refused beforehand.
  if (name.empty()) return {};
  std::lock_guard<std::mutex> guard(FcLock());
  if (!FcReady()) return {};
  return FindNamedFaceLocked(name, bold, italic);
}

FaceInfo FindFaceFor(char32_t codePoint, const FaceRequest& like) {
  std::lock_guard<std::mutex> guard(FcLock());
  if (!FcReady()) return {};
  PatternPtr pattern = RequestPattern(like);
  FcResult result = FcResultNoMatch;
  // The sorted list runs from the closest font to the farthest, so the first one with the
  // character is the best choice. Passing FcFalse keeps fonts that add no new characters in the
  // list.
  FcFontSet* sorted = FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result);
  FaceInfo found;
  if (sorted) {
    for (int i = 0; i < sorted->nfont && !found.IsValid(); ++i) {
      // The character set still belongs to the font's pattern and is not destroyed here.
      FcCharSet* chars = nullptr;
      if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch && chars &&
          FcCharSetHasChar(chars, FcChar32(codePoint))) {
        found = InfoOf(sorted->fonts[i]);
      }
    }
    FcFontSetDestroy(sorted);
  }
  return found;
}

std::vector<std::string> ListFamilies() {
  std::lock_guard<std::mutex> guard(FcLock());
  if (!FcReady()) return {};
  // An empty pattern sets no condition, so the listing covers every font fontconfig knows.
  PatternPtr pattern(FcPatternCreate());
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern.get(), objects);
  FcObjectSetDestroy(objects);
  // Regular, bold and italic files of one family are listed as separate fonts; the set merges
  // their names and sorts them.
  std::set<std::string> names;
  if (fonts) {
    for (int i = 0; i < fonts->nfont; ++i) {
      std::string name = StringOf(fonts->fonts[i], FC_FAMILY);
      if (!name.empty()) names.insert(std::move(name));
    }
    FcFontSetDestroy(fonts);
  }
  return {names.begin(), names.end()};
}

}  // namespace qim::text
