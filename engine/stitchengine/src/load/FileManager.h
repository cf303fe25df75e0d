// CFileManager: the numbered temporary files of an instance, named by their
// id in decimal inside the instance's private temporary folder. The image and
// mask files are written beside CImage and CMask, which build on the store.
#pragma once

#include "FileLayer.h"

class CImage;
class CMask;

class CFileManager {
public:
    void SetTempDir(const PathSlot& dir);
    // Reserves a new id by creating its file exclusively; -1 on failure.
    long GetFileID();
    // False when the path would not fit a slot.
    bool GetTotalTempFileName(long id, PathSlot& path) const;
    long SaveImageFile(long id, CImage* image) const;
    long LoadImageFile(long id, CImage* image) const;
    long SaveMaskFile(long id, CMask* mask) const;
    long LoadMaskFile(long id, CMask* mask) const;
    // 1 when written in full, else 0.
    long SaveGraphFile(long id, const unsigned short* graph, long w, long h) const;
    // 1 with a new[] array the caller frees; 0 for a missing, short or inconsistent file.
    long LoadGraphFile(long id, unsigned short*& graph, long& w, long& h) const;

    // Next file number to try; ids are never reused within a process.
    static long m_lCounter;
    PathSlot m_szTempDir = {};
};
