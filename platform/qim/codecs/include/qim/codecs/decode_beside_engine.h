// Decoding a stitching engine's photos ahead in the room its memory budget leaves.
//
// The engine's budget is the reduced copies of every photo (each level halves both sides: a third
// of the photo in all) and the one photo it works on at full size; beside it one photo may be
// decoded ahead, counted at what its decode holds (its decoded pixels and their packed copy, or
// the packed block alone when it is decoded straight into it). While the engine holds a second
// photo, as it does to match a pair, only a photo decoded in place can still fit beside it.
// What the engine holds is counted by the host's memory callbacks and image requests: its own
// blocks and the photos handed to it, not those still held ahead. So while the blend holds its
// canvases nothing is decoded ahead, and a photo ready ahead is let go before the engine's next
// block is made, not beside it: holding it there raised a stitch's peak by the photo and its
// decode.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qim/codecs/decode_ahead.h"

namespace qim::codecs {

template <class Picture>
class DecodeBesideEngine {
 public:
  using Ahead = DecodeAhead<Picture>;
  using Result = typename Ahead::Result;
  // The bytes of a picture as the engine is handed it.
  using SizeOf = std::function<uint64_t(const Picture&)>;
  // While the engine holds one photo (its first pass, which asks for each photo once and does
  // little with it), photos decoded in place leave room for two decodes at once.
  static constexpr unsigned kDecodingThreads = 2;

  DecodeBesideEngine(typename Ahead::Decode decode, typename Ahead::Discard discard, SizeOf sizeOf)
      : decode_(std::move(decode)), discard_(std::move(discard)), sizeOf_(std::move(sizeOf)) {}

  DecodeBesideEngine(const DecodeBesideEngine&) = delete;
  DecodeBesideEngine& operator=(const DecodeBesideEngine&) = delete;

  // The photos the engine is about to ask for, in the order it asks, each with its bytes as handed
  // over (sizes differ by a tenth at most: each photo counts as the largest). A photo marked in
  // `decodedInPlace` is decoded straight into the block the engine is handed and holds that one
  // copy while decoded; the others (and all when it is empty) hold their decoded pixels and
  // their packed copy. An empty list lets go of what is held ahead.
  void Expect(const std::vector<std::string>& paths, const std::vector<uint64_t>& photoBytes,
              const std::vector<bool>& decodedInPlace = {}) {
    uint64_t largest = 0, reducedCopies = 0;
    for (const uint64_t bytes : photoBytes) {
      largest = std::max(largest, bytes);
      reducedCopies += bytes / 3;
    }
    // The budget leaves room for one decode of either kind.
    const uint64_t decoding = 2 * largest;
    std::vector<typename Ahead::Expected> photos;
    for (size_t i = 0; i < paths.size(); ++i) {
      const bool inPlace = i < decodedInPlace.size() && decodedInPlace[i];
      photos.push_back({paths[i], largest, inPlace ? largest : decoding});
    }
    if (!ahead_) {
      if (photos.empty()) return;
      ahead_ = std::make_unique<Ahead>(decode_, discard_, kDecodingThreads, [this] { return EngineBytes(); });
    }
    photoBytes_ = largest;
    ahead_->Expect(photos, reducedCopies + largest + decoding);
  }

  // The photo the engine asks for, decoded ahead or else here. It counts as the engine's from the
  // moment it is asked for, so that the room the taking reckons already lacks it.
  Result Take(const std::string& path) {
    const int64_t expected = int64_t(photoBytes_);
    engineBytes_ += expected;
    Result taken = ahead_ ? ahead_->Take(path) : decode_(path);
    // One step: the decoding threads never see the engine holding neither.
    engineBytes_ += (taken.picture ? int64_t(sizeOf_(taken.picture)) : 0) - expected;
    return taken;
  }

  // A block of `bytes` is about to be made for the engine: counted first, so that photos ready
  // ahead which no longer fit are freed before it is made.
  void Allocating(uint64_t bytes) {
    engineBytes_ += int64_t(bytes);
    if (ahead_) ahead_->Refit();
  }
  // The engine freed a block or a photo it was handed (or a block it asked for was not made).
  void Freed(uint64_t bytes) { engineBytes_ -= int64_t(bytes); }

  // The engine asks for no more photos: the decoding threads end and what they hold is freed.
  void Stop() { ahead_.reset(); }

  uint64_t EngineBytes() const { return uint64_t(std::max<int64_t>(0, engineBytes_.load())); }

 private:
  typename Ahead::Decode decode_;
  typename Ahead::Discard discard_;
  SizeOf sizeOf_;
  std::atomic<int64_t> engineBytes_{0};
  uint64_t photoBytes_ = 0;  // the largest photo expected, as handed over
  std::unique_ptr<Ahead> ahead_;
};

}  // namespace qim::codecs
