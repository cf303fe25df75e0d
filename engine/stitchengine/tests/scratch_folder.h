// A private scratch folder for file tests, removed with everything in it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "FileLayer.h"
#include "TempFolder.h"

// Gives a test its own folder for the lifetime of the object: the constructor makes it and the
// destructor removes it. Copying is deleted because two objects holding one path would both remove
// the folder. File names are taken relative to the folder.
class ScratchFolder {
public:
    ScratchFolder() { MakePrivateTempFolder(m_path); }
    ~ScratchFolder() { RemoveTempFolder(m_path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const PathSlot& path() const { return m_path; }
    // A slot naming `name` inside the folder.
    const PathSlot& Slot(const std::string& name) {
        // The one slot is reused, so the next call overwrites what an earlier returned reference
        // shows.
        CopyPathSlot(m_slot, (std::string(m_path) + "/" + name).c_str());
        return m_slot;
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(std::string(m_path) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> Read(const std::string& name) const {
        // A file that cannot be opened reads as an empty vector, the same as an empty file.
        std::ifstream in(std::string(m_path) + "/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

private:
    PathSlot m_path = {};
    PathSlot m_slot = {};
};
