#pragma once
// Files assembled into the program's read-only data at build time.
//
// ORVEX_EMBED_FILE(name, "path") places the file's bytes in the section
// .rodata.<name>, 16-byte aligned, and declares `name_begin` and `name_end`
// around them; `gfx::embedded_bytes` turns the pair into a span. The path is
// read by the assembler when the source is compiled: a missing file fails the
// build, never the program. Use it at global scope, once per name.

#include <cstddef>
#include <cstdint>
#include <span>

#define ORVEX_EMBED_FILE(name, file)                                    \
  __asm__(".pushsection .rodata." #name                                 \
          ", \"a\", @progbits\n"                                        \
          ".balign 16\n" #name                                          \
          "_begin:\n"                                                   \
          ".incbin \"" file "\"\n" #name                                \
          "_end:\n"                                                     \
          ".popsection\n");                                             \
  extern "C" const std::uint8_t name##_begin[] __asm__(#name "_begin"); \
  extern "C" const std::uint8_t name##_end[] __asm__(#name "_end")

namespace gfx {

inline std::span<const std::uint8_t> embedded_bytes(const std::uint8_t* begin,
                                                    const std::uint8_t* end) noexcept {
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace gfx
