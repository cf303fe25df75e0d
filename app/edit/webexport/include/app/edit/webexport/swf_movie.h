// Rewriting a prepared SWF movie (uncompressed, "FWS") so that it shows another picture:
// the movie's first JPEG bitmap tag (6 or 21) is replaced by the picture's JPEG, and the tag
// after it by a shape of the picture's proportions that fills with that bitmap. Every other
// tag is copied as it stands. Lengths and coordinates are twips, 20 to a pixel.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr uint16_t kSwfTagDefineShape = 2;
inline constexpr uint16_t kSwfTagDefineBits = 6;
inline constexpr uint16_t kSwfTagDefineBitsJpeg2 = 21;
// Shapes are at most this many pixels high; higher pictures are scaled down to it.
inline constexpr int kSwfShapeMaxHeight = 320;
// The longest straight edge piece the shape writes.
inline constexpr int32_t kSwfEdgePieceTwips = 57600;

// Called after each of the eight rewrite steps with the percentage; true stops the rewrite.
using SwfProgress = bool (*)(int percent, void* data);

// Checks the header and moves the file to its first tag. 0 when fewer than 42 bytes can be
// read or the signature is not "FWS".
int swfCheckHeader(FILE* file);
// Reads the tag at the file's position: its code and the first two bytes of its body as
// `id`, and moves to the next tag. 0 when the file ends inside any of these.
int swfCheckTag(FILE* file, unsigned short& code, unsigned short& id);
// Finds the first tag 6 or 21: where it starts, its code and id, and where the tag after it
// ends. 0 for a wrong header or a file that ends first.
int swfGetNeededTagOffset(FILE* file, int& tagStart, unsigned short& code, unsigned short& id, int& restStart);
// Copies `count` bytes (-1: to the end of `from`) in blocks of 1024; 0 when a write fails.
int swfCopyFile(FILE* to, FILE* from, long long count);
// A tag `code` in long form, holding `id` and the whole JPEG file; 1 or 0.
int swfWriteMyJpg(FILE* out, FILE* jpeg, unsigned short code, unsigned short id);
// A DefineShape `id` showing bitmap id - 1 at width x height pixels (at most `maxHeight` pixels
// high), appended at the end of the file; 1 or 0.
int swfWriteMyShape(FILE* out, unsigned short id, int width, int height, int maxHeight);
// Writes the file's size as the header's file length; 1 or 0.
int swfUpdateFileSize(FILE* file);
// The whole rewrite from the template's start; progress goes from `progressFrom` to
// `progressTo` in eight steps. 1 or 0 (also when `progress` asked to stop).
int swfExportMyData(FILE* out, FILE* templateFile, FILE* jpeg, int width, int height, int progressFrom, int progressTo,
                    SwfProgress progress = nullptr, void* progressData = nullptr);
