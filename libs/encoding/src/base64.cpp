/*
 * Encodes bytes as base64 by sizing the result up front and letting OpenSSL fill it slice by
 * slice.
 */
#include "encoding/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>

namespace encoding {

std::string base64_encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; encode in slices that keep it small.
  constexpr std::size_t kSlice = 3 * 1024 * 1024;
  std::size_t written = 0;
  // Each slice but the last is a multiple of three bytes, so padding can appear only at the very
  // end.
  for (std::size_t pos = 0; pos < bytes.size(); pos += kSlice) {
    const std::size_t n = std::min(kSlice, bytes.size() - pos);
    written += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                        reinterpret_cast<const unsigned char*>(bytes.data() + pos), static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

}  // namespace encoding
