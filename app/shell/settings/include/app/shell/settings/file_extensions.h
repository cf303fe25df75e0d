// The application's two lists of photo extensions, side by side. They differ on purpose and
// each is defined here only:
//
// - The folder list decides which files a folder shows and which ones may be opened
//   (CSetting::IsSupportOpenFile): a name must end with one of its extensions, compared
//   without case. Its first four are always on; the camera-raw ones follow only while the
//   Info.plist switch IsSupportRAW is on.
// - The classification list tells a photo from a video from anything else
//   (QUVFUNCTION::JudgeFileType). There camera-raw files are photos whatever the switch says.
//   It is a pattern text ("*.ext;" each), parsed by QUVFUNCTION::GetSupportFileExt; repeated
//   entries are harmless.
//
// Raw extensions only the folder list has: ".MOS". Only the classification list: ".SRF", ".RW2".
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// In this order; the first kFolderPhotoAlwaysCount always, all of them with IsSupportRAW.
inline constexpr std::array<std::u16string_view, 21> kFolderPhotoExtensions = {
    u".jpg", u".tif", u".jpeg", u".tiff", u".RAW", u".CRW", u".NEF", u".DNG", u".CR2", u".ORF", u".ARW",
    u".SR2", u".ERF", u".MEF",  u".DCR",  u".KDC", u".X3F", u".MRW", u".MOS", u".PEF", u".RAF",
};
inline constexpr std::size_t kFolderPhotoAlwaysCount = 4;

inline constexpr char16_t kClassifyPhotoExtensionList[] =
    u"*.jpg;*.jpeg;*.DNG;*.tiff;*.tif;*.NEF;*.X3F;*.RAW;*.crw;*.cr2;*.RAW;*.DNG;*.ERF;*.SR2;*.SRF;*.ARW;*.ORF;"
    u"*.KDC;*.DCR;*.MEF;*.PEF;*.MRW;*.RAF;*.RW2;";
inline constexpr char16_t kClassifyVideoExtensionList[] = u"*.mpg;*.mpeg;*.avi;*.mov;*.MTS;*.M2TS;*.mp4;*.m4v;";
