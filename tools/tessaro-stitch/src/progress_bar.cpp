/*
 * Redraws one terminal line in place by starting with a carriage return, and remembers the last
 * value so that repeated ones cost nothing.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <string>

ProgressBar::ProgressBar(std::FILE* out) : m_out(out), m_draw(out && isatty(fileno(out))) {}

void ProgressBar::Show(long percent) {
    if (!m_draw) return;
    percent = std::clamp(percent, 0L, 100L);
    if (percent == m_last) return;
    // A new operation starts over from a lower value: begin a fresh line.
    if (m_last != 100 && percent < m_last) std::fputc('\n', m_out);
    m_last = percent;
    constexpr int kWidth = 40;
    // Rounds down: 37 percent gives 37 * 40 / 100 = 14 marks and 26 spaces.
    const int filled = static_cast<int>(percent * kWidth / 100);
    const std::string bar = std::string(filled, '#') + std::string(kWidth - filled, ' ');
    std::fprintf(m_out, "\r[%s] %3ld%%", bar.c_str(), percent);
    if (percent == 100) std::fputc('\n', m_out);
    std::fflush(m_out);
}
