/*
 * Converts sample texts between UTF-16 and UTF-8 in both directions through three kinds of
 * function: those returning the buffer, those returning 1 or 0, and those returning an allocated
 * copy. Text that does not fit or is malformed must give null or 0 and not a shortened result.
 * Zov_UTF8ToUnicode differs from the others in writing no closing zero, which changes both how its
 * result is read and which capacity is enough.
 */
#include "app/shared/zov_utf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// wide and narrow spell the same text, so one row serves both directions.
struct Sample {
    const char* name;
    const char16_t* wide;
    const char* narrow;
};

// Photo folder names as users write them; the UTF-8 is up to 3 bytes a unit.
const Sample kSamples[] = {
    {"ascii", u"/Pictures/Trip", "/Pictures/Trip"},
    {"accents", u"/Bilder/\u00C9t\u00E9", "/Bilder/\xC3\x89t\xC3\xA9"},
    {"cjk", u"/\u5199\u771F", "/\xE5\x86\x99\xE7\x9C\x9F"},
    {"surrogate pair", u"/\U0001F4F7", "/\xF0\x9F\x93\xB7"},
    {"empty", u"", ""},
};

TEST(ZovUtf, ConversionsIntoBuffers) {
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.name);
        char narrow[64];
        EXPECT_EQ(unichar_to_utf8(s.wide, narrow, sizeof narrow), narrow);
        EXPECT_STREQ(narrow, s.narrow);
        EXPECT_EQ(Zov_UnicodeToUTF8(s.wide, narrow, sizeof narrow), 1);
        EXPECT_STREQ(narrow, s.narrow);

        char16_t wide[32];
        EXPECT_EQ(utf8_to_unichar(s.narrow, wide, 32), wide);
        EXPECT_EQ(std::u16string(wide), s.wide);

        char16_t unterminated[32];
        // With the buffer filled beforehand, a zero written behind the text would be noticed. The
        // length has to come from the expected text.
        std::fill(std::begin(unterminated), std::end(unterminated), u'#');
        EXPECT_EQ(Zov_UTF8ToUnicode(s.narrow, unterminated, 32), 1);
        const std::size_t units = std::char_traits<char16_t>::length(s.wide);
        EXPECT_EQ(std::u16string(unterminated, units), s.wide);
        EXPECT_EQ(unterminated[units], u'#');  // no zero written
    }
}

TEST(ZovUtf, ResultsThatDoNotFitAreRefusedNotCut) {
    // Non-ASCII text needs more than 2 bytes a unit.
    const char16_t* wide = u"\u5199\u771F";  // 6 bytes of UTF-8
    char narrow[7];
    // Two characters of 3 bytes and the zero need 7 bytes: capacity 6 is refused and 7 works. The
    // refusal leaves an empty string behind.
    EXPECT_EQ(unichar_to_utf8(wide, narrow, 6), nullptr);
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(Zov_UnicodeToUTF8(wide, narrow, 6), 0);
    EXPECT_EQ(unichar_to_utf8(wide, narrow, 7), narrow);

    char16_t units[3];
    // "abc" needs a fourth unit for its zero and is refused at 3. The form without a zero accepts
    // the same text and capacity at the end of this test.
    EXPECT_EQ(utf8_to_unichar("abc", units, 3), nullptr);
    EXPECT_EQ(units[0], 0);
    EXPECT_EQ(utf8_to_unichar("ab", units, 3), units);
    std::fill(std::begin(units), std::end(units), u'#');
    EXPECT_EQ(Zov_UTF8ToUnicode("abcd", units, 3), 0);
    EXPECT_EQ(units[0], u'#');  // nothing written
    EXPECT_EQ(Zov_UTF8ToUnicode("abc", units, 3), 1);
}

TEST(ZovUtf, UnreadableTextIsRefused) {
    char narrow[16] = "x";
    char16_t wide[16] = u"x";
    // 0xD800 is the first half of a surrogate pair and has no second half here, so it has no UTF-8
    // form.
    const char16_t lone[] = {u'a', 0xD800, 0};
    EXPECT_EQ(unichar_to_utf8(lone, narrow, 16), nullptr);
    EXPECT_EQ(unichar_to_utf8(nullptr, narrow, 16), nullptr);
    EXPECT_EQ(Zov_UnicodeToUTF8(u"a", nullptr, 16), 0);
    // The byte 0xC0 never occurs in valid UTF-8; it could only begin an overlong sequence.
    EXPECT_EQ(utf8_to_unichar("\xC0\xAF", wide, 16), nullptr);
    EXPECT_EQ(utf8_to_unichar(nullptr, wide, 16), nullptr);
    // These bytes would encode the surrogate 0xD800, which UTF-8 forbids.
    EXPECT_EQ(Zov_UTF8ToUnicode("\xED\xA0\x80", wide, 16), 0);
    EXPECT_EQ(Zov_UTF8ToUnicode(nullptr, wide, 16), 0);
    EXPECT_EQ(W2ACopy(lone), nullptr);
    EXPECT_EQ(W2ACopy(nullptr), nullptr);
    EXPECT_EQ(A2WCopy("\xFF"), nullptr);
    EXPECT_EQ(A2WCopy(nullptr), nullptr);
}

// The allocated copies are released with free, so the default deleter of unique_ptr, which calls
// delete, would not match.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

TEST(ZovUtf, AllocatedCopies) {
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.name);
        std::unique_ptr<char, FreeDeleter> narrow(W2ACopy(s.wide));
        ASSERT_NE(narrow, nullptr);
        EXPECT_STREQ(narrow.get(), s.narrow);
        std::unique_ptr<char16_t, FreeDeleter> wide(A2WCopy(s.narrow));
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::u16string(wide.get()), s.wide);
    }
    // A long CJK text needs 3 bytes a unit: beyond 2049 and beyond 2 x units + 1.
    const std::u16string longText(1500, u'\u5199');
    // 1500 units of 3 bytes make 4500 bytes, where a guess of two bytes a unit would reserve only
    // 3001.
    std::unique_ptr<char, FreeDeleter> narrow(W2ACopy(longText.c_str()));
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::strlen(narrow.get()), 4500u);
}

}  // namespace
