/*
 * Binds the entry points of four system libraries by name at run time and hands each set out as a
 * table of function pointers. Each loader fills its table inside the initializer of a
 * function-local static, so the work runs once, on the first call, and C++ makes concurrent first
 * callers wait for it. A table is all or nothing: one missing symbol yields null. That null is
 * kept as well, so a later call does not try again.
 */
#include "platform/audio/codec_libraries.h"

#include <optional>

#include "platform/runtime/system_library.h"

namespace platform::audio::codecs {

using platform::runtime::SystemLibrary;

// The name a call links to: mpg123's header renames its functions with offsets for large files
// when the build asks for them (mpg123_seek_64).
#define LINDRO_QUOTE(name) #name
// Needs the second macro: # quotes its argument unexpanded. With mpg123_seek defined as
// mpg123_seek_64, this level expands the name first and yields "mpg123_seek_64", where
// LINDRO_QUOTE alone would yield "mpg123_seek".
#define LINDRO_LINKED_NAME(function) LINDRO_QUOTE(function)

const Sndfile* LoadSndfile() {
  static const std::optional<Sndfile> table = []() -> std::optional<Sndfile> {
    SystemLibrary library(LINDRO_SNDFILE_LIBRARY);
    Sndfile t;
    if (!library.Bind("sf_open_fd", t.openFd) || !library.Bind("sf_close", t.close) ||
        !library.Bind("sf_seek", t.seek) || !library.Bind("sf_readf_short", t.readShortFrames))
      return std::nullopt;
    // The pointers are used after the local library object is destroyed, so they rely on its
    // destructor leaving the library loaded.
    return t;
  }();
  // Points into the static, so callers share one table and must not free it.
  return table ? &*table : nullptr;
}

const Mpg123* LoadMpg123() {
  static const std::optional<Mpg123> table = []() -> std::optional<Mpg123> {
    SystemLibrary library(LINDRO_MPG123_LIBRARY);
    Mpg123 t;
    // The chain stops at the first failure, which is why init() stands last: it runs only when the
    // other pointers are bound. If it fails, the table is refused as a whole.
    if (!library.Bind(LINDRO_LINKED_NAME(mpg123_init), t.init) ||
        !library.Bind(LINDRO_LINKED_NAME(mpg123_new), t.create) ||
        !library.Bind(LINDRO_LINKED_NAME(mpg123_delete), t.destroy) ||
        !library.Bind(LINDRO_LINKED_NAME(mpg123_param), t.param) ||
        !library.Bind(LINDRO_LINKED_NAME(mpg123_open_fd), t.openFd) ||
        !library.Bind(LINDRO_LINKED_NAME(mpg123_close), t.close) ||
        !library.Bind(LINDRO_LINKED_NAME(mpg123_getformat), t.getFormat) ||
        !library.Bind(LINDRO_LINKED_NAME(mpg123_format_none), t.formatNone) ||
        !library.Bind(LINDRO_LINKED_NAME(mpg123_format), t.format) ||
        !library.Bind(LINDRO_LINKED_NAME(mpg123_scan), t.scan) ||
        !library.Bind(LINDRO_LINKED_NAME(mpg123_length), t.length) ||
        !library.Bind(LINDRO_LINKED_NAME(mpg123_seek), t.seek) ||
        !library.Bind(LINDRO_LINKED_NAME(mpg123_read), t.read) || t.init() != MPG123_OK)
      return std::nullopt;
    return t;
  }();
  return table ? &*table : nullptr;
}

const Lame* LoadLame() {
  static const std::optional<Lame> table = []() -> std::optional<Lame> {
    SystemLibrary library(LINDRO_LAME_LIBRARY_FILE);
    Lame t;
    // Unlike mpg123's init, lame_init creates one encoder, so it is only bound here and left to
    // the user of the table to call.
    if (!library.Bind("lame_init", t.init) || !library.Bind("lame_close", t.close) ||
        !library.Bind("lame_set_in_samplerate", t.setInSampleRate) ||
        !library.Bind("lame_set_num_channels", t.setChannels) ||
        !library.Bind("lame_set_out_samplerate", t.setOutSampleRate) || !library.Bind("lame_set_mode", t.setMode) ||
        !library.Bind("lame_set_VBR", t.setVbr) || !library.Bind("lame_set_brate", t.setBitrate) ||
        !library.Bind("lame_set_quality", t.setQuality) || !library.Bind("lame_set_bWriteVbrTag", t.setWriteVbrTag) ||
        !library.Bind("lame_set_write_id3tag_automatic", t.setWriteId3TagAutomatic) ||
        !library.Bind("lame_init_params", t.initParams) || !library.Bind("lame_encode_buffer", t.encode) ||
        !library.Bind("lame_encode_buffer_interleaved", t.encodeInterleaved) ||
        !library.Bind("lame_encode_flush", t.flush) || !library.Bind("lame_get_lametag_frame", t.lameTagFrame))
      return std::nullopt;
    return t;
  }();
  return table ? &*table : nullptr;
}

const Samplerate* LoadSamplerate() {
  static const std::optional<Samplerate> table = []() -> std::optional<Samplerate> {
    SystemLibrary library(LINDRO_SAMPLERATE_LIBRARY);
    Samplerate t;
    // A null result matters only where rates differ: MonoResampler asks for this table just in
    // that case.
    if (!library.Bind("src_new", t.create) || !library.Bind("src_delete", t.destroy) ||
        !library.Bind("src_process", t.process) || !library.Bind("src_float_to_short_array", t.floatToShort))
      return std::nullopt;
    return t;
  }();
  return table ? &*table : nullptr;
}

}  // namespace platform::audio::codecs
