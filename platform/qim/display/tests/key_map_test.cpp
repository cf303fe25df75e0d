/*
 * Pins the key map's results to literal values and to the constants that the window code uses.
 * Beyond the tables themselves, it runs mapped keys through FilterKey, since a dialog tells keys
 * apart by character and key code together.
 */
#include "qim/display/key_map.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include "qim/window/window_events.h"

namespace qim::display {
namespace {

// The keys the key filters and handlers test must come out exactly as they expect.
TEST(KeyMapTest, SpecialKeysGiveTheirCharacterAndKeyCode) {
  // The first four rows use the window code's own constants, so the map and the filters cannot
  // drift apart unnoticed; the others are plain numbers.
  const struct {
    SDL_Keycode key;
    uint8_t character, keyCode;
  } cases[] = {
      {SDLK_RETURN, kCharReturn, kKeyCodeReturn},
      {SDLK_KP_ENTER, kCharEnter, kKeyCodeKeypadEnter},
      {SDLK_BACKSPACE, kCharBackspace, kKeyCodeDelete},
      {SDLK_ESCAPE, kCharEscape, kKeyCodeEscape},
      {SDLK_DELETE, 127, 0x75},
      {SDLK_TAB, 9, 0x30},
      {SDLK_LEFT, 28, 0x7B},
      {SDLK_RIGHT, 29, 0x7C},
      {SDLK_UP, 30, 0x7E},
      {SDLK_DOWN, 31, 0x7D},
      {SDLK_HOME, 1, 0x73},
      {SDLK_END, 4, 0x77},
      {SDLK_PAGEUP, 11, 0x74},
      {SDLK_PAGEDOWN, 12, 0x79},
  };
  for (const auto& c : cases) {
    const auto key = SpecialKey(c.key);
    // ASSERT rather than EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(key) << c.key;
    EXPECT_EQ(key->character, c.character) << c.key;
    EXPECT_EQ(key->keyCode, c.keyCode) << c.key;
  }
  // Keys that type a printable character must give nothing here, or they would be taken for
  // special keys.
  EXPECT_FALSE(SpecialKey(SDLK_a));
  EXPECT_FALSE(SpecialKey(SDLK_SPACE));
}

TEST(KeyMapTest, KeypadWithoutNumLockMovesAsTheArrowAndPageKeysDo) {
  const struct {
    SDL_Keycode keypad, same;
  } cases[] = {
      {SDLK_KP_4, SDLK_LEFT},   {SDLK_KP_6, SDLK_RIGHT},    {SDLK_KP_8, SDLK_UP},
      {SDLK_KP_2, SDLK_DOWN},   {SDLK_KP_7, SDLK_HOME},     {SDLK_KP_1, SDLK_END},
      {SDLK_KP_9, SDLK_PAGEUP}, {SDLK_KP_3, SDLK_PAGEDOWN}, {SDLK_KP_PERIOD, SDLK_DELETE},
  };
  for (const auto& c : cases) {
    const auto key = KeypadNavigationKey(c.keypad);
    ASSERT_TRUE(key) << c.keypad;
    // Compared with SpecialKey's own answer rather than with numbers, which the test above already
    // pins.
    EXPECT_EQ(key->character, SpecialKey(c.same)->character) << c.keypad;
    EXPECT_EQ(key->keyCode, SpecialKey(c.same)->keyCode) << c.keypad;
  }
  // The keypad's 5, + and - have no move: they type.
  for (const SDL_Keycode key : {SDLK_KP_5, SDLK_KP_PLUS, SDLK_KP_MINUS, SDLK_4}) EXPECT_FALSE(KeypadNavigationKey(key));
}

TEST(KeyMapTest, KeypadEnterPassesTheDialogFilterAsReturnAndOtherReturnsDoNot) {
  uint8_t character = SpecialKey(SDLK_KP_ENTER)->character;
  // The filter rewrites the character in place: Enter goes in as 3 and comes out as Return's 13,
  // which is why it is held in a variable.
  EXPECT_TRUE(FilterKey(KeyFilter::kDialog, character, SpecialKey(SDLK_KP_ENTER)->keyCode));
  EXPECT_EQ(character, kCharReturn);
  character = kCharReturn;  // Control-M types a carriage return from the M key
  // The character is the same 13, but the key code is M's 0x2E instead of Return's 0x24, and that
  // alone makes the filter refuse it.
  EXPECT_FALSE(FilterKey(KeyFilter::kDialog, character, KeyCodeOf(SDLK_m)));
}

TEST(KeyMapTest, PrintableKeysHaveTheirPositionCodes) {
  // A and F5 both expect 0: for A it is the real code, for F5 the answer for an unlisted key.
  const struct {
    SDL_Keycode key;
    uint8_t code;
  } cases[] = {{SDLK_a, 0x00}, {SDLK_s, 0x01}, {SDLK_z, 0x06},      {SDLK_q, 0x0C},     {SDLK_m, 0x2E}, {SDLK_0, 0x1D},
               {SDLK_1, 0x12}, {SDLK_9, 0x19}, {SDLK_PERIOD, 0x2F}, {SDLK_SPACE, 0x31}, {SDLK_F5, 0}};
  for (const auto& c : cases) EXPECT_EQ(KeyCodeOf(c.key), c.code) << c.key;
}

TEST(KeyMapTest, ModifierBits) {
  // Either Shift key gives the same bit, Control gives two bits at once, and the lock keys must
  // leave the result at 0.
  const struct {
    uint16_t sdl;
    int32_t mac;
  } cases[] = {{KMOD_NONE, 0},           {KMOD_LSHIFT, 0x200}, {KMOD_RSHIFT, 0x200},
               {KMOD_LCTRL, 0x1100},     {KMOD_LALT, 0x800},   {KMOD_LSHIFT | KMOD_RCTRL, 0x1300},
               {KMOD_NUM | KMOD_CAPS, 0}};
  for (const auto& c : cases) EXPECT_EQ(MacModifiers(c.sdl), c.mac) << c.sdl;
}

}  // namespace
}  // namespace qim::display
