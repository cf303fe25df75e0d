// What one export has made so far, so that a failed or cancelled export leaves nothing
// half-made behind. Only items this export created are listed; anything that was there
// before is never touched.
#pragma once

#include <string>
#include <vector>

class CreatedFiles {
 public:
  CreatedFiles() = default;
  CreatedFiles(const CreatedFiles&) = delete;
  CreatedFiles& operator=(const CreatedFiles&) = delete;
  // Removes what was listed, newest first, unless the export was kept.
  ~CreatedFiles() { RemoveAll(); }

  // Records a file or folder the export has just made (a folder is removed with its contents).
  void Add(const std::string& path) { paths_.push_back(path); }
  // The export succeeded: everything stays.
  void Keep() { paths_.clear(); }
  void RemoveAll();

 private:
  std::vector<std::string> paths_;
};
