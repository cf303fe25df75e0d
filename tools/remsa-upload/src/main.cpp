// remsa-upload: runs the uploader's full chunked upload of one file against an
// order server, or prints a file's MD5 digest (test tooling).
//
//   remsa-upload --site HOST:PORT [--port 80|443] --order O --image I --bundle B --random R FILE
//   remsa-upload --md5 FILE
//
// The upload ends with the line "outcome=N sent=BYTES posts=K seconds=T".
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "order/uploader/app_config.h"
#include "order/uploader/md5.h"
#include "order/uploader/rems_client.h"
#include "qim/pc/utf.h"

namespace {

// Both paths go to DoUpload as UTF-16 next to the site, which carries HOST:PORT from the command
// line.
constexpr char16_t kUploadUrl[] = u"/ovelt/fileuploader.aspx";
constexpr char16_t kFileSizeUrl[] = u"/ovelt/filesize.aspx";

void Usage() {
  std::fprintf(stderr,
               "usage: remsa-upload --site HOST:PORT [--port 80|443] --order O --image I --bundle B --random R FILE\n"
               "       remsa-upload --md5 FILE\n"
               "  --port 443 speaks https (the default), any other value http\n");
}

// A decimal number that fits 32 bits, nothing else.
bool ParseId(const char* text, uint32_t& out) {
  // strtoull would accept a sign or leading blanks, so strspn demands digits alone first. Ten
  // digits at most keep the value far inside 64 bits, so the range check sees the true number:
  // 4294967295 passes, 4294967296 is refused. On failure out keeps its old value.
  if (!text || !*text || std::strlen(text) > 10 || std::strspn(text, "0123456789") != std::strlen(text)) return false;
  const unsigned long long value = std::strtoull(text, nullptr, 10);
  if (value > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

int PrintDigest(const char* path) {
  // The digest text is owned here and released with free, not delete. A null pointer means the
  // file could not be read.
  std::unique_ptr<char, decltype(&std::free)> digest(MD5File(path), &std::free);
  if (!digest) {
    std::fprintf(stderr, "remsa-upload: cannot read %s\n", path);
    return 1;
  }
  std::printf("%s\n", digest.get());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Taken just for exactly two arguments. In any other form --md5 reaches the loop below, matches
  // no option there and ends in the usage text.
  if (argc == 3 && std::strcmp(argv[1], "--md5") == 0) return PrintDigest(argv[2]);

  std::string site, random, file;
  uint32_t port = 443, order = 0, image = 0, bundle = 0;
  // Zero is a valid id and --random may be an empty string, so flags record what was given instead
  // of comparing values.
  bool haveOrder = false, haveImage = false, haveBundle = false, haveRandom = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // An option in last place has no value, fails each test below that needs one, and is refused
    // by the final branch.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (argument == "--site" && value) {
      site = argv[++i];
    } else if (argument == "--port" && value) {
      ok = ParseId(argv[++i], port) && port <= 65535;
    } else if (argument == "--order" && value) {
      ok = haveOrder = ParseId(argv[++i], order);
    } else if (argument == "--image" && value) {
      ok = haveImage = ParseId(argv[++i], image);
    } else if (argument == "--bundle" && value) {
      ok = haveBundle = ParseId(argv[++i], bundle);
    } else if (argument == "--random" && value) {
      random = argv[++i];
      haveRandom = true;
    } else if (file.empty() && argument.rfind("--", 0) != 0) {
      file = argument;
    } else {
      ok = false;
    }
    if (!ok) {
      Usage();
      return 2;
    }
  }
  if (site.empty() || file.empty() || !haveOrder || !haveImage || !haveBundle || !haveRandom) {
    Usage();
    return 2;
  }
  struct stat info {};
  // The size has to fit the 32-bit dwFileSize, so a file of 4 GiB or more is turned away before
  // the cast below could cut it.
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 0xFFFFFFFFll) {
    std::fprintf(stderr, "remsa-upload: %s is not a file that can be sent\n", file.c_str());
    return 1;
  }

  AppConfig::ReadAppConfig();
  // Set after ReadAppConfig, so the port from the command line stands whatever the read stored.
  g_AppConfig.nPort = static_cast<int32_t>(port);
  ResDesc resource;
  resource.dwOrderID = order;
  resource.dwResourceID = image;
  resource.dwBundleID = bundle;
  resource.strRandom = qim::pc::ToUtf16(random).c_str();
  resource.strPath = qim::pc::ToUtf16(file).c_str();
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  // "/a/pano.jpg" gives "pano.jpg".
  resource.strTitle = qim::pc::ToUtf16(file.substr(file.rfind('/') + 1)).c_str();
  resource.dwFileSize = static_cast<uint32_t>(info.st_size);

  CRemsClient client(nullptr);
  const std::u16string wideSite = qim::pc::ToUtf16(site);
  const auto start = std::chrono::steady_clock::now();
  const int outcome = client.DoUpload(&resource, wideSite.c_str(), kUploadUrl, kFileSizeUrl);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const remsa::UploadCounters& counters = client.LastUploadCounters();
  std::printf("outcome=%d sent=%llu posts=%u seconds=%.2f\n", outcome,
              static_cast<unsigned long long>(counters.bodyBytes), counters.posts, seconds);
  // Status 1 stands for an upload that ended with a nonzero outcome, status 2 for a bad command
  // line.
  return outcome == 0 ? 0 : 1;
}
