/*
 * Checks property list values against their XML text in both directions, first in memory and then
 * through files. Good values are written and read back, or parsed from hand-written XML, and
 * compared with what is expected. Refused input is tried on the reader and on the writer, with the
 * output variable filled beforehand so that a change to it on failure shows. The file test runs
 * its steps in order in one scratch folder, each relying on what the earlier ones left there.
 */
#include "platform/mac/property_list.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::mac;
using namespace platform::mac::testing;

namespace {

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning void.
// After a failure it still returns a value, and the caller's comparison then runs on that.
PlistValue RoundTrip(const PlistValue& value) {
    std::string xml;
    EXPECT_TRUE(SerializePropertyList(value, xml));
    PlistValue back = PlistValue::String("unparsed");
    EXPECT_EQ(ParsePropertyList(xml, back), PlistError::None) << xml;
    return back;
}

}  // namespace

// The less obvious rows sit on edges of the format. An XML parser turns a bare CR or a CR LF pair
// into LF, so "one\r\ntwo\rthree\n" survives only if the writer escapes its CRs. The data lengths
// 0, 1, 2 and 200 cover base64 with no text, two padding signs, one, and a long run (200 = 66 x 3
// + 2, so one sign again).
TEST(PropertyList, EveryKindSurvivesARoundTrip) {
    const struct {
        const char* label;
        PlistValue value;
    } cases[] = {
        {"true", PlistValue::Boolean(true)},
        {"false", PlistValue::Boolean(false)},
        {"negative integer", PlistValue::Integer(-2147483648LL)},
        {"64-bit integer", PlistValue::Integer(INT64_MAX)},
        {"real", PlistValue::Real(0.1)},
        {"markup characters", PlistValue::String("a<b>&c \"q\" 'x'")},
        {"line breaks", PlistValue::String("one\r\ntwo\rthree\n")},
        {"leading spaces", PlistValue::String("  padded  ")},
        {"non-ASCII", PlistValue::String("パノラマ \xF0\x9F\x93\xB7 Zoë")},
        {"empty string", PlistValue::String("")},
        {"date", PlistValue::Date("2026-12-14T05:00:00Z")},
        {"empty data", PlistValue::Data({})},
        {"data of one byte", PlistValue::Data({0xFF})},
        {"data of two bytes", PlistValue::Data({0x00, 0x80})},
        {"long data", PlistValue::Data(PlistValue::Bytes(200, 0xA5))},
        {"empty array", PlistValue::MakeArray()},
        {"empty dictionary", PlistValue::MakeDictionary()},
        {"nesting",
         PlistValue::MakeDictionary(
             {{"list", PlistValue::MakeArray(
                           {PlistValue::Integer(1), PlistValue::String("two"),
                            PlistValue::MakeDictionary({{"k&y", PlistValue::Real(-3.5)}})})},
              {"", PlistValue::Boolean(true)}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(RoundTrip(c.value), c.value);
    }
}

// NaN is unequal even to itself, so it is tested with isnan instead of joining the table above.
TEST(PropertyList, SpecialRealsRoundTrip) {
    EXPECT_TRUE(std::isnan(*RoundTrip(PlistValue::Real(NAN)).asReal()));
    EXPECT_EQ(*RoundTrip(PlistValue::Real(-INFINITY)).asReal(), -INFINITY);
}

// Spaces around a number are skipped and 0x1F is read as hexadecimal: 1 x 16 + 15 = 31. The base64
// is split over indented lines: AAEC gives the bytes 0, 1, 2 and Aw== gives 3.
TEST(PropertyList, ReadsTheUsualInfoPlistForms) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n"
        "  <key>CFBundleName</key>\n  <string>Quillora</string>\n"
        "  <key>Groupmaximages</key><integer> 40 </integer>\n"
        "  <key>Mask</key><integer>0x1F</integer>\n"
        "  <key>EnableWarning</key><false/>\n"
        "  <key>Blob</key><data>\n    AAEC\n    Aw==\n  </data>\n"
        "</dict></plist>\n";
    PlistValue value;
    // Fatal on failure, since the lines below dereference what find returns.
    ASSERT_EQ(ParsePropertyList(xml, value), PlistError::None);
    EXPECT_EQ(*value.find("CFBundleName")->asString(), "Quillora");
    EXPECT_EQ(*value.find("Groupmaximages")->asInteger(), 40);
    EXPECT_EQ(*value.find("Mask")->asInteger(), 31);
    EXPECT_FALSE(*value.find("EnableWarning")->asBoolean());
    EXPECT_EQ(*value.find("Blob")->asData(), (PlistValue::Bytes{0, 1, 2, 3}));
    EXPECT_EQ(value.find("Absent"), nullptr);
}

// 9223372036854775808 is one more than INT64_MAX. "12abc" and "1.5x" start with a valid number, so
// a reader that stopped at the first bad character would wrongly accept them.
TEST(PropertyList, MalformedInputIsRefusedAndLeavesTheValue) {
    const struct {
        const char* label;
        std::string xml;
    } cases[] = {
        {"not XML", "just text"},
        {"truncated", "<plist><dict><key>a</key><string>b</string>"},
        {"wrong root", "<list><dict/></list>"},
        {"two top values", "<plist><dict/><dict/></plist>"},
        {"empty plist", "<plist></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"value without key", "<plist><dict><string>b</string></dict></plist>"},
        {"integer with letters", "<plist><integer>12abc</integer></plist>"},
        {"integer overflow", "<plist><integer>9223372036854775808</integer></plist>"},
        {"empty integer", "<plist><integer/></plist>"},
        {"real with letters", "<plist><real>1.5x</real></plist>"},
        {"bad base64", "<plist><data>AA*A</data></plist>"},
        {"unknown element", "<plist><dict><key>a</key><number>1</number></dict></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PlistValue value = PlistValue::String("kept");
        EXPECT_EQ(ParsePropertyList(c.xml, value), PlistError::Malformed);
        EXPECT_EQ(value, PlistValue::String("kept"));
    }
}

TEST(PropertyList, ExternalEntitiesAreNeverFetched) {
    ScratchFolder scratch;
    // The file has to exist, or the missing text would prove nothing about fetching.
    WriteText(scratch / "secret.txt", "SECRET");
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM \"file://" + scratch.path() +
        "/secret.txt\">]>\n<plist><string>a&x;b</string></plist>";
    PlistValue value;
    // Refusing the document and parsing it without the file's text both pass.
    if (ParsePropertyList(xml, value) == PlistError::None) {
        ASSERT_NE(value.asString(), nullptr);
        EXPECT_EQ(value.asString()->find("SECRET"), std::string::npos);
    }
}

// XML 1.0 allows no control characters below U+0020 except tab, LF and CR. Among the bad UTF-8, C0
// AF is a two-byte form of "/" (0x2F), ED A0 80 encodes the surrogate U+D800, and E3 81 lacks its
// third byte. The NUL case passes a length of 3, without which the string would end at "a".
TEST(PropertyList, TextXmlCannotCarryIsRefusedOnWrite) {
    const struct {
        const char* label;
        PlistValue value;
    } cases[] = {
        {"control character", PlistValue::String("a\x01"
                                                 "b")},
        {"NUL", PlistValue::String(std::string("a\0b", 3))},
        {"invalid UTF-8", PlistValue::String("\xC3\x28")},
        {"overlong UTF-8", PlistValue::String("\xC0\xAF")},
        {"surrogate in UTF-8", PlistValue::String("\xED\xA0\x80")},
        {"truncated UTF-8", PlistValue::String("ab\xE3\x81")},
        {"bad key", PlistValue::MakeDictionary({{"\x02", PlistValue::Integer(1)}})},
        {"nested bad text",
         PlistValue::MakeArray({PlistValue::String("ok"), PlistValue::String("\x1b[0m")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string xml = "before";
        EXPECT_FALSE(SerializePropertyList(c.value, xml));
        // In the nested case a good string precedes the bad one, so this also catches partial
        // output.
        EXPECT_EQ(xml, "before");
    }
}

TEST(PropertyList, FileWriteReplacesWholeAndFailureKeepsTheOldFile) {
    ScratchFolder scratch;
    const std::string path = scratch / "a.plist";
    const PlistValue first = PlistValue::MakeDictionary({{"n", PlistValue::Integer(1)}});
    ASSERT_TRUE(WritePropertyListFile(path, first));
    // The value is refused by the serializer, and the read below shows the first file still whole.
    EXPECT_FALSE(WritePropertyListFile(path, PlistValue::String("bad\x01")));
    PlistValue read;
    ASSERT_EQ(ReadPropertyListFile(path, read), PlistError::None);
    EXPECT_EQ(read, first);
    // Missing parent folders make the write fail.
    EXPECT_FALSE(WritePropertyListFile(scratch / "missing/folder/a.plist", first));
    EXPECT_EQ(ReadPropertyListFile(scratch / "none.plist", read), PlistError::Missing);
    // A folder exists but cannot be read as a file, which is reported apart from a missing path.
    EXPECT_EQ(ReadPropertyListFile(scratch.path(), read), PlistError::Unreadable);
    // No temporary file is left beside the target.
    EXPECT_EQ(FolderEntries(scratch.path()), std::vector<std::string>{"a.plist"});
}
