#include "gfx/font/fallback.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "font/face.hpp"
#include "text/utf8.hpp"

extern char** environ;

namespace gfx::font::fallback {

namespace {

std::string_view trim(std::string_view s) {
  const auto ws = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

bool is_last_resort(std::string_view path) {
  const std::string stem = std::filesystem::path(std::string(path)).stem().string();
  constexpr std::string_view name = "lastresort";
  if (stem.size() != name.size()) return false;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    char ch = stem[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != name[i]) return false;
  }
  return true;
}

// A read-only mapping of a whole file, released with the last reference.
std::shared_ptr<const void> map_file(const std::string& path, std::size_t& size_out) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (st.st_size <= 0 || static_cast<std::uint64_t>(st.st_size) > max_file_bytes) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const auto size = static_cast<std::size_t>(st.st_size);
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return nullptr;
  size_out = size;
  return std::shared_ptr<const void>(p, [size](const void* q) { ::munmap(const_cast<void*>(q), size); });
}

}  // namespace

struct FallbackFonts::Entry {
  std::string source;
  std::unique_ptr<FaceData> face;
};

Options default_options() {
  Options o;
  if (const char* v = std::getenv("GFX_FALLBACK_FONT"); v != nullptr && text::valid(v)) o.candidates.emplace_back(v);
  for (const char* path : {
           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
           "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
           "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf",
           "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
           "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
       }) {
    o.candidates.emplace_back(path);
  }
  const char* debug = std::getenv("GFX_DEBUG_FALLBACK");
  o.debug = debug != nullptr && text::valid(debug);
  return o;
}

FallbackFonts::FallbackFonts(Options options) : options_(std::move(options)) {}
FallbackFonts::~FallbackFonts() = default;

FallbackFonts& instance() {
  static FallbackFonts* record = new FallbackFonts(default_options());  // faces live for the process
  return *record;
}

std::optional<Face> fallback_face_for(char32_t c) { return instance().face_for(c); }

std::expected<void, std::string> register_fallback_font(std::span<const std::uint8_t> bytes) {
  return instance().register_font(bytes);
}

std::optional<Face> FallbackFonts::serve_locked(char32_t c, std::size_t index) {
  if (faces_[index]->face->glyph_index(c) == 0) return std::nullopt;
  answer_locked(c, true, index);
  return Face{faces_[index]->face.get(), FaceKind::Fallback};
}

void FallbackFonts::answer_locked(char32_t c, bool found, std::size_t index) {
  if (answers_.size() < max_answers) answers_[c] = Answer{found, static_cast<std::uint8_t>(index)};
}

std::optional<Face> FallbackFonts::face_for(char32_t c) {
  std::lock_guard lock(mutex_);
  if (auto it = answers_.find(c); it != answers_.end()) {
    if (!it->second.found) return std::nullopt;
    return Face{faces_[it->second.index]->face.get(), FaceKind::Fallback};
  }
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    if (auto f = serve_locked(c, i)) return f;
  }
  if (answers_.size() >= max_answers) return std::nullopt;

  if (!options_.matcher.empty()) {
    if (auto path = match_font_file(options_.matcher, c, options_.matcher_timeout)) {
      if (auto index = map_locked(*path)) {
        if (auto f = serve_locked(c, *index)) return f;
      }
    }
  }
  while (next_candidate_ < options_.candidates.size()) {
    const std::string path = options_.candidates[next_candidate_++];
    if (auto index = map_locked(path)) {
      if (auto f = serve_locked(c, *index)) return f;
    }
  }
  answer_locked(c, false, 0);
  return std::nullopt;
}

std::expected<void, std::string> FallbackFonts::register_font(std::span<const std::uint8_t> bytes) {
  auto copy = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  auto face = FaceData::load(FontBytes{copy->data(), copy->size(), copy});
  if (!face || (*face)->ascent() - (*face)->descent() <= 0) return std::unexpected(std::string("fallback font parse"));
  std::lock_guard lock(mutex_);
  if (faces_.size() >= max_faces) return std::unexpected(fmt::format("at most {} fallback fonts can be loaded", max_faces));
  faces_.push_back(std::make_unique<Entry>(Entry{"<registered>", std::move(*face)}));
  std::erase_if(answers_, [](const auto& kv) { return !kv.second.found; });
  return {};
}

