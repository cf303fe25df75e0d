// Records the media service hands to the browser. Fields keep their order and width; a field
// that carries an address is pointer-sized, which moves what follows it. Each record's size
// field holds its real size (sizeof). Offsets (64-bit) are checked below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qim {
class Window;
}

namespace Tarvel {

inline constexpr int kBrowserTextChars = 260;  // 520-byte text fields

// Start-up record of browser slot 3, cleared to zero before it is filled.
//   0 size, 4 host bundle (0), 8 host window, 16 title, 536 per-user data folder,
//   1056 Contents folder ending in "/", 1576 "QUVConfigure.xml", 2096 0, 2100 0xFFFF, 2104 0,
//   2108 Contents folder + "QUVBrowserConfig.xml", 2628 five zero words, 2648 1044 zero bytes;
//   3696 bytes in all.
struct BrowserInitRecord {
    uint32_t size;
    uint32_t hostBundle;
    qim::Window* hostWindow;
    char16_t title[kBrowserTextChars];
    char16_t dataFolder[kBrowserTextChars];
    char16_t contentsFolder[kBrowserTextChars];
    char16_t configName[kBrowserTextChars];
    uint32_t word1;
    uint32_t word2;  // 0xFFFF
    uint32_t word3;
    char16_t browserConfigPath[kBrowserTextChars];
    uint32_t reserved[5];
    uint8_t tail[1044];
};
static_assert(offsetof(BrowserInitRecord, hostWindow) == 8);
static_assert(offsetof(BrowserInitRecord, title) == 16);
static_assert(offsetof(BrowserInitRecord, dataFolder) == 536);
static_assert(offsetof(BrowserInitRecord, contentsFolder) == 1056);
static_assert(offsetof(BrowserInitRecord, configName) == 1576);
static_assert(offsetof(BrowserInitRecord, word1) == 2096);
static_assert(offsetof(BrowserInitRecord, word2) == 2100);
static_assert(offsetof(BrowserInitRecord, word3) == 2104);
static_assert(offsetof(BrowserInitRecord, browserConfigPath) == 2108);
static_assert(offsetof(BrowserInitRecord, reserved) == 2628);
static_assert(offsetof(BrowserInitRecord, tail) == 2648);
static_assert(sizeof(BrowserInitRecord) == 3696);

// The callback of the photo/video switch: (old category, new category, user).
using BrowserChangeCallback = int32_t (*)(const char16_t*, const char16_t*, void*);

// Command 3 of ITvlBrowserInterFunction: 0 size, 4 switch (1 register, 0 unregister),
// 8 callback, 16 user; 24 bytes.
struct BrowserCallbackRecord {
    uint32_t size;
    uint32_t enable;
    BrowserChangeCallback callback;
    void* user;
};
static_assert(offsetof(BrowserCallbackRecord, callback) == 8);
static_assert(offsetof(BrowserCallbackRecord, user) == 16);
static_assert(sizeof(BrowserCallbackRecord) == 24);

// Information kind 7: 0 size, 4 the item's full path (zero-terminated); 2052 bytes.
struct BrowserPathRecord {
    uint32_t size;
    char16_t path[1024];
};
static_assert(offsetof(BrowserPathRecord, path) == 4);
static_assert(sizeof(BrowserPathRecord) == 2052);

// Information kind 2: 0 size, 4 width, 8 height, 12 rows of 24-bit B, G, R pixels, top-down,
// width * 3 bytes each (at most 60 x 60); 11116 bytes.
struct BrowserThumbRecord {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint8_t pixels[11104];
};
static_assert(sizeof(BrowserThumbRecord) == 11116);
inline constexpr int32_t kBrowserThumbSide = 60;

// One file of a library request: 0 size, 12 the file's full path (zero-terminated); 5152 bytes.
struct LibraryFileRecord {
    uint32_t size;
    uint32_t reserved[2];
    char16_t path[2570];
};
static_assert(offsetof(LibraryFileRecord, path) == 12);
static_assert(sizeof(LibraryFileRecord) == 5152);

// Library service 2 slot 20: 0 size, 4 0, 528 file count, 536 the files; 544 bytes.
struct LibraryAddRequest {
    uint32_t size;
    uint32_t word4;
    uint8_t reserved[520];
    uint32_t fileCount;
    LibraryFileRecord* files;
};
static_assert(offsetof(LibraryAddRequest, fileCount) == 528);
static_assert(offsetof(LibraryAddRequest, files) == 536);
static_assert(sizeof(LibraryAddRequest) == 544);

}  // namespace Tarvel
