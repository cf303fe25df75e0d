// A one-line progress bar on a terminal stream, redrawn when the value changes.
#pragma once

#include <cstdio>

class ProgressBar {
public:
    explicit ProgressBar(std::FILE* out) : m_out(out) {}
    // percent is clamped to 0..100; 100 ends the line.
    void Show(long percent);

private:
    std::FILE* m_out;
    long m_last = -1;
};
