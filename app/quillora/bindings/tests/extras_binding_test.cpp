// The Extras plug-in over a test-built bundle with one factory: set-up, the operation slot each
// menu command reaches, the version text and the release.
#include "app/shell/framework/string_res.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/plugin_bindings.h"
#include "bindings_fixture.h"
#include "platform/mac/bundle.h"

namespace bindings_test {
namespace {

class ExtrasBinding : public ProgramTest {};

TEST_F(ExtrasBinding, EachCommandCallsItsSlot) {
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  char folder[1024] = {};
  ASSERT_TRUE(GetAppLanguageFolder(folder, "ResDll"));
  // The expected address joins folder and file name without a separator, so the folder must bring
  // its own trailing slash. The exact list also shows that the factory ran once and came before
  // the set-up.
  EXPECT_EQ(Records("extras:"), (std::vector<std::string>{
                                    "extras:factory",
                                    "extras:3 set-up file://" + std::string(folder) + "Extras.plist 0",
                                }));
  // Command numbers and slot numbers differ: command 2 must reach slot 9, and command 5 slot 4. A
  // swapped pair in the mapping shows up as the wrong record.
  const std::pair<int32_t, const char*> cases[] = {
      {1, "extras:5"}, {2, "extras:9"}, {3, "extras:7"}, {4, "extras:8"}, {5, "extras:4"}};
  for (const auto& [command, slot] : cases) {
    // Emptied on each round, so the comparison below also fails when a command reaches a second
    // slot.
    ClearRecords();
    int32_t handled = 0;
    g_pMainFrame->DoCommand(command, CMD_SOURCE_MENU, 0, handled);
    EXPECT_EQ(Records("extras:"), std::vector<std::string>{slot}) << command;
  }
  EXPECT_EQ(g_pMainFrame->GetProductVersion(), u"7.1 Extras");
  ClearRecords();
  Stop();
  // The exact list proves a single release; the fake deletes its instance on the first one.
  EXPECT_EQ(Records("extras:"), std::vector<std::string>{"extras:2 release"});
}

TEST_F(ExtrasBinding, WithoutThePlugInCommandsDoNothingAndTheBundleGivesTheVersion) {
  ASSERT_TRUE(Start(BINDINGS_BARE_APP));
  EXPECT_FALSE(GetPluginBindings().ExtrasLoaded());
  for (int32_t command = 1; command <= 5; ++command) {
    int32_t handled = 0;
    g_pMainFrame->DoCommand(command, CMD_SOURCE_MENU, 0, handled);
  }
  // No prefix here: not one of the fakes may have reported anything, whatever its name.
  EXPECT_TRUE(Records().empty());
  const std::string version = platform::mac::MainBundle()->shortVersion();
  // Widens byte by byte, which is exact for an ASCII version text.
  EXPECT_EQ(g_pMainFrame->GetProductVersion(), std::u16string(version.begin(), version.end()));
}

}  // namespace
}  // namespace bindings_test
