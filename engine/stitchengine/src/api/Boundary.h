// Entry points never let an exception reach the host: running out of memory
// becomes StitchErrArgument, anything else StitchErrFailed.
#pragma once

#include <new>

#include "tessaro/tessaro.h"

template <typename F>
long GuardEntryPoint(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return StitchErrArgument;
    } catch (...) {
        return StitchErrFailed;
    }
}
