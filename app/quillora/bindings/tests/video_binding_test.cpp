// The video plug-in's binding over a test-built plug-in with its five entries: loading once,
// the video step's menus, and a mosaic handed back into the result view.
#include <vector>

#include "app/shared/movable_memory.h"
#include "app/quillora/bindings/sprocka_lib.h"
#include "app/shell/pictures/dib.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/plugin_bindings.h"
#include "app/stitchui/view/view_panorama_panel.h"
#include "bindings_fixture.h"

namespace bindings_test {
namespace {

// A packed 24-bit DIB of a dim checkerboard, which both corrections change.
DIBHandle MakeDib(int32_t width, int32_t height) {
  const int64_t stride = DibStride(width, 24);
  // MemAlloc does not clear the block, so the header is zeroed before it is filled and the loop
  // below writes each pixel's three colour bytes.
  DIBHandle dib = MemAlloc(sizeof(BITMAPINFOHEADER) + size_t(stride * height));
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(MemLock(dib));
  *header = BITMAPINFOHEADER{};
  InitBitmapInfoHeader(header, width, height, 24);
  auto* bits = reinterpret_cast<uint8_t*>(header + 1);
  // Squares are 4 pixels wide and high. At (0, 0) the three bytes are 40, 45 and 50; at (4, 0) the
  // odd square adds 30, giving 70, 75 and 80.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t c = 0; c < 3; ++c) bits[y * stride + x * 3 + c] = uint8_t(40 + ((x / 4 + y / 4) % 2) * 30 + c * 5);
  MemUnlock(dib);
  return dib;
}

// Returns a copy rather than a pointer, so a snapshot taken before an in-place change can be
// compared with the block afterwards. The pixels must follow the header directly, with no colour
// table, and the block must hold at least that many bytes after it.
std::vector<uint8_t> Pixels(DIBHandle dib, size_t bytes) {
  const auto* first = reinterpret_cast<const uint8_t*>(MemLock(dib)) + sizeof(BITMAPINFOHEADER);
  std::vector<uint8_t> copy(first, first + bytes);
  MemUnlock(dib);
  return copy;
}

class VideoBinding : public ProgramTest {};

TEST_F(VideoBinding, ASecondVideoLoadsNothingAgainAndRebinds) {
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  ASSERT_EQ(GetPluginBindings().EnterVideoStep(u"/videos/first.mov"), 1);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIDEO);
  MainFrame::VideoPanelProc(0, 1);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
  ASSERT_EQ(GetPluginBindings().EnterVideoStep(u"/videos/second.mov"), 1);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIDEO);
  // Both entries run InitVideoPanel and EnterVideoPanel, but "loaded" appears once: leaving the
  // video step keeps the library in memory.
  EXPECT_EQ(Records("sprocka:"), (std::vector<std::string>{
                                     "sprocka:loaded",
                                     "sprocka:InitVideoPanel",
                                     "sprocka:EnterVideoPanel /videos/first.mov",
                                     "sprocka:InitVideoPanel",
                                     "sprocka:EnterVideoPanel /videos/second.mov",
                                 }));
  // The result view's way back reopens the plug-in's video.
  g_pMainFrame->m_bVideoResult = 1;
  // The flag is set by hand here, in place of a mosaic handed back, and the call must clear it.
  EXPECT_EQ(g_pMainFrame->EnterVideoPanel(), 1);
  EXPECT_EQ(g_pMainFrame->m_bVideoResult, 0);
  EXPECT_EQ(Records("sprocka:EnterVideoPanel").back(), "sprocka:EnterVideoPanel ");

  // Dropping the earlier records leaves only those of the shutdown, where the plug-in must be
  // uninitialised before it is unloaded.
  ClearRecords();
  Stop();
  EXPECT_EQ(Records("sprocka:"), (std::vector<std::string>{"sprocka:UninitOrderPanel", "sprocka:unloaded"}));
  EXPECT_FALSE(CSprockaLib::IsLoaded());
}

