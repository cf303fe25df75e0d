// The staged plug-in loaded as the program loads it (local scope, entries bound on its own
// handle) beside a library that exports UninitOrderPanel too, in one process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/workflow/plugin_contracts.h"
#include "qim/panel.h"
#include "qim/text_controls.h"
#include "qim/window/window.h"
#include "shell_test_bundle.h"

// With the plug-in loaded the process holds two definitions of each toolkit global the plug-in
// shares with its host; both resolve to the host's. Definitions that differ in size are still
// reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
  return "detect_odr_violation=1";
}
#endif

namespace {

// Every command of the menu the video step cannot run is off; Open Video (10) is on.
constexpr uint32_t kMenuMask = 0xE7C201FF | 1u << 10;
constexpr uint32_t kQueryState = 0xFFFFFFFFu;

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
int32_t MenuA(intptr_t, int32_t) {
  return Calls().push_back("menu A"), 1;
}
int32_t MenuB(intptr_t, int32_t) {
  return Calls().push_back("menu B"), 1;
}
int32_t PanelProc(intptr_t, int32_t) {
  return 1;
}
int32_t ResultProc(intptr_t, char**, SRect32, intptr_t) {
  return 1;
}

template <class Proc>
Proc Bind(void* library, const char* name) {
  return reinterpret_cast<Proc>(dlsym(library, name));
}

TEST(SprockaExports, EachLibraryGetsItsOwnCallsAndTheFirstCallbacksStay) {
  shell_test::TestApp app;
  void* sprocka = dlopen(SPROCKA_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(sprocka, nullptr) << dlerror();
  void* standIn = dlopen(STAND_IN_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(standIn, nullptr) << dlerror();

  const auto init = Bind<InitVideoPanelProc>(sprocka, kInitVideoPanelExport);
  const auto message = Bind<VideoProcessMessageProc>(sprocka, kVideoProcessMessageExport);
  const auto command = Bind<VideoDoCommandProc>(sprocka, kVideoDoCommandExport);
  const auto enter = Bind<EnterVideoPanelProc>(sprocka, kEnterVideoPanelExport);
  const auto uninit = Bind<UninitVideoPanelProc>(sprocka, kUninitVideoPanelExport);
  const auto standInUninit = Bind<UninitVideoPanelProc>(standIn, "UninitOrderPanel");
  const auto standInCalls = Bind<int32_t (*)()>(standIn, "StandInUninitCalls");
  for (void* entry : {(void*)init, (void*)message, (void*)command, (void*)enter, (void*)uninit,
                      (void*)dlsym(sprocka, "DLL_Init"), (void*)dlsym(sprocka, "DLL_Uninit")})
    ASSERT_NE(entry, nullptr);
  ASSERT_NE(standInUninit, uninit) << "each handle binds its own UninitOrderPanel";

  // Before the panel exists every entry is harmless.
  uint32_t masks[2] = {1, 2};
  int32_t handled = 7;
  EXPECT_EQ(command(kQueryState, intptr_t(&masks[0]), intptr_t(&masks[1]), handled), 0);
  EXPECT_EQ(masks[0], 1u);
  EXPECT_EQ(masks[1], 2u);
  EXPECT_EQ(message(1, 13, 0, handled), 0);
  EXPECT_EQ(handled, 7);
  EXPECT_EQ(enter(nullptr), 1);

  auto root = qim::MakeRef<qim::Panel>();
  root->SetLocalSize({1024, 600});
  auto layer = qim::MakeRef<qim::Panel>();
  layer->SetName("displaylayer");
  layer->SetLocalSize({1024, 548});
  layer->InsertInto(root.get());
  auto status = qim::MakeRef<qim::StaticText>();
  status->SetName("status_bar");
  status->InsertInto(root.get());
  qim::Window window;
  ASSERT_TRUE(window.Create(root.get(), {0, 0, 1024, 600}));

  EXPECT_EQ(init(root.get(), layer.get(), &PanelProc, &MenuA, &ResultProc), 1);
  ASSERT_NE(root->Find("butn_stitch", true), nullptr) << "the panel is made in the display layer";
  EXPECT_EQ(init(root.get(), layer.get(), &PanelProc, &MenuB, &ResultProc), 1);
  Calls().clear();
  EXPECT_EQ(enter(nullptr), 1);
  ASSERT_FALSE(Calls().empty());
  for (const std::string& call : Calls()) EXPECT_EQ(call, "menu A") << "the first callbacks stay";

  EXPECT_EQ(command(kQueryState, intptr_t(&masks[0]), intptr_t(&masks[1]), handled), 0);
  EXPECT_EQ(masks[0], kMenuMask);
  EXPECT_EQ(masks[1], kMenuMask);

  standInUninit();
  EXPECT_EQ(standInCalls(), 1);
  masks[0] = masks[1] = 0;
  command(kQueryState, intptr_t(&masks[0]), intptr_t(&masks[1]), handled);
  EXPECT_EQ(masks[0], kMenuMask) << "the plug-in's panel survives the other library's call";

  uninit();
  EXPECT_EQ(standInCalls(), 1) << "and the other library does not hear the plug-in's";
  masks[0] = masks[1] = 3;
  handled = 5;
  EXPECT_EQ(command(kQueryState, intptr_t(&masks[0]), intptr_t(&masks[1]), handled), 0);
  EXPECT_EQ(masks[0], 3u);
  EXPECT_EQ(message(1, 13, 0, handled), 0);
  EXPECT_EQ(handled, 5);
  uninit();  // twice is harmless

  window.Close();
  dlclose(standIn);
  dlclose(sprocka);
}

}  // namespace
