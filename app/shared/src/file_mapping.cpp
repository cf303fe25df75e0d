/*
 * Maps a regular file into memory from its first byte. Opening stores the descriptor first, and
 * the address and size only once mmap has succeeded, so each failure path can call Close to
 * release just what was acquired.
 */
#include "app/shared/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

CZovFileMapping::~CZovFileMapping() {
    Close();
}

int CZovFileMapping::OpenFileMapping(const char* path, int writable, uint32_t size) {
    if (!path) return 0;
    Close();
    m_fd = ::open(path, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (m_fd < 0) return 0;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Close();
        return 0;
    }
    const auto fileSize = static_cast<uint64_t>(info.st_size);
    const uint64_t wanted = size ? size : fileSize;
    // Size 0 asks for the whole file. An empty file fails because mmap rejects a zero length, and
    // a request past the end fails rather than growing the file.
    if (wanted == 0 || wanted > fileSize || wanted > UINT32_MAX) {
        Close();
        return 0;
    }
    const int protection = writable ? (PROT_READ | PROT_WRITE) : PROT_READ;
    void* address =
        ::mmap(nullptr, wanted, protection, writable ? MAP_SHARED : MAP_PRIVATE, m_fd, 0);
    if (address == MAP_FAILED) {
        Close();
        return 0;
    }
    m_address = address;
    m_size = static_cast<uint32_t>(wanted);
    return 1;
}

void CZovFileMapping::CloseFileMapping() {
    // munmap needs the mapped length, so m_size is cleared afterwards. The descriptor stays open
    // until Close.
    if (m_address) ::munmap(m_address, m_size);
    m_address = nullptr;
    m_size = 0;
}

void CZovFileMapping::Close() {
    CloseFileMapping();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}
