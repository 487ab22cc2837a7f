// The utility library's byte buffers under any sequence of writes and reads, as a peer's stream
// drives them: each holds exactly the bytes a plain queue holds, numbers and texts read back as
// written, a text that has not fully arrived is never taken, and nothing outside the storage is
// touched (through a pipe as well).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "duvoz/iobuffer.h"
#include "duvoz/socketbuffer.h"
#include "fuzz/fuzz_support.h"

namespace {

// Feeds one input to one of two buffer classes and repeats every step on a std::deque that serves
// as the reference. The input's bytes pick both the operations and their arguments, so a given
// input drives the same steps each time. After each operation the sizes are compared; the linear
// run compares the whole content too, while the ring's bytes are compared only when they are read
// out. Both runs share one pipe, and each transfer must take back exactly what it put in, or the
// leftovers would turn up in a later one.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    // Without O_NONBLOCK, a write to a full pipe or a read from an empty one would hang this
    // single thread; now it fails at once.
    FUZZ_CHECK(::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0);
    read = fds[0];
    write = fds[1];
  }
};

const Pipe& ThePipe() {
  // Made on the first call and kept for all later inputs: a new pipe for each input would use up
  // the process's descriptors.
  static const Pipe pipe;
  return pipe;
}

using Model = std::deque<uint8_t>;

// Keeps only the low bytes of the value: 0x1234 with bytes 2 pushes 0x12, then 0x34.
void PushBigEndian(Model& model, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) model.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The caller must know that the model holds this many bytes, since front() on an empty deque is
// undefined.
uint32_t PopBigEndian(Model& model, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value = (value << 8) | model.front();
    model.pop_front();
  }
  return value;
}

std::string Pop(Model& model, size_t count) {
  std::string out(model.begin(), model.begin() + static_cast<long>(count));
  model.erase(model.begin(), model.begin() + static_cast<long>(count));
  return out;
}

// Needs four bytes in the model and leaves them there. Each byte is widened before its shift, as a
// plain uint8_t would become a signed int: 00 00 01 02 gives 258.
uint32_t PeekLength(const Model& model) {
  return (uint32_t{model[0]} << 24) | (uint32_t{model[1]} << 16) | (uint32_t{model[2]} << 8) | model[3];
}

