/*
 * Keeps each picture's bytes in a file of its own and answers size, digest and content queries by
 * reading that file, so the disk holds the state and only the byte counter lives in memory. One
 * mutex covers each public operation, which keeps a query from seeing a half-appended chunk. The
 * mutex is not recursive: methods that lock it must not call one another, and they share PathOf,
 * which takes no lock.
 */
#include "upload_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/mac/atomic_file.h"

namespace ordersrv {
namespace fs = std::filesystem;

namespace {

bool AppendDurably(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  // A write may take only part of the data: if 4096 of 10000 bytes go through, the next round
  // starts at offset 4096 with 5904 left.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  // Close comes first in the expression so that the descriptor is released even when writing or
  // syncing failed.
  return ::close(fd) == 0 && ok;
}

}  // namespace

UploadStore::UploadStore(std::string storeDir) : root_(std::move(storeDir) + "/uploads") {}

std::string UploadStore::PathOf(const UploadKey& key) const {
  // Order 7, image 3, bundle 2 gives 7/3-2.bin under the root.
  return root_ + "/" + std::to_string(key.orderId) + "/" + std::to_string(key.imageId) + "-" +
         std::to_string(key.bundleId) + ".bin";
}

uint64_t UploadStore::Size(const UploadKey& key) const {
  std::lock_guard lock(mutex_);
  std::error_code error;
  const auto size = fs::file_size(PathOf(key), error);
  // A file that is missing or can't be examined counts as zero bytes.
  return error ? 0 : size;
}

std::string UploadStore::Bytes(const UploadKey& key) const {
  std::lock_guard lock(mutex_);
  std::string bytes;
  if (!platform::mac::ReadWholeFile(PathOf(key), bytes)) return {};
  return bytes;
}

std::string UploadStore::Md5(const UploadKey& key) const {
  std::lock_guard lock(mutex_);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return {};
  // The file goes through the digest in large reads: a size query must answer within the
  // client's stall time even for a picture of many megabytes on a busy machine.
  std::ifstream in(PathOf(key), std::ios::binary);
  std::vector<char> buffer(1u << 20);
  // A short final read sets the stream's fail state but still leaves its bytes in gcount: a file
  // of 2.5 MiB is digested as 1, 1 and 0.5 MiB, then the loop ends. A file that can't be opened
  // skips the loop altogether.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(in.gcount())) != 1) return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Only bad() signals a read error here; fail() is also set by an ordinary end of file.
  if (in.bad() || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half goes first, so byte 0xA7 becomes "a7".
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 15]);
  }
  return text;
}

bool UploadStore::Write(const UploadKey& key, const std::string& bytes, bool append) {
  std::lock_guard lock(mutex_);
  const std::string path = PathOf(key);
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  // A first chunk replaces the file whole; later chunks are appended and on disk before the
  // answer says they arrived.
  if (!append ? !platform::mac::WriteFileAtomically(path, bytes) : !AppendDurably(path, bytes)) return false;
  // Counted only once the chunk is stored; CopyFrom leaves this total alone.
  bytesWritten_ += bytes.size();
  return true;
}

uint64_t UploadStore::BytesWritten() const {
  std::lock_guard lock(mutex_);
  return bytesWritten_;
}

bool UploadStore::CopyFrom(const UploadKey& from, const UploadKey& to) {
  std::lock_guard lock(mutex_);
  std::error_code error;
  // Checked first so that a missing source doesn't create a directory for the target.
  if (!fs::exists(PathOf(from), error)) return false;
  fs::create_directories(fs::path(PathOf(to)).parent_path(), error);
  std::string bytes;
  return platform::mac::ReadWholeFile(PathOf(from), bytes) && platform::mac::WriteFileAtomically(PathOf(to), bytes);
}

}  // namespace ordersrv
