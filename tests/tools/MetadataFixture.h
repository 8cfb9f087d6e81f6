// Test files with metadata, written with libsndfile (and libFLAC for FLAC
// comments and pictures) directly, and the means to read every class back,
// so the tests do not depend on the tool's own metadata code.
#pragma once

#include <FLAC/metadata.h>
#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSound.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

inline void PutLe32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutText(Bytes* b, const std::string& s) {
  b->insert(b->end(), s.begin(), s.end());
}
// A RIFF subchunk, its text NUL-terminated and padded to an even length.
inline void PutSubchunk(Bytes* b, const char* id, const Bytes& data) {
  PutText(b, std::string(id, 4));
  PutLe32(b, static_cast<uint32_t>(data.size()));
  b->insert(b->end(), data.begin(), data.end());
  if (data.size() % 2 != 0) b->push_back(0);
}

struct Cue {
  uint32_t id;
  uint32_t frame;
  std::string label;
};
struct Loop {
  int mode;
  uint32_t start, end;  // end exclusive, as libsndfile gives it
  uint32_t count;
};

// Every class a RIFF file can carry.
struct Tagged {
  std::string title = "A Title", artist = "An Artist", subject = "A Subject";
  uint64_t timeReference = 0x1'2345'6789ull;  // samples since midnight
  std::string description = "bext description", codingHistory = "A=PCM,F=44100,W=16,M=mono\r\n";
  std::vector<Cue> cues = {{1, 1001, "verse"}, {2, 2500, "chorus"}, {7, 3999, ""}};
  int basenote = 64, detune = 12;
  std::vector<Loop> loops = {{SF_LOOP_FORWARD, 800, 3100, 0}, {SF_LOOP_ALTERNATING, 1500, 1900, 3}};
  std::string cartTitle = "cart title";
  uint32_t cartTimer = 2205;  // a post timer, in samples
  Bytes acid = {1, 0, 0, 0, 60, 0, 0x80, 0, 0, 0, 0, 0, 8, 0, 0, 0, 4, 0, 4, 0, 0, 0, 0xF0, 0x42};
  std::string ixml =
      "<BWFXML><SPEED><TIMESTAMP_SAMPLE_RATE>44100</TIMESTAMP_SAMPLE_RATE></SPEED></BWFXML>";
};

inline bool SetChunk(SNDFILE* f, const char* id, const Bytes& data) {
  SF_CHUNK_INFO ci = {};
  std::memcpy(ci.id, id, 4);
  ci.id_size = 4;
  ci.data = const_cast<uint8_t*>(data.data());
  ci.datalen = static_cast<unsigned>(data.size());
  return sf_set_chunk(f, &ci) == SF_ERR_NO_ERROR;
}

// The chunks libsndfile cannot be told about in WAV, or at all in RF64: an
// INFO list with a field it does not know, cue labels, and for RF64 the cue
// points and the loops themselves.
inline void SetRiffChunks(SNDFILE* f, const Tagged& t, bool rf64) {
  Bytes info = {'I', 'N', 'F', 'O'};
  Bytes text;
  PutText(&text, t.title);
  text.push_back(0);
  PutSubchunk(&info, "INAM", text);
  text.clear();
  PutText(&text, t.artist);
  text.push_back(0);
  PutSubchunk(&info, "IART", text);
  text.clear();
  PutText(&text, t.subject);
  text.push_back(0);
  PutSubchunk(&info, "ISBJ", text);
  if (info.size() % 4 != 0) info.resize(info.size() + 4 - info.size() % 4, 0);
  SetChunk(f, "LIST", info);
  if (rf64) {
    Bytes cue;
    PutLe32(&cue, static_cast<uint32_t>(t.cues.size()));
    for (const Cue& c : t.cues) {
      PutLe32(&cue, c.id);
      PutLe32(&cue, c.frame);
      PutText(&cue, "data");
      PutLe32(&cue, 0);
      PutLe32(&cue, 0);
      PutLe32(&cue, c.frame);
    }
    SetChunk(f, "cue ", cue);
  }
  Bytes adtl = {'a', 'd', 't', 'l'};
  for (const Cue& c : t.cues) {
    if (c.label.empty()) continue;
    Bytes labl;
    PutLe32(&labl, c.id);
    PutText(&labl, c.label);
    labl.push_back(0);
    while (labl.size() % 4 != 0) labl.push_back(0);
    PutSubchunk(&adtl, "labl", labl);
  }
  SetChunk(f, "LIST", adtl);
  if (rf64) {
    Bytes smpl;
    for (uint32_t v : {0u, 0u, 22676u, static_cast<uint32_t>(t.basenote),
                       static_cast<uint32_t>((static_cast<uint64_t>(t.detune) << 32) / 100), 0u, 0u,
                       static_cast<uint32_t>(t.loops.size()), 0u})
      PutLe32(&smpl, v);
    uint32_t id = 0;
    for (const Loop& l : t.loops) {
      PutLe32(&smpl, id++);
      PutLe32(&smpl, l.mode == SF_LOOP_FORWARD ? 0 : l.mode == SF_LOOP_ALTERNATING ? 1 : 2);
      PutLe32(&smpl, l.start);
      PutLe32(&smpl, l.end - 1);
      PutLe32(&smpl, 0);
      PutLe32(&smpl, l.count);
    }
    SetChunk(f, "smpl", smpl);
  }
}

