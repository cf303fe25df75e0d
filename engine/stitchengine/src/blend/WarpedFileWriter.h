// CWarpedFileWriter: writes a warped image and its mask to their temporary
// files on a thread of its own, so that the seam search, which only reads
// them, runs meanwhile. The caller's thread locks and unlocks the image (the
// host's memory callbacks stay on it); the pixels and the mask must not
// change until Finish.
#pragma once

#include <thread>

class CFileManager;
class CImage;
class CMask;

class CWarpedFileWriter {
public:
    CWarpedFileWriter() = default;
    ~CWarpedFileWriter() { Finish(); }
    CWarpedFileWriter(const CWarpedFileWriter&) = delete;
    CWarpedFileWriter& operator=(const CWarpedFileWriter&) = delete;

    // False, with nothing started, when a file cannot be named or the image cannot be locked.
    bool Start(const CFileManager& files, long imageFile, long maskFile, CImage& image,
               const CMask& mask);
    // Waits for the write and unlocks the image; true when both files are complete or
    // nothing was started.
    bool Finish();

private:
    std::thread m_thread;
    CImage* m_pLocked = nullptr;
    bool m_bWritten = true;
};
