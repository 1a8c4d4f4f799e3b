// The seed's files, assembled into the library's read-only data at build
// time (CMakeLists.txt names the folder): the manifest seed/grammars.toml and
// the query files of seed/queries/ in the order seeding writes them.

#include "synhl/grammar/seed.hpp"

#if !defined(ORVEX_SYNHL_SEED_DIR)
#error "ORVEX_SYNHL_SEED_DIR must name the seed's folder"
#endif

// Has the assembler copy a file's bytes into a read-only section between two labels, then declares
// both labels as char arrays. The asm names on the declarations tie them to exactly these labels,
// whatever the compiler would otherwise call them. The labels are not made global, so they can be
// used only within this object file. `.popsection` must stay: without it, whatever the compiler
// emits next would land in the seed section. `file` has to be a string literal, because it is
// pasted into the directive, and the semicolon after the last declaration comes from the place of
// use.
#define SYNHL_SEED_FILE(sym, file)                                                                          \
  __asm__(".pushsection .rodata.synhl_seed, \"a\", @progbits\n" #sym "_begin:\n.incbin \"" file "\"\n" #sym \
          "_end:\n.popsection\n");                                                                          \
  extern "C" const char sym##_begin[] __asm__(#sym "_begin");                                               \
  extern "C" const char sym##_end[] __asm__(#sym "_end")

// The length is the distance between the labels, so an empty file gives an empty view. `.incbin`
// adds no terminating zero: the view's data must not be handed to code that expects a C string,
// which would read on into whatever follows in the section.
#define SYNHL_SEED_TEXT(sym) std::string_view(sym##_begin, static_cast<std::size_t>(sym##_end - sym##_begin))

