#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/mac/folders.h"
#include "platform/mac/plug_in.h"
#include "platform/mac/print_plugin.h"

namespace {

using namespace platform::mac;

TEST(PrintBundle, FoundByTypeAndWritesPdfPages) {
  auto plugIn = PlugIn::Create(PRINT_BUNDLE);
  ASSERT_TRUE(plugIn);
  EXPECT_TRUE(plugIn->FactoriesForType("00000000-0000-0000-0000-000000000000").empty());
  const auto factories = plugIn->FactoriesForType("d736950a-4d6e-1226-803a-0050e4c00067");
  ASSERT_EQ(factories.size(), 1u);
  EXPECT_EQ(plugIn->CreateInstance(factories[0], "00000000-0000-0000-0000-000000000000"), nullptr);
  auto instance = static_cast<PrintPlugInInstance>(plugIn->CreateInstance(factories[0], kPrintPlugInTypeId));
  ASSERT_NE(instance, nullptr);
  PrintPlugInInterface& ops = **instance;

  PMPrintSession session = ops.Session(instance);
  std::vector<std::u16string> printers;
  int32_t current = -1;
  ASSERT_EQ(PMSessionCreatePrinterList(session, &printers, &current), kPMNoError);
  EXPECT_EQ(printers.back(), kPdfFileDestination) << "the file destination always comes last";

  PMPrintSettings settings = ops.PrintSettings(instance);
  PMPageFormat format = ops.PageFormat(instance);
  ASSERT_EQ(PMSessionValidatePageFormat(session, format, nullptr), kPMNoError);
  session->currentPrinter = int32_t(printers.size()) - 1;
  EXPECT_EQ(ops.PrintDialog(instance, settings, format), kPMCancel) << "no file chosen for the PDF";
  EXPECT_NE(ops.BeginDocument(instance, settings, format), 0);

  const std::string path = FindFolder(FolderKind::TemporaryItems, true) + "/two-pages.pdf";
  settings->outputFile = path;
  EXPECT_EQ(ops.PrintDialog(instance, settings, format), kPMNoError);
  ASSERT_EQ(ops.BeginDocument(instance, settings, format), 0);
  const uint8_t pixel[4] = {255, 200, 0, 0};
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(ops.BeginPage(instance, format), kPMNoError);
    CGContextRef context = nullptr;
    ASSERT_EQ(ops.PageContext(instance, &context), kPMNoError);
    context->DrawImage({10, 10, 100, 50}, {1, 1, 4, pixel});
    context->Flush();
    ops.EndPage(instance);
  }
  ops.EndDocument(instance);
  ops.EndDocument(instance);  // a second end does nothing

  std::ifstream file(path, std::ios::binary);
  std::string pdf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos) << "two pages";
  PMRelease(settings);
  PMRelease(format);
  ops.Release(instance);
}

}  // namespace
