/*
 * Gives each face, identified by file path and index, a number that stays the same for the life of
 * the process. Faces are added but never removed, and 0 stands for no face. One lock guards the
 * list and both maps.
 */
#include "qim/text/font_ids.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qim::text {
namespace {

struct Registry {
  std::mutex lock;
  std::vector<FaceInfo> faces;  // id n is faces[n - 1]
  std::map<std::pair<std::string, int32_t>, uint32_t> ids;
  std::map<std::string, uint32_t, std::less<>> byName;
};

Registry& Faces() {
  static Registry registry;
  return registry;
}

uint32_t IdLocked(Registry& r, const FaceInfo& face) {
  if (!face.IsValid()) return 0;
  auto [it, added] = r.ids.try_emplace({face.path, face.index}, uint32_t(r.faces.size() + 1));
  if (added) r.faces.push_back(face);
  return it->second;
}

}  // namespace

uint32_t FontIdOf(const FaceInfo& face) {
  Registry& r = Faces();
  std::lock_guard<std::mutex> guard(r.lock);
  return IdLocked(r, face);
}

FaceInfo FaceOfFontId(uint32_t id) {
  Registry& r = Faces();
  std::lock_guard<std::mutex> guard(r.lock);
  return id >= 1 && id <= r.faces.size() ? r.faces[id - 1] : FaceInfo{};
}

uint32_t FindFontIdByName(std::string_view name) {
  Registry& r = Faces();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (auto it = r.byName.find(name); it != r.byName.end()) return it->second;
  }
  // The lookup itself runs unlocked: fontconfig has its own lock and may be slow.
  const FaceInfo face = FindNamedFace(name);
  // Another thread may have added this name meanwhile; IdLocked and emplace both keep the first
  // entry. A failed lookup is remembered as 0.
  std::lock_guard<std::mutex> guard(r.lock);
  const uint32_t id = IdLocked(r, face);
  r.byName.emplace(std::string(name), id);
  return id;
}

}  // namespace qim::text
