// Where the component finds its model files: the Gallivo folder of the local Application
// Support domain, <local Application Support>/Zovanta/Gallivo, made when missing.
#pragma once

#include "mienor/mienor.h"
#include "qim/strings/qim_string.h"

namespace Tarvel {

// Replaces `path` with the folder's path followed by "ZFFR.mod" (FT_MODFILE_RECOGNITION) or
// "SceneMode.dat" (FT_MODFILE_SCENE). When the folder cannot be found the path is left as it
// was (empty: no file is looked for in the working folder). TVL_E_FAIL for another type.
TvlResult GetModFilePath(FT_MODFILETYPE type, CQimStringW& path);

}  // namespace Tarvel
