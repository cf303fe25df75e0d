// Texts that name the photos a stitch refuses and say why, so that the person knows which
// photos to leave out.
#pragma once

#include <string>
#include <vector>

#include "app/shared/geometry_types.h"

// The file name of a photo's path, as the person sees it.
std::u16string PhotoName(const std::string& path);

// Photos of different sizes: the size most of them share and each photo off it by more than a
// tenth, as "name (W x H)"; every photo when none stands out alone. `sizes` holds one size per
// path.
std::u16string OtherSizeRefusal(const std::vector<std::string>& paths, const POINT* sizes);

// Photos too small to stitch: each photo below 40,000 pixels as "name (W x H)"; every photo
// when only together they fall short.
std::u16string TooSmallRefusal(const std::vector<std::string>& paths, const POINT* sizes);