void RunRing(fuzz::Input& input) {
  duvoz::IOBuffer ring(2 + input.U16() % 4096);
  Model model;
  while (!input.Empty()) {
    const uint8_t op = input.Byte();
    switch (op % 8) {
      case 0: {
        const std::string_view bytes = input.Piece();
        // Taken before the write, which changes it. A refused write must store nothing: the model
        // stays as it is, so a partial write would fail the size check after the switch.
        const int free = ring.free();
        const int result = ring.write(bytes.data(), static_cast<int>(bytes.size()));
        if (static_cast<int>(bytes.size()) <= free) {
          FUZZ_CHECK(result == static_cast<int>(bytes.size()));
          model.insert(model.end(), bytes.begin(), bytes.end());
        } else {
          // TOO_BIG means that even an empty ring could not hold the piece, NO_ROOM that it could
          // after some reading. With size 100 and 30 free, 50 bytes give NO_ROOM and 101 give
          // TOO_BIG.
          FUZZ_CHECK(result == (static_cast<int>(bytes.size()) > ring.size() ? duvoz::IOBuffer::TOO_BIG
                                                                             : duvoz::IOBuffer::NO_ROOM));
        }
        break;
      }
      case 1: {
        const uint32_t value = input.U16() | (input.U16() << 16);
        // op % 8 chose the case, so the width comes from the rest of the byte: op 17 is case 1, 17
        // / 8 is 2, and 1 << 2 gives 4 bytes.
        const int bytes = 1 << (op / 8 % 3);
        const bool fits = ring.free() >= bytes;
        const int result = bytes == 1   ? ring.write(static_cast<uint8_t>(value))
                           : bytes == 2 ? ring.write(static_cast<uint16_t>(value))
                                        : ring.write(value);
        if (fits) {
          FUZZ_CHECK(result == bytes);
          PushBigEndian(model, value, bytes);
        } else {
          FUZZ_CHECK(result < 0);
        }
        break;
      }
      case 2: {
        const std::string text(input.Until('\0'));
        // A text is stored behind a four-byte length, so one of 5 bytes needs 9 free.
        const bool fits = static_cast<size_t>(ring.free()) >= text.size() + 4;
        const int result = ring.write(text.c_str());
        if (fits) {
          FUZZ_CHECK(result == static_cast<int>(text.size()) + 4);
          PushBigEndian(model, static_cast<uint32_t>(text.size()), 4);
          model.insert(model.end(), text.begin(), text.end());
        } else {
          FUZZ_CHECK(result < 0);
        }
        break;
      }
      case 3: {
        const int count = input.Byte();
        char out[256];
        const int result = ring.read(out, count);
        FUZZ_CHECK(result == std::min<int>(count, static_cast<int>(model.size())));
        FUZZ_CHECK(std::string(out, static_cast<size_t>(result)) == Pop(model, static_cast<size_t>(result)));
        break;
      }
      case 4: {
        const int bytes = 1 << (op / 8 % 3);
        uint8_t v8 = 0;
        uint16_t v16 = 0;
        uint32_t v32 = 0;
        const int held = static_cast<int>(model.size());
        const int result = bytes == 1 ? ring.read(v8) : bytes == 2 ? ring.read(v16) : ring.read(v32);
        // A number read from too few bytes still takes them: with 3 held and 4 wanted the result
        // is 3 and the ring ends empty, hence the clear() below.
        FUZZ_CHECK(result == std::min(bytes, held));
        if (result == bytes) {
          const uint32_t expected = PopBigEndian(model, bytes);
          FUZZ_CHECK((bytes == 1 ? v8 : bytes == 2 ? v16 : v32) == expected);
        } else {
          model.clear();
        }
        break;
      }
      case 5: {
        const size_t capacity = 1 + input.Byte();
        // The eight extra bytes are a guard area whose pattern shows a write past the capacity.
        std::string out(capacity + 8, '\x55');
        const int result = ring.readText(out.data(), capacity);
        // Nothing is written beyond the capacity.
        FUZZ_CHECK(out.compare(capacity, 8, std::string(8, '\x55')) == 0);
        if (model.size() < 4) {
          FUZZ_CHECK(result == 0);
          break;
        }
        const uint32_t length = PeekLength(model);
        // The longest text a ring can hold is its size less the length field, and the output needs
        // one more byte for the ending zero: capacity 10 takes at most 9. A ring smaller than 4
        // never gets here, so the subtraction stays positive. A refused text stays in the ring.
        if (length > static_cast<uint32_t>(ring.size() - 4) || length >= capacity) {
          FUZZ_CHECK(result == duvoz::IOBuffer::TOO_BIG);
        } else if (model.size() < length + 4) {
          FUZZ_CHECK(result == 0);
        } else {
          FUZZ_CHECK(result == static_cast<int>(length) + 4);
          Pop(model, 4);
          // Compared by length, not up to the first zero, because raw writes can form a text with
          // zeros inside.
          FUZZ_CHECK(std::string(out.c_str(), length) == Pop(model, length) && out[length] == '\0');
        }
        break;
      }
      case 6: {
        // Through the pipe and back: the same bytes.
        FUZZ_CHECK(ring.flushTo(ThePipe().write) == 0);
        // One flush must empty the ring, while the refill may take several calls.
        FUZZ_CHECK(ring.empty());
        while (ring.used() < static_cast<int>(model.size())) FUZZ_CHECK(ring.fillFrom(ThePipe().read) == 0);
        break;
      }
      case 7: {
        // Runs the copy constructor and then the assignment; lost or reordered bytes show in later
        // reads.
        duvoz::IOBuffer copy(ring);
        ring = copy;
        break;
      }
    }
    FUZZ_CHECK(ring.used() == static_cast<int>(model.size()));
    FUZZ_CHECK(ring.used() + ring.free() == ring.size());
    FUZZ_CHECK(ring.contigBytesUsed() <= ring.used() && ring.contigBytesFree() <= ring.free());
  }
  // What is left reads out as the model says.
  std::string rest(model.size(), '\0');
  // Also compares bytes that no operation has read. With nothing left, a read of 0 must return 0.
  FUZZ_CHECK(ring.read(rest.data(), static_cast<int>(rest.size())) == static_cast<int>(rest.size()));
  FUZZ_CHECK(rest == Pop(model, model.size()));
}

