/*
 * Deletes, creates and names files for the order code, converting between the callers' UTF-16
 * paths and UTF-8. The three delete functions meet in DeleteFile, which removes one plain file,
 * and only inside the folders given by GetUploadPath and GetOrgStorePath. Output buffers are
 * filled through CopyOut and need room for kPathChars units.
 */
#include "ordrel/file_routines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/shared/zov_path.h"
#include "ordrel/order_folders.h"
#include "qim/pc/utf.h"
#include "qlog/log.h"

namespace ordrel {
namespace fs = std::filesystem;

namespace {

void CopyOut(const std::string& utf8, char16_t* out) {
  if (!out) return;
  // One unit is kept for the terminator, so longer text is cut to kPathChars - 1 units.
  const std::u16string text = qim::pc::ToUtf16(utf8).substr(0, size_t(kPathChars - 1));
  text.copy(out, text.size());
  out[text.size()] = 0;
}

// True when `folder` (canonical) holds `path`'s folder or one below it.
bool Holds(const char16_t* folder, const fs::path& parent) {
  if (!folder) return false;
  std::error_code ec;
  const fs::path root = fs::canonical(qim::pc::ToUtf8(folder), ec);
  if (ec) return false;
  // With root /a/b, the parent /a/b/c gives "c" and /a/b itself gives ".", both accepted; /a/bc
  // gives "../bc" and is not.
  const fs::path relative = parent.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

void Refuse(const std::string& path, const char* why) {
  qlog::Warning("Ordrel: %s left in place (%s)", path.c_str(), why);
}

}  // namespace

int DeleteFile(const char16_t* path) {
  if (!path || !*path) return 0;
  const std::string file = qim::pc::ToUtf8(path);
  std::error_code ec;
  // The link itself is examined, not its target; otherwise a link to a plain file would pass the
  // next test. A missing file answers 0 without a warning.
  const fs::file_status status = fs::symlink_status(file, ec);
  if (ec || !fs::exists(status)) return 0;
  if (!fs::is_regular_file(status)) {
    Refuse(file, fs::is_symlink(status) ? "a symbolic link" : "not a plain file");
    return 0;
  }
  // The folder is resolved, the file itself is not: a link in its place was refused above.
  const fs::path parent = fs::canonical(fs::path(file).parent_path(), ec);
  if (ec || !(Holds(GetUploadPath(nullptr), parent) || Holds(GetOrgStorePath(nullptr), parent))) {
    Refuse(file, "outside the order folders");
    return 0;
  }
  return fs::remove(file, ec) ? 1 : 0;
}

// Nothing is removed recursively: DeleteFile refuses a folder as "not a plain file", so it stays
// with its contents.
int DeleteFilesAndSubfoldersInFolder(const char16_t* path) {
  return DeleteFile(path);
}

int DeleteFolderWithSubfolders(const char16_t* path) {
  return path ? DeleteFile(path) : 0;
}

char16_t* MyPathAppend(char16_t* path, const char16_t* more) {
  if (!path || !more) return path;
  const std::string folder = qim::pc::ToUtf8(path), name = qim::pc::ToUtf8(more);
  // A UTF-16 unit takes at most three bytes in UTF-8. When the join fails or is too long, `path`
  // keeps its old text.
  char joined[kPathChars * 3];
  if (MyPathCombine(joined, sizeof joined, folder.c_str(), name.c_str())) {
    const std::u16string wide = qim::pc::ToUtf16(joined);
    if (wide.size() < size_t(kPathChars)) CopyOut(joined, path);
  }
  return path;
}

// The result points into `path`: "a/b.txt" gives "b.txt", and a path ending in a separator gives
// the empty string at its end.
const char16_t* MyPathFindFileName(const char16_t* path) {
  if (!path) return path;
  const char16_t* name = path;
  for (const char16_t* p = path; *p; ++p)
    if (*p == u'/' || *p == u'\\') name = p + 1;
  return name;
}

int MyPathIsRelative(const char16_t* path) {
  return path && path[0] == u'/' ? 1 : 0;
}

void _splitpath(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* name, char16_t* ext) {
  if (!path) return;
  constexpr size_t kBytes = kPathChars * 3;
  char d[kBytes] = {}, folder[kBytes] = {}, file[kBytes] = {}, extension[kBytes] = {};
  if (!splitpath(qim::pc::ToUtf8(path).c_str(), d, kBytes, folder, kBytes, file, kBytes, extension, kBytes)) return;
  CopyOut(d, drive);
  CopyOut(folder, dir);
  CopyOut(file, name);
  CopyOut(extension, ext);
}

int CreateUniqueFile(std::u16string& path) {
  const fs::path wanted(qim::pc::ToUtf8(path));
  // Two prints within one second get the same time name; no copy may replace another's.
  constexpr int kMostTries = 1000;
  for (int n = 1; n <= kMostTries; ++n) {
    fs::path candidate = wanted;
    if (n > 1)
      candidate.replace_filename(wanted.stem().string() + "-" + std::to_string(n) + wanted.extension().string());
    // O_EXCL makes the test for an existing file and the creation one step, so two callers cannot
    // both get "a.jpg"; the second goes on to "a-2.jpg". The empty file stays behind to hold the
    // name.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      path = qim::pc::ToUtf16(candidate.string());
      return 1;
    }
    // Only a taken name is worth another try; other errors, such as a missing folder, would repeat
    // for each candidate.
    if (errno != EEXIST) return 0;
  }
  return 0;
}

}  // namespace ordrel
