#pragma once

#include <cstdint>

namespace tessaro {

// Seeded pseudo-random generator of the engine. It stands where a C library's
// srand()/rand() pair would: every RANSAC object seeds its own instance with a
// fixed value, so a stitch of the same images draws the same samples on every
// run and on every platform (PCG-XSH-RR, 64-bit state, 32-bit output).
class EngineRandom {
public:
    explicit EngineRandom(uint32_t seed) { Seed(seed); }

    void Seed(uint32_t seed) {
        m_state = 0;
        Next();
        m_state += seed;
        Next();
    }

    uint32_t Next() {
        const uint64_t old = m_state;
        m_state = old * 6364136223846793005ULL + kIncrement;
        const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    // A value in [0, n), n > 0, drawn like rand() % n.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

private:
    static constexpr uint64_t kIncrement = 1442695040888963407ULL;
    uint64_t m_state = 0;
};

}  // namespace tessaro
