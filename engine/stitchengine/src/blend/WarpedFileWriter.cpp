/*
 * Saves a locked image and its mask on a worker thread while the caller goes on reading them.
 * Start first finishes any earlier job, then locks the image and launches the write; Finish joins,
 * unlocks and reports. The image and the mask must both outlive the job, as only their addresses
 * are kept.
 */
#include "WarpedFileWriter.h"

#include <system_error>

#include "FileManager.h"
#include "Image.h"
#include "Mask.h"

bool CWarpedFileWriter::Start(const CFileManager& files, long imageFile, long maskFile,
                              CImage& image, const CMask& mask) {
    Finish();
    struct Paths {
        PathSlot image, mask;
    } paths;
    if (!files.GetTotalTempFileName(imageFile, paths.image) ||
        !files.GetTotalTempFileName(maskFile, paths.mask) || image.Lock() != 0)
        return false;
    m_pLocked = &image;
    m_bWritten = false;
    // The thread keeps its own copies of the block's addresses: the seam search
    // locks and unlocks the image again meanwhile.
    const auto write = [this, paths, info = image.m_pbmi, bits = image.m_pBits, &mask] {
        m_bWritten = CImage::SaveLocked(paths.image, info, bits) == 0 && mask.Save(paths.mask);
    };
    try {
        m_thread = std::thread(write);
    } catch (const std::system_error&) {
        // When no thread can be had the files are written here, so Start still succeeds and Finish
        // has only to unlock.
        write();
    }
    return true;
}

bool CWarpedFileWriter::Finish() {
    // The join must come first: the worker reads the pixels until it ends, and m_bWritten may be
    // read only after that.
    if (m_thread.joinable()) m_thread.join();
    if (m_pLocked) m_pLocked->Unlock();
    m_pLocked = nullptr;
    return m_bWritten;
}
