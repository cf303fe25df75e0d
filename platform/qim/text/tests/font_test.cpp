/*
 * Checks face lookup, font ids, measuring, drawing and eliding against the fonts installed on the
 * machine, so DejaVu and Liberation or their listed substitutes have to be present. Text is drawn
 * in black on a white in-memory bitmap, whose darkness then stands for glyph coverage. Expected
 * values are mostly relations, such as one font against another or drawn ink against measured ink,
 * so the tests do not depend on exact font metrics.
 */
#include "qim/text/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qim/text/elide.h"
#include "qim/text/face.h"
#include "qim/text/font_ids.h"

namespace qim::text {
namespace {

using draw::Canvas;
using draw::Colour;
using draw::PixelFormat;
using draw::Surface;

// Owns the pixels that its surface points into. Members are initialised in declaration order, so
// pixels must stay before surface, and surface before canvas. A copy's surface would still point
// at the original's buffer, so pass it by reference.
struct Bitmap {
  Bitmap(int32_t w, int32_t h, PixelFormat format = PixelFormat::kRgba32)
      : pixels(size_t(w) * h * Surface::BytesPerPixel(format)),
        surface{pixels.data(), w, h, ptrdiff_t(w) * Surface::BytesPerPixel(format), format},
        canvas(surface) {
    canvas.Clear({255, 255, 255, 255});
  }
  // Darkness of a pixel, 0 (white) .. 255 (black).
  int Dark(int32_t x, int32_t y) const { return 255 - canvas.GetPixel(x, y).g; }
  // Bounds of the inked pixels and the coverage-weighted mean x.
  Rect InkBounds(double* meanX = nullptr) const {
    Rect r{};
    double sum = 0, weighted = 0;
    for (int32_t y = 0; y < surface.height; ++y) {
      for (int32_t x = 0; x < surface.width; ++x) {
        const int d = Dark(x, y);
        if (!d) continue;
        // Right and bottom are exclusive: a single dark pixel at (5, 3) gives the box 5, 3, 6, 4.
        r = r.Union({x, y, x + 1, y + 1});
        sum += d;
        // Weighs pixel centres: darkness 100 at x 5 and 300 at x 6 give (550 + 1950) / 400 = 6.25.
        // This lets a test see movements smaller than a pixel.
        weighted += d * (x + 0.5);
      }
    }
    if (meanX) *meanX = sum ? weighted / sum : 0;
    return r;
  }
  std::vector<uint8_t> pixels;
  Surface surface;
  Canvas canvas;
};

TEST(FaceTest, DefaultFamilyIsInstalledAndListed) {
  bool exact = false;
  const FaceInfo face = FindFace({}, &exact);
  ASSERT_TRUE(face.IsValid());
  EXPECT_TRUE(exact);
  EXPECT_TRUE(SameFamily(face.family, kDefaultFamily));
  const auto families = ListFamilies();
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  EXPECT_NE(std::find(families.begin(), families.end(), kDefaultFamily), families.end());
}

TEST(FaceTest, MissingFamiliesFallBackToTheDefaultFace) {
  for (const char* family : {"No Such Family Qz", "Times Roman", ""}) {
    bool exact = true;
    const FaceInfo face = FindFace({family, false, false}, &exact);
    ASSERT_TRUE(face.IsValid()) << family;
    // An empty family only has to give some valid face; which one, and whether it counts as exact,
    // is left open.
    if (std::string(family).empty()) continue;
    // "Times Roman" may have a real match on some machines, so the default family is demanded only
    // when the lookup reports no exact match. The made-up name is checked for that report
    // separately below.
    if (!exact) {
      EXPECT_TRUE(SameFamily(face.family, kDefaultFamily)) << family << " -> " << face.family;
    }
  }
  bool exact = true;
  FindFace({"No Such Family Qz", false, false}, &exact);
  EXPECT_FALSE(exact);
}

TEST(FaceTest, BoldRequestFindsTheBoldFile) {
  const FaceInfo regular = FindFace({kDefaultFamily, false, false});
  const FaceInfo bold = FindFace({kDefaultFamily, true, false});
  EXPECT_FALSE(regular.bold);
  EXPECT_TRUE(bold.bold);
  // Different paths show that the bold face is a file of its own, not the regular one with a flag
  // set.
  EXPECT_NE(regular.path, bold.path);
}

TEST(FaceTest, FamilyNamesCompareWithoutCaseSpacesOrHyphens) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"DejaVu Sans", "dejavusans", true},
               {"DejaVu-Sans", "DEJAVU SANS", true},
               {"DejaVu Sans", "DejaVu Sans Mono", false},
               {"", "", true},
               {"Arial", "", false}};
  for (const auto& c : cases) EXPECT_EQ(SameFamily(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// True when `family` is one of the "|"-separated families: which metric-compatible face stands
// in for Times or Arial depends on the fonts installed (Liberation, or URW's Nimbus with
// Ghostscript), and fontconfig's own preference decides.
bool OneOfFamilies(const std::string& family, const std::string& choices) {
  size_t start = 0;
  for (;;) {
    const size_t bar = choices.find('|', start);
    // For the last choice bar is npos, so the count is huge and substr stops at the end of the
    // string. In "Liberation Sans|Nimbus Sans" the first piece is characters 0 to 14 and the
    // second starts at 16.
    if (SameFamily(family, choices.substr(start, bar - start))) return true;
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

TEST(FaceTest, NamesResolveToInstalledFacesOrToNothing) {
  const struct {
    const char* name;
    const char* family;  // "|" between choices; empty: nothing installed answers to the name
    bool bold, italic;
  } cases[] = {
      {"DejaVu Sans", "DejaVu Sans", false, false},
      {"dejavu serif", "DejaVu Serif", false, false},
      {"Arial", "Liberation Sans|Nimbus Sans", false, false},  // metric-compatible substitute
      {"Times New Roman", "Liberation Serif|Nimbus Roman", false, false},
      {"Times Roman", "Liberation Serif|Nimbus Roman", false, false},  // family "Times", style "Roman"
      {"Arial Bold Italic", "Liberation Sans|Nimbus Sans", true, true},
      {"DejaVu Sans Bold", "DejaVu Sans", true, false},  // a full name
      {"DejaVu Serif Italic", "DejaVu Serif", false, true},
      {"NoSuchFace", "", false, false},
      {"No Such Face Roman", "", false, false},
      {"", "", false, false},
  };
  for (const auto& c : cases) {
    const FaceInfo face = FindNamedFace(c.name);
    // An empty family in the table means the lookup must fail rather than fall back to the default
    // face, unlike FindFace.
    if (!*c.family) {
      EXPECT_FALSE(face.IsValid()) << c.name << " -> " << face.family;
      continue;
    }
    ASSERT_TRUE(face.IsValid()) << c.name;
    EXPECT_TRUE(OneOfFamilies(face.family, c.family)) << c.name << " -> " << face.family;
    EXPECT_EQ(face.bold, c.bold) << c.name;
    EXPECT_EQ(face.italic, c.italic) << c.name;
  }
}

TEST(FaceTest, FontIdsNameOneFaceEach) {
  const FaceInfo sans = FindFace({"DejaVu Sans", false, false});
  const FaceInfo serif = FindFace({"DejaVu Serif", false, false});
  const uint32_t sansId = FontIdOf(sans);
  EXPECT_NE(sansId, 0u);
  EXPECT_EQ(FontIdOf(sans), sansId);
  EXPECT_NE(FontIdOf(serif), sansId);
  EXPECT_EQ(FaceOfFontId(sansId).path, sans.path);
  EXPECT_EQ(FontIdOf(FaceInfo{}), 0u);
  EXPECT_FALSE(FaceOfFontId(0).IsValid());
  // Ids count up from 1, so a number this large lies far beyond the registered faces and must give
  // an invalid face.
  EXPECT_FALSE(FaceOfFontId(0x7FFFFFFF).IsValid());
  EXPECT_EQ(FindFontIdByName("NoSuchFace"), 0u);
  // Both routes must end at one id, because a name lookup registers its face under the same path
  // and index as FontIdOf.
  EXPECT_EQ(FindFontIdByName("Arial"), FontIdOf(FindNamedFace("Arial")));
  EXPECT_EQ(FindFontIdByName("Arial"), FindFontIdByName("Arial"));
}

TEST(FontTest, MetricsGrowWithSize) {
  // Starting from zero makes the first pass check that even a one-pixel font has positive metrics.
  // The step from 12 to 12.25 fails if sizes are rounded to whole pixels.
  double lastAscent = 0, lastDescent = 0, lastAdvance = 0, lastInk = 0;
  for (double size : {1.0, 2.0, 5.5, 8.0, 12.0, 12.25, 24.0, 36.0, 72.0, 144.0, 400.0}) {
    Font font({"DejaVu Serif", false, false}, size);
    ASSERT_TRUE(font.IsValid());
    const RunMetrics m = font.Measure(u"Title");
    EXPECT_GT(font.Ascent(), lastAscent) << size;
    EXPECT_GT(font.Descent(), lastDescent) << size;
    EXPECT_GT(m.advance, lastAdvance) << size;
    EXPECT_GT(m.ink.Height(), lastInk) << size;
    lastAscent = font.Ascent(), lastDescent = font.Descent(), lastAdvance = m.advance, lastInk = m.ink.Height();
  }
}

TEST(FontTest, UnusableSizesMakeAFontThatDoesNothing) {
  // NaN needs its own case: it compares false with everything, so a plain "size <= 0" test would
  // let it through.
  for (double size : {0.0, -3.0, std::nan("")}) {
    Font font({}, size);
    EXPECT_FALSE(font.IsValid());
    EXPECT_EQ(font.Advance(u"abc"), 0);
    Bitmap b(8, 8);
    font.Draw(b.canvas, 0, 6, u"abc", {0, 0, 0, 255});
    EXPECT_EQ(b.InkBounds(), Rect{});
  }
}

TEST(FontTest, ControlCharactersTakeNoRoom) {
  Font font({}, 36);
  const RunMetrics plain = font.Measure(u"Title");
  // Carriage returns and line feeds are skipped before glyph lookup; otherwise each could add the
  // width of a missing-character box.
  const RunMetrics breaks = font.Measure(u"Title\r\n\r\n");
  EXPECT_DOUBLE_EQ(plain.advance, breaks.advance);
  EXPECT_DOUBLE_EQ(plain.ink.right, breaks.ink.right);
  EXPECT_EQ(font.Measure(u"").advance, 0);
  // A space has an advance but no outline, so it moves the pen and leaves the ink box empty.
  EXPECT_EQ(font.Measure(u" ").ink.Width(), 0);
  EXPECT_GT(font.Measure(u" ").advance, 0);
}

TEST(FontTest, TypographicBoxSpansAdvanceAndLineHeight) {
  Font font({}, 20);
  const RunMetrics m = font.Measure(u"Ag");
  EXPECT_EQ(m.typographic.left, 0);
  EXPECT_DOUBLE_EQ(m.typographic.right, m.advance);
  EXPECT_DOUBLE_EQ(m.typographic.Height(), font.LineHeight());
  EXPECT_LT(m.ink.top, 0);     // "A" rises above the baseline
  EXPECT_GT(m.ink.bottom, 0);  // "g" descends below it
}

TEST(FontTest, DrawnInkMatchesMeasuredInk) {
  Font font({}, 24);
  Bitmap b(120, 40);
  font.Draw(b.canvas, 10, 30, u"Hello", {0, 0, 0, 255});
  const RunMetrics m = font.Measure(u"Hello");
  const Rect ink = b.InkBounds();
  // One pixel of tolerance covers the quarter-pixel rounding of the pen and the spread of partly
  // covered edges to whole pixels.
  EXPECT_NEAR(ink.left, 10 + m.ink.left, 1.0);
  EXPECT_NEAR(ink.right, 10 + m.ink.right, 1.0);
  EXPECT_NEAR(ink.top, 30 + m.ink.top, 1.0);
  EXPECT_NEAR(ink.bottom, 30 + m.ink.bottom, 1.0);
}

TEST(FontTest, SubPixelPositionsMoveTheInk) {
  Font font({}, 16);
  // Negative means no earlier position yet, so the first pass only records its mean.
  double previous = -1;
  for (double dx : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    Bitmap b(40, 24);
    font.Draw(b.canvas, 5 + dx, 18, u"l", {0, 0, 0, 255});
    double mean = 0;
    b.InkBounds(&mean);
    if (previous >= 0) {
      // Each step of 0.25 selects the next pre-shifted image, and 1.0 returns to the unshifted one
      // a whole pixel further on. Comparing box edges would miss this, since they move in whole
      // pixels.
      EXPECT_NEAR(mean - previous, 0.25, 0.12) << dx;
    }
    previous = mean;
  }
}

TEST(FontTest, DrawsAntiAliasedIntoEveryFormat) {
  for (PixelFormat format : {PixelFormat::kRgba32, PixelFormat::kArgb32, PixelFormat::kGray8}) {
    Font font({}, 30);
    Bitmap b(60, 40, format);
    // The pen is rounded to 4.25, so the glyph is rendered at sub-step 1 rather than on a whole
    // pixel.
    font.Draw(b.canvas, 4.3, 32, u"O", {0, 0, 0, 255});
    int full = 0, partial = 0;
    for (int32_t y = 0; y < 40; ++y) {
      for (int32_t x = 0; x < 60; ++x) {
        const int d = b.Dark(x, y);
        // Solid strokes count as full and curved edges as partial; both must occur, which rules
        // out plain black-and-white rendering as well as faint output.
        full += d >= 250;
        partial += d > 5 && d < 250;
      }
    }
    EXPECT_GT(full, 20) << int(format);
    EXPECT_GT(partial, 10) << int(format);
  }
}

TEST(FontTest, DrawingHonoursTheClip) {
  Font font({}, 30);
  Bitmap b(80, 40);
  b.canvas.SetClip({0, 0, 20, 40});
  font.Draw(b.canvas, 2, 32, u"WWWW", {0, 0, 0, 255});
  const Rect ink = b.InkBounds();
  EXPECT_FALSE(ink.IsEmpty());
  // The ink's right edge is exclusive, so 20 means that column 19 is the last one touched.
  EXPECT_LE(ink.right, 20);
}

TEST(FontTest, CharactersMissingFromTheFaceComeFromAnotherFace) {
  // The grinning face is in DejaVu Sans but not in DejaVu Serif.
  const std::u16string grin = u"\U0001F600";
  Font serif({"DejaVu Serif", false, false}, 30);
  Font sans({"DejaVu Sans", false, false}, 30);
  ASSERT_TRUE(SameFamily(serif.GetFace().family, "DejaVu Serif"));
  // Equal advances show that the fall-back was opened at the same pixel size and in the same face
  // as the font that has the character itself.
  EXPECT_DOUBLE_EQ(serif.Advance(grin), sans.Advance(grin));
  EXPECT_DOUBLE_EQ(serif.Measure(grin).ink.right, sans.Measure(grin).ink.right);
  // Text around it stays in the requested face.
  EXPECT_DOUBLE_EQ(serif.Advance(u"a" + grin), serif.Advance(u"a") + sans.Advance(grin));
}

TEST(FontTest, RunsReportTheTallestFaceTheirCharactersComeFrom) {
  Font font({"Liberation Sans", false, false}, 40);
  const RunMetrics plain = font.Measure(u"Title");
  EXPECT_DOUBLE_EQ(plain.ascent, font.Ascent());
  EXPECT_DOUBLE_EQ(plain.descent, font.Descent());
  // An empty run still reports the requested face's height, so a blank line keeps its room.
  EXPECT_DOUBLE_EQ(font.Measure(u"").ascent, font.Ascent());
  // Liberation Sans lacks the grinning face; the face that has it is taller.
  const std::u16string grin = u"\U0001F600";
  const RunMetrics mixed = font.Measure(u"T" + grin);
  // Opens directly the face that Measure falls back to, as both ask FindFaceFor with the same
  // character and style.
  Font other(FindFaceFor(0x1F600, {"Liberation Sans", false, false}), {}, 40);
  ASSERT_TRUE(other.IsValid());
  // Ascent and descent are raised separately, so the two maxima may come from different faces.
  EXPECT_DOUBLE_EQ(mixed.ascent, std::max(font.Ascent(), other.Ascent()));
  EXPECT_DOUBLE_EQ(mixed.descent, std::max(font.Descent(), other.Descent()));
  EXPECT_GT(mixed.ascent + mixed.descent, font.LineHeight());
}

TEST(FontTest, UnpairedSurrogatesDrawAsReplacementCharacters) {
  Font font({}, 20);
  // Covers a high half at the end of the run and, next, a low half with nothing before it. The "a"
  // after the low half must survive, so only one unit may be consumed.
  EXPECT_DOUBLE_EQ(font.Advance(std::u16string(1, char16_t(0xD800))), font.Advance(u"\uFFFD"));
  EXPECT_DOUBLE_EQ(font.Advance(std::u16string(1, char16_t(0xDC00)) + u"a"), font.Advance(u"\uFFFDa"));
}

TEST(FontTest, SyntheticStylesWhenTheFileHasNone) {
  // All three fonts share this upright file, so the bold and italic differences can only come from
  // the outline changes made in Load.
  const FaceInfo file = FindFace({"DejaVu Serif", false, false});
  Font upright(file, {"DejaVu Serif", false, false}, 40);
  Font italic(file, {"DejaVu Serif", false, true}, 40);
  Font bold(file, {"DejaVu Serif", true, false}, 40);
  EXPECT_GT(bold.Advance(u"l"), upright.Advance(u"l"));
  const RunMetrics u = upright.Measure(u"l"), i = italic.Measure(u"l");
  // Slanting pushes the top of the "l" to the right; at 40 pixels the lean exceeds two pixels,
  // well beyond rounding.
  EXPECT_GT(i.ink.right, u.ink.right + 2);
}

TEST(ElideTest, ShortensToTheWidthWithAnEllipsis) {
  Font font({}, 12);
  const std::u16string text = u"A rather long status line";
  const double full = font.Advance(text);
  EXPECT_EQ(Elide(font, text, full), text);
  const std::u16string cut = Elide(font, text, full / 2);
  ASSERT_FALSE(cut.empty());
  EXPECT_EQ(cut.back(), u'\u2026');
  EXPECT_LE(font.Advance(cut), full / 2);
  // Guards against cutting too much: the unused room must be less than a "W" and an "r" together,
  // so an ellipsis alone would fail.
  EXPECT_GT(font.Advance(cut + u"r"), full / 2 - font.Advance(u"W"));
  EXPECT_EQ(Elide(font, text, font.Advance(u"\u2026")), u"\u2026");
  // One pixel cannot hold even the ellipsis, so nothing is returned rather than something too
  // wide.
  EXPECT_EQ(Elide(font, text, 1), u"");
}

TEST(ElideTest, NeverSplitsASurrogatePair) {
  Font font({}, 12);
  const std::u16string text = u"ab\U0001F600\U0001F600\U0001F600";
  // Stepping a pixel at a time puts the cut at many places, including widths that end partway
  // through an emoji.
  for (double w = 1; w < font.Advance(text); w += 1) {
    const std::u16string cut = Elide(font, text, w);
    for (size_t i = 0; i < cut.size(); ++i) {
      if (cut[i] >= 0xD800 && cut[i] <= 0xDBFF) {
        // Asserted rather than expected, because the next check reads cut[i + 1].
        ASSERT_LT(i + 1, cut.size());
        EXPECT_TRUE(cut[i + 1] >= 0xDC00 && cut[i + 1] <= 0xDFFF);
      }
    }
  }
}

}  // namespace
}  // namespace qim::text
