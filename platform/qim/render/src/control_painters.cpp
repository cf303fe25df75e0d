// Painters of the toolkit's own controls.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "painter_registry.h"
#include "qim/button.h"
#include "qim/combo_box.h"
#include "qim/global_values.h"
#include "qim/panel.h"
#include "qim/progress_bar.h"
#include "qim/radio.h"
#include "qim/render/renderer.h"
#include "qim/render/wrapped_text.h"
#include "qim/scroll_bar.h"
#include "qim/splitter.h"
#include "qim/text_controls.h"

namespace qim::render {
namespace {

using draw::Colour;

// Scales the colour's own alpha, rounding down: alpha 200 at opacity 128 gives 25600 / 255 = 100.
// Opacity 255 leaves the colour as it was.
Colour WithOpacity(Colour c, uint8_t opacity) {
  return {c.r, c.g, c.b, uint8_t(c.a * opacity / 255)};
}

Rect Inset(const Rect& r, int32_t by) {
  return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// A framed field (edit boxes, combo boxes): white inside, border by state.
void Field(PaintContext& c, const Element& e, const Rect& box) {
  const bool enabled = c.IsEnabled(e);
  c.canvas.FillRect(box, enabled ? c.theme.field : c.theme.faceDisabled);
  const bool focused = GetFocus() == &e;
  // The disabled border wins over the focus colour, and focus wins over the plain border.
  c.canvas.FrameRect(box, !enabled ? c.theme.borderDisabled : focused ? c.theme.accent : c.theme.border);
  if (focused) c.canvas.FrameRect(Inset(box, 1), WithOpacity(c.theme.accent, 96));
}

void PaintPanel(PaintContext& c, Element& e, const Rect& box) {
  // A look replaces the default painting altogether: a root panel whose look has just a border
  // gets no window background here.
  const Look* look = c.renderer.GetLook(e);
  if (!look) {
    // A root panel is the window's background; nested panels are see-through, except the
    // rubber band an album shows while the user drags across it.
    if (!e.GetParent()) c.canvas.FillRect(box, c.theme.window);
    // The rubber band is known by this name alone, so the panel that serves as one must carry
    // exactly this name.
    if (e.GetName() == "viewMarquee") {
      c.canvas.FillRect(box, {c.theme.accent.r, c.theme.accent.g, c.theme.accent.b, 48});
      c.canvas.FrameRect(box, c.theme.accent);
    }
    return;
  }
  if (look->hasFill) c.canvas.FillRect(box, WithOpacity(look->fill, look->opacity));
  if (look->hasBorder) c.canvas.FrameRect(box, WithOpacity(look->border, look->opacity));
}

void PaintButton(PaintContext& c, Element& e, const Rect& box) {
  auto& button = static_cast<Button&>(e);
  // Being disabled hides the other states: pressed, hover and default all count as false, so a
  // disabled button looks the same whatever else holds.
  const bool enabled = c.IsEnabled(e);
  const bool pressed = enabled && button.IsPressed();
  const bool hover = enabled && c.IsHover(e);
  const bool isDefault = enabled && c.renderer.GetDefaultButton() == &e;
  const Colour face = !enabled  ? c.theme.faceDisabled
                      : pressed ? c.theme.facePressed
                      : hover   ? c.theme.faceHover
                                : c.theme.face;
  // The outermost pixel is left to the frame drawn below.
  c.canvas.FillRect(Inset(box, 1), face);
  // The default button keeps its own border colour under the mouse, and gets a second ring below,
  // so hovering shows there in the face alone.
  const Colour border = !enabled           ? c.theme.borderDisabled
                        : isDefault        ? c.theme.borderDefault
                        : hover || pressed ? c.theme.borderHover
                                           : c.theme.border;
  c.canvas.FrameRect(box, border);
  if (isDefault) c.canvas.FrameRect(Inset(box, 1), border);
  // The label moves one pixel right and down while the button is held, which makes it look pushed
  // in.
  const Rect label = pressed ? box.Offset(1, 1) : box;
  c.Text(Inset(label, 3), e.GetText(), TextAlign::kCentre, c.TextColour(e), true);
}

// The square or circle of a check box or radio button, and the label beside it.
Rect MarkBox(const Rect& box) {
  // The mark is at most 13 pixels and shrinks with a smaller box. A box 100 by 20 at the origin
  // gives the mark {1, 3, 14, 16}.
  const int32_t side = std::min({13, box.right - box.left, box.bottom - box.top});
  const int32_t top = box.top + (box.bottom - box.top - side) / 2;
  // A box no wider than it is tall is taken to have no room for a label, so the mark is centred;
  // otherwise it sits one pixel from the left edge.
  const int32_t left =
      box.right - box.left <= box.bottom - box.top ? box.left + (box.right - box.left - side) / 2 : box.left + 1;
  return {left, top, left + side, top + side};
}

void Label(PaintContext& c, Element& e, const Rect& box, const Rect& mark) {
  if (e.GetText().empty()) return;
  // The label takes the full height of the box, so that its text is centred on the same line as
  // the mark.
  c.Text({mark.right + 5, box.top, box.right, box.bottom}, e.GetText(), TextAlign::kLeft, c.TextColour(e), true);
}

void PaintCheckBox(PaintContext& c, Element& e, const Rect& box) {
  auto& check = static_cast<CheckBox&>(e);
  const bool enabled = c.IsEnabled(e);
  const Rect mark = MarkBox(box);
  const bool on = check.GetCheck();
  const bool pressed = enabled && check.IsPressed();
  // A checked box that is disabled falls through to the field colour, since pressed needs the
  // enabled state too. Its tick is then drawn in the disabled text colour, which shows on that
  // lighter ground.
  c.canvas.FillRect(mark, on && enabled ? c.theme.accent : pressed ? c.theme.facePressed : c.theme.field);
  c.canvas.FrameRect(mark, !enabled       ? c.theme.borderDisabled
                           : on           ? c.theme.accent
                           : c.IsHover(e) ? c.theme.borderHover
                                          : c.theme.border);
  if (on) {
    const Colour tick = enabled ? c.theme.accentText : c.theme.disabledText;
    const int32_t s = mark.right - mark.left;
    // The tick's three points are set on a 13-pixel grid and scaled to the mark. With a full-size
    // mark at (1, 3) they are (4, 9), (6, 12) and (11, 6).
    const Point a{mark.left + s * 3 / 13, mark.top + s * 6 / 13}, b{mark.left + s * 5 / 13, mark.top + s * 9 / 13},
        d{mark.left + s * 10 / 13, mark.top + s * 3 / 13};
    // The line is drawn twice, one pixel apart, to make it two pixels thick.
    for (int32_t dy = 0; dy < 2; ++dy) {
      const Point p[] = {{a.x, a.y + dy}, {b.x, b.y + dy}, {d.x, d.y + dy}};
      c.canvas.Polyline(p, tick);
    }
  }
  Label(c, e, box, mark);
}

void PaintRadio(PaintContext& c, Element& e, const Rect& box) {
  auto& radio = static_cast<RadioButton&>(e);
  const bool enabled = c.IsEnabled(e);
  const Rect mark = MarkBox(box);
  const double r = (mark.right - mark.left) / 2.0;
  const double cx = mark.left + r, cy = mark.top + r;
  const bool on = radio.GetCheck();
  // The ring is made of discs laid over each other, so their order matters: this one is the
  // border, and the next, one pixel smaller in radius, covers all but its rim. For a 13-pixel mark
  // the radii are 6.5, 5.5 and, for the dot, 2.6.
  c.Disc(cx, cy, r,
         !enabled       ? c.theme.borderDisabled
         : on           ? c.theme.accent
         : c.IsHover(e) ? c.theme.borderHover
                        : c.theme.border);
  c.Disc(cx, cy, r - 1, on && enabled ? c.theme.accent : radio.IsPressed() ? c.theme.facePressed : c.theme.field);
  if (on) c.Disc(cx, cy, r * 0.4, enabled ? c.theme.accentText : c.theme.disabledText);
  Label(c, e, box, mark);
}

void PaintStaticText(PaintContext& c, Element& e, const Rect& box) {
  const Look* look = c.renderer.GetLook(e);
  if (look && look->hasFill) c.canvas.FillRect(box, WithOpacity(look->fill, look->opacity));
  if (look && look->hasBorder) c.canvas.FrameRect(box, WithOpacity(look->border, look->opacity));
  const TextAlign align = look ? look->align : TextAlign::kLeft;
  const text::Font& font = c.Font();
  const std::u16string& text = e.GetText();
  const double lineHeight = font.LineHeight();
  const bool tall = box.bottom - box.top >= 2 * lineHeight;
  // Text that fits on one line goes this way even in a tall box, and is then centred vertically.
  // Wrapping needs room for two lines, and either a line break or a text too wide for the box.
  if (!tall || (text.find(u'\n') == std::u16string::npos && font.Advance(text) <= box.right - box.left)) {
    c.Text(box, text, align, c.TextColour(e), e.HasEllipsis());
    return;
  }
  // A box of two lines or more shows a long text as lines from its top.
  const auto step = int32_t(std::ceil(lineHeight));
  int32_t y = box.top;
  for (const std::u16string& line : WrapLines(font, text, box.right - box.left)) {
    // A line that would not fit whole is left out. With a step of 15 in a box 40 high, lines start
    // at 0 and 15; the third would end at 45 and is dropped.
    if (y + step > box.bottom) break;
    c.Text({box.left, y, box.right, y + step}, line, align, c.TextColour(e), e.HasEllipsis());
    y += step;
  }
}

void PaintEditBox(PaintContext& c, Element& e, const Rect& box) {
  auto& edit = static_cast<EditBox&>(e);
  Field(c, e, box);
  const Rect inner{box.left + 4, box.top + 2, box.right - 4, box.bottom - 2};
  const std::u16string& text = e.GetText();
  const text::Font& font = c.Font();
  const bool focused = GetFocus() == &e;
  // Both ends are brought into the text before the cast, because a negative position would turn
  // into a huge size_t.
  const auto start = size_t(std::clamp<int32_t>(edit.GetSelectionStart(), 0, int32_t(text.size())));
  const auto end = size_t(std::clamp<int32_t>(edit.GetSelectionEnd(), 0, int32_t(text.size())));
  // A selection can run backwards, so the two ends are put in order for drawing: start 5 and end 2
  // give the range 2 to 5. The caret further down uses the end itself.
  const auto [from, to] = std::minmax(start, end);
  const double textTop = std::floor(box.top + (box.bottom - box.top - font.LineHeight()) / 2);
  // Kept to be put back after each narrowed step; without that, later drawing would stay cut to
  // the inner area.
  const Rect clip = c.canvas.GetClip();
  c.canvas.SetClip(clip.Intersect(inner));
  if (from < to) {
    const auto x0 = int32_t(std::floor(inner.left + font.Advance(std::u16string_view(text).substr(0, from))));
    // The left edge is rounded down and the right edge up, so the highlight covers characters that
    // begin or end inside a pixel: 14.4 to 24.2 becomes 14 to 25.
    const auto x1 = int32_t(std::ceil(inner.left + font.Advance(std::u16string_view(text).substr(0, to))));
    c.canvas.FillRect({x0, int32_t(textTop), x1, int32_t(std::ceil(textTop + font.LineHeight()))},
                      focused ? c.theme.accent : c.theme.inactiveSelection);
  }
  c.canvas.SetClip(clip);
  c.Text(inner, text, TextAlign::kLeft, c.TextColour(e));
  if (from < to && focused) {
    // The selected characters again, light on the highlight.
    const auto x0 = int32_t(std::floor(inner.left + font.Advance(std::u16string_view(text).substr(0, from))));
    const auto x1 = int32_t(std::ceil(inner.left + font.Advance(std::u16string_view(text).substr(0, to))));
    // The whole text is drawn again from the same origin, with the clip showing just the
    // highlighted columns. The characters therefore land exactly on those of the first pass.
    // Without the focus this step is skipped and the text keeps its colour.
    c.canvas.SetClip(clip.Intersect(inner).Intersect({x0, inner.top, x1, inner.bottom}));
    c.Text(inner, text, TextAlign::kLeft, c.theme.accentText);
    c.canvas.SetClip(clip);
  }
  // The caret is shown when nothing is selected; a disabled box has none even with the focus.
  if (focused && from == to && c.IsEnabled(e)) {
    const auto x = int32_t(std::floor(inner.left + font.Advance(std::u16string_view(text).substr(0, end))));
    // Text that reaches the right end puts the caret just outside the inner area, where the plain
    // clip would hide it. The union lets that one column in, and the last intersection keeps it
    // inside the box. With an inner right edge of 96, a caret at 96 needs the clip to reach 97.
    c.canvas.SetClip(clip.Intersect(inner.Union({x, inner.top, x + 1, inner.bottom})).Intersect(box));
    c.canvas.FillRect({x, int32_t(textTop), x + 1, int32_t(std::ceil(textTop + font.LineHeight()))}, c.theme.text);
    c.canvas.SetClip(clip);
  }
}

void PaintComboBox(PaintContext& c, Element& e, const Rect& box) {
  auto& combo = static_cast<ComboBox&>(e);
  Field(c, e, box);
  // In a box narrower than 18 pixels the arrow part takes the whole width.
  const int32_t arrowWidth = std::min(18, box.right - box.left);
  const Rect arrow{box.right - arrowWidth, box.top, box.right, box.bottom};
  c.canvas.FillRect(Inset(arrow, 1), combo.IsListOpen() ? c.theme.facePressed
                                     : c.IsHover(e)     ? c.theme.faceHover
                                                        : c.theme.face);
  // The dividing line uses the column that the inset arrow face leaves free.
  c.canvas.FillRect({arrow.left, box.top + 1, arrow.left + 1, box.bottom - 1},
                    c.IsEnabled(e) ? c.theme.border : c.theme.borderDisabled);
  c.DownArrow(Inset(arrow, 2), c.TextColour(e));
  // With no item selected the element's own text is shown.
  const std::u16string& shown = combo.GetSel() >= 0 ? combo.GetItem(combo.GetSel()) : e.GetText();
  c.Text({box.left + 4, box.top, arrow.left - 2, box.bottom}, shown, TextAlign::kLeft, c.TextColour(e), true);
}

// Where the thumb's centre lies along a control of `length` pixels, matching how presses
// map to positions.
double ThumbCentre(const ScrollBar& bar, int32_t length) {
  // Widened first, since the difference of two 32-bit limits may not fit in 32 bits.
  const int64_t range = int64_t(bar.Highest()) - bar.Lowest();
  if (range <= 0 || length <= 1) return 0;
  // Scaling by length - 1 puts the highest position on the last pixel: for a range of 0 to 100 and
  // a length of 101, position 50 lies at 50 and position 100 at 100. An empty range or a length of
  // one pixel has returned 0 above, so nothing divides by zero.
  return double(int64_t(bar.GetScrollPos()) - bar.Lowest()) * (length - 1) / double(range);
}

void PaintSlider(PaintContext& c, Element& e, const Rect& box) {
  auto& bar = static_cast<ScrollBar&>(e);
  const bool vertical = bar.IsVertical();
  const bool enabled = c.IsEnabled(e);
  const int32_t length = vertical ? box.bottom - box.top : box.right - box.left;
  const auto centre = int32_t(std::lround(ThumbCentre(bar, length)));
  const int32_t thumbHalf = 5;
  const Colour fill = enabled ? c.theme.accent : c.theme.borderDisabled;
  if (vertical) {
    const int32_t mid = (box.left + box.right) / 2;
    c.canvas.FillRect({mid - 2, box.top + 2, mid + 2, box.bottom - 2}, c.theme.track);
    // The filled part ends at the true centre, even where the thumb is held back at an end of the
    // control.
    c.canvas.FillRect({mid - 2, box.top + 2, mid + 2, box.top + centre}, fill);
    const int32_t top =
        std::clamp(box.top + centre - thumbHalf, box.top, std::max(box.top, box.bottom - 2 * thumbHalf));
    const Rect thumb{box.left + 1, top, box.right - 1, top + 2 * thumbHalf};
    c.canvas.FillRect(thumb, bar.IsEnabled() && c.IsHover(e) ? c.theme.faceHover : c.theme.face);
    c.canvas.FrameRect(thumb, enabled ? c.theme.border : c.theme.borderDisabled);
  } else {
    const int32_t mid = (box.top + box.bottom) / 2;
    c.canvas.FillRect({box.left + 2, mid - 2, box.right - 2, mid + 2}, c.theme.track);
    c.canvas.FillRect({box.left + 2, mid - 2, box.left + centre, mid + 2}, fill);
    // Keeps the 10-pixel thumb inside the box: in a box from 0 to 101, a centre at 100 would start
    // it at 95, and it is moved to 91. The max keeps the upper limit from falling below the lower
    // one in a box shorter than the thumb, which std::clamp does not allow.
    const int32_t left =
        std::clamp(box.left + centre - thumbHalf, box.left, std::max(box.left, box.right - 2 * thumbHalf));
    const Rect thumb{left, box.top + 1, left + 2 * thumbHalf, box.bottom - 1};
    c.canvas.FillRect(thumb, c.IsHover(e) ? c.theme.faceHover : c.theme.face);
    c.canvas.FrameRect(thumb, enabled ? c.theme.border : c.theme.borderDisabled);
  }
}

// A framed track filled from the left by `done` of `total`.
void PaintFilledTrack(PaintContext& c, const Rect& box, int64_t done, int64_t total, Colour fill) {
  c.canvas.FillRect(box, c.theme.track);
  c.canvas.FrameRect(box, c.theme.border);
  const int32_t inner = std::max(box.right - box.left - 2, 0);
  // Values outside the range show as empty or full, and a total of zero or less shows as empty
  // without dividing. In a box 102 wide the inside is 100, so 30 of 60 fills 50 pixels.
  const auto filled = int32_t(total > 0 ? std::clamp<int64_t>(done, 0, total) * inner / total : 0);
  c.canvas.FillRect({box.left + 1, box.top + 1, box.left + 1 + filled, box.bottom - 1}, fill);
}

void PaintScrollBar(PaintContext& c, Element& e, const Rect& box) {
  auto& bar = static_cast<ScrollBar&>(e);
  if (bar.Fills()) {
    // Disabled only so that nobody drags it: the fill keeps its colour.
    PaintFilledTrack(c, box, int64_t(bar.GetScrollPos()) - bar.Lowest(), int64_t(bar.Highest()) - bar.Lowest(),
                     c.theme.accent);
    return;
  }
  ScrollInfo info;
  // The mask tells GetInfo which fields to fill in, so it must be set before the call.
  info.mask = kScrollAll;
  bar.GetInfo(info);
  const bool vertical = bar.IsVertical();
  c.canvas.FillRect(box, c.theme.track);
  const int32_t length = vertical ? box.bottom - box.top : box.right - box.left;
  // At least 1, because the thumb's length is divided by it.
  const int64_t total = std::max<int64_t>(info.max, 1);
  // The thumb takes the page's share of the track but at least 12 pixels, or the whole length when
  // the track is shorter. On 200 pixels with a maximum of 400, a page of 50 gives 25, and a page
  // of 10 gives 5, raised to 12. Without a page it is 12.
  const auto thumbLength = int32_t(
      std::clamp<int64_t>(info.page > 0 ? int64_t(length) * info.page / total : 12, std::min(12, length), length));
  const int64_t range = int64_t(bar.Highest()) - bar.Lowest();
  // The position is spread over the track left free by the thumb, so the highest one puts the
  // thumb's end at the track's end. With 200 pixels and a thumb of 25, halfway is 175 / 2 = 87.
  const auto start =
      int32_t(range > 0 ? (int64_t(bar.GetScrollPos()) - bar.Lowest()) * (length - thumbLength) / range : 0);
  const Rect thumb = vertical ? Rect{box.left + 2, box.top + start, box.right - 2, box.top + start + thumbLength}
                              : Rect{box.left + start, box.top + 2, box.left + start + thumbLength, box.bottom - 2};
  const bool enabled = c.IsEnabled(e);
  c.canvas.FillRect(thumb, !enabled ? c.theme.borderDisabled : c.IsHover(e) ? c.theme.borderHover : c.theme.border);
}

void PaintProgressBar(PaintContext& c, Element& e, const Rect& box) {
  auto& bar = static_cast<ProgressBar&>(e);
  // The range is shifted to start at 0, and PaintFilledTrack handles empty ranges and positions
  // outside them. Unlike a scroll bar that fills, a disabled progress bar does turn grey.
  PaintFilledTrack(c, box, int64_t(bar.GetProgressPos()) - bar.GetMin(), int64_t(bar.GetMax()) - bar.GetMin(),
                   c.IsEnabled(e) ? c.theme.accent : c.theme.borderDisabled);
}

void PaintSplitter(PaintContext& c, Element& e, const Rect& box) {
  auto& splitter = static_cast<Splitter&>(e);
  c.canvas.FillRect(box, c.IsHover(e) ? c.theme.borderHover : c.theme.splitter);
  // Three grip dots across the middle.
  const int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  for (int32_t i = -1; i <= 1; ++i) {
    // The dots are 2 by 2 pixels, 4 apart, and run along the splitter's length: down a vertical
    // one, across a horizontal one.
    const Point p = splitter.IsVertical() ? Point{cx, cy + 4 * i} : Point{cx + 4 * i, cy};
    c.canvas.FillRect({p.x - 1, p.y - 1, p.x + 1, p.y + 1}, c.theme.border);
  }
}

}  // namespace

// The painters cast their element by static_cast without a check, so each kind must be paired with
// a painter written for its class. The three panel kinds share one painter, which uses nothing
// beyond Element.
void AddControlPainters(std::map<Kind, Painter>& p) {
  p[kKindPanel] = PaintPanel;
  p[kKindHookPanel] = PaintPanel;
  p[kKindRadioGroup] = PaintPanel;
  p[kKindButton] = PaintButton;
  p[kKindCheckBox] = PaintCheckBox;
  p[kKindRadioButton] = PaintRadio;
  p[kKindStaticText] = PaintStaticText;
  p[kKindEditBox] = PaintEditBox;
  p[kKindComboBox] = PaintComboBox;
  p[kKindSlider] = PaintSlider;
  p[kKindScrollBar] = PaintScrollBar;
  p[kKindProgressBar] = PaintProgressBar;
  p[kKindSplitter] = PaintSplitter;
}

// Not in the table of painters, because the open list is drawn over the tree and not as an element
// in it.
void PaintComboList(PaintContext& c, const ComboBox& combo, const ComboListLayout& layout) {
  c.canvas.FillRect(layout.rect, c.theme.field);
  c.canvas.FrameRect(layout.rect, c.theme.border);
  for (int32_t i = 0; i < combo.GetCount(); ++i) {
    // The first row starts below the one-pixel border.
    const int32_t top = layout.rect.top + 1 + i * layout.itemHeight;
    if (top >= layout.rect.bottom - 1) break;
    // The last row is cut at the border. With rows of 18 in a list from 0 to 40, rows start at 1,
    // 19 and 37, and the third ends at 39.
    const Rect item{layout.rect.left + 1, top, layout.rect.right - 1,
                    std::min(top + layout.itemHeight, layout.rect.bottom - 1)};
    const bool selected = i == combo.GetSel();
    if (selected) c.canvas.FillRect(item, c.theme.accent);
    c.Text({item.left + 4, item.top, item.right - 2, item.bottom}, combo.GetItem(i), TextAlign::kLeft,
           selected ? c.theme.accentText : c.theme.text, true);
  }
}

void PaintTip(PaintContext& c, const Element& element, const Rect& rect) {
  c.canvas.FillRect(rect, c.theme.tipFill);
  c.canvas.FrameRect(rect, c.theme.tipBorder);
  // The tip's text is not shortened, so the rectangle handed in must already be wide enough for it
  // plus these margins of 5 and 2 pixels.
  c.Text({rect.left + 5, rect.top, rect.right - 2, rect.bottom}, element.GetTip(), TextAlign::kLeft, c.theme.text);
}

}  // namespace qim::render
