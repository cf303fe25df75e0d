#include "upload_store.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace ordersrv {
namespace fs = std::filesystem;

UploadStore::UploadStore(std::string storeDir) : root_(std::move(storeDir) + "/uploads") {}

std::string UploadStore::PathOf(const UploadKey& key) const {
  return root_ + "/" + std::to_string(key.orderId) + "/" + std::to_string(key.imageId) + "-" +
         std::to_string(key.bundleId) + ".bin";
}

uint64_t UploadStore::Size(const UploadKey& key) const {
  std::lock_guard lock(mutex_);
  std::error_code error;
  const auto size = fs::file_size(PathOf(key), error);
  return error ? 0 : size;
}

std::string UploadStore::Bytes(const UploadKey& key) const {
  std::lock_guard lock(mutex_);
  std::ifstream in(PathOf(key), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string UploadStore::Md5(const UploadKey& key) const {
  const std::string bytes = Bytes(key);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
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
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) return false;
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
  if (!fs::exists(PathOf(from), error)) return false;
  fs::create_directories(fs::path(PathOf(to)).parent_path(), error);
  return fs::copy_file(PathOf(from), PathOf(to), fs::copy_options::overwrite_existing, error);
}

}  // namespace ordersrv