void RunLinear(fuzz::Input& input) {
  duvoz::SocketBuffer buffer(1 + input.Byte());
  Model model;
  while (!input.Empty()) {
    const uint8_t op = input.Byte();
    switch (op % 8) {
      case 0: {
        const std::string_view bytes = input.Piece();
        // This buffer grows, so unlike the ring it must take each write in full.
        FUZZ_CHECK(buffer.write(bytes.data(), static_cast<uint32_t>(bytes.size())) == static_cast<int>(bytes.size()));
        model.insert(model.end(), bytes.begin(), bytes.end());
        break;
      }
      case 1: {
        const uint32_t value = input.U16() | (input.U16() << 16);
        const int bytes = 1 << (op / 8 % 3);
        // The cast selects the overload, and with it the number of bytes stored.
        if (bytes == 1) buffer << static_cast<uint8_t>(value);
        if (bytes == 2) buffer << static_cast<uint16_t>(value);
        if (bytes == 4) buffer << value;
        PushBigEndian(model, value, bytes);
        break;
      }
      case 2: {
        const std::string text(input.Piece());
        buffer << text;
        PushBigEndian(model, static_cast<uint32_t>(text.size()), 4);
        model.insert(model.end(), text.begin(), text.end());
        break;
      }
      case 3: {
        const uint32_t count = input.Byte();
        char out[256];
        const int result = buffer.read(out, count);
        // All or nothing, where the ring would give what it has: asking for 5 of 3 held bytes
        // returns 0 and takes none.
        if (count == 0 || count > model.size()) {
          FUZZ_CHECK(result == 0);
        } else {
          FUZZ_CHECK(result == static_cast<int>(count));
          FUZZ_CHECK(std::string(out, count) == Pop(model, count));
        }
        break;
      }
      case 4: {
        const int bytes = 1 << (op / 8 % 3);
        uint8_t v8 = 0;
        uint16_t v16 = 0;
        uint32_t v32 = 0;
        const int result = bytes == 1 ? buffer.read(v8) : bytes == 2 ? buffer.read(v16) : buffer.read(v32);
        if (model.size() < static_cast<size_t>(bytes)) {
          FUZZ_CHECK(result == 0);
        } else {
          FUZZ_CHECK(result == bytes);
          FUZZ_CHECK((bytes == 1 ? v8 : bytes == 2 ? v16 : v32) == PopBigEndian(model, bytes));
        }
        break;
      }
      case 5: {
        std::string text = "unchanged";
        const int result = buffer.read(text);
        // The size test comes first so that the subtraction cannot wrap. Adding 4 to the length
        // instead could: 0xFFFFFFFF + 4 is 3 in 32 bits, and a huge length would pass as complete.
        if (model.size() < 4 || model.size() - 4 < PeekLength(model)) {
          FUZZ_CHECK(result == 0 && text == "unchanged");
        } else {
          const uint32_t length = PeekLength(model);
          FUZZ_CHECK(result == static_cast<int>(length) + 4);
          Pop(model, 4);
          FUZZ_CHECK(text == Pop(model, length));
        }
        break;
      }
      case 6: {
        const std::string needle(input.Until('\0').substr(0, 8));
        const std::string held(model.begin(), model.end());
        const char* found = buffer.find(needle.c_str());
        const size_t at = held.find(needle);
        // The first match counts, even behind zero bytes in the content. An empty needle is found
        // at offset 0, so data() itself is expected.
        FUZZ_CHECK(at == std::string::npos ? found == nullptr : found == buffer.data() + at);
        uint8_t first = 0;
        FUZZ_CHECK(buffer.peek(first) == (model.empty() ? 0 : 1));
        if (!model.empty()) FUZZ_CHECK(first == model.front());
        break;
      }
      case 7: {
        // Any size from 0 to 65535 may be asked for, even one below the content, which must
        // survive unchanged.
        if (op & 0x80) {
          buffer.resize(input.U16());
        } else {
          // Through the pipe and back.
          while (!buffer.empty()) FUZZ_CHECK(buffer.sendTo(ThePipe().write) > 0);
          while (buffer.size() < model.size()) FUZZ_CHECK(buffer.recvFrom(ThePipe().read) > 0);
          duvoz::SocketBuffer copy;
          // Appends the bytes without a length in front, unlike a text; otherwise the sizes would
          // differ below.
          copy << buffer;
          buffer = copy;
        }
        break;
      }
    }
    FUZZ_CHECK(buffer.size() == model.size());
    FUZZ_CHECK(buffer.end() <= buffer.maxSize());
    // Relies on the size check above, as it reads model.size() bytes from data(). The cast matters
    // where char is signed: 0x80 would otherwise compare as -128 against 128.
    FUZZ_CHECK(std::equal(model.begin(), model.end(), reinterpret_cast<const uint8_t*>(buffer.data())));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  // This byte is used up here, so the chosen run starts at the second one: 0x03 goes to the linear
  // buffer, 0x02 to the ring.
  if (input.Byte() & 1)
    RunLinear(input);
  else
    RunRing(input);
  return 0;
}
