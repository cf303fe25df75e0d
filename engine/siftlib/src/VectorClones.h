#pragma once

// Whole-image float loops get an AVX2 copy chosen at load time on processors
// that have it. Floating-point contraction stays off in every copy, so all
// of them compute the same values. Use it on functions with internal linkage:
// the dispatching symbol does not follow the hidden visibility preset. Not under
// ThreadSanitizer: the chooser runs while the program is relocated, before the
// sanitizer's runtime that its instrumented entry calls is set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QUV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUV_VECTOR_CLONES
#endif
