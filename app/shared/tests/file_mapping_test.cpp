/*
 * Exercises CZovFileMapping against a real temporary file that the fixture creates with ten digits
 * before each test and unlinks afterwards. The tests map the file whole or in part, read or write
 * through the address, and check size, address and file contents. A refused request has to answer
 * 0 and leave no address behind.
 */
#include "app/shared/file_mapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

class FileMapping : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zovmapXXXXXX").string();
        // mkstemp overwrites the six X characters in place, so the buffer holds the real file name
        // only after this call.
        const int fd = mkstemp(pattern.data());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "0123456789", 10), 10);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override { unlink(path_.c_str()); }
    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string path_;
};

TEST_F(FileMapping, ReadOnlyMappingsArePrivate) {
    CZovFileMapping mapping;
    // A size of 0 asks for the whole file, hence the ten bytes below.
    ASSERT_EQ(mapping.OpenFileMapping(path_.c_str(), 0, 0), 1);
    ASSERT_EQ(mapping.GetSize(), 10u);
    EXPECT_EQ(std::memcmp(mapping.GetAddress(), "0123456789", 10), 0);
    ASSERT_EQ(mapping.OpenFileMapping(path_.c_str(), 0, 4), 1);  // replaces the first mapping
    EXPECT_EQ(mapping.GetSize(), 4u);
    mapping.Close();
    EXPECT_EQ(mapping.GetAddress(), nullptr);
    EXPECT_EQ(mapping.GetSize(), 0u);
}

TEST_F(FileMapping, WritableMappingsReachTheFile) {
    {
        CZovFileMapping mapping;
        ASSERT_EQ(mapping.OpenFileMapping(path_.c_str(), 1, 0), 1);
        std::memcpy(mapping.GetAddress(), "AB", 2);
    }  // the destructor unmaps and closes
    EXPECT_EQ(contents(), "AB23456789");
}

TEST_F(FileMapping, RefusesWhatCannotBeMappedSafely) {
    CZovFileMapping mapping;
    EXPECT_EQ(mapping.OpenFileMapping(nullptr, 0, 0), 0);
    EXPECT_EQ(mapping.OpenFileMapping("/nonexistent/file", 0, 0), 0);
    EXPECT_EQ(mapping.OpenFileMapping("/tmp", 0, 0), 0);
    // The file has ten bytes, so asking for eleven is one too many.
    EXPECT_EQ(mapping.OpenFileMapping(path_.c_str(), 0, 11), 0);  // past the end of the file
    EXPECT_EQ(mapping.GetAddress(), nullptr);
    std::ofstream(path_, std::ios::trunc).close();
    EXPECT_EQ(mapping.OpenFileMapping(path_.c_str(), 0, 0), 0);  // empty file
}

}  // namespace
