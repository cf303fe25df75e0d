// Installed font faces, looked up through fontconfig.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qim::text {

// The default face when a request names nothing installed (from fonts-dejavu-core).
inline constexpr char kDefaultFamily[] = "DejaVu Sans";

struct FaceRequest {
  std::string family;  // empty = the default family
  bool bold = false;
  bool italic = false;
};

// One face in one file. `bold`/`italic` tell what the file itself provides; a request for a
// style the file lacks is drawn synthetically.
struct FaceInfo {
  std::string path;  // empty: no face at all
  int32_t index = 0;
  std::string family;
  bool bold = false;
  bool italic = false;

  bool IsValid() const { return !path.empty(); }
};

// The installed face closest to the request: its own family when installed, else the one
// fontconfig substitutes, else the default face. `exact` (optional) is set when the face's
// family is the one requested (case and spaces ignored).
FaceInfo FindFace(const FaceRequest& request, bool* exact = nullptr);

// The installed face a font name stands for, or an invalid face when nothing installed
// answers to it. A name answers when it is a family, a face's full name, a family followed
// by a style ("Times Roman", "Arial Bold Italic"), or a family for which fontconfig names an
// equivalent (a metric-compatible face such as Liberation Sans for Arial). A name fontconfig
// could only meet with its generic default face is not installed.
FaceInfo FindNamedFace(std::string_view name, bool bold = false, bool italic = false);

// An installed face that has a glyph for `codePoint`, preferring faces like `like`; invalid
// when none has.
FaceInfo FindFaceFor(char32_t codePoint, const FaceRequest& like);

// Every installed family name, sorted, each once.
std::vector<std::string> ListFamilies();

// True when two family names are the same, ignoring case, spaces and hyphens.
bool SameFamily(std::string_view a, std::string_view b);

}  // namespace qim::text
