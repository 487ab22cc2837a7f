#pragma once
// Output and input streams paced by a message loop's clock, without a thread: a window timer
// moves them, so their ends and the loop's other timers come in one order. The fake backend's
// streams and the player's silent output are these.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/audio/backend.h"
#include "platform/msgwin/msgwin.h"

namespace platform::audio {

struct PacedOutputOptions {
  // Everything taken from the source, in order (the fake keeps it; the silent output drops it).
  std::function<void(const std::int16_t* samples, std::size_t frames)> played;
  // The device goes away once this many frames were heard: kDeviceLost instead of kEnded.
  std::optional<std::uint64_t> loseAfterFrames;
};

struct PacedInputOptions {
  // Fills `frames` frames of captured sound; silence when empty.
  std::function<void(std::int16_t* samples, std::size_t frames)> produce;
  std::optional<std::uint64_t> loseAfterFrames;
};

// How often a paced stream moves, in milliseconds of the loop's clock.
inline constexpr std::uint32_t kPacedTickMs = 50;

std::unique_ptr<OutputStream> OpenPacedOutput(msgwin::MessageLoop& loop, StreamFormat format,
                                              std::unique_ptr<PcmSource> source, const Notify& notify,
                                              PacedOutputOptions options = {});
// Hands the sink what was captured up to the loop's present when destroyed.
std::unique_ptr<InputStream> OpenPacedInput(msgwin::MessageLoop& loop, StreamFormat format, PcmSink* sink,
                                            const Notify& notify, PacedInputOptions options = {});

}  // namespace platform::audio