TEST_F(VideoBinding, InTheVideoStepOnlyTheHelpItemsStayEnabled) {
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  ASSERT_EQ(GetPluginBindings().EnterVideoStep(u"/videos/clip.mov"), 1);
  for (int32_t command : s_MenuItemInfo) {
    // Starts at neither 0 nor 1, so a command whose state is never written fails the check below.
    int32_t enable = -1;
    ASSERT_EQ(g_pMainFrame->UpdateCommand(command, enable), 1) << command;
    EXPECT_EQ(enable, command >= 22 && command <= 24 ? 1 : 0) << command;
  }
  // Menu commands reach the plug-in while it owns the step.
  int32_t handled = 0;
  g_pMainFrame->DoCommand(CMD_OPENVIDEO, CMD_SOURCE_MENU, 0, handled);
  EXPECT_EQ(Records("sprocka:DoCommand"), std::vector<std::string>{"sprocka:DoCommand 10"});
}

TEST_F(VideoBinding, AMosaicOpensTheResultViewOfItsDirection) {
  struct Case {
    intptr_t vertical;
    int32_t step, type;
  };
  // Only the value 1 means vertical; 2 is here to show that other non-zero values open the
  // horizontal view.
  const Case cases[] = {{0, OP_VIEW, PANO_HORIZONTAL}, {1, OP_VIEW_V, PANO_VERTICAL}, {2, OP_VIEW, PANO_HORIZONTAL}};
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  ASSERT_EQ(GetPluginBindings().EnterVideoStep(u"/videos/clip.mov"), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertical);
    // Auto-stitch and the resolution start at values the callback must change, so the checks for 0
    // and 300 cannot pass by leftover state, also in the second and third case.
    g_pMainFrame->m_bAutoStitch = 1;
    g_pMainFrame->SetDpi(72, 72);
    const int32_t width = 240, height = 160;
    DIBHandle dib = MakeDib(width, height);
    // 240 pixels of 3 bytes make a 720-byte row, already a multiple of four, so there is no
    // padding and 160 rows give 115200 bytes.
    const size_t bytes = size_t(DibStride(width, 24)) * height;
    const std::vector<uint8_t> before = Pixels(dib, bytes);
    // The rectangle lies within the 240 x 160 picture and must come back unchanged as the view's
    // crop.
    EXPECT_EQ(MainFrame::VideoResultProc(0, dib, SRect32{4, 6, 230, 150}, c.vertical), 1);
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), c.step);
    EXPECT_EQ(g_pMainFrame->GetPanoramaType(), c.type);
    EXPECT_EQ(g_pMainFrame->m_bVideoResult, 1);
    EXPECT_EQ(g_pMainFrame->m_bAutoStitch, 0);
    EXPECT_EQ(g_pMainFrame->GetDpiX(), 300);
    EXPECT_EQ(g_pMainFrame->GetDpiY(), 300);
    EXPECT_EQ(g_pMainFrame->ISNeedSave(), 1);
    // Corrected in place: the plug-in's mosaic is what the view shows.
    EXPECT_NE(Pixels(dib, bytes), before);
    auto* view = g_pMainFrame->StepAs<CViewPanoramaPanel>(c.step);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetCurrentPict(), nullptr);
    EXPECT_EQ(view->GetCurrentPict()->Width(), width);
    EXPECT_EQ(view->GetCropRect(), (SRect32{4, 6, 230, 150}));
    EXPECT_EQ(view->GetCanBack(), 1);
    // The test still owns the block after the callback, so each case frees the one it made.
    MemFree(dib);
    // Back (without saving) returns to the video step, which the plug-in still shows.
    AnswerBox("butn_no");
    // The answer is set before the click, because the result counts as unsaved. Ending in the
    // video step also matters to the loop: the plug-in's step is entered only once, before the
    // first case.
    view->ButnBackProc(nullptr, qim::kEventClick, nullptr);
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIDEO);
  }
}

TEST_F(VideoBinding, WithoutThePlugInTheForwardersAnswerZero) {
  ASSERT_TRUE(Start(BINDINGS_BARE_APP));
  EXPECT_EQ(GetPluginBindings().EnterVideoStep(u"/videos/clip.mov"), 0);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
  EXPECT_EQ(g_pMainFrame->EnterVideoPanel(), 0);
  int32_t handled = 0;
  EXPECT_EQ(CSprockaLib::ProcessVideoPanel(1, 0, 0, handled), 0);
  EXPECT_EQ(CSprockaLib::DoCommand(10, 0, 0, handled), 0);
  EXPECT_EQ(handled, 0);
  // No prefix is given, so a record of any kind would fail this.
  EXPECT_TRUE(Records().empty());
}

}  // namespace
}  // namespace bindings_test
