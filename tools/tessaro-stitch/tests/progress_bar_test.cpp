// The progress bar draws on a terminal and writes nothing into a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "progress_bar.h"

namespace {

void ShowStages(ProgressBar& bar) {
    // The drop from 100 back to 0 stands for a second stage starting on the same bar.
    for (long p : {0L, 40L, 100L, 0L, 100L}) bar.Show(p);
}

TEST(ProgressBar, NothingIntoAFile) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ProgressBar bar(file);
    ShowStages(bar);
    // The position includes bytes still in the stdio buffer, so no flush is needed first.
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);
}

TEST(ProgressBar, DrawnOnATerminal) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::FILE* terminal = std::fopen(ptsname(master), "w");
    ASSERT_NE(terminal, nullptr);
    ProgressBar bar(terminal);
    ShowStages(bar);
    // Closing flushes the buffered text to the terminal before the master side is read.
    std::fclose(terminal);
    std::string shown;
    char buffer[4096];
    // Without this, read could wait forever once the text is used up.
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(n));
    close(master);
    // The bar has 40 cells, so 40% fills 16.
    EXPECT_NE(shown.find("[################                        ]  40%"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("[########################################] 100%"), std::string::npos)
        << shown;
}

}  // namespace
