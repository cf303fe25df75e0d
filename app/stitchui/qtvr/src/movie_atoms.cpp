/*
 * Builds the ftyp and moov atoms of a QuickTime VR panorama movie in memory. MovieAtom first
 * derives the file offset of every run of samples from the sizes in the MovieLayout, then
 * describes each track as a TrackPlan, and Track serialises the plans one by one through the small
 * atom helpers. The samples themselves are not written here, so whoever writes the media data must
 * keep to the order these offsets assume. Every number has a fixed width, so the atom's size stays
 * the same whatever start offset is passed in.
 */
#include "movie_atoms.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "app/stitchui/qtvr/atom_writer.h"
#include "app/stitchui/qtvr/pano_movie.h"
#include "app/stitchui/qtvr/vr_records.h"

namespace qtvr {

namespace {

// Track header flags: enabled, in movie, in preview, in poster.
constexpr uint32_t kTrackEnabled = 0xF, kTrackDisabled = 0xE;
constexpr uint32_t kHighQuality = 0x300, kLosslessQuality = 0x400;

// What a track's samples hold. It selects the sample description in SampleTable, and in Track
// whether the media gets a video header or a generic one.
enum class Sample { kVR, kPanoV2, kPanoV1, kJpeg, kGraphics };

// Everything that differs between the tracks. MovieAtom fills these by position in braces, so a
// new or moved field must be matched in every push_back there.
struct TrackPlan {
  uint32_t id;
  uint32_t flags;
  int32_t width, height;
  const char* handler;  // media handler subtype
  const char* name;
  uint32_t mediaTimeScale;
  uint32_t mediaDuration;
  double editRate;  // media time per movie time in the one edit
  Sample sample;
  std::vector<std::pair<const char*, uint32_t>> references;  // type, track ID
  // One byte size per sample; its length is also the sample count in the time, chunk and size
  // tables.
  std::vector<uint32_t> sizes;
  // Shared by all samples of the track: sizes.size() times this must equal mediaDuration, as with
  // 24 strips of 300 making 7200.
  uint32_t sampleDuration;
  // Counted from the start of the file, not from the start of the media data.
  uint32_t chunkOffset;
};

// One version byte and 24 bits of flags, written as a single word. The version stays 0 as long as
// the flags fit in 24 bits.
void FullAtomHeader(ByteWriter& w, uint32_t flags = 0) {
  w.U32(flags);
}

void MovieHeader(ByteWriter& w, uint32_t created, uint32_t nextTrackId) {
  const size_t at = w.Begin("mvhd");
  FullAtomHeader(w);
  // Creation and modification time are the same, since the movie is written in one go.
  w.U32(created);
  w.U32(created);
  w.U32(kVRTimeScale);
  w.U32(kVRDuration);
  w.Fixed(1.0);   // preferred rate
  w.U16(0x0100);  // preferred volume
  w.Zeros(10);
  w.UnityMatrix();
  w.Zeros(6 * 4);  // preview, poster, selection and current times
  w.U32(nextTrackId);
  w.End(at);
}

void TrackHeader(ByteWriter& w, const TrackPlan& t, uint32_t created) {
  const size_t at = w.Begin("tkhd");
  FullAtomHeader(w, t.flags);
  w.U32(created);
  w.U32(created);
  w.U32(t.id);
  w.U32(0);
  // Durations in a track header count in the movie's time scale, not the media's, so the strip
  // tracks also state kVRDuration here.
  w.U32(kVRDuration);
  w.Zeros(8);
  w.U16(0);  // layer
  w.U16(0);  // alternate group
  w.U16(0);  // volume
  w.U16(0);
  w.UnityMatrix();
  w.Fixed(t.width);
  w.Fixed(t.height);
  w.End(at);
}

// A single edit that covers the whole movie, starts at media time 0 and plays at editRate. This is
// how strip media that is longer than the movie is squeezed into it.
void EditList(ByteWriter& w, const TrackPlan& t) {
  const size_t edts = w.Begin("edts");
  const size_t elst = w.Begin("elst");
  FullAtomHeader(w);
  w.U32(1);
  w.U32(kVRDuration);
  w.U32(0);
  w.Fixed(t.editRate);
  w.End(elst);
  w.End(edts);
}

void Handler(ByteWriter& w, const char* componentType, const char* subtype, const char* name) {
  const size_t at = w.Begin("hdlr");
  FullAtomHeader(w);
  w.Type(componentType);
  w.Type(subtype);
  w.U32(0);  // manufacturer
  w.U32(0);  // flags
  w.U32(0);  // flags mask
  w.PascalString(name, 0);
  w.End(at);
}

// One data reference of type alias. Flag 1 marks the data as self-contained, so no alias record
// follows, and the sample descriptions point to this entry by the number 1.
void DataInformation(ByteWriter& w) {
  const size_t dinf = w.Begin("dinf");
  const size_t dref = w.Begin("dref");
  FullAtomHeader(w);
  w.U32(1);
  const size_t alias = w.Begin("alis");
  FullAtomHeader(w, 1);  // the data lies in this file
  w.End(alias);
  w.End(dref);
  w.End(dinf);
}

void MediaInformationHeader(ByteWriter& w, bool video) {
  if (video) {
    const size_t at = w.Begin("vmhd");
    FullAtomHeader(w, 1);
    w.U16(0x40);  // dither copy
    for (int i = 0; i < 3; ++i) w.U16(0x8000);
    w.End(at);
    return;
  }
  // Media other than video have no header of their own kind, so they take the generic one, with
  // the same graphics mode and colour plus a sound balance.
  const size_t gmhd = w.Begin("gmhd");
  const size_t gmin = w.Begin("gmin");
  FullAtomHeader(w);
  w.U16(0x40);
  for (int i = 0; i < 3; ++i) w.U16(0x8000);
  w.U16(0);  // balance
  w.U16(0);
  w.End(gmin);
  w.End(gmhd);
}

// A video sample description; 8-bit pictures take the platform's own colour table.
void VideoDescription(ByteWriter& w, const char* type, const char* compressor, uint32_t quality, int32_t width,
                      int32_t height, uint16_t depth) {
  const size_t at = w.Begin(type);
  w.Zeros(6);
  w.U16(1);  // data reference
  w.U16(0);  // version
  w.U16(0);  // revision
  w.Type("appl");
  w.U32(0);        // temporal quality
  w.U32(quality);  // spatial
  // The size fields have 16 bits; FitsStrips in pano_movie.cpp refuses wider or higher strips
  // before they can be cut short here.
  w.U16(uint16_t(width));
  w.U16(uint16_t(height));
  w.Fixed(72.0);
  w.Fixed(72.0);
  w.U32(0);  // data size
  w.U16(1);  // frames per sample
  w.PascalString(compressor, 32);
  w.U16(depth);
  w.I16(-1);  // no colour table of its own
  w.End(at);
}

// The part common to all sample descriptions (six reserved bytes and the data reference index),
// followed by data that only the media handler of that type reads.
void PlainDescription(ByteWriter& w, const char* type, const std::vector<uint8_t>& data) {
  const size_t at = w.Begin(type);
  w.Zeros(6);
  w.U16(1);
  w.Bytes(data);
  w.End(at);
}

// One chunk holding every sample of the track.
void SampleTable(ByteWriter& w, const TrackPlan& t, const MovieLayout& layout) {
  const std::vector<uint32_t>& sizes = t.sizes;
  const size_t stbl = w.Begin("stbl");
  const size_t stsd = w.Begin("stsd");
  FullAtomHeader(w);
  w.U32(1);
  switch (t.sample) {
    case Sample::kJpeg:
      VideoDescription(w, "jpeg", "Photo - JPEG", kHighQuality, t.width, t.height, 24);
      break;
    case Sample::kGraphics:
      VideoDescription(w, "smc ", "Graphics", kLosslessQuality, t.width, t.height, 8);
      break;
    case Sample::kPanoV2:
      // Version 2 keeps the panorama's geometry in the sample itself, so its description has no
      // data; version 1 puts it in the description.
      PlainDescription(w, "pano", {});
      break;
    case Sample::kPanoV1:
      PlainDescription(w, "pano", layout.panoDescription);
      break;
    case Sample::kVR:
      PlainDescription(w, "qtvr", layout.vrWorld);
      break;
  }
  w.End(stsd);

  const size_t stts = w.Begin("stts");
  FullAtomHeader(w);
  // One run covers all samples, because they last equally long.
  w.U32(1);
  w.U32(uint32_t(sizes.size()));
  w.U32(t.sampleDuration);
  w.End(stts);

  const size_t stsc = w.Begin("stsc");
  FullAtomHeader(w);
  w.U32(1);
  w.U32(1);  // first chunk
  w.U32(uint32_t(sizes.size()));
  w.U32(1);  // description
  w.End(stsc);

  const size_t stsz = w.Begin("stsz");
  FullAtomHeader(w);
  // A common sample size of 0 says that the sizes differ and a table with one entry per sample
  // follows.
  w.U32(0);
  w.U32(uint32_t(sizes.size()));
  for (uint32_t size : sizes) w.U32(size);
  w.End(stsz);

  const size_t stco = w.Begin("stco");
  FullAtomHeader(w);
  // A single offset is enough: readers find sample k by adding the sizes of the samples before it,
  // so a track's samples must lie back to back in the file.
  w.U32(1);
  w.U32(t.chunkOffset);
  w.End(stco);
  w.End(stbl);
}

void Track(ByteWriter& w, const TrackPlan& t, const MovieLayout& layout) {
  const size_t trak = w.Begin("trak");
  TrackHeader(w, t, layout.creationTime);
  EditList(w, t);
  // Only version 2 links its tracks this way. In version 1 the panorama description holds the
  // track IDs itself, and the reference list is empty.
  if (!t.references.empty()) {
    const size_t tref = w.Begin("tref");
    for (const auto& [type, id] : t.references) {
      const size_t ref = w.Begin(type);
      w.U32(id);
      w.End(ref);
    }
    w.End(tref);
  }
  const size_t mdia = w.Begin("mdia");
  const size_t mdhd = w.Begin("mdhd");
  FullAtomHeader(w);
  w.U32(layout.creationTime);
  w.U32(layout.creationTime);
  w.U32(t.mediaTimeScale);
  w.U32(t.mediaDuration);
  w.U16(0);  // language
  w.U16(0);  // quality
  w.End(mdhd);
  Handler(w, "mhlr", t.handler, t.name);
  const size_t minf = w.Begin("minf");
  MediaInformationHeader(w, t.sample == Sample::kJpeg || t.sample == Sample::kGraphics);
  // The second handler atom names the data handler, while the one above names the media handler;
  // they share a layout and differ in component type.
  Handler(w, "dhlr", "alis", "");
  DataInformation(w);
  SampleTable(w, t, layout);
  w.End(minf);
  w.End(mdia);
  w.End(trak);
}

// The movie's window: a 4:3 view as high as the panorama, at most 480 pixels.
void ViewSize(const MovieLayout& layout, int32_t& width, int32_t& height) {
  // The strips hold the panorama turned on its side, so a strip's width is the panorama's height.
  // A width of 1000 gives a 640 x 480 view, and 300 gives 400 x 300.
  height = std::min(layout.tileWidth, 480);
  width = height * 4 / 3;
}

}  // namespace

std::vector<uint8_t> FileTypeAtom() {
  ByteWriter w;
  const size_t at = w.Begin("ftyp");
  w.Type("qt  ");
  w.U32(0);
  w.Type("qt  ");
  w.End(at);
  return w.Take();
}

// An ID of 0 means the movie has no such track. Both MovieAtom and the version 1 panorama
// description take their IDs from here, so the numbers in the two places agree.
TrackIds TrackIdsOf(int32_t version, bool hotSpots) {
  if (version == 1) return {0, 1, 2, hotSpots ? 3u : 0u};
  return {1, 2, 3, hotSpots ? 4u : 0u};
}

std::vector<uint8_t> MovieAtom(const MovieLayout& layout, uint32_t mdatDataOffset) {
  int32_t viewWidth = 0, viewHeight = 0;
  ViewSize(layout, viewWidth, viewHeight);
  const bool hotSpots = !layout.hotSpotTileSizes.empty();
  const TrackIds ids = TrackIdsOf(layout.version, hotSpots);
  // These sums have 32 bits. WritePanoramaMovie adds up the same sizes in 64 bits and gives up on
  // a movie that is too large before it writes any of these offsets.
  const uint32_t tileBytes = std::accumulate(layout.tileSizes.begin(), layout.tileSizes.end(), 0u);
  const uint32_t hotSpotBytes = std::accumulate(layout.hotSpotTileSizes.begin(), layout.hotSpotTileSizes.end(), 0u);
  // Each run starts where the one before ends. With data at 1000, 5000 bytes of image strips, 200
  // of hot spots and a panorama sample of 100, the offsets are 6000, 6200 and 6300; without hot
  // spots that run is empty and moves nothing.
  const uint32_t hotSpotOffset = mdatDataOffset + tileBytes;
  const uint32_t panoOffset = hotSpotOffset + hotSpotBytes;
  const uint32_t nodeOffset = panoOffset + uint32_t(layout.panoSample.size());
  // The strips' 24 x 300 at 600 last six times the panorama's 7200 at 3600.
  const uint32_t tileDuration = kTileDuration * uint32_t(kTileCount);
  // 12 seconds of strips over 2 seconds of movie give a rate of 6.
  const double rate = (double(tileDuration) / kTileTimeScale) / (double(kVRDuration) / kVRTimeScale);

  std::vector<TrackPlan> tracks;
  if (layout.version == 1) {
    // The panorama track is the one shown; it names its scene and hot-spot tracks itself.
    tracks.push_back({ids.pano,
                      kTrackEnabled,
                      viewWidth,
                      viewHeight,
                      "STpn",
                      "Panorama",
                      kVRTimeScale,
                      kVRDuration,
                      1.0,
                      Sample::kPanoV1,
                      {},
                      {uint32_t(layout.panoSample.size())},
                      kVRDuration,
                      panoOffset});
  } else {
    // The VR track is the one shown and so carries the view size; its only sample is the node
    // information, last in the data.
    tracks.push_back({ids.vr,
                      kTrackEnabled,
                      viewWidth,
                      viewHeight,
                      "qtvr",
                      "QTVR",
                      kVRTimeScale,
                      kVRDuration,
                      1.0,
                      Sample::kVR,
                      {{"pano", ids.pano}},
                      {uint32_t(layout.nodeSample.size())},
                      kVRDuration,
                      nodeOffset});
    std::vector<std::pair<const char*, uint32_t>> panoRefs{{"imgt", ids.image}};
    if (hotSpots) panoRefs.push_back({"hott", ids.hotSpots});
    // The size is 0 x 0 because the VR track already gives the view.
    tracks.push_back({ids.pano,
                      kTrackEnabled,
                      0,
                      0,
                      "pano",
                      "Panorama",
                      kVRTimeScale,
                      kVRDuration,
                      1.0,
                      Sample::kPanoV2,
                      panoRefs,
                      {uint32_t(layout.panoSample.size())},
                      kVRDuration,
                      panoOffset});
  }
  // Not enabled, so the strips do not play as an ordinary video; the panorama track points to them
  // instead.
  tracks.push_back({ids.image,
                    kTrackDisabled,
                    layout.tileWidth,
                    layout.tileHeight,
                    "vide",
                    "Panorama image",
                    kTileTimeScale,
                    tileDuration,
                    rate,
                    Sample::kJpeg,
                    {},
                    layout.tileSizes,
                    kTileDuration,
                    mdatDataOffset});
  if (hotSpots) {
    tracks.push_back({ids.hotSpots,
                      kTrackDisabled,
                      layout.hotSpotTileWidth,
                      layout.hotSpotTileHeight,
                      "vide",
                      "Hot spots",
                      kTileTimeScale,
                      tileDuration,
                      rate,
                      Sample::kGraphics,
                      {},
                      layout.hotSpotTileSizes,
                      kTileDuration,
                      hotSpotOffset});
  }

  ByteWriter w;
  const size_t moov = w.Begin("moov");
  // The IDs run from 1 without gaps, so the count plus one is the next free ID: 5 for version 2
  // with hot spots, 3 for version 1 without.
  MovieHeader(w, layout.creationTime, uint32_t(tracks.size()) + 1);
  for (const TrackPlan& t : tracks) Track(w, t, layout);
  const size_t udta = w.Begin("udta");
  const size_t ctyp = w.Begin("ctyp");
  // Names the movie controller that should run the movie; it must suit the version's tracks.
  w.Type(layout.version == 1 ? "STpn" : "qtvr");
  w.End(ctyp);
  w.End(udta);
  w.End(moov);
  return w.Take();
}

}  // namespace qtvr
