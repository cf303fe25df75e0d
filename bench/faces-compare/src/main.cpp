// faces-compare [--data DIR] [--work DIR] [--tool MIENOR_FACES] [--cascade XML]
//
// Our face detector, through the component as mienor-faces (an outside host) drives it, and
// OpenCV's cv::CascadeClassifier (haarcascade_frontalface_alt.xml, detectMultiScale with scale
// factor 1.1, 3 neighbours, minimum 20 px, after grey conversion and histogram equalisation, one
// thread) on one labelled set, in one run. A reported face counts as found when its centre lies
// inside a true box not yet found and its side is within a factor 1.5 of the box's; every other
// report is a false positive. Times are per picture, decoding excluded. Prints a table, the
// kinds of false positives, one line per goal, and last:
//   recall=a fp=b cv_recall=c cv_fp=d seconds=s cv_seconds=t
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "labelled_set.h"
#include "qim/codecs/image_writer.h"

extern char** environ;

namespace {

using facescompare::LabelledPicture;
using facescompare::TrueBox;
namespace fs = std::filesystem;

// What one detector reported for one picture. The orientations run parallel to the faces for our
// detector and stay empty for OpenCV.
struct Detections {
  std::vector<TrueBox> faces;
  std::vector<int> orientations;  // ours: the code that found each face (1 upright)
  double seconds = 0;
};

// Running totals for one detector over a group of pictures. The rates return 0 instead of dividing
// by zero when nothing was added or the group holds no faces.
struct Tally {
  int images = 0, faces = 0, found = 0, falsePositives = 0;
  int sizeOff = 0;  // false positives whose centre lies in a true box, the side off by more than 1.5
  int turned = 0;   // false positives found by a turned search
  double seconds = 0;
  void Add(const LabelledPicture& picture, const Detections& d);
  double Recall() const { return faces ? double(found) / faces : 0; }
  double FalsePerImage() const { return images ? double(falsePositives) / images : 0; }
  double MsPerImage() const { return images ? 1000 * seconds / images : 0; }
};

// The box is half-open: a centre on its left or top edge is inside, one on its right or bottom
// edge is outside. Dividing by 2.0 keeps half pixels, so x = 10 with w = 5 has its centre at 12.5.
bool CentreInside(const TrueBox& truth, const TrueBox& report) {
  const double cx = report.x + report.w / 2.0, cy = report.y + report.h / 2.0;
  return cx >= truth.x && cx < truth.x + truth.w && cy >= truth.y && cy < truth.y + truth.h;
}

// The longer edge stands for the side on both boxes. For a true side of 100, whole-number report
// sides from 67 to 150 pass: 67 x 1.5 is 100.5, while 66 x 1.5 is 99.
bool Matches(const TrueBox& truth, const TrueBox& report) {
  const double side = std::max(report.w, report.h), trueSide = std::max(truth.w, truth.h);
  return CentreInside(truth, report) && side <= 1.5 * trueSide && side * 1.5 >= trueSide;
}

// Reports are matched greedily in the order the detector gave them, and a report takes the first
// free true box that fits. A taken box cannot match again, so a second report on the same face
// counts as a false positive.
void Tally::Add(const LabelledPicture& picture, const Detections& d) {
  ++images;
  faces += int(picture.faces.size());
  seconds += d.seconds;
  std::vector<bool> taken(picture.faces.size(), false);
  for (size_t k = 0; k < d.faces.size(); ++k) {
    const TrueBox& report = d.faces[k];
    bool matched = false, centred = false;
    for (size_t i = 0; i < picture.faces.size() && !matched; ++i) {
      centred = centred || CentreInside(picture.faces[i], report);
      if (taken[i] || !Matches(picture.faces[i], report)) continue;
      taken[i] = matched = true;
      ++found;
    }
    if (matched) continue;
    ++falsePositives;
    if (centred) ++sizeOff;
    // The size test lets this run for detections without orientations, where it adds nothing.
    if (k < d.orientations.size() && d.orientations[k] != 1) ++turned;
  }
}

// Runs the program with the arguments and hands back what it printed; false when it could not
// start or failed.
bool RunCapturing(const std::vector<std::string>& arguments, std::string& output) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child writes its standard output into the pipe. It has no use for the read end, which the
  // next action closes.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<char*> argv;
  // The pointers refer to the caller's strings, which must stay unchanged until the spawn returns.
  // The list has to end with a null pointer.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  // The program is started by the path given, without a search through PATH, and with our
  // environment. Errors come back as the return value, so that is what gets tested.
  const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end before reading. While it stayed open, the read loop would
  // never see the end of the output and would hang.
  close(pipeEnds[1]);
  if (started != 0) {
    close(pipeEnds[0]);
    return false;
  }
  char buffer[4096];
  // The output is drained before waiting for the child. The other way round, a child that filled
  // the pipe would block on writing while we blocked on its exit.
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, size_t(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal counts as failed, just as one with a non-zero exit code does.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// mienor-faces' lines: "face photo=N x= y= w= h= orient=" and "photo=N faces= seconds=".
bool ParseMienorFaces(const std::string& output, std::map<std::string, Detections>& out) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // Room for the 255 characters the scan formats allow, plus the terminator.
    char name[256];
    TrueBox box{};
    double seconds = 0;
    int count = 0, orientation = 1;
    // A line counts when all six fields were read; a partial one is passed over. Face lines cannot
    // match the second format, because they begin with "face" instead of "photo=".
    if (std::sscanf(line.c_str(), "face photo=%255s x=%d y=%d w=%d h=%d orient=%d", name, &box.x, &box.y, &box.w,
                    &box.h, &orientation) == 6) {
      out[name].faces.push_back(box);
      out[name].orientations.push_back(orientation);
    } else if (std::sscanf(line.c_str(), "photo=%255s faces=%d seconds=%lf", name, &count, &seconds) == 3) {
      out[name].seconds = seconds;
    }
  }
  // Output without a single recognised line is a failure, even if the program exited normally.
  return !out.empty();
}

