/*
 * Loads the built bundle through PlugIn and drives it through its function table. Both tests write
 * to the PDF destination, so neither needs a printer. The first makes the calls in order within
 * the process, from a document refused for lack of a path to a two-page PDF. The second prints in
 * child processes that stop after each page for a go-ahead over a pair of pipes, which lets the
 * parent choose where SIGKILL falls, and then checks the file left at the target path.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/mac/folders.h"
#include "platform/mac/plug_in.h"
#include "platform/mac/print_plugin.h"

namespace {

using namespace platform::mac;

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(PrintBundle, FoundByTypeAndWritesPdfPages) {
  auto plugIn = PlugIn::Create(PRINT_BUNDLE);
  ASSERT_TRUE(plugIn);
  EXPECT_TRUE(plugIn->FactoriesForType("00000000-0000-0000-0000-000000000000").empty());
  const auto factories = plugIn->FactoriesForType("d736950a-4d6e-1226-803a-0050e4c00067");
  ASSERT_EQ(factories.size(), 1u);
  EXPECT_EQ(plugIn->CreateInstance(factories[0], "00000000-0000-0000-0000-000000000000"), nullptr);
  auto instance = static_cast<PrintPlugInInstance>(plugIn->CreateInstance(factories[0], kPrintPlugInTypeId));
  ASSERT_NE(instance, nullptr);
  // The instance starts with a pointer to the table, hence the double dereference.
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
  // The refusal comes before a surface is made, so the same instance can begin again once a path
  // is set.
  EXPECT_NE(ops.BeginDocument(instance, settings, format), 0);

  const std::string path = FindFolder(FolderKind::TemporaryItems, true) + "/two-pages.pdf";
  settings->outputFile = path;
  EXPECT_EQ(ops.PrintDialog(instance, settings, format), kPMNoError);
  ASSERT_EQ(ops.BeginDocument(instance, settings, format), 0);
  // One opaque pixel in the order alpha, red, green, blue; DrawImage stretches it over the 100 by
  // 50 rectangle.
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

  const std::string pdf = ReadFile(path);
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos) << "two pages";
  // Settings and format are the caller's to release, while the session goes with the instance.
  PMRelease(settings);
  PMRelease(format);
  ops.Release(instance);
}

// Prints `pages` pages to `path` through the bundle, telling `told` after each page and
// going on only when `go` says so. Runs in a child process that the test kills.
[[noreturn]] void PrintPagesStepByStep(const std::string& path, int pages, int told, int go) {
  auto plugIn = PlugIn::Create(PRINT_BUNDLE);
  // _exit skips the exit handlers and the stream buffers that fork copied from the test process.
  if (!plugIn) _exit(2);
  auto instance = static_cast<PrintPlugInInstance>(
      plugIn->CreateInstance(plugIn->FactoriesForType(kPrintPlugInTypeId)[0], kPrintPlugInTypeId));
  PrintPlugInInterface& ops = **instance;
  PMPrintSettings settings = ops.PrintSettings(instance);
  PMPageFormat format = ops.PageFormat(instance);
  ops.Session(instance)->currentPrinter = -1;  // "PDF file"
  settings->outputFile = path;
  if (ops.BeginDocument(instance, settings, format) != 0) _exit(3);
  const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  char step = 0;
  for (int page = 0; page < pages; ++page) {
    ops.BeginPage(instance, format);
    CGContextRef context = nullptr;
    ops.PageContext(instance, &context);
    context->DrawImage({10, 10, 200, 200}, {2, 2, 8, pixels});
    context->Flush();
    ops.EndPage(instance);
    if (write(told, &step, 1) != 1 || read(go, &step, 1) != 1) _exit(4);
  }
  ops.EndDocument(instance);
  _exit(0);
}

// A print killed after each of its pages, the last kill racing the document's end: the PDF
// it replaces stays as it was, or the new one is there whole.
TEST(PrintBundle, AKilledPrintLeavesTheOldPdfOrTheNewOneWhole) {
  constexpr int kPages = 20;
  const std::string path = FindFolder(FolderKind::TemporaryItems, true) + "/killed.pdf";
  const std::string old = "%PDF-1.5\nthe earlier printout\n%%EOF\n";
  int whole = 0, kept = 0;
  // With killAfter at 3 the parent reads three reports but answers only two, so the child is
  // killed while it waits after page 3, before EndDocument. Only at 20 can the end of the document
  // be reached.
  for (int killAfter = 1; killAfter <= kPages; ++killAfter) {
    SCOPED_TRACE(killAfter);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
    int told[2], go[2];
    ASSERT_EQ(pipe(told), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) PrintPagesStepByStep(path, kPages, told[1], go[0]);
    // The parent drops its copies of the child's ends, so that a child that dies early gives
    // read() an end of file instead of an endless wait.
    close(told[1]);
    close(go[0]);
    char step = 0;
    for (int page = 1; page <= killAfter; ++page) {
      ASSERT_EQ(read(told[0], &step, 1), 1) << "page " << page;
      if (page < killAfter) {
        ASSERT_EQ(write(go[1], &step, 1), 1);
      }
    }
    // The last page's go-ahead and the kill together: the end of the document races the kill.
    if (killAfter == kPages) {
      ASSERT_EQ(write(go[1], &step, 1), 1);
    }
    kill(child, SIGKILL);
    int status = 0;
    // The child must be gone before the file is read. Until this call its pid stays reserved, even
    // if it finished before the kill.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(told[0]);
    close(go[1]);
    const std::string pdf = ReadFile(path);
    if (pdf == old) {
      ++kept;
    } else {
      EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
      EXPECT_NE(pdf.find("/Count " + std::to_string(kPages)), std::string::npos) << pdf.size() << " bytes";
      // The marker must start within the last 8 bytes. For a file shorter than that the
      // subtraction wraps round to a huge start and find() returns npos, so the check fails as it
      // should.
      EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos) << "the new PDF ends";
      ++whole;
    }
  }
  RecordProperty("old kept / new whole", std::to_string(kept) + " / " + std::to_string(whole));
  // The 19 kills that come before the last page's answer must leave the old file; the twentieth
  // may go either way.
  EXPECT_GE(kept, kPages - 1);

  // Left to end, the print replaces the old PDF with the whole new one.
  int told[2], go[2];
  ASSERT_EQ(pipe(told), 0);
  ASSERT_EQ(pipe(go), 0);
  const std::string pages(kPages, 'g');
  // The 20 answers are written before the fork and fit in the pipe, so the child does not have to
  // wait. Its own 20 reports fit too and can stay unread.
  ASSERT_EQ(write(go[1], pages.data(), pages.size()), ssize_t(pages.size()));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) PrintPagesStepByStep(path, kPages, told[1], go[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int end : {told[0], told[1], go[0], go[1]}) close(end);
  const std::string pdf = ReadFile(path);
  EXPECT_NE(pdf.find("/Count " + std::to_string(kPages)), std::string::npos);
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);
  std::remove(path.c_str());
}

}  // namespace