// A RIFF (WAV, WAVEX, RF64) file carrying every class of t.
inline bool WriteTagged(const std::string& path, int format, int rate, int channels, int64_t frames,
                        const Tagged& t) {
  SNDFILE* f = CreateSound(path, format, rate, channels);
  if (f == nullptr) return false;
  const bool rf64 = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64;
  SF_BROADCAST_INFO b = {};
  std::strcpy(b.description, t.description.c_str());
  std::strcpy(b.originator, "fixture");
  b.time_reference_low = static_cast<uint32_t>(t.timeReference);
  b.time_reference_high = static_cast<uint32_t>(t.timeReference >> 32);
  b.version = 1;
  std::strcpy(b.coding_history, t.codingHistory.c_str());
  b.coding_history_size = static_cast<uint32_t>(t.codingHistory.size());
  bool ok = sf_command(f, SFC_SET_BROADCAST_INFO, &b, sizeof b) == SF_TRUE;
  if (!rf64) {
    SF_CUES cues = {};
    cues.cue_count = static_cast<uint32_t>(t.cues.size());
    for (size_t i = 0; i < t.cues.size(); ++i) {
      cues.cue_points[i].indx = static_cast<int32_t>(t.cues[i].id);
      cues.cue_points[i].position = t.cues[i].frame;
      cues.cue_points[i].fcc_chunk = 0x61746164;  // 'data'
      cues.cue_points[i].sample_offset = t.cues[i].frame;
    }
    ok = ok && sf_command(f, SFC_SET_CUE, &cues, sizeof cues) == SF_TRUE;
    SF_INSTRUMENT inst = {};
    inst.basenote = static_cast<char>(t.basenote);
    inst.detune = static_cast<char>(t.detune);
    inst.loop_count = static_cast<int>(t.loops.size());
    for (size_t i = 0; i < t.loops.size(); ++i) {
      inst.loops[i].mode = t.loops[i].mode;
      inst.loops[i].start = t.loops[i].start;
      inst.loops[i].end = t.loops[i].end;
      inst.loops[i].count = t.loops[i].count;
    }
    ok = ok && sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE;
  }
  if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAVEX) {
    SF_CART_INFO c = {};
    std::memcpy(c.version, "0101", 4);
    std::strcpy(c.title, t.cartTitle.c_str());
    std::memcpy(c.post_timers[0].usage, "SEG1", 4);
    c.post_timers[0].value = static_cast<int32_t>(t.cartTimer);
    ok = ok && sf_command(f, SFC_SET_CART_INFO, &c, sizeof c) == SF_TRUE;
  }
  SetRiffChunks(f, t, rf64);
  ok =
      ok && SetChunk(f, "acid", t.acid) && SetChunk(f, "iXML", Bytes(t.ixml.begin(), t.ixml.end()));
  std::vector<short> silence(static_cast<size_t>(frames * channels), 0);
  ok = ok && sf_writef_short(f, silence.data(), frames) == frames;
  return sf_close(f) == 0 && ok;
}

// The chunks of a file as libsndfile lists them, by id, data and all.
struct Chunk {
  std::string id;
  Bytes data;
};
inline std::vector<Chunk> Chunks(SNDFILE* f) {
  std::vector<Chunk> chunks;
  for (SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(f, nullptr); it != nullptr;
       it = sf_next_chunk_iterator(it)) {
    SF_CHUNK_INFO ci = {};
    sf_get_chunk_size(it, &ci);
    Bytes data(std::max<unsigned>(1, ci.datalen > (1u << 26) ? 1 : ci.datalen));
    SF_CHUNK_INFO got = {};
    got.data = data.data();
    got.datalen = static_cast<unsigned>(data.size());
    if (sf_get_chunk_data(it, &got) != SF_ERR_NO_ERROR) continue;
    chunks.push_back({std::string(got.id, got.id_size), data});
  }
  return chunks;
}
inline const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& id,
                         const char* listType = nullptr) {
  for (const Chunk& c : chunks)
    if (c.id == id && (listType == nullptr ||
                       (c.data.size() >= 4 && std::memcmp(c.data.data(), listType, 4) == 0)))
      return &c;
  return nullptr;
}

