// The synthetic pattern lutboost-train is proven on: a dark horizontal stripe across a noisy
// light patch, with its position, thickness, darkness and the patch's brightness varied.
#pragma once

#include <cstdint>
#include <string>

namespace lutboost {

// Writes count PNG crops stripe_NNNN.png into dir (made if missing). The same seed gives the
// same files. False when a file cannot be written.
bool WriteStripeSamples(const std::string& dir, int count, uint32_t seed);

// The packaged photos negatives are cut from: the trainer's and the held-out ones.
inline const char* const kTrainingPhotos[] = {"astronaut.png", "coffee.png", "rocket.jpg", "brick.png"};
inline const char* const kHeldOutPhotos[] = {"grace_hopper.jpg", "grass.png", "gravel.png"};

}  // namespace lutboost
