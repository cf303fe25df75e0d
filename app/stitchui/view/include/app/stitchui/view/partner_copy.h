// The copy of a panorama for the partner photo service, saved from the result view and the edit
// step. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "qim/picture/picture.h"

// Where the partner-service copy of a picture saved now goes: "Pan <date>.JPG" in the folder, or
// with "_1", "_2" ... before the extension when that name is taken.
std::string PartnerFileName(const std::string& folder);

// The partner-service copy, with the progress window up: `save` writes the picture as JPEG to
// the path it is given (a new name in "My Panoramic images" under Documents), reporting to
// `progress`, and answers whether it did. Once saved the user is asked before the file is shown
// and the partner's site opened; without a partner address the file is shown, nothing asked.
using PartnerSave = std::function<bool(const std::string& path, qim::SaveProgressProc progress)>;
void SavePartnerCopy(const PartnerSave& save);

// Whether the partner's address may be opened: http and https only (not files or scripts).
bool IsWebAddress(std::string_view address);
