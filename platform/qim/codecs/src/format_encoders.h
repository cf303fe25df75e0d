// The per-format writers behind EncodeImage; the view and options are already checked.
#pragma once

#include <vector>

#include "codec_table.h"
#include "qim/codecs/image_writer.h"

namespace qim::codecs::detail {

int EncodeJpeg(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out);
int EncodePng(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out);
int EncodeTiff(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out);
int EncodeBmp(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out);
int EncodeBmpInPieces(const ImageView& image, const EncodeOptions& options, const PieceSink& put);
int EncodeTga(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out);

// Calls the progress callback for row y of height; false when the user cancelled.
bool ReportRow(const EncodeOptions& options, int32_t y, int32_t height);

}  // namespace qim::codecs::detail
