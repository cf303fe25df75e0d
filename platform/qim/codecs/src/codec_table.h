// The formats the image files know, one row a format: the extensions its files are named by, how
// its bytes begin, its reader and its writer. The reader, the writer and the sniffer all go by
// this table; a new format is its decoder and encoder files, one row and a test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"

namespace qim::codecs::detail {

using Sniffer = bool (*)(const uint8_t* data, size_t size);
using Decoder = int (*)(const uint8_t* data, size_t size, const DecodeOptions& options, DecodedImage* out,
                        ImageFileInfo& info);
using Encoder = int (*)(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out);
// Hands the file's bytes on piece by piece, in order; a piece it cannot hand on ends it with kErrIo.
using PieceSink = std::function<bool(std::span<const uint8_t> piece)>;
using PieceEncoder = int (*)(const ImageView& image, const EncodeOptions& options, const PieceSink& put);

struct Codec {
  ImageFormat format;
  // Upper case with the dot; the usual one first, null after the last.
  std::array<const char*, 2> extensions;
  Sniffer sniff;   // null: not recognised by its bytes, so not read
  Decoder decode;  // null: not read
  Encoder encode;  // null: not written
  // Null: the file is encoded whole in memory first. An uncompressed picture's file is as large
  // as the picture, so it is written as it is made.
  PieceEncoder encodeInPieces;
};

// Every row, in the order names and bytes are matched.
std::span<const Codec> Codecs();
// The row of a format; null for one the table lacks.
const Codec* CodecOf(ImageFormat format);

}  // namespace qim::codecs::detail
