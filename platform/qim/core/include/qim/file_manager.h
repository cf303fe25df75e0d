// The layout file manager (kind 120): resolves layout names against a stack of pushed files
// and a list of folders, and opens them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qim/aui.h"
#include "qim/object.h"

namespace qim {

class FileManager : public Object {
 public:
  FileManager() : Object(kKindFileManager) {}

  // QIM_FILES_ADD_AUI: pushes a layout file; later names resolve against it first. False
  // (nothing pushed) when the path names no regular file.
  bool AddAui(const std::string& path);
  // QIM_FILES_CLEAR: pops the file pushed last; nothing when none is left.
  void Clear();
  int32_t PushedCount() const { return int32_t(pushed_.size()); }
  // QIM_FILES_SET_FOLDER: a folder searched after the pushed files.
  void SetFolder(const std::string& folder);

  // Where a name leads: "$M\" followed by an absolute path, or an absolute path, names the
  // file itself; otherwise the pushed files are tried from the last pushed, first by their
  // own file name and then as a sibling in their folder, and last the folders in the order
  // set. Empty when nothing matches.
  std::string Resolve(std::string_view name) const;

  // QIM_FILES_OPEN: the parsed file, or null with LastError() telling why.
  Ref<AuiResource> Open(std::string_view name);
  const LoadError& LastError() const { return lastError_; }

 private:
  std::vector<std::string> pushed_;
  std::vector<std::string> folders_;
  LoadError lastError_;
};

}  // namespace qim
