// The video build of the engine instance: the core record followed by the frame-selection
// state. One selection run per instance: its state lives from the first frame to release.
#pragma once

#include <vector>

#include "StitchOptions.h"
#include "murella/murella.h"

struct CVideoStitchOptions : CStitchOptions {
    // The video interface offers no seam editing or fine-tuning: rendering keeps no files.
    // Frames of one pan always belong together, whatever their matches look like.
    CVideoStitchOptions() {
        m_bKeepWarpedFiles = false;
        m_bSideBySideWhenUnrelated = false;
    }
    // The tracker is destroyed by VMAutoStitch and VMReleaseStitch, not here.
    ~CVideoStitchOptions() = default;

    _tagCAMERATRACKER* m_hTracker = nullptr;
    long m_bReversal = 0;
    long m_lStartMoveX = 0, m_lStartMoveY = 0;  // from the second frame to the second kept one
    long m_lTotalMoveX = 0, m_lTotalMoveY = 0;  // since the first frame
    long m_lKeepMoveX = 0, m_lKeepMoveY = 0;    // since the last kept frame
    long m_lMinX = 0, m_lMinY = 0;              // extents of the total motion at kept frames
    long m_lMaxX = 0, m_lMaxY = 0;
    long m_lNegIndex = 0;  // counts up: frames kept with negative total motion
    long m_lPosIndex = 0;  // counts down: frames kept with zero or positive total motion
    long m_lZoomLevel = -1;
    std::vector<long> m_vecKeptIndex;  // one recorded index per kept frame
};

inline CVideoStitchOptions* VideoOptions(StitchHandle h) {
    return static_cast<CVideoStitchOptions*>(h);
}
