// After a stitch: photos the engine placed side by side because it found no common detail
// between them are named to the person, who may go back and choose others instead of seeing a
// panorama with a jump or a double picture.
//
// Rules: main thread; call after the stitch returned its result and the progress window was
// hidden, before the result is shown.
#pragma once

class CStitch;

// When the last stitch placed a pair without common detail, asks with Yes and No whether to go
// back, naming the pairs' files in the engine's order. True when the person chose to go back.
bool GoBackForUnmatchedPhotos(const CStitch& stitch);
