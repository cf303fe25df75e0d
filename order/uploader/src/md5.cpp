/*
 * Computes MD5 digests of memory or files and turns them into hexadecimal text. An Md5 object
 * carries a chaining state, a bit count and a 64-byte buffer from one Update to the next; full
 * blocks go through Transform and the rest waits in the buffer. Finalize must come last: it pads
 * the message, stores the digest and resets the object for another message. MD5String and MD5File
 * run that sequence and pass the digest to PrintMD5, whose result the caller must free.
 */
#include "order/uploader/md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace remsa {

namespace {

// One set bit, then zeros. Finalize takes between 1 and 64 bytes from here, so the array must not
// be shorter.
constexpr unsigned char kPadding[64] = {0x80};

// Shift amounts of the four rounds.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must lie between 1 and 31, since a shift by 32 is undefined; the table's amounts run from 4 to
// 23.
uint32_t RotateLeft(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// Words to bytes and back, little-endian whatever the processor's order.
void Encode(unsigned char* output, const uint32_t* input, unsigned int length) {
  for (unsigned int i = 0, j = 0; j < length; ++i, j += 4) {
    output[j] = static_cast<unsigned char>(input[i]);
    output[j + 1] = static_cast<unsigned char>(input[i] >> 8);
    output[j + 2] = static_cast<unsigned char>(input[i] >> 16);
    output[j + 3] = static_cast<unsigned char>(input[i] >> 24);
  }
}

// length counts bytes and must be a multiple of 4. The bytes 01 02 03 04 give 0x04030201.
void Decode(uint32_t* output, const unsigned char* input, unsigned int length) {
  for (unsigned int i = 0, j = 0; j < length; ++i, j += 4)
    output[i] = uint32_t{input[j]} | (uint32_t{input[j + 1]} << 8) | (uint32_t{input[j + 2]} << 16) |
                (uint32_t{input[j + 3]} << 24);
}

}  // namespace

void Md5::Init() {
  // The message length in bits, low word first.
  count_[0] = count_[1] = 0;
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  std::memset(buffer_, 0, sizeof buffer_);
}

void Md5::Transform(const unsigned char block[64]) {
  uint32_t x[16];
  Decode(x, block, 64);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        k = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        // Each round reads the sixteen words in another order: here i = 16 takes word 1 and i = 17
        // takes word 6.
        k = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        k = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        k = (7 * i) % 16;
        break;
    }
    // The sum wraps modulo 2^32 as MD5 requires. It needs the old a and b, so it comes before the
    // registers move.
    const uint32_t rotated = RotateLeft(a + f + x[k] + kSine[i], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  // Adding to the earlier state, not replacing it, chains this block to those before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::Update(const unsigned char* input, unsigned int length) {
  // Bytes already waiting in the buffer: after 70 bytes the count is 560 bits, and 70 modulo 64 is
  // 6.
  unsigned int index = (count_[0] >> 3) & 0x3F;
  const uint32_t bits = static_cast<uint32_t>(length) << 3;
  // A sum smaller than what was added has wrapped, so it carries into the high word.
  if ((count_[0] += bits) < bits) ++count_[1];
  // The top three bits of length, lost in the shift by 3, belong to the high word.
  count_[1] += static_cast<uint32_t>(length) >> 29;
  const unsigned int partLength = 64 - index;
  unsigned int i = 0;
  // With 60 bytes waiting and 100 arriving, 4 fill the buffer, the next 64 are transformed
  // straight from the input and the last 32 go to the buffer's start.
  if (length >= partLength) {
    std::memcpy(&buffer_[index], input, partLength);
    Transform(buffer_);
    for (i = partLength; i + 63 < length; i += 64) Transform(&input[i]);
    index = 0;
  }
  if (length > i) std::memcpy(&buffer_[index], &input[i], length - i);
}

void Md5::Finalize() {
  unsigned char bits[8];
  // Taken before the padding, because Update counts the padding bytes as well.
  Encode(bits, count_, 8);
  const unsigned int index = (count_[0] >> 3) & 0x3F;
  // Fills up to byte 56 of a block, leaving 8 for the length. An index of 10 needs 46 bytes; an
  // index of 60 needs 60 and runs into a second block.
  const unsigned int padLength = index < 56 ? 56 - index : 120 - index;
  Update(kPadding, padLength);
  // These 8 bytes complete the block, so the last Transform has run before the state is read.
  Update(bits, 8);
  Encode(digest_, state_, 16);
  Init();
}

}  // namespace remsa

char* PrintMD5(const unsigned char* digest) {
  if (!digest) return nullptr;
  // Two digits for each of 16 bytes and a terminator. Each snprintf ends with a null that the next
  // one overwrites.
  char* text = static_cast<char*>(std::malloc(33));
  if (!text) return nullptr;
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return text;
}

char* MD5String(const char* text, int length) {
  // A negative length would become a huge one in the cast below. Zero is allowed and gives the
  // digest of the empty message.
  if (!text || length < 0) return nullptr;
  remsa::Md5 md5;
  md5.Update(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned int>(length));
  md5.Finalize();
  return PrintMD5(md5.Digest());
}

char* MD5File(const char* path) {
  if (!path) return nullptr;
  // Only regular files: a folder, a pipe or a device gives no digest.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Asked of the open descriptor, so the check and the reads concern the same file even if the
  // path changes meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  remsa::Md5 md5;
  unsigned char block[1024];
  for (;;) {
    const ssize_t count = ::read(fd, block, sizeof block);
    if (count > 0) {
      // A short read is no problem, as Update takes pieces of any length.
      md5.Update(block, static_cast<unsigned int>(count));
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      // A read error is no digest, never the digest of the part read so far.
      ::close(fd);
      return nullptr;
    }
  }
  ::close(fd);
  md5.Finalize();
  return PrintMD5(md5.Digest());
}
