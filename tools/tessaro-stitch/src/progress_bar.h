// A one-line progress bar, redrawn when the value changes, drawn only on a terminal: into a
// file or a pipe it writes nothing (the tools say each stage on a line of their own).
#pragma once

#include <cstdio>

class ProgressBar {
public:
    explicit ProgressBar(std::FILE* out);
    // percent is clamped to 0..100; 100 ends the line.
    void Show(long percent);

private:
    std::FILE* m_out;
    bool m_draw;
    long m_last = -1;
};
