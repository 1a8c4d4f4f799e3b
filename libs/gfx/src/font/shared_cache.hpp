#pragma once
// The process-wide level behind the per-thread glyph caches: every raster is
// made once per key for all threads (band threads come and go with frames,
// and their own caches with them). Sharded maps, each behind a mutex; a key
// being made by one thread makes the others that want it wait for it instead
// of making it again. A shard past its share of the capacity is emptied.

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace gfx::font {

template <class Key, class Value, class Hash>
class SharedCache {
 public:
  explicit SharedCache(std::size_t capacity) : shard_capacity_(capacity / shard_count + 1) {}

  template <class Make>
  Value get(const Key& key, Make&& make) {
    const std::size_t h = Hash{}(key);
    Shard& shard = shards_[(h ^ (h >> 17)) % shard_count];
    std::shared_ptr<Slot> slot;
    {
      std::lock_guard lock(shard.mutex);
      auto it = shard.map.find(key);
      if (it == shard.map.end()) {
        if (shard.map.size() >= shard_capacity_) shard.map.clear();
        it = shard.map.emplace(key, std::make_shared<Slot>()).first;
      }
      slot = it->second;
    }
    std::lock_guard lock(slot->mutex);
    if (!slot->ready) {
      slot->value = make();
      slot->ready = true;
    }
    return slot->value;
  }

 private:
  static constexpr std::size_t shard_count = 16;
  struct Slot {
    std::mutex mutex;
    bool ready = false;
    Value value{};
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<Key, std::shared_ptr<Slot>, Hash> map;
  };
  std::size_t shard_capacity_;
  std::array<Shard, shard_count> shards_;
};

inline std::size_t mix64(std::uint64_t x) noexcept {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return static_cast<std::size_t>(x);
}

}  // namespace gfx::font
