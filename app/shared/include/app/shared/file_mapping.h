// A read-only or writable memory mapping of a file.
#pragma once

#include <cstdint>

class CZovFileMapping {
public:
    CZovFileMapping() = default;
    CZovFileMapping(const CZovFileMapping&) = delete;
    CZovFileMapping& operator=(const CZovFileMapping&) = delete;
    virtual ~CZovFileMapping();

    // Maps `size` bytes from the start of the file (0 = the whole file).
    // Read-only mappings are private; writable ones are shared so writes reach
    // the file. 1 on success; 0 when the file cannot be opened or mapped, or
    // when `size` reaches past the end of the file (touching such pages would
    // kill the process). An earlier mapping is closed first.
    int OpenFileMapping(const char* path, int writable, uint32_t size);
    void CloseFileMapping();
    // Unmaps and closes the file.
    void Close();

    void* GetAddress() const { return m_address; }
    uint32_t GetSize() const { return m_size; }

private:
    uint32_t m_size = 0;
    int m_fd = -1;
    void* m_address = nullptr;
};