Detections DetectWithOpenCV(cv::CascadeClassifier& cascade, const LabelledPicture& picture) {
  Detections d;
  // This wraps the picture's pixels without a copy. No row step is given, so rows must be packed
  // at width x 3 bytes.
  const cv::Mat bgr(picture.bgr.height, picture.bgr.width, CV_8UC3, const_cast<uint8_t*>(picture.bgr.pixels.data()));
  // The clock covers grey conversion, equalisation and the search, but not the conversion of the
  // results below.
  const auto start = std::chrono::steady_clock::now();
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::equalizeHist(grey, grey);
  std::vector<cv::Rect> faces;
  cascade.detectMultiScale(grey, faces, 1.1, 3, 0, cv::Size(20, 20));
  d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const cv::Rect& r : faces) d.faces.push_back({r.x, r.y, r.width, r.height});
  return d;
}

void PrintRow(const char* name, const Tally& ours, const Tally& cv) {
  // A group without faces has no meaningful recall, so it shows a dash where Recall() would give
  // 0.
  const auto recall = [](const Tally& t) {
    char text[16];
    if (t.faces)
      std::snprintf(text, sizeof text, "%.3f", t.Recall());
    else
      std::snprintf(text, sizeof text, "-");
    return std::string(text);
  };
  std::printf("| %-16s | %6d | %5d | %6s | %6.2f | %7.1f | %9s | %9.2f | %9.1f |\n", name, ours.images, ours.faces,
              recall(ours).c_str(), ours.FalsePerImage(), ours.MsPerImage(), recall(cv).c_str(), cv.FalsePerImage(),
              cv.MsPerImage());
}

void PrintGoal(const char* what, bool met, const std::string& figures) {
  std::printf("goal %s: %s (%s)\n", what, met ? "met" : "NOT met", figures.c_str());
}