std::optional<std::size_t> FallbackFonts::map_font_file(std::string_view path) {
  std::lock_guard lock(mutex_);
  return map_locked(path);
}

std::optional<std::size_t> FallbackFonts::map_locked(std::string_view path_text) {
  std::string key(path_text);
  if (char* real = ::realpath(key.c_str(), nullptr)) {
    if (text::valid(real)) key = real;
    std::free(real);
  }
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    if (faces_[i]->source == key) return i;
  }
  if (faces_.size() >= max_faces) return std::nullopt;
  std::size_t size = 0;
  auto mapping = map_file(key, size);
  if (!mapping) return std::nullopt;
  if (options_.debug) std::fprintf(stderr, "fallback: mapping %s (%zu MB)\n", key.c_str(), size / 1048576);
  auto face = FaceData::load(FontBytes{static_cast<const std::uint8_t*>(mapping.get()), size, mapping});
  if (!face || (*face)->ascent() - (*face)->descent() <= 0) return std::nullopt;
  faces_.push_back(std::make_unique<Entry>(Entry{std::move(key), std::move(*face)}));
  return faces_.size() - 1;
}

std::size_t FallbackFonts::face_count() const {
  std::lock_guard lock(mutex_);
  return faces_.size();
}

std::size_t FallbackFonts::answer_count() const {
  std::lock_guard lock(mutex_);
  return answers_.size();
}

std::vector<std::string> FallbackFonts::source_names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : faces_) out.push_back(e->source);
  return out;
}

std::vector<std::string> FallbackFonts::remaining_candidates() const {
  std::lock_guard lock(mutex_);
  return {options_.candidates.begin() + static_cast<std::ptrdiff_t>(next_candidate_), options_.candidates.end()};
}

GlyphRaster rasterize_fallback(Face face, char32_t c, float size) {
  if (face.data == nullptr) return {};
  const FaceData& d = *face.data;
  const float k = size / static_cast<float>(d.ascent() - d.descent());
  return d.rasterize(d.glyph_index(c), k, static_cast<float>(d.ascent()) * k);
}

std::optional<std::string> match_font_file(const std::string& program, char32_t c,
                                           std::chrono::milliseconds timeout) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  const std::string charset = fmt::format(":charset={:x}", static_cast<std::uint32_t>(c));
  char arg0[] = "fc-match";
  char arg1[] = "-f";
  char arg2[] = "%{file}";
  std::string arg3 = charset;
  char* argv[] = {arg0, arg1, arg2, arg3.data(), nullptr};

  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return std::nullopt;
  }

  // Read while waiting, so a chatty child never blocks on a full pipe.
  constexpr std::size_t max_output = 1 << 16;
  std::string text;
  bool overflow = false;
  bool open = true;
  int status = 0;
  bool exited = false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (open) {
      pollfd p{out[0], POLLIN, 0};
      const int ready = ::poll(&p, 1, 10);
      if (ready > 0) {
        char buf[4096];
        const ssize_t k = ::read(out[0], buf, sizeof buf);
        if (k > 0) {
          if (text.size() + static_cast<std::size_t>(k) > max_output) overflow = true;
          else text.append(buf, static_cast<std::size_t>(k));
        } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
          open = false;
        }
      } else if (ready < 0 && errno != EINTR) {
        open = false;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      exited = true;
      break;
    }
    if (w < 0 || std::chrono::steady_clock::now() >= deadline) break;
  }
  if (!exited) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(out[0]);
    return std::nullopt;
  }
  // The child is gone: take what is left in the pipe.
  while (open) {
    char buf[4096];
    const ssize_t k = ::read(out[0], buf, sizeof buf);
    if (k > 0) {
      if (text.size() + static_cast<std::size_t>(k) > max_output) overflow = true;
      else text.append(buf, static_cast<std::size_t>(k));
    } else if (k == 0 || errno != EINTR) {
      open = false;  // end of output, or a descendant still holds the pipe (EAGAIN)
    }
  }
  ::close(out[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || overflow) return std::nullopt;
  if (!text::valid(text)) return std::nullopt;
  const std::string_view path = trim(text);
  if (path.empty() || is_last_resort(path)) return std::nullopt;
  return std::string(path);
}

}  // namespace gfx::font::fallback
