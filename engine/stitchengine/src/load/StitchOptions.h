// CStitchOptions: one engine instance (what a StitchHandle points to). The host's callbacks
// are in Host.
#pragma once

#include "FileManager.h"
#include "StitchMatrix.h"
#include "tessaro/tessaro.h"

struct CameraSettings {
    long m_lLens = LENS_NORMAL;
    // Level-0 pixels; for LENS_WIDEANGLE first millimetres of 35 mm film.
    // 0 = unknown: calibration finds it.
    double m_dFocalLength = 0;
};

struct CStitchOptions {
    CStitchOptions() = default;
    ~CStitchOptions();
    CStitchOptions(const CStitchOptions&) = delete;
    CStitchOptions& operator=(const CStitchOptions&) = delete;

    // The level plan (m_lTopLevel, m_lWorkLevel) from the photos' sizes and the output size.
    void CalcPyramidLayer(long n, const tagPOINT* sizes);
    // Makes the private temporary folder, or keeps it when it still exists; 1 or 0.
    long CreateTempDir();
    long RemoveFile(long id);
    void DeleteOneElementTempFiles(CStitchElement* element);
    void DeleteTempFiles();
    // Frees the result picture and the temporary files of the images in use.
    void Release();

    // Results of the last render handed to the host: the array given in is
    // freed and a new one made; 1, or 0 (pointer 0) when memory is short.
    long CalcOverlapRects(tagRECT** rects, long* count);
    long GetDividingPath(unsigned short*** paths, long* count);
    // Makes m_hResultDIB anew from the host's current picture; 1 on success.
    long GetResultDIBDataFromOutside();
    // The first image of a grid row: it keeps the row's rectangle and the
    // seam to the row below.
    CStitchElement* RowHolder(long row) const;

    long m_lMethod = METHOD_AUTO;
    long m_lOutputSize = OUTPUT_FULL;
    long m_bBrightCorrect = 1;
    long m_bSearchGrid = 1;
    CameraSettings m_camera;
    CStitchMatrix m_matrix;
    unsigned long m_clrFill = 0xFFFFFF;
    DIBHandle m_hResultDIB = nullptr;
    tagRECT m_rcCanvas{};
    tagRECT m_rcLastCanvas{};
    tagRECT m_rcCrop{};
    tagRECT* m_prcOverlap = nullptr;
    unsigned short** m_ppwDividingPath = nullptr;
    long m_lDividingPathCount = 0;
    long m_lTopLevel = -1;
    long m_lWorkLevel = -1;
    CFileManager m_fileManager;
    PathSlot m_szTempDir = {};
    long m_lSiftLevel = -1;
    // Set by loading for LENS_TELEPHOTO; kept per instance.
    long m_bTelephoto = 0;
    // Rendering keeps each warped image and mask in temporary files, which seam editing and
    // fine-tuning read back; an instance that offers neither (the video engine) keeps none.
    bool m_bKeepWarpedFiles = true;
    // Photos whose matches are judged chance ones share no detail and are laid side by side, as
    // the host says. The frames of one video pan are one scene: dark frames of a fade-in match
    // by chance and keep the place the coarse motion gives them.
    bool m_bSideBySideWhenUnrelated = true;
};

// Releasing an instance's image set: temporary files and every level of every
// image, then the element array.
void ReleaseElementMemory(CStitchOptions* options);
// One image's temporary files and levels; the element stays in the array.
void DeleteMemoryForOneElement(CStitchOptions* options, CStitchElement* element);
