/*
 * Tests the trainer in two ways: by calling Evaluate on a linked-in stripe table, and by running
 * the trainer program and comparing its output and exit code. Data makes the folders both ways
 * need, with fresh stripe crops as positives and links to photos as negatives, and removes them
 * when the test ends. Seed and photo list decide whether a test sees held-out data or the data
 * named in the trainer's report.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "evaluate.h"
#include "facetest/face_data.h"
#include "stripe_samples.h"

namespace lutcascade {
// The array is declared without a bound, so its length has to come from stripeTableWords.
extern const int32_t stripeTable[];
extern const size_t stripeTableWords;
}  // namespace lutcascade

namespace {

namespace fs = std::filesystem;

// A scratch folder with the stripe crops of a seed and links to some packaged photos.
struct Data {
  fs::path root;
  Data(int count, uint32_t seed, const std::vector<std::string>& photos) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lutboost-XXXXXX").string();
    root = mkdtemp(pattern.data());
    EXPECT_TRUE(lutboost::WriteStripeSamples((root / "pos").string(), count, seed));
    fs::create_directories(root / "neg");
    for (const auto& photo : photos) {
      const std::string path = facetest::FaceDataFile(photo);
      // A photo that cannot be found is left out without an error, so a test that depends on the
      // negatives must check that there were enough.
      if (!path.empty()) fs::create_symlink(path, root / "neg" / photo);
    }
  }
  // remove_all deletes the links themselves and does not follow them, so the packaged photos stay.
  ~Data() { fs::remove_all(root); }
  std::string pos() const { return (root / "pos").string(); }
  std::string neg() const { return (root / "neg").string(); }
};

// Error output is merged into the returned text, so tests can search it for messages. status is
// the raw wait status from pclose, or -1 when the program could not be started.
std::string RunTrainer(const std::string& arguments, int& status) {
  const std::string command = std::string(LUTBOOST_TRAIN) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
  status = pipe ? pclose(pipe) : -1;
  return out;
}

std::vector<int32_t> StripeTable() {
  return std::vector<int32_t>(lutcascade::stripeTable, lutcascade::stripeTable + lutcascade::stripeTableWords);
}

TEST(LutboostTest, StripeCascadeHoldsOnHeldOutCropsAndPhotos) {
  Data data(400, 2, {std::begin(lutboost::kHeldOutPhotos), std::end(lutboost::kHeldOutPhotos)});
  lutboost::Rates rates;
  std::string error;
  ASSERT_TRUE(lutboost::Evaluate(StripeTable(), data.pos(), data.neg(), rates, error)) << error;
  std::printf("held-out hit=%.4f false=%.6f windows=%lld\n", rates.hit, rates.falseRate, (long long)rates.windows);
  EXPECT_GE(rates.hit, 0.95);
  EXPECT_LE(rates.falseRate, 0.01);
  // Guards the false rate above, which would mean little if few photos had been linked.
  EXPECT_GT(rates.windows, 10000);
}

// --eval judges the trainer's own data with the runtime and prints the trainer's last line.
TEST(LutboostTest, EvalReproducesTheTrainersReport) {
  Data data(1200, 1, {std::begin(lutboost::kTrainingPhotos), std::end(lutboost::kTrainingPhotos)});
  std::ifstream report(STRIPE_REPORT);
  std::string expected;
  std::getline(report, expected);
  ASSERT_FALSE(expected.empty());
  int status = 0;
  const std::string out =
      RunTrainer("--eval " + std::string(STRIPE_TABLE_CPP) + " --pos " + data.pos() + " --neg " + data.neg(), status);
  EXPECT_EQ(status, 0);
  // getline dropped the line end, so it is added back. The comparison is exact, so one extra line
  // on either output stream fails the test.
  EXPECT_EQ(out, expected + "\n");
}

TEST(LutboostTest, RefusedArguments) {
  Data data(1, 3, {});
  const std::string bad = (data.root / "bad.bin").string();
  std::ofstream(bad) << "not a table!";  // whole words, but no table
  struct Case {
    std::string arguments;
    int exitCode;
    std::string says;
  };
  // Exit code 2 stands for arguments refused up front, 1 for a file or folder that turns out
  // unusable.
  const Case cases[] = {
      {"--window 20x14 --stages 2 --bins 16 --pos " + data.pos() + " --neg " + data.neg() + " -o x.bin", 2, "48-bin"},
      {"--format eye --bins 48 --faces " + data.pos() + " -o x.cpp", 2, "16 bins with --format eye"},
      {"--format eye --bins 16 -o x.cpp", 2, "usage"},
      {"--format eye --bins 16 --faces " + data.pos() + " -o x.cpp", 1, "cannot read lfw_subset.npy"},
      {"--window 20x14 --stages 0 --pos " + data.pos() + " --neg " + data.neg() + " -o x.bin", 2, "usage"},
      {"--eval " + bad + " --pos " + data.pos() + " --neg " + data.pos(), 1, "not a cascade table"},
      {"--eval " + (data.root / "missing.bin").string() + " --pos " + data.pos() + " --neg " + data.pos(), 1,
       "cannot read"},
  };
  for (const auto& c : cases) {
    int status = 0;
    const std::string out = RunTrainer(c.arguments, status);
    // The exit code has to be taken out of the wait status: on Linux, exit code 2 arrives as 512.
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.arguments;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
