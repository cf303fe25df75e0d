// Writing a converted cascade as source code of the form the engine that uses it compiles in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace facecascade {

// The output forms --format selects.
enum class TableFormat { kFaceModel };

bool ParseTableFormat(const std::string& name, TableFormat& format);

// Writes the words as the named form's C++ source to path, through a temporary file renamed over
// it. False with a message when the file cannot be written.
bool WriteTableSource(const std::string& path, TableFormat format, const std::vector<int32_t>& words,
                      const std::string& sourceName, std::string& error);

}  // namespace facecascade
