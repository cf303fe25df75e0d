/*
 * Reads a bundle's version text and decides from its numbers whether the bundle is recent enough;
 * a missing bundle, an unreadable path and an empty version all count as unsupported.
 */
#include <algorithm>
#include <array>

#include "media_service.h"
#include "platform/mac/bundle.h"
#include "qim/pc/utf.h"

namespace solvik {

void CMediaService::GetFileVersion(const char16_t* bundlePath, char16_t* out, int32_t size) {
    if (!bundlePath || !out || size <= 0) return;
    std::string path;
    if (!qim::pc::Utf16ToUtf8(bundlePath, path)) return;
    const auto bundle = platform::mac::Bundle::Open(path);
    if (!bundle) return;
    const std::u16string version = qim::pc::ToUtf16(bundle->version());
    if (version.empty()) return;
    // The caller's buffer holds `size` units: the text is cut to fit, never written past it.
    const size_t units = qim::pc::Utf16PrefixLength(version, size_t(size) - 1);
    std::copy_n(version.data(), units, out);
    out[units] = 0;
}

int32_t CMediaService::IsSupportedVersion(const char16_t* bundlePath) {
    char16_t text[64] = {};
    // When nothing can be read, the zero-filled text stays empty, the fields stay 0 and the answer
    // is 0.
    GetFileVersion(bundlePath, text, int32_t(std::size(text)));
    // Fields split at '.' or ','; fields that are missing count as 0.
    std::array<long, 4> fields{};
    size_t field = 0;
    for (const char16_t* p = text; *p && field < fields.size(); ++p) {
        if (*p == u'.' || *p == u',') {
            ++field;
        } else if (*p >= u'0' && *p <= u'9') {
            // The cap keeps a long run of digits from overflowing; other characters are skipped,
            // so "12b3" reads as 123.
            fields[field] = std::min(fields[field] * 10 + (*p - u'0'), 1000000000L);
        }
    }
    const long major = fields[0], minor = fields[1], build = fields[3];
    return major > 2 || (major == 2 && minor > 0) || (major == 2 && minor == 0 && build >= 123) ? 1
                                                                                                : 0;
}

}  // namespace solvik
