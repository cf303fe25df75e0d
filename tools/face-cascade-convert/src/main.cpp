// face-cascade-convert: turns an OpenCV stump cascade into the source of an engine's model table,
// or proves a conversion on real photos.
//
//   face-cascade-convert [--format face-model] CASCADE.xml -o OUT.cpp
//   face-cascade-convert --format lut CASCADE.xml -o TABLE.bin [--cpp NAME] [--fit DIR [--fit-share S]]
//   face-cascade-convert --format landmark CASCADE.xml -o TABLE.bin [--cpp NAME]
//   face-cascade-convert --check CASCADE.xml PHOTO...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cascade_check.h"
#include "cascade/lut_table.h"
#include "face_model_conversion.h"
#include "landmark_conversion.h"
#include "landmarks/ecl_cascade.h"
#include "lut_conversion.h"
#include "opencv_cascade.h"
#include "samples.h"
#include "table_writer.h"
#include "scaled_search_fit.h"

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: face-cascade-convert [--format face-model] CASCADE.xml -o OUT.cpp\n"
      "       face-cascade-convert --format lut CASCADE.xml -o TABLE.bin [--cpp NAME] [--fit DIR [--fit-share S]]\n"
      "       face-cascade-convert --format landmark CASCADE.xml -o TABLE.bin [--cpp NAME]\n"
      "       face-cascade-convert --check CASCADE.xml PHOTO...\n");
  // Exit code 2 stands for a wrong command line; failures while working return 1.
  return 2;
}

// The forms a word table can take besides the face engine's.
enum class WordTable { kNone, kLut, kLandmark };

// Reads and converts; prints every unmapped node and the summary line.
bool Convert(const std::string& xml, WordTable form, facecascade::Conversion& conversion) {
  const bool lut = form == WordTable::kLut;
  facecascade::OpenCvCascade cascade;
  std::string error;
  if (!facecascade::ReadOpenCvCascade(xml, cascade, error)) {
    std::fprintf(stderr, "face-cascade-convert: %s\n", error.c_str());
    return false;
  }
  // kNone is not an error here: it selects the face engine's table.
  conversion = lut                            ? facecascade::ConvertToLut(cascade)
               : form == WordTable::kLandmark ? facecascade::ConvertToLandmark(cascade)
                                              : facecascade::ConvertToFaceModel(cascade);
  // These lines and the summary are printed even when the conversion is about to be refused, so
  // the user sees which nodes caused it.
  for (const auto& line : conversion.unmapped) std::printf("%s\n", line.c_str());
  std::printf("stages=%zu stumps=%d mapped=%d unmapped=%zu bytes=%zu", cascade.stages.size(), conversion.stumps,
              conversion.mapped, conversion.unmapped.size(), conversion.words.size() * 4);
  if (lut) std::printf(" window=%dx%d", cascade.width, cascade.height);
  std::printf("\n");
  // One unmapped node is enough to fail. main then stops before it writes any output, because a
  // table lacking a stump would give other stage sums than the XML.
  return conversion.unmapped.empty();
}

// The lookup table fitted to the blink engine's scaled search of the working images in dir/open
// (dir/closed only measured); prints the fit's figures.
bool FitLut(const std::string& xml, const std::string& dir, double share, std::vector<int32_t>& words) {
  facecascade::OpenCvCascade cascade;
  std::vector<cv::Mat> open, closed;
  std::string error;
  facecascade::Conversion conversion;
  facecascade::ScaledSearchFitReport r;
  // The chain stops at the first failure, so error holds the message of the step that failed.
  if (!facecascade::ReadOpenCvCascade(xml, cascade, error) ||
      !lutboost::LoadGreyPictures(dir + "/open", 0, open, error) ||
      !lutboost::LoadGreyPictures(dir + "/closed", 0, closed, error)) {
    std::fprintf(stderr, "face-cascade-convert: %s\n", error.c_str());
    return false;
  }
  // The fit works on stages, not on packed words, so the cascade is converted again here. Unmapped
  // nodes are not looked at, since main calls this only after Convert has found none.
  std::vector<lutcascade::TableStage> stages = facecascade::ConvertToLutStages(cascade, conversion);
  if (!facecascade::FitToScaledSearch(cascade, stages, open, closed, share, r, error)) {
    std::fprintf(stderr, "face-cascade-convert: %s\n", error.c_str());
    return false;
  }
  // The stages now carry the fitted values. words is replaced only at this point, so a failed fit
  // leaves the caller's table as it was.
  words = lutcascade::BuildLutTable(cascade.width, cascade.height, stages, facecascade::kLutCountedScaleBlocks);
  std::printf(
      "fit windows=%lld positives=%lld kept_before=%lld kept=%lld others_before=%lld others=%lld "
      "closed_before=%lld closed=%lld splits_moved=%d stages_moved=%d\n",
      static_cast<long long>(r.windows), static_cast<long long>(r.positives), static_cast<long long>(r.keptBefore),
      static_cast<long long>(r.kept), static_cast<long long>(r.othersBefore), static_cast<long long>(r.others),
      static_cast<long long>(r.closedBefore), static_cast<long long>(r.closed), r.splitsMoved, r.stagesMoved);
  return true;
}

