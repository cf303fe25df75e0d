// An answer saved to disk: written under a temporary name in the target's
// folder and renamed over the target only when the whole answer arrived.
#pragma once

#include <cstddef>
#include <string>

namespace net {

class DownloadFile {
 public:
  DownloadFile() = default;
  ~DownloadFile();  // discards an uncommitted file
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  bool Open(const std::string& targetPath);
  bool Write(const char* data, size_t size);
  bool Commit();  // false (and nothing left behind) when flushing or renaming fails
  void Discard();

 private:
  int fd_ = -1;
  std::string target_;
  std::string temporary_;
};

}  // namespace net
