// The stitch driver's side of the engine interface: the nine callbacks, with
// counters of images handed out and given back and of blocks allocated and freed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "qim/codecs/decode_beside_engine.h"
#include "qim/codecs/image_file.h"
#include "tessaro/tessaro.h"

class ProgressBar;

// Whether a photo is decoded straight into the block the engine is handed (told from its header),
// so that its decode holds it once; the others are decoded and then packed, held twice meanwhile.
bool DecodedInPlace(const std::string& file);

struct HostCounters {
    long imagesGiven = 0;
    long imagesReturned = 0;
    // Counted on the decoding threads too: photos are packed there.
    std::atomic<long> blocksAllocated = 0;
    std::atomic<long> blocksFreed = 0;
    std::chrono::steady_clock::duration decodeTime{};
    int lastReaderError = 0;
    std::string lastReaderFile;  // the photo that gave lastReaderError
};

class StitchHost {
public:
    explicit StitchHost(ProgressBar* progress = nullptr);
    ~StitchHost();
    StitchHost(const StitchHost&) = delete;
    StitchHost& operator=(const StitchHost&) = delete;

    StitchCallbackTable Table();
    const HostCounters& Counters() const { return m_counters; }
    // Empty when every image went back and every block was freed.
    bool Balanced() const;
    // Says on err what was not given back ("tessaro-stitch <command>: imbalance: ...");
    // false when everything was.
    bool ReportImbalance(const char* command, std::ostream& err) const;

    // Says on err why `what` (the engine, loading, ...) failed with `code`, in words, naming
    // the photo that could not be read when that was the cause.
    void ReportFailure(const char* command, const char* what, long code, std::ostream& err) const;

    // The photos the engine is about to ask for, in the order it asks (its slots; one size a
    // slot, in any order): they are decoded and packed ahead on the host's threads. Without it
    // every photo is decoded when asked for.
    void ExpectPhotos(const unsigned char (*slots)[1024], const std::vector<tagPOINT>& sizes);
    // The engine asks for no more photos: the decoding threads end and what they hold is freed.
    void StopExpecting() { m_photos.Stop(); }
    // What the engine holds in blocks: its own and the photos handed to it.
    uint64_t EngineBytes() const { return m_photos.EngineBytes(); }

    static long GetImage(unsigned char (*path)[1024], DIBHandle* out, void* user);
    static void DeleteImage(DIBHandle* handle, void* user);
    static void ShowProgress(long percent, int* cancel, void* user);
    static long GetResultDIB(DIBHandle h, void* user);
    static DIBHandle MemAlloc(unsigned long bytes);
    static char* MemLock(DIBHandle h);
    static long MemUnlock(DIBHandle h);
    static void MemFree(DIBHandle h);

private:
    ProgressBar* m_progress;
    HostCounters m_counters;
    // Decoded ahead of the engine in the room its budget leaves.
    qim::codecs::DecodeBesideEngine<DIBHandle> m_photos;
    std::unordered_map<std::string, bool> m_decodedInPlace;  // by path, once read
};
