/*
 * Decides whether an output file can be written, and words the reason when it cannot. The test
 * against the input photos comes first, so naming a photo as output is reported as that and not as
 * some other trouble. After it come the target's kind, its folder, permissions, name length and
 * free space, and the first failure ends the check. Nothing is created or opened, so a later write
 * can still fail.
 */
#include "output_check.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// "pano.jpg" gives ".", "/pano.jpg" gives "/" and "out/pano.jpg" gives "out".
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Resolved(const std::string& path) {
    char buffer[PATH_MAX];
    // realpath needs the path to exist; an empty result means it could not be resolved.
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// The output's path with its folder resolved (the file itself need not exist yet).
std::string ResolvedOutput(const std::string& output) {
    const std::string folder = Resolved(FolderOf(output));
    if (folder.empty()) return {};
    const auto slash = output.find_last_of('/');
    return folder + "/" + (slash == std::string::npos ? output : output.substr(slash + 1));
}

}  // namespace

OutputProblem CheckOutput(const std::string& output, const std::vector<std::string>& photos,
                          std::string& why) {
    struct stat out {};
    const bool exists = ::stat(output.c_str(), &out) == 0;
    const std::string resolvedOutput = ResolvedOutput(output);
    for (const std::string& photo : photos) {
        struct stat in {};
        // The same device and inode mean the same file, which also catches links and other
        // spellings of the path.
        const bool sameFile = exists && ::stat(photo.c_str(), &in) == 0 &&
                              in.st_dev == out.st_dev && in.st_ino == out.st_ino;
        // Without the test for empty, two paths that both failed to resolve would count as equal.
        if (sameFile || (!resolvedOutput.empty() && resolvedOutput == Resolved(photo))) {
            why = "the output " + output + " is the photo " + photo + "; choose another name";
            return OutputProblem::kIsAPhoto;
        }
    }
    if (exists && S_ISDIR(out.st_mode)) {
        why = "cannot write " + output + ": is a folder";
        return OutputProblem::kCannotWrite;
    }
    const std::string folder = FolderOf(output);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) {
        why = "cannot write " + output + ": no such folder " + folder;
        return OutputProblem::kCannotWrite;
    }
    if (!S_ISDIR(dir.st_mode)) {
        why = "cannot write " + output + ": " + folder + " is not a folder";
        return OutputProblem::kCannotWrite;
    }
    // Making a file in a folder takes both write and search permission on it. An existing output
    // must be writable too, and errno below comes from whichever call refused.
    if (::access(folder.c_str(), W_OK | X_OK) != 0 ||
        (exists && ::access(output.c_str(), W_OK) != 0)) {
        why = "cannot write " + output +
              (errno == EROFS ? ": read-only disk" : ": permission denied");
        return OutputProblem::kCannotWrite;
    }
    const auto slash = output.find_last_of('/');
    // Counts bytes, not letters: "out/pano.jpg" has 12, less the slash at 3 and 1 more, leaving 8.
    const std::size_t nameBytes =
        slash == std::string::npos ? output.size() : output.size() - slash - 1;
    // Gives -1 when there is no limit or the call fails; NAME_MAX then stands in.
    const long longestName = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameBytes > static_cast<std::size_t>(longestName > 0 ? longestName : NAME_MAX) ||
        output.size() >= PATH_MAX) {
        why = "cannot write " + output + ": name too long";
        return OutputProblem::kCannotWrite;
    }
    // A file system that cannot be asked, or that reports no blocks in total, is not taken for a
    // full one.
    struct statvfs disk {};
    // Blocks kept for the system are free to the superuser only.
    if (::statvfs(folder.c_str(), &disk) == 0 && disk.f_blocks > 0 &&
        (::geteuid() == 0 ? disk.f_bfree : disk.f_bavail) == 0) {
        why = "cannot write " + output + ": disk full";
        return OutputProblem::kCannotWrite;
    }
    return OutputProblem::kNone;
}
