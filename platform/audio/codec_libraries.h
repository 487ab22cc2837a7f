#pragma once
// The libraries of sound files and rate conversion, each opened when first used (a start plays
// and records nothing, and libsndfile brings its codecs along): their entry points, or null when a
// library cannot be had, in which case the files it would read or write fail as unreadable or
// unwritable.
#include <lame/lame.h>
#include <mpg123.h>
#include <samplerate.h>
#include <sndfile.h>

namespace platform::audio::codecs {

struct Sndfile {
  decltype(&sf_open_fd) openFd = nullptr;
  decltype(&sf_close) close = nullptr;
  decltype(&sf_seek) seek = nullptr;
  decltype(&sf_readf_short) readShortFrames = nullptr;
};

struct Mpg123 {
  decltype(&mpg123_init) init = nullptr;
  decltype(&mpg123_new) create = nullptr;
  decltype(&mpg123_delete) destroy = nullptr;
  decltype(&mpg123_param) param = nullptr;
  decltype(&mpg123_open_fd) openFd = nullptr;
  decltype(&mpg123_close) close = nullptr;
  decltype(&mpg123_getformat) getFormat = nullptr;
  decltype(&mpg123_format_none) formatNone = nullptr;
  decltype(&mpg123_format) format = nullptr;
  decltype(&mpg123_scan) scan = nullptr;
  decltype(&mpg123_length) length = nullptr;
  decltype(&mpg123_seek) seek = nullptr;
  decltype(&mpg123_read) read = nullptr;
};

struct Lame {
  decltype(&lame_init) init = nullptr;
  decltype(&lame_close) close = nullptr;
  decltype(&lame_set_in_samplerate) setInSampleRate = nullptr;
  decltype(&lame_set_num_channels) setChannels = nullptr;
  decltype(&lame_set_out_samplerate) setOutSampleRate = nullptr;
  decltype(&lame_set_mode) setMode = nullptr;
  decltype(&lame_set_VBR) setVbr = nullptr;
  decltype(&lame_set_brate) setBitrate = nullptr;
  decltype(&lame_set_quality) setQuality = nullptr;
  decltype(&lame_set_bWriteVbrTag) setWriteVbrTag = nullptr;
  decltype(&lame_set_write_id3tag_automatic) setWriteId3TagAutomatic = nullptr;
  decltype(&lame_init_params) initParams = nullptr;
  decltype(&lame_encode_buffer) encode = nullptr;
  decltype(&lame_encode_buffer_interleaved) encodeInterleaved = nullptr;
  decltype(&lame_encode_flush) flush = nullptr;
  decltype(&lame_get_lametag_frame) lameTagFrame = nullptr;
};

struct Samplerate {
  decltype(&src_new) create = nullptr;
  decltype(&src_delete) destroy = nullptr;
  decltype(&src_process) process = nullptr;
  decltype(&src_float_to_short_array) floatToShort = nullptr;
};

const Sndfile* LoadSndfile();
// mpg123_init has run.
const Mpg123* LoadMpg123();
const Lame* LoadLame();
const Samplerate* LoadSamplerate();

}  // namespace platform::audio::codecs
