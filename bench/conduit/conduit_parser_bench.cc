// The frame parser on its own: bandwidth against memcpy of the same bytes
// in the same slices, and the cost of one huge frame against the same bytes
// in ten frames (linear buffering: the 100 MB frame must not cost more than
// twice as much).
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "conduit/kt_sock_stream_parser.h"

namespace {

// Seconds from the performance counter; the counter frequency is queried once, on the first call,
// and kept in the static.
double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency.QuadPart;
}

// Packs `frames` copies of one payload (bytes i*31) with the given flags and concatenates the
// frames into one stream.
std::string Stream(size_t frames, size_t payload, unsigned long flags) {
  std::unique_ptr<KtSockStreamParser> packer(KtSockStreamParser::DefaultParser().CreateParser());
  packer->SetFlags(flags);
  std::string body(payload, '\0');
  for (size_t i = 0; i < payload; ++i) body[i] = static_cast<char>(i * 31);
  std::string stream;
  // Only a capacity guess of 12 bytes of framing per frame; append still grows the string if the
  // frames are larger.
  stream.reserve(frames * (payload + 12));
  for (size_t i = 0; i < frames; ++i) {
    char* frame;
    unsigned len, overhead;
    packer->Pack(&body[0], static_cast<unsigned>(payload), frame, len, overhead);
    stream.append(frame, len);
    // Pack hands back a new[] buffer that the caller owns, so each frame is freed once it is
    // copied.
    delete[] frame;
  }
  return stream;
}

// Seconds to feed `stream` in `slice`-byte pieces, taking every message;
// best of `runs`.
double TimeParser(std::string& stream, size_t slice, size_t expected, int runs, size_t limit = 0) {
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    // A fresh parser each run, so no bytes buffered by an earlier run carry over.
    std::unique_ptr<KtSockStreamParser> parser(KtSockStreamParser::DefaultParser().CreateParser());
    if (limit) parser->SetMaxFrameLength(limit);
    size_t messages = 0;
    const double start = Now();
    for (size_t pos = 0; pos < stream.size(); pos += slice) {
      // The last slice may be short: a 20000-byte stream goes in as 8192, 8192 and 3616 bytes.
      parser->Input(&stream[pos], static_cast<unsigned>(std::min(slice, stream.size() - pos)));
      char* data;
      unsigned len;
      bool valid;
      while (parser->Output(data, len, valid)) messages += valid;
    }
    best = std::min(best, Now() - start);
    // A count mismatch is only reported; that run's time still counts toward the best.
    if (messages != expected) printf("  (!) %zu messages, expected %zu\n", messages, expected);
  }
  return best;
}

double TimeMemcpy(const std::string& stream, size_t slice, size_t frame_size, int runs) {
  // Sized one slice past a frame, so after the wrap below any piece of at most `slice` bytes fits.
  std::vector<char> dest(frame_size + slice);
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    size_t at = 0;
    const double start = Now();
    for (size_t pos = 0; pos < stream.size(); pos += slice) {
      const size_t n = std::min(slice, stream.size() - pos);
      if (at + n > dest.size()) at = 0;
      memcpy(&dest[at], &stream[pos], n);
      at += n;
    }
    best = std::min(best, Now() - start);
    // Reading the destination keeps the copies from being dropped by the optimizer.
    if (dest[0] == 1) printf(" ");  // keep the copies
  }
  return best;
}

}  // namespace

int main() {
  const size_t kSlice = 8192;
  printf("parser bandwidth, 64 KB frames fed in 8 KB slices (as received), 32 MB per run, best of 5\n");
  printf("%-22s %10s %10s %8s\n", "", "parser MB/s", "memcpy MB/s", "ratio");
  for (unsigned long flags : {0ul, 1ul}) {
    const size_t frames = 512, payload = 65536;
    std::string stream = Stream(frames, payload, flags);
    const double parser = TimeParser(stream, kSlice, frames, 5);
    const double copy = TimeMemcpy(stream, kSlice, payload + 12, 5);
    // Megabytes of 10^6 bytes: 512 frames of 65536 payload bytes are about 33.6 MB with framing.
    const double mb = stream.size() / 1e6;
    // The ratio is memcpy time over parser time, so 1.00 means the parser keeps pace with a plain
    // copy.
    printf("%-22s %10.0f %10.0f %8.2f\n", flags ? "with CRC" : "without CRC", mb / parser, mb / copy, copy / parser);
  }

  printf("\none 100 MB frame against ten 10 MB frames, 8 KB slices, best of 3\n");
  {
    std::string ten = Stream(10, 10u * 1000 * 1000, 0);
    const double t_ten = TimeParser(ten, kSlice, 10, 3);
    // Frees the ten-frame stream before the 100 MB one is built, so both never sit in memory at
    // once.
    ten.clear();
    ten.shrink_to_fit();
    std::string one = Stream(1, 100u * 1000 * 1000, 0);
    const double t_one = TimeParser(one, kSlice, 1, 3);
    printf("ten 10 MB frames: %.3f s (%.0f MB/s)\n", t_ten, 100.0 / t_ten);
    printf("one 100 MB frame: %.3f s (%.0f MB/s)\n", t_one, 100.0 / t_one);
    printf("ratio one/ten: %.2f (aim: at most 2)\n", t_one / t_ten);
  }
  return 0;
}
