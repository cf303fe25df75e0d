/*
 * Streams bytes into a uniquely named temporary beside the target, then flushes, closes and
 * renames it over the target in Commit. Open must succeed before Write is called. Discard, which
 * Open and the destructor also run, removes whatever was not committed.
 */
#include "download_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace net {

DownloadFile::~DownloadFile() {
  Discard();
}

bool DownloadFile::Open(const std::string& targetPath) {
  Discard();
  if (targetPath.empty() || targetPath.back() == '/') return false;
  std::string pattern = targetPath + ".part-XXXXXX";
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) return false;
  // mkstemp creates the file for its owner alone, and the rename keeps the mode set here.
  fchmod(fd_, 0644);
  target_ = targetPath;
  temporary_ = std::move(pattern);
  return true;
}

bool DownloadFile::Write(const char* data, size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop moves on by what was taken.
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool DownloadFile::Commit() {
  if (fd_ < 0) return false;
  // Flushed before the rename, so the target name never passes to data still unwritten.
  const bool flushed = ::fsync(fd_) == 0;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!flushed || !closed || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

void DownloadFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace net
