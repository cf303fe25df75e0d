// The shape of an instance's image grid.
#pragma once

struct CStitchOptions;

// Columns and rows after loading, appending or deleting, by style.
void ShapeGridForCount(CStitchOptions* options);
