/*
 * Checks menu bars read from XML, the enable state of their items, the way a chosen item becomes a
 * command, and the lookup and recording of cursors. Menus are found by id, items by position
 * counted from 1, and commands by number across the bar. The command tests put their bar and
 * handlers into the application that Application::Get() returns, and take both out again at the
 * end so that later tests do not meet them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qim/window/application.h"
#include "qim/window/cursor.h"
#include "qim/window/headless_driver.h"
#include "qim/window/menu.h"

namespace qim {
namespace {

const std::string kMenus = std::string(QIM_WINDOW_TEST_DATA) + "/menus.xml";

// Uses EXPECT because gtest's fatal checks work only in functions returning void. If the load
// fails, the caller gets an empty bar.
MenuBar LoadBar() {
  std::string error;
  auto bar = MenuBar::Load(kMenus, "MenuBar", &error);
  EXPECT_TRUE(bar) << error;
  return bar ? *bar : MenuBar{};
}

TEST(MenuBarTest, LoadsTheNamedBarAndEditsItsMenus) {
  MenuBar bar = LoadBar();
  ASSERT_EQ(bar.Menus().size(), 3u);
  EXPECT_EQ(bar.FindMenu(1)->items.size(), 4u);
  EXPECT_TRUE(bar.FindMenu(1)->Item(3)->separator);
  EXPECT_EQ(bar.FindMenu(1)->Item(1)->text, u"Open Panorama…");
  EXPECT_TRUE(bar.FindCommand(27)->checked);
  EXPECT_TRUE(bar.DeleteMenu(8));
  EXPECT_FALSE(bar.DeleteMenu(8));
  EXPECT_TRUE(bar.FindMenu(1)->RemoveItem(2));
  EXPECT_FALSE(bar.FindMenu(1)->RemoveItem(9));
  EXPECT_EQ(bar.FindCommand(13), nullptr);
  EXPECT_TRUE(bar.CheckCommand(27, false));
  EXPECT_FALSE(bar.FindCommand(27)->checked);
  EXPECT_FALSE(bar.CheckCommand(99, true));
}

TEST(MenuBarTest, TheKeyboardMovesOnlyBetweenItemsThatCanBeChosen) {
  Menu menu;
  menu.items = {{0, u"Import", true, false, false},  // no command
                {12, u"Open", true, false, false},
                {0, u"", true, false, true},
                {13, u"Save", false, false, false},  // disabled
                {14, u"Print", true, false, false}};
  struct Move {
    int32_t from, step, to;
  };
  // Only positions 2 and 5 can be chosen. From 2 a step down skips the separator and the disabled
  // item and lands on 5, and from 5 it wraps to 2. Position 0 means no item yet, so a step up from
  // it gives the last choosable one; 0 is also the answer when nothing can be chosen.
  for (const Move& m :
       {Move{0, 1, 2}, Move{0, -1, 5}, Move{2, 1, 5}, Move{5, 1, 2}, Move{2, -1, 5}, Move{5, -1, 2}, Move{9, 1, 2}}) {
    EXPECT_EQ(menu.NextChoosable(m.from, m.step), m.to) << "from " << m.from << " by " << m.step;
  }
  menu.EnableAll(false);
  EXPECT_EQ(menu.NextChoosable(0, 1), 0);
  EXPECT_EQ(Menu{}.NextChoosable(0, 1), 0);
}

TEST(MenuBarTest, RefusesBrokenFiles) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qim_menu_test-XXXXXX").string();
  // mkdtemp writes the generated name over the Xs in place, so pattern has to be writable and dir
  // can be taken from it only afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  struct Case {
    const char* what;
    std::string text;
    std::string bar;
    const char* mentions;
  };
  const Case cases[] = {
      {"missing bar", R"(<menus><menubar name="X"/></menus>)", "MenuBar", "no menu bar"},
      {"wrong root", R"(<menu/>)", "MenuBar", "<menus>"},
      {"bad command", R"(<menus><menubar name="MenuBar"><menu id="1"><item command="x1"/></menu></menubar></menus>)",
       "MenuBar", "command"},
      {"menu without id", R"(<menus><menubar name="MenuBar"><menu/></menubar></menus>)", "MenuBar", "id"},
      {"not XML", "<menus>", "MenuBar", "cannot read"},
      {"document type", R"(<!DOCTYPE menus [<!ENTITY x "y">]><menus/>)", "MenuBar", "document type"},
  };
  for (const Case& c : cases) {
    const auto path = dir / "menus.xml";
    // The stream is a temporary destroyed at the end of this statement, so the text is flushed and
    // the file closed before Load reads it.
    std::ofstream(path) << c.text;
    std::string error;
    EXPECT_FALSE(MenuBar::Load(path.string(), c.bar, &error)) << c.what;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.what << ": " << error;
  }
  std::string error;
  EXPECT_FALSE(MenuBar::Load((dir / "absent.xml").string(), "MenuBar", &error));
  std::filesystem::remove_all(dir);
}

TEST(MenuBarTest, EnableStateFollowsBothMasks) {
  MenuBar bar = LoadBar();
  const int32_t listed[] = {12, 13, 16, 22, 27};
  struct Case {
    uint32_t mask1, mask2;
    std::vector<bool> enabled;  // 12, 13, 16, 22, 27, 30 (not listed)
  };
  // A listed command is enabled only if its bit is set in both masks. In the fourth row mask1 has
  // only bit 12 and mask2 only bit 27, so no listed command passes; 30 is not listed and stays
  // enabled.
  const Case cases[] = {
      {0xFFFFFFFF, 0xFFFFFFFF, {true, true, true, true, true, true}},
      {~(1u << 13), 0xFFFFFFFF, {true, false, true, true, true, true}},
      {0xFFFFFFFF, ~((1u << 16) | (1u << 22)), {true, true, false, false, true, true}},
      {1u << 12, 1u << 27, {false, false, false, false, false, true}},
      {(1u << 12) | (1u << 27), (1u << 12) | (1u << 27), {true, false, false, false, true, true}},
  };
  for (const Case& c : cases) {
    // One bar serves all rows, so the masks must also switch items back on: 13 goes off in the
    // second row and on in the third.
    bar.ApplyEnableMasks(c.mask1, c.mask2, listed);
    std::vector<bool> got;
    for (int32_t command : {12, 13, 16, 22, 27, 30}) got.push_back(bar.FindCommand(command)->enabled);
    EXPECT_EQ(got, c.enabled) << std::hex << c.mask1 << "/" << c.mask2;
  }
}

struct Commands {
  std::vector<std::vector<intptr_t>> sent;
  uint32_t mask = 0xFFFFFFFF;
  static int32_t Command(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled, void* user) {
    // handled is logged before it is set to 1, so the record shows the value it came in with.
    static_cast<Commands*>(user)->sent.push_back({command, word, lparam, handled});
    handled = 1;
    return 0;
  }
  // Returns 1 when it has decided enable, which is the mask bit numbered by the command, so
  // commands must stay below 32. With a mask of ~(1u << 13), 13 gets 0 and 12 gets 1.
  static int32_t Status(int32_t command, int32_t& enable, void* user) {
    if (command == 16) return 0;  // not decided: the item stays as it is
    enable = (static_cast<Commands*>(user)->mask >> command) & 1;
    return 1;
  }
};

TEST(MenuCommandTest, ChosenItemsReachTheApplicationWithTheMenuSource) {
  Application& app = Application::Get();
  app.GetMenuBar() = LoadBar();
  Commands commands;
  app.SetCommandHandlers(&Commands::Command, &Commands::Status, &commands);
  commands.mask = ~(1u << 13);
  // Position 1 is command 12. Nothing here has called UpdateMenuStatus, so the refusal of position
  // 2 shows that choosing runs the status handler itself.
  EXPECT_TRUE(app.ChooseMenuItem(1, 1));
  EXPECT_FALSE(app.ChooseMenuItem(1, 2));  // disabled by the status pass
  EXPECT_FALSE(app.ChooseMenuItem(1, 3));  // separator
  EXPECT_FALSE(app.ChooseMenuItem(1, 7));
  EXPECT_FALSE(app.ChooseMenuItem(5, 1));
  app.GetMenuBar().EnableCommand(16, false);
  EXPECT_FALSE(app.ChooseMenuItem(1, 4));  // left disabled
  const std::vector<std::vector<intptr_t>> expected = {{12, kCommandSourceMenu, 0, 0}};
  EXPECT_EQ(commands.sent, expected);
  // commands is a local, so the application must drop its pointer to it before the test returns.
  app.SetCommandHandlers(nullptr, nullptr, nullptr);
  app.GetMenuBar() = MenuBar{};
}

// A menu that opens shows what can run now: the status pass runs before it is drawn.
TEST(MenuCommandTest, OpeningAMenuBringsItsItemsUpToDate) {
  Application& app = Application::Get();
  app.GetMenuBar() = LoadBar();
  Commands commands;
  app.SetCommandHandlers(&Commands::Command, &Commands::Status, &commands);
  commands.mask = ~(1u << 13);
  app.GetMenuBar().EnableCommand(16, false);
  app.UpdateMenuStatus(1);
  EXPECT_TRUE(app.GetMenuBar().FindCommand(12)->enabled);
  EXPECT_FALSE(app.GetMenuBar().FindCommand(13)->enabled);
  EXPECT_FALSE(app.GetMenuBar().FindCommand(16)->enabled) << "an undecided item keeps its state";
  commands.mask = 0xFFFFFFFF;
  app.UpdateMenuStatus(1);
  EXPECT_TRUE(app.GetMenuBar().FindCommand(13)->enabled);
  EXPECT_TRUE(commands.sent.empty()) << "nothing is run";
  app.SetCommandHandlers(nullptr, nullptr, nullptr);
  app.GetMenuBar() = MenuBar{};
}

TEST(CursorTest, TheTableKnowsThemeAndResourceCursors) {
  struct Case {
    int32_t id;
    bool theme, resource;
  };
  // The known ids have gaps: 0 and 7 are theme cursors but 1 is neither kind, and 149 and 1469
  // come right after known resource cursors.
  const Case cases[] = {{0, true, false},    {7, true, false},    {8, true, false},    {9, true, false},
                        {10, true, false},   {18, true, false},   {1, false, false},   {128, false, true},
                        {132, false, true},  {143, false, true},  {148, false, true},  {149, false, false},
                        {1467, false, true}, {1468, false, true}, {1469, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(FindThemeCursor(c.id) != nullptr, c.theme) << c.id;
    EXPECT_EQ(FindResourceCursor(c.id) != nullptr, c.resource) << c.id;
  }
}

TEST(CursorTest, TheApplicationRecordsTheLastCursorSet) {
  HeadlessDriver driver;
  Application& app = Application::Get();
  ASSERT_TRUE(app.SetThemeCursor(kCursorClosedHand));
  EXPECT_EQ(app.GetCursor()->id, kCursorClosedHand);
  EXPECT_TRUE(app.GetCursor()->theme);
  // An unknown id is refused without touching the record, so the closed hand is still the last
  // cursor set.
  EXPECT_FALSE(app.SetResourceCursor(400));
  EXPECT_EQ(app.GetCursor()->id, kCursorClosedHand);
  ASSERT_TRUE(app.SetResourceCursor(143));
  EXPECT_FALSE(app.GetCursor()->theme);
  app.ShowCursor(false);
  EXPECT_FALSE(app.IsCursorVisible());
  app.ShowCursor(true);
}

}  // namespace
}  // namespace qim
