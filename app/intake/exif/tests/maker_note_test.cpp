// The panorama-assist record of the maker note, in files the test writes itself: both byte
// orders, both record types, JPEG and TIFF, and files that are cut short or lie.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/intake/exif/torva_exif.h"
#include "test_support.h"

namespace {

using platform::mac::testing::ScratchFolder;
using platform::mac::testing::WriteText;

// Writes values in the file's byte order.
struct Bytes {
  // True puts the most significant byte first: U16(0x0102) then gives 01 02, otherwise 02 01.
  bool big;
  std::vector<uint8_t> data;
  void U16(uint32_t v) {
    if (big)
      data.insert(data.end(), {uint8_t(v >> 8), uint8_t(v)});
    else
      data.insert(data.end(), {uint8_t(v), uint8_t(v >> 8)});
  }
  void U32(uint32_t v) {
    if (big)
      data.insert(data.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else
      data.insert(data.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }
  // Writes exactly `count` bytes, filling up with zeros after the text. A count one above the
  // text's length therefore adds the terminator, while "II" with count 2 gets none.
  void Text(const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) data.push_back(i < std::strlen(text) ? uint8_t(text[i]) : 0);
  }
  // One 12-byte directory entry. The value goes out as a single 32-bit number, which suits
  // offsets; single bytes stored in that field must be appended one by one, or "II" order would
  // reverse them.
  void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    U16(tag), U16(type), U32(count), U32(value);
  }
};

// The defaults describe a file the reader accepts, so a test changes just the field it is about.
struct NoteFields {
  bool big = false;
  uint16_t recordType = 1;  // 1 bytes, 3 shorts
  bool withName = true;
  const char* name = "PANORAMA ASSIST";
  const char* signature = "TORVA";
  uint16_t version = 2;
  uint8_t sequence = 3, direction = 2;
  bool withRecord = true;
};

// A TIFF structure: first directory (DateTime, EXIF pointer), EXIF directory (maker note),
// and the maker note with its own directory.
std::vector<uint8_t> Tiff(const NoteFields& s) {
  Bytes b{s.big, {}};
  b.Text(s.big ? "MM" : "II", 2);
  b.U16(42);
  b.U32(8);
  // Offsets from the start of the TIFF data: 8 header bytes and a directory of 2 + 24 + 4 bytes
  // put the date at 38, its 20 bytes put the EXIF directory at 58, and that directory's 18 bytes
  // put the maker note at 76. Adding an entry to either directory means changing these sums.
  const uint32_t date = 8 + 2 + 2 * 12 + 4, exif = date + 20, note = exif + 2 + 12 + 4;
  b.U16(2);
  b.Entry(306, 2, 20, date);
  b.Entry(34665, 4, 1, exif);
  b.U32(0);
  b.Text("2007:05:01 14:03:09", 20);
  b.U16(1);
  b.Entry(37500, 7, 100, note);
  b.U32(0);
  // Maker note: signature, version, two bytes, the embedded header (the offsets' base), entries.
  b.Text(s.signature, 6);
  b.U16(s.version);
  b.U16(0);
  // Offsets inside the maker note count from here, not from the start of the file. With the layout
  // above this is 76 + 10 = 86.
  const uint32_t base = uint32_t(b.data.size());
  b.Text(s.big ? "MM" : "II", 2);
  b.U16(42);
  b.U32(8);
  const uint16_t entries = uint16_t((s.withName ? 1 : 0) + (s.withRecord ? 1 : 0));
  // The first free offset behind the note's directory, from `base`: 38 with both entries, 26 with
  // one.
  const uint32_t afterDirectory = 8 + 2 + 12u * entries + 4;
  b.U16(entries);
  if (s.withName) b.Entry(143, 2, 16, afterDirectory);
  if (s.withRecord) {
    if (s.recordType == 1) {
      b.U16(155), b.U16(1), b.U32(2);
      // The two values sit in the entry itself, as bytes, so their order is the same in both byte
      // orders.
      b.data.insert(b.data.end(), {s.sequence, s.direction, 0, 0});
    } else {
      // Here the entry holds an offset instead: the shorts follow the 16 bytes of the name, at 38
      // + 16 = 54 with both entries.
      b.Entry(155, s.recordType, 2, afterDirectory + 16);
    }
  }
  b.U32(0);
  // Checks the computed offsets against the bytes really written, before the data they point to is
  // appended.
  EXPECT_EQ(b.data.size(), base + afterDirectory);
  // Written even when no entry refers to it, so that the shorts stay 16 bytes behind the
  // directory.
  b.Text(s.name, 16);
  b.U16(s.sequence);
  b.U16(s.direction);
  return b.data;
}

// Wraps the TIFF data in one application segment. The segment length is big-endian whatever the
// TIFF byte order, and counts its own 2 bytes and the 6 of the "Exif" mark but not the marker: 144
// bytes of TIFF data give 152, stored as 00 98.
std::string Jpeg(const std::vector<uint8_t>& tiff, uint8_t marker = 0xE1) {
  std::string out = {char(0xFF), char(0xD8), char(0xFF), char(marker)};
  const size_t length = tiff.size() + 8;
  out += char(length >> 8);
  out += char(length & 0xFF);
  out += std::string("Exif\0\0", 6);
  out.append(tiff.begin(), tiff.end());
  out += {char(0xFF), char(0xD9)};
  return out;
}

std::string AsText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class MakerNote : public ::testing::Test {
 protected:
  int32_t Read(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ / name;
    WriteText(path, bytes);
    // The reader reports through globals that outlive a call. Resetting these two keeps values of
    // an earlier file from passing as this one's.
    TORVAEXIF::lSequenceNumber = TORVAEXIF::lDirection = -1;
    return TORVAEXIF::GetExifInformation(path.c_str());
  }
  ScratchFolder folder_;
};

TEST_F(MakerNote, RecordInBothByteOrdersBothTypesAndBothContainers) {
  const struct {
    const char* label;
    bool big;
    uint16_t type;
    bool withName;
    const char* file;
  } cases[] = {
      {"II bytes jpg", false, 1, true, "a.jpg"},  {"MM bytes jpg", true, 1, true, "b.JPG"},
      {"II shorts Tif", false, 3, true, "c.Tif"}, {"MM shorts tif", true, 3, true, "d.tif"},
      {"no name tag", false, 1, false, "e.jpg"},  {"MM shorts no name", true, 3, false, "f.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    NoteFields note;
    note.big = c.big, note.recordType = c.type, note.withName = c.withName;
    const std::vector<uint8_t> tiff = Tiff(note);
    // The file name decides the container: ".jpg" and ".JPG" get the JPEG wrapping, the other
    // names the bare TIFF data.
    const bool isTiff =
        std::string(c.file).find(".jpg") == std::string::npos && std::string(c.file).find(".JPG") == std::string::npos;
    ASSERT_EQ(Read(c.file, isTiff ? AsText(tiff) : Jpeg(tiff)), 1);
    EXPECT_EQ(TORVAEXIF::lSequenceNumber, 3);
    EXPECT_EQ(TORVAEXIF::lDirection, 2);
    // Despite its name, the flag is 1 for a big-endian "MM" file and 0 for an "II" file.
    EXPECT_EQ(TORVAEXIF::bLittleEndian, c.big ? 1 : 0);
    EXPECT_STREQ(TORVAEXIF::szTimeInformation, "2007:05:01 14:03:09");
  }
}

TEST_F(MakerNote, FilesThatDoNotCarryTheRecordGiveZero) {
  // Builds the good file with one change, so that a result of 0 can be put down to that change.
  const auto with = [](auto change) {
    NoteFields note;
    change(note);
    return Tiff(note);
  };
  const struct {
    const char* label;
    const char* file;
    std::string bytes;
  } cases[] = {
      {"APP0 before the EXIF block", "a.jpg", Jpeg(Tiff({}), 0xE0)},
      {"extension jpeg", "b.jpeg", Jpeg(Tiff({}))},
      {"extension tiff", "c.tiff", AsText(Tiff({}))},
      {"other name text", "d.jpg", Jpeg(with([](NoteFields& s) { s.name = "PANORAMA OTHER"; }))},
      {"other signature", "e.jpg", Jpeg(with([](NoteFields& s) { s.signature = "OTHER"; }))},
      {"version 1", "f.jpg", Jpeg(with([](NoteFields& s) { s.version = 1; }))},
      {"record of type 4", "g.jpg", Jpeg(with([](NoteFields& s) { s.recordType = 4; }))},
      {"no record", "h.jpg", Jpeg(with([](NoteFields& s) { s.withRecord = false; }))},
      {"no such file", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // An empty name marks the case without a file. It bypasses Read, which would create one.
    if (!*c.file) {
      EXPECT_EQ(TORVAEXIF::GetExifInformation((folder_ / "missing.jpg").c_str()), 0);
      continue;
    }
    EXPECT_EQ(Read(c.file, c.bytes), 0);
  }
}

// Every shorter copy of a good file ends inside some structure: it gives 0 and reads nothing
// beyond its end; offsets that point far outside do the same.
TEST_F(MakerNote, CutAndPointingOutsideTheFileGiveZero) {
  // 158 bytes, of which a type-1 record does not need the last 6. The longest cut tried is 150
  // bytes and ends inside the name text, two bytes short of its end.
  const std::string whole = Jpeg(Tiff({}));
  ASSERT_EQ(Read("whole.jpg", whole), 1);
  // The file ends with the two shorts a type-3 record would use and the end-of-image marker.
  for (size_t length = 0; length + 6 < whole.size(); length += 3)
    EXPECT_EQ(Read("cut.jpg", whole.substr(0, length)), 0) << length;

  std::vector<uint8_t> tiff = Tiff({});
  // In "II" order these bytes make the offset 0x7FFFFFF0, close to the largest signed 32-bit
  // value.
  tiff[4] = 0xF0, tiff[5] = 0xFF, tiff[6] = 0xFF, tiff[7] = 0x7F;  // first directory far away
  EXPECT_EQ(Read("far.tif", AsText(tiff)), 0);
}

TEST(MakerNoteExtension, TextAfterTheLastDot) {
  // A dot in a folder name does not count, with "/" or "\" as separator, nor does one that starts
  // the name. A final dot does count: the result is 1 with an empty text, so the text alone cannot
  // tell the two outcomes apart.
  const struct {
    const char* path;
    int32_t result;
    const char* extension;
  } cases[] = {
      {"/photos/a.b/IMG_1.jpg", 1, "jpg"},
      {"/photos/IMG_1.Tif", 1, "Tif"},
      {"C:\\x.y\\name", 0, ""},
      {"/photos/name", 0, ""},
      {".hidden", 0, ""},
      {"a.", 1, ""},
  };
  for (const auto& c : cases) {
    // Starts out filled to show that the buffer is also emptied when the result is 0.
    char extension[256] = "stale";
    EXPECT_EQ(TORVAEXIF::GetFileExt(c.path, extension), c.result) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
  }
}

}  // namespace
