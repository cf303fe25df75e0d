// What a failure code means, in the words the command prints beside the code.
#pragma once

#include <string>

// An image reader code (qim/codecs/error_codes.h): "no such file", "not a picture or damaged", ...
const char* ReaderErrorWords(int code);
// Why an image file could not be written: "disk full", "name too long", "permission denied",
// "no such folder", or the reader's words for the other codes.
const char* WriterErrorWords(int code);
// An engine code (tessaro.h): "engine out of memory", "cancelled", ...
const char* EngineErrorWords(long code);
// Why a file at `path` cannot be read, from the file system ("no such file", "is a folder",
// "is a named pipe (FIFO), not a file", "is a device, not a file", "permission denied"); empty
// when it is a regular file that can be opened for reading.
std::string UnreadableReason(const std::string& path);
