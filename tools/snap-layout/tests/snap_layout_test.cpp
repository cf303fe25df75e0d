/*
 * Runs the command in-process through snaplayout::Run and judges it by its exit code, its messages
 * and the PNG it leaves. One test renders the sample layout and reads the picture back; the other
 * goes through a table of bad arguments, bad layouts and a bad output path.
 */
#include "snap_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qim/render/frame.h"

namespace snaplayout {
namespace {

// A prefix for file names, not a folder: WriteFile adds a dot and the name to it.
const std::string kOut = std::string(QUILLORA_BINARY_DIR) + "/snap_layout_test";

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = kOut + "." + name;
  std::ofstream(path) << text;
  return path;
}

TEST(SnapLayoutTest, RendersTheLayoutAtItsRootSize) {
  const std::string png = kOut + ".sample.png";
  // Removes the picture of an earlier run, which could otherwise satisfy the load below.
  std::remove(png.c_str());
  std::ostringstream err;
  ASSERT_EQ(snaplayout::Run({SNAP_LAYOUT_SAMPLE, "-o", png}, err), 0) << err.str();
  qim::render::Frame frame;
  ASSERT_EQ(frame.LoadImage(png), 0);
  EXPECT_EQ(frame.GetSize(), (qim::Size{480, 320}));
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  const char* message;
};

TEST(SnapLayoutTest, RefusesWhatItCannotRender) {
  // The unknown element stands on the first line of the file, hence the "bad.aui:1" expected in
  // the message.
  const std::string bad =
      WriteFile("bad.aui", "<aui><layout><panel width=\"10\" height=\"10\"><nope/></panel></layout></aui>");
  const std::string empty = WriteFile("empty.aui", "<aui><strings><string id=\"1\">x</string></strings></aui>");
  // One zero side is enough for the root to have no area.
  const std::string flat = WriteFile("flat.aui", "<aui><layout><panel width=\"0\" height=\"10\"/></layout></aui>");
  const FailureCase cases[] = {
      {"NoArguments", {}, 2, "usage"},
      {"NoOutput", {SNAP_LAYOUT_SAMPLE}, 2, "usage"},
      {"NoInput", {"-o", kOut + ".x.png"}, 2, "usage"},
      {"UnknownOption", {SNAP_LAYOUT_SAMPLE, "-o", kOut + ".x.png", "--size"}, 2, "usage"},
      {"TwoInputs", {SNAP_LAYOUT_SAMPLE, SNAP_LAYOUT_SAMPLE, "-o", kOut + ".x.png"}, 2, "usage"},
      {"MissingFile", {kOut + ".missing.aui", "-o", kOut + ".x.png"}, 1, "missing.aui"},
      {"BrokenLayout", {bad, "-o", kOut + ".x.png"}, 1, "bad.aui:1"},
      {"NoLayoutInTheFile", {empty, "-o", kOut + ".x.png"}, 1, "no layout"},
      {"RootWithoutArea", {flat, "-o", kOut + ".x.png"}, 1, "no area"},
      {"UnwritableOutput", {SNAP_LAYOUT_SAMPLE, "-o", kOut + ".no-such-folder/x.png"}, 1, "cannot write"},
  };
  // The checks don't stop at a failure, so every case runs and is told apart by its name.
  for (const auto& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(snaplayout::Run(c.args, err), c.code) << c.name;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.name << ": " << err.str();
  }
}

}  // namespace
}  // namespace snaplayout
