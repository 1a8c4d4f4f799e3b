#pragma once
// Small gzip bodies that inflate to a great deal, and the process's peak
// resident memory, to show that inflating them costs no more than allowed.
//
//   const std::string body = gzip_bomb("data: ", size_t{1} << 30, 'x');  // about 1 MiB
//   const bool measured = reset_peak();
//   const size_t before = peak_resident();
//   ...
//   if (measured && before > 0) EXPECT_LT(peak_rise(before), size_t{32} << 20);

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace orvexfe::testkit {

// A gzip stream of `head` followed by `count` copies of `fill`, made a
// mebibyte at a time: about 1 MiB of gzip for 1 GiB of the same byte.
inline std::string gzip_bomb(std::string_view head, size_t count, char fill = ' ') {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_RLE), Z_OK);
  std::string out;
  char buffer[1 << 16];
  const auto feed = [&](const char* data, size_t n, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  };
  feed(head.data(), head.size(), count == 0 ? Z_FINISH : Z_NO_FLUSH);
  const std::string run(1 << 20, fill);
  for (size_t left = count; left > 0;) {
    const size_t n = std::min(left, run.size());
    left -= n;
    feed(run.data(), n, left == 0 ? Z_FINISH : Z_NO_FLUSH);
  }
  deflateEnd(&z);
  return out;
}

// The process's peak resident memory in bytes since the last reset_peak (0
// where the system does not tell).
inline size_t peak_resident() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// How far the peak has risen above `before`. The kernel keeps resident
// counts per thread and settles them late, so a peak read later may be a
// little below an earlier one: that is no rise at all.
inline size_t peak_rise(size_t before) {
  const size_t now = peak_resident();
  return now > before ? now - before : 0;
}

// Starts a new peak at the memory in use now; false where the system cannot.
inline bool reset_peak() {
  return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush);
}

}  // namespace orvexfe::testkit
