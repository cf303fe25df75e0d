// Build paths in test programs. The compile command holds each one relative to the folder the
// test program lies in, so the program's objects come out the same in every clone and the
// compiler cache shares them; the path is made absolute when the program uses it.
#pragma once

namespace quillora_test {

// The absolute, normalised form of a path given relative to the running program's folder. The
// text lives as long as the program. Any thread.
const char* PathFromProgram(const char* relative);

}  // namespace quillora_test
