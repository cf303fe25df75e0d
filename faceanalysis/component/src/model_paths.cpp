/*
 * Turns a model type into a UTF-16 path below the local Application Support folder, making the
 * folders on the way. The model file itself is not looked for, so success says nothing about its
 * presence.
 */
#include "model_paths.h"

#include <filesystem>
#include <string>

#include "platform/mac/folders.h"
#include "qim/pc/utf.h"

namespace Tarvel {

TvlResult GetModFilePath(FT_MODFILETYPE type, CQimStringW& path) {
    const char* file = type == FT_MODFILE_RECOGNITION ? "ZFFR.mod"
                       : type == FT_MODFILE_SCENE     ? "SceneMode.dat"
                                                      : nullptr;
    if (!file) return TVL_E_FAIL;
    const std::string support =
        platform::mac::FindFolder(platform::mac::FolderKind::LocalApplicationSupport, true);
    // Still a success: the caller can notice this case only by finding `path` unchanged.
    if (support.empty()) return TVL_S_OK;
    const std::filesystem::path folder = std::filesystem::path(support) / "Zovanta" / "Gallivo";
    std::error_code error;
    std::filesystem::create_directories(
        folder, error);  // a folder that cannot be made leaves the model missing
    path = qim::pc::ToUtf16((folder / file).string()).c_str();
    return TVL_S_OK;
}

}  // namespace Tarvel