std::string Figures(const char* format, double a, double b) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = QUILLORA_FACE_DATA_DIR, work, tool = MIENOR_FACES_TOOL, cascadePath = FRONTAL_FACE_ALT;
  // Options come in pairs, so a valid argc is odd: the program name plus two per option. An
  // unknown option sets argc to 0, which both ends this loop and leads to the usage text below. A
  // lone "--data" makes argc 2 and ends there too.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--data")
      data = argv[i + 1];
    else if (option == "--work")
      work = argv[i + 1];
    else if (option == "--tool")
      tool = argv[i + 1];
    else if (option == "--cascade")
      cascadePath = argv[i + 1];
    else
      argc = 0;
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "usage: faces-compare [--data DIR] [--work DIR] [--tool MIENOR_FACES] [--cascade XML]\n");
    return 2;
  }
  std::vector<LabelledPicture> set;
  std::string error;
  if (!facescompare::MakeLabelledSet(data, FACE_LABELS_CSV, set, error)) {
    std::fprintf(stderr, "faces-compare: %s\n", error.c_str());
    return 1;
  }
  const bool keepWork = !work.empty();
  if (!keepWork) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/faces-compare-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    work = pattern;
  }
  fs::create_directories(work);
  // The tool comes first because RunCapturing uses the first entry both as the program to start
  // and as its argv[0]. One run then handles the whole set.
  std::vector<std::string> arguments{tool};
  for (const LabelledPicture& picture : set) {
    const std::string path = (fs::path(work) / picture.name).string();
    qim::codecs::EncodeOptions png;
    png.format = qim::codecs::ImageFormat::kPng;
    const qim::codecs::ImageView view{picture.bgr.pixels.data(), picture.bgr.width, picture.bgr.height,
                                      ptrdiff_t(picture.bgr.width) * 3, 24};
    if (qim::codecs::EncodeImageFile(path, view, png) != 0) {
      std::fprintf(stderr, "faces-compare: cannot write %s\n", path.c_str());
      return 1;
    }
    arguments.push_back(path);
  }

  std::string output;
  std::map<std::string, Detections> ours;
  const bool ran = RunCapturing(arguments, output) && ParseMienorFaces(output, ours);
  // The pictures have been read by now, so a folder we made ourselves goes before the result is
  // checked, and a failed run does not leave it behind. A folder given with --work is kept.
  if (!keepWork) fs::remove_all(work);
  if (!ran) {
    std::fprintf(stderr, "faces-compare: %s did not run\n", tool.c_str());
    return 1;
  }
  cv::setNumThreads(1);
  cv::CascadeClassifier cascade;
  if (!cascade.load(cascadePath)) {
    std::fprintf(stderr, "faces-compare: cannot load %s\n", cascadePath.c_str());
    return 1;
  }

  std::map<std::string, std::pair<Tally, Tally>> groups;
  Tally allOurs, allCv;
  for (const LabelledPicture& picture : set) {
    // The lookup needs the tool to print bare file names, not the paths it was given. A picture it
    // did not mention gets an empty entry here: its faces count as missed and its time as zero.
    const Detections& mine = ours[picture.name];
    const Detections theirs = DetectWithOpenCV(cascade, picture);
    groups[picture.group].first.Add(picture, mine);
    groups[picture.group].second.Add(picture, theirs);
    allOurs.Add(picture, mine);
    allCv.Add(picture, theirs);
  }

  std::printf(
      "| set              | images | faces | recall | fp/img |  ms/img | cv_recall | cv_fp/img | cv_ms/img |\n");
  std::printf(
      "|------------------|--------|-------|--------|--------|---------|-----------|-----------|-----------|\n");
  // The groups are named here to fix the row order, since the map would sort them by name. The
  // names must equal those set in MakeLabelledSet; a misspelt one would quietly print a row of
  // zeros.
  for (const char* group : {"mosaics", "portraits", "face-free photos"})
    PrintRow(group, groups[group].first, groups[group].second);
  PrintRow("all", allOurs, allCv);

  // Face-free photos have no recall to compare, so they get no goals of their own, though their
  // false positives and times still enter the totals.
  for (const char* group : {"mosaics", "portraits"}) {
    const Tally& a = groups[group].first;
    const Tally& b = groups[group].second;
    // With a cascade recall of 0.950, ours has to reach 0.855.
    PrintGoal((std::string(group) + " recall >= 0.9 x cv").c_str(), a.Recall() >= 0.9 * b.Recall(),
              Figures("%.3f vs %.3f", a.Recall(), 0.9 * b.Recall()));
    PrintGoal((std::string(group) + " fp/img <= cv").c_str(), a.FalsePerImage() <= b.FalsePerImage(),
              Figures("%.2f vs %.2f", a.FalsePerImage(), b.FalsePerImage()));
  }
  std::printf("false positives: ours %d (%d sized off a true face, %d from turned searches), cv %d (%d sized off)\n",
              allOurs.falsePositives, allOurs.sizeOff, allOurs.turned, allCv.falsePositives, allCv.sizeOff);
  // The comparison is strict, so equal times do not meet the goal.
  PrintGoal("time per image < cv", allOurs.MsPerImage() < allCv.MsPerImage(),
            Figures("%.1f ms vs %.1f ms", allOurs.MsPerImage(), allCv.MsPerImage()));
  std::printf("recall=%.3f fp=%.2f cv_recall=%.3f cv_fp=%.2f seconds=%.3f cv_seconds=%.3f\n", allOurs.Recall(),
              allOurs.FalsePerImage(), allCv.Recall(), allCv.FalsePerImage(), allOurs.seconds, allCv.seconds);
  // Missed goals do not change the exit code. Non-zero means the comparison could not be made.
  return 0;
}
