/*
 * Finds free file names, checks names and folders, and converts code-page text to UTF-16. The file
 * checks turn UTF-16 paths into UTF-8 for the POSIX calls and ask the file system afresh each
 * time, so an answer holds only for the moment it was given.
 */
#include "file_help.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "qim/pc/utf.h"
#include "qim/strings/qim_string.h"

namespace sprocka {

namespace {

constexpr size_t kPathUnits = 1024;

bool Exists(const std::u16string& path) {
  struct stat st;
  return stat(qim::pc::ToUtf8(path).c_str(), &st) == 0;
}

bool IsFolder(const std::u16string& path) {
  struct stat st;
  return stat(qim::pc::ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

char16_t* CFileHelp::GetUniqueSaveFileName(const char16_t* folder, const char16_t* name, const char16_t* extension,
                                           char16_t* out) {
  if (!folder || !name || !extension || !out) return nullptr;
  std::u16string base = folder;
  if (base.empty() || base.back() != u'/') base.push_back(u'/');
  if (!IsFolder(base)) return nullptr;
  std::u16string file = std::u16string(name) + extension;
  // If clip.bmp is taken, clip_1.bmp is tried, then clip_2.bmp, each built anew from the bare name
  // so the suffixes do not pile up.
  for (int n = 1; Exists(base + file); ++n) {
    file = name;
    file.append(u"_").append(qim::pc::ToUtf16(std::to_string(n))).append(extension);
  }
  // Only the name is measured, as the folder is not written to out; one unit stays free for the
  // terminator.
  if (file.size() >= kPathUnits) return nullptr;
  std::copy(file.begin(), file.end(), out);
  out[file.size()] = 0;
  return out;
}

int CFileHelp::IsValidFileName(const char16_t* name, int length) {
  if (!name) return 0;
  const std::u16string_view text =
      length < 0 ? std::u16string_view(name) : std::u16string_view(name, static_cast<size_t>(length));
  if (text.empty() || text.front() == u'.') return 0;
  // A "/" would put the file into another folder; a NUL would cut the name short.
  return text.find_first_of(std::u16string_view(u":/\0", 3)) == std::u16string_view::npos ? 1 : 0;
}

// Creates and removes a small file instead of reading permission bits, so a read-only volume
// answers 0 as well.
int CFileHelp::IsPathWritable(const char16_t* path) {
  if (!path || !*path || !IsFolder(path)) return 0;
  std::u16string probe = path;
  if (probe.back() != u'/') probe.push_back(u'/');
  const std::string file = qim::pc::ToUtf8(probe + u".##SS");
  const int fd = open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
  if (fd < 0) return 0;
  close(fd);
  unlink(file.c_str());
  return 1;
}

int MultiByteToWideChar(uint32_t codePage, uint32_t, const char* text, int length, char16_t* out, int capacity) {
  if (!text) return 0;
  const size_t bytes = length < 0 ? std::char_traits<char>::length(text) : size_t(length);
  if (capacity <= 0) return int(bytes) + 1;
  if (!out) return 0;
  const std::u16string decoded = qim::DecodeCodePage(codePage, std::string_view(text, bytes));
  // n counts the terminator. Five decoded units with capacity 4 give n = 4, three characters and a
  // zero; with capacity 10 they give n = 6.
  const int n = capacity - 1 <= int(decoded.size()) ? capacity : int(decoded.size()) + 1;
  std::fill(out, out + n, char16_t(0));
  std::copy(decoded.begin(), decoded.begin() + (n - 1), out);
  return n;
}

}  // namespace sprocka
