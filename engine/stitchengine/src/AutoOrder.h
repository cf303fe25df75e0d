// Automatic ordering of the image set. For now only the exchange of two
// cells' images, which reordering by the host uses too.
#pragma once

class CStitchElement;

class CAutoOrder {
public:
    // Exchanges the images (pyramids, paths) and ordering fields of two cells;
    // the pair data stay with the cells.
    static void PermuteElementParam(CStitchElement* a, CStitchElement* b);
};