// Adjacent literals join, so a folder of "/x/seed" makes the assembler read /x/seed/grammars.toml.
// A file that cannot be opened stops the build instead of leaving an empty text. The assembler
// reads these files, not the preprocessor, so the compiler's include dependencies do not list
// them.
SYNHL_SEED_FILE(synhl_seed_manifest, ORVEX_SYNHL_SEED_DIR "/grammars.toml");
// The number is the only link between a file and its path in seed_queries: number 1 belongs to the
// first row there, number 14 to rust/indents.scm. Nothing checks the pairing, so swapping two
// numbers would still build and would write one query's text under another's name.
SYNHL_SEED_FILE(synhl_seed_1, ORVEX_SYNHL_SEED_DIR "/queries/ecma/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_2, ORVEX_SYNHL_SEED_DIR "/queries/ecma/locals.scm");
SYNHL_SEED_FILE(synhl_seed_3, ORVEX_SYNHL_SEED_DIR "/queries/ecma/injections.scm");
SYNHL_SEED_FILE(synhl_seed_4, ORVEX_SYNHL_SEED_DIR "/queries/javascript/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_5, ORVEX_SYNHL_SEED_DIR "/queries/javascript/textobjects.scm");
SYNHL_SEED_FILE(synhl_seed_6, ORVEX_SYNHL_SEED_DIR "/queries/javascript/symbols.scm");
SYNHL_SEED_FILE(synhl_seed_7, ORVEX_SYNHL_SEED_DIR "/queries/javascript/locals.scm");
SYNHL_SEED_FILE(synhl_seed_8, ORVEX_SYNHL_SEED_DIR "/queries/javascript/injections.scm");
SYNHL_SEED_FILE(synhl_seed_9, ORVEX_SYNHL_SEED_DIR "/queries/rust/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_10, ORVEX_SYNHL_SEED_DIR "/queries/rust/textobjects.scm");
SYNHL_SEED_FILE(synhl_seed_11, ORVEX_SYNHL_SEED_DIR "/queries/rust/symbols.scm");
SYNHL_SEED_FILE(synhl_seed_12, ORVEX_SYNHL_SEED_DIR "/queries/rust/locals.scm");
SYNHL_SEED_FILE(synhl_seed_13, ORVEX_SYNHL_SEED_DIR "/queries/rust/injections.scm");
SYNHL_SEED_FILE(synhl_seed_14, ORVEX_SYNHL_SEED_DIR "/queries/rust/indents.scm");
// A folder of its own, not part of rust/: seeding creates the parent folder of each path
// separately.
SYNHL_SEED_FILE(synhl_seed_15, ORVEX_SYNHL_SEED_DIR "/queries/rust_format_args/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_16, ORVEX_SYNHL_SEED_DIR "/queries/python/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_17, ORVEX_SYNHL_SEED_DIR "/queries/python/textobjects.scm");
SYNHL_SEED_FILE(synhl_seed_18, ORVEX_SYNHL_SEED_DIR "/queries/python/symbols.scm");
SYNHL_SEED_FILE(synhl_seed_19, ORVEX_SYNHL_SEED_DIR "/queries/python/locals.scm");
SYNHL_SEED_FILE(synhl_seed_20, ORVEX_SYNHL_SEED_DIR "/queries/python/injections.scm");
SYNHL_SEED_FILE(synhl_seed_21, ORVEX_SYNHL_SEED_DIR "/queries/go/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_22, ORVEX_SYNHL_SEED_DIR "/queries/go/textobjects.scm");
SYNHL_SEED_FILE(synhl_seed_23, ORVEX_SYNHL_SEED_DIR "/queries/go/symbols.scm");
SYNHL_SEED_FILE(synhl_seed_24, ORVEX_SYNHL_SEED_DIR "/queries/go/locals.scm");
SYNHL_SEED_FILE(synhl_seed_25, ORVEX_SYNHL_SEED_DIR "/queries/go/injections.scm");
SYNHL_SEED_FILE(synhl_seed_26, ORVEX_SYNHL_SEED_DIR "/queries/zig/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_27, ORVEX_SYNHL_SEED_DIR "/queries/zig/textobjects.scm");
SYNHL_SEED_FILE(synhl_seed_28, ORVEX_SYNHL_SEED_DIR "/queries/zig/locals.scm");
SYNHL_SEED_FILE(synhl_seed_29, ORVEX_SYNHL_SEED_DIR "/queries/zig/injections.scm");
SYNHL_SEED_FILE(synhl_seed_30, ORVEX_SYNHL_SEED_DIR "/queries/markdown/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_31, ORVEX_SYNHL_SEED_DIR "/queries/markdown/injections.scm");
SYNHL_SEED_FILE(synhl_seed_32, ORVEX_SYNHL_SEED_DIR "/queries/markdown/symbols.scm");
SYNHL_SEED_FILE(synhl_seed_33, ORVEX_SYNHL_SEED_DIR "/queries/markdown_inline/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_34, ORVEX_SYNHL_SEED_DIR "/queries/html/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_35, ORVEX_SYNHL_SEED_DIR "/queries/html/injections.scm");
SYNHL_SEED_FILE(synhl_seed_36, ORVEX_SYNHL_SEED_DIR "/queries/xml/highlights.scm");
// This path and ecma/highlights.scm also appear in the known hashes used by seeding. Renaming
// either one in the table would cut it off from its hash there.
SYNHL_SEED_FILE(synhl_seed_37, ORVEX_SYNHL_SEED_DIR "/queries/css/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_38, ORVEX_SYNHL_SEED_DIR "/queries/diff/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_39, ORVEX_SYNHL_SEED_DIR "/queries/diff/textobjects.scm");
SYNHL_SEED_FILE(synhl_seed_40, ORVEX_SYNHL_SEED_DIR "/queries/sql/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_41, ORVEX_SYNHL_SEED_DIR "/queries/sql/indents.scm");
SYNHL_SEED_FILE(synhl_seed_42, ORVEX_SYNHL_SEED_DIR "/queries/sql/symbols.scm");
SYNHL_SEED_FILE(synhl_seed_43, ORVEX_SYNHL_SEED_DIR "/queries/sql/locals.scm");
SYNHL_SEED_FILE(synhl_seed_44, ORVEX_SYNHL_SEED_DIR "/queries/sql/textobjects.scm");
SYNHL_SEED_FILE(synhl_seed_45, ORVEX_SYNHL_SEED_DIR "/queries/yaml/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_46, ORVEX_SYNHL_SEED_DIR "/queries/bash/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_47, ORVEX_SYNHL_SEED_DIR "/queries/nu/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_48, ORVEX_SYNHL_SEED_DIR "/queries/c/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_49, ORVEX_SYNHL_SEED_DIR "/queries/lua/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_50, ORVEX_SYNHL_SEED_DIR "/queries/hcl/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_51, ORVEX_SYNHL_SEED_DIR "/queries/dockerfile/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_52, ORVEX_SYNHL_SEED_DIR "/queries/just/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_53, ORVEX_SYNHL_SEED_DIR "/queries/just/symbols.scm");
SYNHL_SEED_FILE(synhl_seed_54, ORVEX_SYNHL_SEED_DIR "/queries/json/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_55, ORVEX_SYNHL_SEED_DIR "/queries/toml/highlights.scm");
SYNHL_SEED_FILE(synhl_seed_56, ORVEX_SYNHL_SEED_DIR "/queries/zorp/highlights.scm");
// The highest number equals the count of table rows, 57. A new query file needs a line here with
// an unused number and a row in the table; a number used twice defines the same label twice, which
// the assembler rejects.
SYNHL_SEED_FILE(synhl_seed_57, ORVEX_SYNHL_SEED_DIR "/queries/zorp/symbols.scm");

namespace synhl::grammar {

// The view points into the library's own data and stays valid as long as the library is loaded.
// The text is used in two ways: written whole when no manifest exists, or split at its
// `[[grammar]]` lines when entries are merged into an existing one, so its layout matters as well
// as its content.
std::string_view seed_manifest() noexcept { return SYNHL_SEED_TEXT(synhl_seed_manifest); }

// Seeding walks the rows from top to bottom and stops at the first failure, so the rows after a
// failing one are not written in that run. Each path is relative to the queries folder and also
// names the file's hash record. Changing a path therefore makes seeding treat it as a new file,
// while the file and record under the old path stay on disk, since seeding removes nothing.
std::span<const SeedQuery> seed_queries() noexcept {
  // Cannot be constexpr, because the lengths are differences between assembler labels that the
  // compiler does not know. Being static, the array is set up once and outlives the call, as the
  // returned span requires.
  static const SeedQuery queries[] = {
      {"ecma/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_1)},
      {"ecma/locals.scm", SYNHL_SEED_TEXT(synhl_seed_2)},
      {"ecma/injections.scm", SYNHL_SEED_TEXT(synhl_seed_3)},
      {"javascript/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_4)},
      {"javascript/textobjects.scm", SYNHL_SEED_TEXT(synhl_seed_5)},
      {"javascript/symbols.scm", SYNHL_SEED_TEXT(synhl_seed_6)},
      {"javascript/locals.scm", SYNHL_SEED_TEXT(synhl_seed_7)},
      {"javascript/injections.scm", SYNHL_SEED_TEXT(synhl_seed_8)},
      {"rust/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_9)},
      {"rust/textobjects.scm", SYNHL_SEED_TEXT(synhl_seed_10)},
      {"rust/symbols.scm", SYNHL_SEED_TEXT(synhl_seed_11)},
      {"rust/locals.scm", SYNHL_SEED_TEXT(synhl_seed_12)},
      {"rust/injections.scm", SYNHL_SEED_TEXT(synhl_seed_13)},
      {"rust/indents.scm", SYNHL_SEED_TEXT(synhl_seed_14)},
      {"rust_format_args/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_15)},
      {"python/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_16)},
      {"python/textobjects.scm", SYNHL_SEED_TEXT(synhl_seed_17)},
      {"python/symbols.scm", SYNHL_SEED_TEXT(synhl_seed_18)},
      {"python/locals.scm", SYNHL_SEED_TEXT(synhl_seed_19)},
      {"python/injections.scm", SYNHL_SEED_TEXT(synhl_seed_20)},
      {"go/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_21)},
      {"go/textobjects.scm", SYNHL_SEED_TEXT(synhl_seed_22)},
      {"go/symbols.scm", SYNHL_SEED_TEXT(synhl_seed_23)},
      {"go/locals.scm", SYNHL_SEED_TEXT(synhl_seed_24)},
      {"go/injections.scm", SYNHL_SEED_TEXT(synhl_seed_25)},
      {"zig/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_26)},
      {"zig/textobjects.scm", SYNHL_SEED_TEXT(synhl_seed_27)},
      {"zig/locals.scm", SYNHL_SEED_TEXT(synhl_seed_28)},
      {"zig/injections.scm", SYNHL_SEED_TEXT(synhl_seed_29)},
      {"markdown/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_30)},
      {"markdown/injections.scm", SYNHL_SEED_TEXT(synhl_seed_31)},
      {"markdown/symbols.scm", SYNHL_SEED_TEXT(synhl_seed_32)},
      {"markdown_inline/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_33)},
      {"html/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_34)},
      {"html/injections.scm", SYNHL_SEED_TEXT(synhl_seed_35)},
      {"xml/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_36)},
      {"css/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_37)},
      {"diff/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_38)},
      {"diff/textobjects.scm", SYNHL_SEED_TEXT(synhl_seed_39)},
      {"sql/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_40)},
      {"sql/indents.scm", SYNHL_SEED_TEXT(synhl_seed_41)},
      {"sql/symbols.scm", SYNHL_SEED_TEXT(synhl_seed_42)},
      {"sql/locals.scm", SYNHL_SEED_TEXT(synhl_seed_43)},
      {"sql/textobjects.scm", SYNHL_SEED_TEXT(synhl_seed_44)},
      {"yaml/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_45)},
      {"bash/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_46)},
      {"nu/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_47)},
      {"c/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_48)},
      {"lua/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_49)},
      {"hcl/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_50)},
      {"dockerfile/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_51)},
      {"just/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_52)},
      {"just/symbols.scm", SYNHL_SEED_TEXT(synhl_seed_53)},
      {"json/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_54)},
      {"toml/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_55)},
      {"zorp/highlights.scm", SYNHL_SEED_TEXT(synhl_seed_56)},
      {"zorp/symbols.scm", SYNHL_SEED_TEXT(synhl_seed_57)},
  };
  // The span takes its size from the array, so a new row needs no count to be adjusted.
  return queries;
}

}  // namespace synhl::grammar
