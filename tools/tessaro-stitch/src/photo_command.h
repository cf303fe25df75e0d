// What the load, order and align commands share: reading their options and photo list from
// the command line, and listing the photos into a new engine instance.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host_callbacks.h"
#include "photo_slots.h"
#include "progress_bar.h"
#include "tessaro/tessaro.h"

struct PhotoCommandLine {
    tagStitchStyle style = STITCH_HORIZONTAL;
    tagStitchOutputSize size = OUTPUT_FULL;
    std::vector<std::string> photos;
};

// How one command reads its arguments.
struct PhotoCommandSyntax {
    bool (*parseStyle)(const std::string& name, tagStitchStyle& style);
    bool takesSize;  // --size full|half|quarter
    void (*usage)(std::ostream& err);
    bool usageAfterBadValue;  // the usage follows "unknown style 'x'"
};

// Reads [--style NAME] [--size NAME] [--] photos...; false after saying on err what is wrong
// (an unknown value, an unknown option, no photos), the command then exits with kExitUsage.
bool ParsePhotoCommandLine(int argc, char** argv, const PhotoCommandSyntax& syntax,
                           PhotoCommandLine& line, std::ostream& err);

// One run of a photo command: the photos as the engine takes them, the host (drawing the
// engine's progress when asked) and the engine instance, released by Release or at the end.
class PhotoRun {
public:
    explicit PhotoRun(bool showProgress) : m_host(showProgress ? &m_bar : nullptr) {}
    ~PhotoRun() { Release(); }
    PhotoRun(const PhotoRun&) = delete;
    PhotoRun& operator=(const PhotoRun&) = delete;

    // Lists the photos and makes the instance; kExitOk, or the exit code after saying why on
    // err ("tessaro-stitch <command>: ...").
    int Start(const char* command, const std::vector<std::string>& photos, tagStitchStyle style,
              tagStitchOutputSize size, std::ostream& err);
    // The photos into the instance: 0 or the engine's code.
    long LoadPhotos();
    void Release();

    StitchHandle Handle() const { return m_handle; }
    long Count() const { return static_cast<long>(m_photos.paths.size()); }
    PathSlots& Paths() { return m_photos.paths; }
    const StitchHost& Host() const { return m_host; }
    // "tessaro-stitch <command>: <what> failed with <code>: <in words>", or which photo could
    // not be read and why when that was the cause.
    void ReportFailure(const char* command, const char* what, long result, std::ostream& err) const;

private:
    PhotoSlots m_photos;
    ProgressBar m_bar{stderr};
    StitchHost m_host;
    StitchCallbackTable m_table{};
    StitchHandle m_handle = nullptr;
};
