/*
 * Trains a small landmark table on synthetic stripe crops against photo backgrounds and checks the
 * result. The crops go through a temporary folder, because they are written as PNG files and read
 * back as grey pictures. TrainLandmark then gets both sets in memory and must return a table that
 * the runtime's own validator accepts.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <string>

#include "facetest/face_data.h"
#include "landmark_train.h"
#include "landmarks/ecl_cascade.h"
#include "samples.h"
#include "stripe_samples.h"

namespace {

namespace fs = std::filesystem;

// The stripes are separable from the photos: a small landmark table learns them, and training
// succeeds only when the runtime makes every stage decision the trainer made.
TEST(LandmarkTrainTest, LearnsStripesAndTheRuntimeAgrees) {
  std::string pattern = (std::filesystem::temp_directory_path() / "landmark-train-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  ASSERT_TRUE(lutboost::WriteStripeSamples((root / "pos").string(), 200, 7));
  std::vector<cv::Mat> crops, pictures;
  std::string error;
  ASSERT_TRUE(lutboost::LoadGreyPictures((root / "pos").string(), 0, crops, error)) << error;
  // The crops are in memory by now, so the folder can go before the slow training starts.
  fs::remove_all(root);
  for (const char* name : lutboost::kTrainingPhotos) {
    qim::codecs::DecodedImage image;
    ASSERT_TRUE(facetest::LoadFacePhoto(name, image));
    // The Mat borrows image.pixels without copying, so image must live until cvtColor has filled
    // grey.
    cv::Mat bgr(image.height, image.width, CV_8UC3, image.pixels.data()), grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, grey, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    pictures.push_back(grey.clone());
  }
  // What is not set here keeps its default, stageHit 0.997 among them. Two stages at that rate
  // keep about 0.994 of the crops, so the bound of 0.98 below leaves some room.
  lutboost::TrainOptions options;
  options.width = 20;
  options.height = 14;
  options.stages = 2;
  options.negatives = 300;
  options.candidates = 200;
  options.triedPerRound = 30;
  options.maxWeakPerStage = 12;
  std::vector<int32_t> table;
  lutboost::LandmarkSummary summary;
  ASSERT_TRUE(lutboost::TrainLandmark(options, crops, pictures, table, summary, error)) << error;
  EXPECT_STREQ(ecl_ValidateTable(table.data(), table.size()), "");
  EXPECT_EQ(table[1], 2);
  EXPECT_GE(summary.hit, 0.98);
  EXPECT_LE(summary.falseRate, 0.5);
}

}  // namespace
