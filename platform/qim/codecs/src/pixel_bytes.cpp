/*
 * Explicitly instantiates the byte vector that uses DefaultInitAllocator, in this one place.
 */
#include "qim/codecs/pixel_bytes.h"

template class std::vector<uint8_t, qim::codecs::DefaultInitAllocator<uint8_t>>;
