// The video step's player over a short clip made at test time, on the toolkit's virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "edit_mode_player.h"
#include "qim/pc/utf.h"
#include "qim/timer.h"
#include "test_video.h"

// Two seconds of a 160 x 120 window moving over a photo, in a new folder; empty on failure.
std::string MakeTestClip() {
  const std::string folder = sprocka_test::MakeTempFolder("sprocka_player");
  const std::string clip = folder + "/clip.avi";
  // The folder is tested first, so when MakeTempFolder gives nothing no video is written to
  // /clip.avi at the root of the disk.
  return !folder.empty() && sprocka_test::MakeVideo({}, clip) ? clip : std::string();
}

namespace sprocka {
namespace {

namespace media = platform::media;

long PlayerVolume(const CEditModePlayer& player) {
  // Starts at -1, a value no check here expects, so a query that writes nothing cannot pass for
  // the muted 0 or the set 30.
  long volume = -1;
  media::MPPlayGetVolume(player.GetPlayer(), &volume);
  return volume;
}

TEST(EditModePlayer, PlayResumesAndMuteSurvivesVolume) {
  qim::ScopedVirtualClock clock;
  const std::string clip = MakeTestClip();
  ASSERT_FALSE(clip.empty());
  CEditModePlayer player;
  EXPECT_EQ(player.GetTotalTime(), 0);
  EXPECT_EQ(player.GetPlayState(), 0);
  player.SetVolume(30);
  EXPECT_EQ(player.GetVolume(), 100) << "nothing is stored without a player";

  long error = -1;
  ASSERT_EQ(player.OpenFile(qim::pc::ToUtf16(clip).c_str(), nullptr, &error), 1);
  EXPECT_NEAR(player.GetTotalTime(), 2000, 40);
  unsigned char description[media::kVideoDescriptionBytes];
  EXPECT_EQ(player.GetVideoDescription(description), 1);

  player.Play();
  qim::AdvanceVirtualClock(30);
  player.Pause();
  EXPECT_EQ(player.GetPlayState(), 1);
  const long paused = player.GetCurrentPlayPosition();
  // The clock moves on while the player is paused; a position that kept counting would break the
  // equality below.
  qim::AdvanceVirtualClock(30);
  player.Play();
  EXPECT_EQ(player.GetPlayState(), 2);
  EXPECT_EQ(player.GetCurrentPlayPosition(), paused) << "resumed where it paused";

  player.Mute(1);
  EXPECT_EQ(PlayerVolume(player), 0);
  player.SetVolume(30);
  // SetVolume reaches the player although it is muted: the volume goes to 30 while IsMuted stays
  // 1. The next Play brings it back to 0, and Mute(0) then restores the 30 stored here, not the
  // first 100.
  EXPECT_EQ(PlayerVolume(player), 30);
  EXPECT_EQ(player.IsMuted(), 1);
  player.Play();
  EXPECT_EQ(PlayerVolume(player), 0) << "Play applies the mute again";
  player.Mute(0);
  EXPECT_EQ(PlayerVolume(player), 30);

  EXPECT_EQ(player.OpenFile(u"/no/such/clip.avi", nullptr, &error), 0);
  EXPECT_EQ(player.GetPlayer(), nullptr) << "the first player was released before";
  // MakeTestClip makes a new folder per call and leaves it to the caller, so the parent folder
  // goes and not just the clip.
  std::filesystem::remove_all(std::filesystem::path(clip).parent_path());
}

}  // namespace
}  // namespace sprocka
