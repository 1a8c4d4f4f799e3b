/*
 * Answers questions about languages from one constant table: whether a grammar exists, what it is
 * called, how comments are written, and which language a path suggests. Lookups by enum value go
 * through a second array indexed by that value, while lookups by name or path scan the records in
 * table order and take the first match. A few values have no record; a small switch names those,
 * and the name and comment accessors ask it first because asking for a missing record aborts the
 * process. The views handed out point at static data, so they stay valid for the whole run.
 */
#include "synhl/lang.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "text/utf8.hpp"

namespace synhl::lang {

namespace {

using L = Language;
using sv = std::string_view;
using Pair = std::pair<sv, sv>;

constexpr std::array<sv, 1> kRs{"rs"}, kPy{"py"}, kZig{"zig"}, kJs{"js"}, kTs{"ts"}, kJson{"json"},
    kToml{"toml"}, kCss{"css"}, kHtml{"html"}, kLua{"lua"}, kSql{"sql"}, kGo{"go"}, kJust{"just"},
    kZorp{"zorp"};
constexpr std::array<sv, 2> kMd{"md", "markdown"}, kXml{"svg", "xml"}, kSh{"sh", "bash"}, kNu{"nu", "nuon"},
    kC{"c", "h"}, kHcl{"tf", "hcl"}, kYaml{"yml", "yaml"}, kDiff{"diff", "patch"},
    kDockerNames{"Dockerfile", "dockerfile"};
constexpr std::array<sv, 4> kJustNames{"justfile", "Justfile", ".justfile", ".Justfile"};

constexpr Pair kSlashStar{"/*", "*/"};
constexpr Pair kHtmlComment{"<!--", "-->"};
constexpr std::nullopt_t none = std::nullopt;

// Table order decides ties, since path and name lookups stop at the first matching record. The
// grammar column may differ from the name: "typescript" shares the "javascript" grammar and
// "shell" uses "bash". Records with neither extensions nor file names, such as "markdown_inline",
// can be reached by name or value but not by path.
constexpr std::array<LangSpec, 25> kTable = {{
    {"rust", kRs, {}, "rust", "//", kSlashStar, L::Rust},
    {"python", kPy, {}, "python", "#", none, L::Python},
    {"zig", kZig, {}, "zig", "//", none, L::Zig},
    {"javascript", kJs, {}, "javascript", "//", kSlashStar, L::JavaScript},
    {"typescript", kTs, {}, "javascript", "//", kSlashStar, L::TypeScript},
    {"json", kJson, {}, "json", none, none, L::Json},
    {"toml", kToml, {}, "toml", "#", none, L::Toml},
    {"markdown", kMd, {}, "markdown", none, kHtmlComment, L::Markdown},
    {"markdown_inline", {}, {}, "markdown_inline", none, kHtmlComment, L::MarkdownInline},
    {"css", kCss, {}, "css", none, kSlashStar, L::Css},
    {"html", kHtml, {}, "html", none, kHtmlComment, L::Html},
    {"xml", kXml, {}, "xml", none, kHtmlComment, L::Xml},
    {"shell", kSh, {}, "bash", "#", none, L::Shell},
    {"nushell", kNu, {}, "nu", "#", none, L::Nushell},
    {"c", kC, {}, "c", "//", kSlashStar, L::C},
    {"lua", kLua, {}, "lua", "--", Pair{"--[[", "]]"}, L::Lua},
    {"sql", kSql, {}, "sql", "--", kSlashStar, L::Sql},
    {"hcl", kHcl, {}, "hcl", "#", kSlashStar, L::Hcl},
    {"go", kGo, {}, "go", "//", kSlashStar, L::Go},
    {"yaml", kYaml, {}, "yaml", "#", none, L::Yaml},
    {"dockerfile", {}, kDockerNames, "dockerfile", "#", none, L::Dockerfile},
    {"just", kJust, kJustNames, "just", "#", none, L::Just},
    {"diff", kDiff, {}, "diff", none, none, L::Diff},
    {"zorp", kZorp, {}, "zorp", "#", none, L::Zorp},
    {"rust_format_args", {}, {}, "rust_format_args", none, none, L::RustFormatArgs},
}};

// Indexed by the numeric value of the enum in debug_name, so the order here has to follow the
// order of the enum's values.
constexpr std::array<sv, 31> kVariantNames = {
    "Rust",           "Python",     "Zig",  "JavaScript", "TypeScript", "Json",
    "JsonLines",      "Csv",        "Tsv",  "Log",        "Toml",       "Markdown",
    "MarkdownInline", "Wit",        "Css",  "Html",       "Xml",        "Shell",
    "Nushell",        "C",          "Lua",  "Sql",        "Hcl",        "Go",
    "Yaml",           "Dockerfile", "Just", "Diff",       "Zorp",       "RustFormatArgs",
    "Plain"};

// The record of each value, by value; null for the values without one.
constexpr std::array<const LangSpec*, 31> kByValue = [] {
  std::array<const LangSpec*, 31> by{};
  // A value of 31 or more would index past the array, which a constant expression does not allow,
  // so such a record stops the build instead of corrupting the table.
  for (const LangSpec& s : kTable) by[static_cast<std::size_t>(s.language)] = &s;
  return by;
}();

[[noreturn]] void stop(sv what, sv suffix = {}) noexcept {
  // The lengths are passed explicitly because a string_view need not end in a null byte.
  std::fprintf(stderr, "%.*s%.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(suffix.size()), suffix.data());
  std::abort();
}

// The name of a value without a record, or nothing.
std::optional<sv> grammarless_name(Language language) noexcept {
  switch (language) {
    case L::JsonLines:
      return "jsonl";
    case L::Csv:
      return "csv";
    case L::Tsv:
      return "tsv";
    case L::Log:
      return "log";
    case L::Plain:
      return "plain";
    default:
      return std::nullopt;
  }
}

// Null covers two cases: a value that has no record, and a number outside the enum that was cast
// to it.
const LangSpec* record(Language language) noexcept {
  const auto i = static_cast<std::size_t>(language);
  return i < kByValue.size() ? kByValue[i] : nullptr;
}

// The last component of a path: trailing separators and "." components are
// passed over; "" and ".." are no file name.
std::optional<sv> file_name(sv path) noexcept {
  // Repeats because removing "/." can expose more trailing separators. For "src/main.rs/./" the
  // slash goes first, then "/.", leaving "src/main.rs", whose last component is "main.rs".
  for (;;) {
    while (path.ends_with('/')) path.remove_suffix(1);
    // A lone "." (also what "./" shrinks to) has no slash before it, so the "/." test below would
    // miss it.
    if (path == ".") return std::nullopt;
    if (!path.ends_with("/.")) break;
    path.remove_suffix(2);
  }
  const std::size_t slash = path.rfind('/');
  const sv last = slash == sv::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "..") return std::nullopt;
  return last;
}

bool contains(std::span<const sv> list, sv word) noexcept {
  for (const sv w : list) {
    if (w == word) return true;
  }
  return false;
}

}  // namespace

std::span<const LangSpec> table() noexcept { return kTable; }

bool has_grammar(Language language) noexcept { return record(language) != nullptr; }

// Gives the enum's spelling, "Rust" where name() gives "rust", and "?" for a number out of range
// rather than aborting.
std::string_view debug_name(Language language) noexcept {
  const auto i = static_cast<std::size_t>(language);
  return i < kVariantNames.size() ? kVariantNames[i] : "?";
}

// The language must have a record, otherwise the process aborts with a message. Callers that are
// not sure ask has_grammar first.
const LangSpec& spec(Language language) noexcept {
  if (const LangSpec* s = record(language)) return *s;
  if (language == L::Plain) stop("plain text has no language spec");
  stop("all language ids must have specs");
}

std::string_view name(Language language) noexcept {
  if (auto n = grammarless_name(language)) return *n;
  return spec(language).name;
}

// Aborts for a value without a record; for Csv the message reads "csv has no tree-sitter grammar".
// The switch is asked first so that the message can carry the name.
std::string_view grammar_name(Language language) noexcept {
  if (auto n = grammarless_name(language)) stop(*n, " has no tree-sitter grammar");
  return spec(language).grammar;
}

// Nothing is returned both for values without a record and for recorded languages that have no
// line comment, such as JSON and CSS.
std::optional<std::string_view> line_comment(Language language) noexcept {
  if (grammarless_name(language)) return std::nullopt;
  return spec(language).line_comment;
}

std::optional<std::pair<std::string_view, std::string_view>> block_comment(Language language) noexcept {
  if (grammarless_name(language)) return std::nullopt;
  return spec(language).block_comment;
}

// The match is exact and case-sensitive, and only the table is searched, so "csv" or "plain" gives
// nothing.
std::optional<Language> from_name(std::string_view name) noexcept {
  for (const LangSpec& s : kTable) {
    if (s.name == name) return s.language;
  }
  return std::nullopt;
}

// Whole file names are tried before extensions, which is how "Dockerfile", a name without a dot,
// is recognised. Both comparisons are case-sensitive.
std::optional<Language> from_path(std::string_view path) noexcept {
  const auto file = file_name(path);
  if (!file) return std::nullopt;
  // Validity is checked for the name and again for the extension, so a name with broken bytes
  // before the dot can still be matched by its extension.
  if (text::valid(*file)) {
    for (const LangSpec& s : kTable) {
      if (contains(s.file_names, *file)) return s.language;
    }
  }
  const std::size_t dot = file->rfind('.');
  // A dot in first place starts a hidden file's name, not an extension: ".yaml" gives nothing.
  // ".justfile" has already been matched as a whole name above.
  if (dot == sv::npos || dot == 0) return std::nullopt;
  const sv ext = file->substr(dot + 1);
  if (!text::valid(ext)) return std::nullopt;
  // These languages have no record in the table, so the extension scan below could not find them.
  if (ext == "jsonl" || ext == "ndjson") return L::JsonLines;
  if (ext == "csv") return L::Csv;
  if (ext == "tsv") return L::Tsv;
  if (ext == "log") return L::Log;
  for (const LangSpec& s : kTable) {
    if (contains(s.extensions, ext)) return s.language;
  }
  return std::nullopt;
}

// Names each grammar once, in the order of first appearance. The 25 records give 24 names, since
// "javascript" serves two of them.
std::span<const std::string_view> distinct_grammars() noexcept {
  struct Distinct {
    std::array<sv, kTable.size()> names{};
    std::size_t count = 0;
  };
  // Static storage keeps the array alive after the return, as the span only points into it.
  static constexpr Distinct distinct = [] {
    Distinct d;
    for (const LangSpec& s : kTable) {
      const auto seen = d.names.begin() + static_cast<std::ptrdiff_t>(d.count);
      // The search ends at the filled part; finding nothing there returns `seen`, which marks the
      // grammar as new. The unused tail holds empty views that must not be compared or returned.
      if (std::find(d.names.begin(), seen, s.grammar) == seen) d.names[d.count++] = s.grammar;
    }
    return d;
  }();
  return std::span<const sv>(distinct.names).first(distinct.count);
}

// Compares grammars, not languages: JavaScript and TypeScript agree, while Csv does not even agree
// with itself, because it has no record.
bool same_grammar(Language a, Language b) noexcept {
  const LangSpec* x = record(a);
  const LangSpec* y = record(b);
  return x && y && x->grammar == y->grammar;
}

bool same_grammar_as_path(std::string_view path, Language language) noexcept {
  const auto selected = from_path(path);
  return selected && same_grammar(*selected, language);
}

}  // namespace synhl::lang
