// The words of a failed write name the whole path, even one that is no UTF-8, and give a
// reason of its own to each cause a person can act on.
#include "app/shell/framework/write_failure.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/mac/write_errors.h"
#include "qim/codecs/error_codes.h"
#include "shell_test_bundle.h"

namespace {

namespace mac = platform::mac;
using qim::codecs::kErrFormatNotWritable;

TEST(WriteFailure, NamesThePathAndGivesEachCauseItsOwnReason) {
  shell_test::TestApp app;
  const struct {
    int code;
    const char16_t* words;  // a part of the reason
  } cases[] = {
      {mac::kWriteDiskFull, u"disk is full"},
      {mac::kWriteNoPermission, u"not allowed to write"},
      {mac::kWriteReadOnlyDisk, u"disk is read-only"},
      {mac::kWriteNameTooLong, u"name is too long"},
      {mac::kWriteFolderMissing, u"folder does not exist"},
      {mac::kWriteIoError, u"disk reported an error"},
      {-10, u"disk reported an error"},  // any other code: the general reason
  };
  std::set<std::u16string> reasons;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::u16string text = WriteFailureText(kStringPictureNotSaved, "/media/card/caf\xE9 pano.jpg", c.code);
    EXPECT_EQ(text.rfind(u"The picture could not be saved as \"/media/card/caf\uFFFD pano.jpg\".\n\n", 0), 0u)
        << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(c.words), std::u16string::npos);
    reasons.insert(text);
  }
  EXPECT_EQ(reasons.size(), 6u) << "one reason for each cause";
  // A format the writer does not write is named, beside the formats it writes; a name without
  // an extension gives the general reason.
  const std::u16string psd = WriteFailureText(kStringPictureNotSaved, "/home/me/pano.psd", kErrFormatNotWritable);
  EXPECT_NE(psd.find(u"does not write PSD pictures"), std::u16string::npos);
  // The formats the save dialogs offer, and no other.
  EXPECT_NE(psd.find(u"formats it writes: JPEG, TIFF, BMP or TGA."), std::u16string::npos);
  EXPECT_NE(WriteFailureText(kStringPictureNotSaved, "/home/me.d/pano", kErrFormatNotWritable)
                .find(u"disk reported an error"),
            std::u16string::npos);
  for (const int32_t head : {kStringSettingsNotSaved, kStringPdfNotWritten}) {
    const std::u16string text = WriteFailureText(head, "/home/me/x", mac::kWriteDiskFull);
    EXPECT_NE(text.find(u"\"/home/me/x\"."), std::u16string::npos);
  }
}

}  // namespace
