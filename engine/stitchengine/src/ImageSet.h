// Releasing an instance's image set, whole or one image at a time.
#pragma once

struct CStitchOptions;
class CStitchElement;

// Temporary files and every level of every image, then the element array.
void ReleaseElementMemory(CStitchOptions* options);
// One image's temporary files and levels; the element stays in the array.
void DeleteMemoryForOneElement(CStitchOptions* options, CStitchElement* element);
// Columns and rows after loading, appending or deleting, by style.
void ShapeGridForCount(CStitchOptions* options);
