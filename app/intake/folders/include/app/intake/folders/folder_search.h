// Listing the supported photos of one folder and sorting photo lists by taking time.
// Lists are vectors of records owned by the list. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "app/shell/workflow/image_info.h"

// Appends every supported photo of the folder (not of its sub-folders) with its file time and
// camera values, then sorts the whole list oldest first. 1 in every case; a path that is no
// folder only sorts the list.
int32_t SearchSupportImages(const char* folder, int32_t unused, std::vector<_tagImageInfo*>& list);
// Non-zero: oldest first (LessImageTime); 0: newest first (GreaterImageTime). Equal times keep
// no particular order.
void SortVecImages(std::vector<_tagImageInfo*>& list, int32_t ascending);
// Frees every record and empties the list.
void VecImage_free(std::vector<_tagImageInfo*>& list);
// By EXIF taking time when both have one, else by file time; false for a null record.
bool LessImageTime(const _tagImageInfo* a, const _tagImageInfo* b);
// Newest first; a photo with an EXIF time comes before one without.
bool GreaterImageTime(const _tagImageInfo* a, const _tagImageInfo* b);
