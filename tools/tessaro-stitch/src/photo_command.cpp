/*
 * Turns the arguments of a photo command into a PhotoCommandLine and drives one engine instance
 * for it. A PhotoRun goes through Start, then LoadPhotos, which needs the handle and the slots
 * that Start filled, and ends with Release. The command supplies its own style parser and usage
 * text through PhotoCommandSyntax.
 */
#include "photo_command.h"

#include "load_command.h"

bool ParsePhotoCommandLine(int argc, char** argv, const PhotoCommandSyntax& syntax,
                           PhotoCommandLine& line, std::ostream& err) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that comes last has no value, so it fails this test and ends in the usage
        // branch below, as does --size when the command does not take it.
        if ((arg == "--style" || (syntax.takesSize && arg == "--size")) && i + 1 < argc) {
            const std::string value = argv[++i];
            bool ok = true;
            if (arg == "--style") {
                ok = syntax.parseStyle(value, line.style);
            } else if (value == "full" || value == "half" || value == "quarter") {
                line.size = value == "full"   ? OUTPUT_FULL
                            : value == "half" ? OUTPUT_HALF
                                              : OUTPUT_QUARTER;
            } else {
                ok = false;
            }
            if (!ok) {
                err << "tessaro-stitch: unknown " << arg.substr(2) << " '" << value << "'\n";
                if (syntax.usageAfterBadValue) syntax.usage(err);
                return false;
            }
        } else if (arg == "--") {
            // After "--" the rest are photos, even names that begin with dashes.
            for (++i; i < argc; ++i) line.photos.push_back(argv[i]);
        } else if (arg.rfind("--", 0) == 0) {
            syntax.usage(err);
            return false;
        } else {
            line.photos.push_back(arg);
        }
    }
    if (line.photos.empty()) {
        syntax.usage(err);
        return false;
    }
    return true;
}

int PhotoRun::Start(const char* command, const std::vector<std::string>& photos,
                    tagStitchStyle style, tagStitchOutputSize size, std::ostream& err) {
    if (const int bad = PreparePhotoSlots(command, photos, m_photos, err); bad != kExitOk)
        return bad;
    // The table is a member, so the address passed on the next line stays valid until the run
    // ends.
    m_table = m_host.Table();
    m_handle = PSCreateStitch(style, size, 0, &m_table);
    if (!m_handle) {
        err << "tessaro-stitch " << command
            << ": cannot create the engine instance (no temporary folder)\n";
        return kExitFailed;
    }
    return kExitOk;
}

long PhotoRun::LoadPhotos() {
    return PSLoadImages(m_handle, Count(), SlotArray(m_photos.paths), m_photos.sizes.data());
}

void PhotoRun::Release() {
    if (m_handle) PSReleaseStitch(m_handle);
    // Clearing the handle makes a second call, such as the destructor's after an explicit Release,
    // do nothing.
    m_handle = nullptr;
}

void PhotoRun::ReportFailure(const char* command, const char* what, long result,
                             std::ostream& err) const {
    m_host.ReportFailure(command, what, result, err);
}
