#pragma once
// The two file transfers of the client: a service binary uploaded as a
// multipart form, and a package file downloaded and checked against the
// SHA-256 the server announces.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvexfe::api {

// The largest file either transfer moves: 500 MiB, the server's own limit.
inline constexpr uint64_t kTransferLimit = 524'288'000;

// How a transfer is bounded. A large file takes longer than the client's
// overall time limit per call over an ordinary link, so transfers have a
// limit on connecting and one on the time no byte moves instead.
struct TransferOptions {
  uint64_t size_limit = kTransferLimit;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds stall_timeout{10'000};
  // Set from any thread to end the transfer early (it fails, a download
  // leaves no file). Must outlive the call.
  const std::atomic<bool>* stop = nullptr;
};

// A finished download.
struct PackageDownload {
  std::string path;     // the written file
  std::string version;  // as the server announced it
  uint64_t bytes = 0;

  bool operator==(const PackageDownload&) const = default;
};

// The file name of an upload's multipart part, as sent between its quotes:
// the bytes as UTF-8 (each maximal invalid sequence becomes U+FFFD), with
// '"', CR and LF written %22, %0D and %0A.
std::string multipart_file_name(std::string_view name);

// The content type of a file name by its extension (any letter case), or
// empty for none or an unknown one.
std::string_view mime_type_for(std::string_view file_name);

}  // namespace orvexfe::api