// A RIFF 'cue ' chunk's points as (id, position, sample offset), and the
// loops of a 'smpl' chunk as (start, last sample played).
inline std::vector<std::vector<uint32_t>> RawCues(const Chunk& cue) {
  std::vector<std::vector<uint32_t>> points;
  const uint32_t n = Le32(cue.data.data());
  for (uint32_t i = 0; i < n && 4 + 24 * (i + 1) <= cue.data.size(); ++i) {
    const uint8_t* p = &cue.data[4 + 24 * i];
    points.push_back({Le32(p), Le32(p + 4), Le32(p + 20)});
  }
  return points;
}
inline std::vector<std::vector<uint32_t>> RawLoops(const Chunk& smpl) {
  std::vector<std::vector<uint32_t>> loops;
  const uint32_t n = Le32(&smpl.data[28]);
  for (uint32_t i = 0; i < n && 36 + 24 * (i + 1) <= smpl.data.size(); ++i) {
    const uint8_t* p = &smpl.data[36 + 24 * i];
    loops.push_back({Le32(p + 8), Le32(p + 12)});
  }
  return loops;
}

// The WAVE_FORMAT_EXTENSIBLE channel mask in the file's bytes, or -1.
inline int64_t FileMask(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = Le32(&b[at + 4]);
    if (std::memcmp(&b[at], "fmt ", 4) == 0)
      return size >= 24 && b[at + 8] == 0xFE && b[at + 9] == 0xFF ? Le32(&b[at + 28]) : -1;
    if (std::memcmp(&b[at], "data", 4) == 0) break;
    at += 8 + size + (size & 1);
  }
  return -1;
}

// Replaces the channel mask of a WAVEX file libsndfile wrote (fmt first).
inline bool PatchMask(const std::string& path, uint32_t mask) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(12 + 8 + 20);
  const char bytes[4] = {static_cast<char>(mask), static_cast<char>(mask >> 8),
                         static_cast<char>(mask >> 16), static_cast<char>(mask >> 24)};
  f.write(bytes, 4);
  return static_cast<bool>(f);
}

// FLAC comments and pictures, through libFLAC.
inline bool AddFlacTags(const std::string& path, const std::vector<std::string>& comments,
                        const std::vector<Bytes>& pictures) {
  FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
  bool ok = FLAC__metadata_chain_read(chain, path.c_str());
  FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
  FLAC__metadata_iterator_init(it, chain);
  FLAC__StreamMetadata* vc = nullptr;
  do {
    if (FLAC__metadata_iterator_get_block_type(it) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
      vc = FLAC__metadata_iterator_get_block(it);
  } while (vc == nullptr && FLAC__metadata_iterator_next(it));
  if (vc == nullptr) {
    FLAC__metadata_iterator_init(it, chain);
    vc = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    ok = ok && FLAC__metadata_iterator_insert_block_after(it, vc);
  }
  for (const std::string& c : comments) {
    FLAC__StreamMetadata_VorbisComment_Entry e;
    e.length = static_cast<FLAC__uint32>(c.size());
    e.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(c.data()));
    ok = ok && FLAC__metadata_object_vorbiscomment_append_comment(vc, e, true);
  }
  for (const Bytes& data : pictures) {
    FLAC__StreamMetadata* p = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
    p->data.picture.type = FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
    ok = ok && FLAC__metadata_object_picture_set_mime_type(p, const_cast<char*>("image/png"), true);
    ok = ok && FLAC__metadata_object_picture_set_data(p, const_cast<uint8_t*>(data.data()),
                                                      static_cast<FLAC__uint32>(data.size()), true);
    ok = ok && FLAC__metadata_iterator_insert_block_after(it, p);
  }
  ok = ok && FLAC__metadata_chain_write(chain, true, false);
  FLAC__metadata_iterator_delete(it);
  FLAC__metadata_chain_delete(chain);
  return ok;
}

struct FlacMetadata {
  std::vector<std::string> comments;
  std::vector<Bytes> pictures;
};
inline bool ReadFlacTags(const std::string& path, FlacMetadata* pTags) {
  *pTags = FlacMetadata{};
  FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
  const bool ok = FLAC__metadata_chain_read(chain, path.c_str());
  FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
  if (ok) {
    FLAC__metadata_iterator_init(it, chain);
    do {
      const FLAC__StreamMetadata* b = FLAC__metadata_iterator_get_block(it);
      if (b->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
        for (FLAC__uint32 i = 0; i < b->data.vorbis_comment.num_comments; ++i)
          pTags->comments.emplace_back(
              reinterpret_cast<const char*>(b->data.vorbis_comment.comments[i].entry),
              b->data.vorbis_comment.comments[i].length);
      if (b->type == FLAC__METADATA_TYPE_PICTURE)
        pTags->pictures.emplace_back(b->data.picture.data,
                                     b->data.picture.data + b->data.picture.data_length);
    } while (FLAC__metadata_iterator_next(it));
  }
  FLAC__metadata_iterator_delete(it);
  FLAC__metadata_chain_delete(chain);
  return ok;
}

}  // namespace fixture