int Check(const std::string& xml, const std::vector<std::string>& photos) {
  facecascade::OpenCvCascade cascade;
  std::string error;
  if (!facecascade::ReadOpenCvCascade(xml, cascade, error)) {
    std::fprintf(stderr, "face-cascade-convert: %s\n", error.c_str());
    return 1;
  }
  const facecascade::Conversion conversion = facecascade::ConvertToFaceModel(cascade);
  // A comparison makes sense only for a complete table, as a missing stump would shift its stage's
  // sum in every window that reaches it.
  if (!conversion.unmapped.empty()) {
    for (const auto& line : conversion.unmapped) std::printf("%s\n", line.c_str());
    std::fprintf(stderr, "face-cascade-convert: %s has nodes without a table form\n", xml.c_str());
    return 1;
  }
  facecascade::CheckReport report;
  if (!facecascade::CheckConversion(cascade, conversion.words, photos, report, error)) {
    std::fprintf(stderr, "face-cascade-convert: %s\n", error.c_str());
    return 1;
  }
  for (const auto& line : report.disagreements) std::printf("%s\n", line.c_str());
  // Without any window the divisor becomes 1, so both shares print as 0.0000 and there is no
  // division by zero.
  const double windows = report.windows ? double(report.windows) : 1.0;
  std::printf("faces float=%lld integer=%lld\n", static_cast<long long>(report.floatFaces),
              static_cast<long long>(report.integerFaces));
  // Four decimals can hide a rare difference: 1 window in 100000 still prints 1.0000, but its
  // disagreement line has been printed above.
  std::printf("windows=%lld stage_agree=%.4f final_agree=%.4f\n", static_cast<long long>(report.windows),
              report.stageAgree / windows, report.finalAgree / windows);
  // Success means that the check ran to its end, not that the verdicts agreed; a script has to
  // read the printed shares.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Recognised only as the first argument. Further on it falls through to the last branch below
  // and prints the usage text.
  if (!args.empty() && args[0] == "--check") {
    // The smallest valid call has three arguments: the flag, the XML file and one photo.
    if (args.size() < 3) return Usage();
    return Check(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  facecascade::TableFormat format = facecascade::TableFormat::kFaceModel;
  WordTable form = WordTable::kNone;
  std::string xml, output, cppName, fitDir;
  // 0 means that --fit-share was not given, which is unambiguous because accepted shares start at
  // 0.5.
  double fitShare = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    // The length test keeps args[i + 1] in range. An option that comes last without its value
    // matches no branch and ends in Usage.
    if (args[i] == "--format" && i + 1 < args.size()) {
      form = args[i + 1] == "lut"        ? WordTable::kLut
             : args[i + 1] == "landmark" ? WordTable::kLandmark
                                         : WordTable::kNone;
      // The two word tables are recognised above; other names have to be known to
      // ParseTableFormat, which also sets format.
      if (form == WordTable::kNone && !facecascade::ParseTableFormat(args[i + 1], format)) return Usage();
      ++i;
    } else if (args[i] == "--cpp" && i + 1 < args.size()) {
      cppName = args[++i];
    } else if (args[i] == "--fit" && i + 1 < args.size()) {
      fitDir = args[++i];
    } else if (args[i] == "--fit-share" && i + 1 < args.size()) {
      fitShare = std::atof(args[++i].c_str());
      // Written as a negated range so that NaN is refused too. Text that is not a number becomes 0
      // in atof and fails as well.
      if (!(fitShare >= 0.5 && fitShare <= 1.0)) return Usage();
    } else if (args[i] == "-o" && i + 1 < args.size()) {
      output = args[++i];
    } else if (xml.empty() && args[i].rfind("-", 0) != 0) {
      // Only one input is accepted: once xml is set, a second plain argument reaches the else
      // branch.
      xml = args[i];
    } else {
      return Usage();
    }
  }
  // Refuses options that would have no effect: --cpp without a word table, --fit with a format
  // other than lut, and --fit-share without --fit.
  if (xml.empty() || output.empty() || (!cppName.empty() && form == WordTable::kNone) ||
      (!fitDir.empty() && form != WordTable::kLut) || (fitShare > 0 && fitDir.empty()))
    return Usage();
  facecascade::Conversion conversion;
  // Runs before the fit as well, because it rejects cascades with unmapped nodes; FitLut then
  // overwrites the words it produced.
  if (!Convert(xml, form, conversion)) return 1;
  std::string error;
  if (!fitDir.empty() && !FitLut(xml, fitDir, fitShare, conversion.words)) return 1;
  // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole string is
  // kept. models/eye.xml becomes eye.xml.
  const std::string name = xml.substr(xml.find_last_of('/') + 1);
  if (form != WordTable::kNone) {
    const char* why = form == WordTable::kLut
                          ? lutcascade::ValidateLutTable(conversion.words.data(), conversion.words.size())
                          : ecl_ValidateTable(conversion.words.data(), conversion.words.size());
    // The validators report through text, and an empty string means the table is valid. Checking
    // before the write keeps an invalid table from reaching the output file.
    if (*why) {
      std::fprintf(stderr, "face-cascade-convert: the table is not valid: %s\n", why);
      return 1;
    }
    const std::string source =
        "face-cascade-convert from " + name + (fitDir.empty() ? "" : ", fitted to the eye search");
    if (!lutcascade::WriteLutTableFile(output, conversion.words, cppName, source, error)) {
      std::fprintf(stderr, "face-cascade-convert: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  // Reached only for kNone, where format holds the default or the name parsed above.
  if (!facecascade::WriteTableSource(output, format, conversion.words, name, error)) {
    std::fprintf(stderr, "face-cascade-convert: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
