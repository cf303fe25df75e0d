// MD5 message digest (RFC 1321) of files and byte strings, handed out as 32
// lower-case hexadecimal digits in a string the caller frees with free().
//
// Every computation has its own state, so digests may be taken on several
// threads at once.
#pragma once

#include <cstdint>

namespace remsa {

// One running digest: Init, any number of Update calls, Finalize.
class Md5 {
 public:
  Md5() { Init(); }
  void Init();
  void Update(const unsigned char* input, unsigned int length);
  // Pads, writes the digest (Digest()) and clears the running state.
  void Finalize();
  const unsigned char* Digest() const { return digest_; }

 private:
  void Transform(const unsigned char block[64]);

  uint32_t state_[4];
  uint32_t count_[2];  // message length in bits, low word first
  unsigned char buffer_[64];
  unsigned char digest_[16] = {};
};

}  // namespace remsa

// The digest of the whole file at a UTF-8 path; null when it is not a regular
// file that can be opened and read to its end.
char* MD5File(const char* path);
// The digest of the first length bytes of text (null text or negative length: null).
char* MD5String(const char* text, int length);
// The 16 bytes as 32 lower-case hexadecimal digits; null for a null digest.
char* PrintMD5(const unsigned char* digest);
