// Pictures received through the chunked upload, one file per
// (order, image, bundle) under <store>/uploads/<order>/.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace ordersrv {

struct UploadKey {
  uint32_t orderId = 0;
  uint32_t imageId = 0;
  uint32_t bundleId = 0;
};

class UploadStore {
 public:
  explicit UploadStore(std::string storeDir);

  uint64_t Size(const UploadKey& key) const;
  // Lower-case hex MD5 of the bytes held (the digest of nothing when none).
  std::string Md5(const UploadKey& key) const;
  // First chunk replaces what is held; later chunks append.
  bool Write(const UploadKey& key, const std::string& bytes, bool append);
  // A picture already uploaded in the same order stands for this one too.
  bool CopyFrom(const UploadKey& from, const UploadKey& to);
  std::string Bytes(const UploadKey& key) const;
  // Bytes stored by Write since construction.
  uint64_t BytesWritten() const;

 private:
  std::string PathOf(const UploadKey& key) const;

  std::string root_;
  mutable std::mutex mutex_;
  uint64_t bytesWritten_ = 0;
};

}  // namespace ordersrv
