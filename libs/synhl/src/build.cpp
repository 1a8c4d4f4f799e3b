/*
 * Builds a grammar's shared library from its manifest entry and puts it into the "grammars" folder
 * of the home. build_grammar finds the sources, either at a local path or in a git checkout under
 * "build", then compiles them and last offers the grammar's query files to the home. Git and the
 * compiler run as child processes under time limits kept in process-wide atomics. Failures travel
 * up as GrammarError values, and the stages are announced through notify before the slow steps
 * begin.
 */
#include "synhl/grammar/build.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "child.hpp"
#include "files.hpp"
#include "synhl/grammar/home.hpp"
#include "synhl/grammar/registry.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace synhl::grammar {

namespace fs = std::filesystem;
using Result = std::expected<void, GrammarError>;

namespace {

// Limits in milliseconds, starting from the defaults of TimeLimits. Each is atomic by itself, but
// the three are not updated as a group: a call to time_limits during set_time_limits can return
// old and new values mixed.
std::atomic<std::int64_t> fetch_ms{TimeLimits{}.fetch.count()};
std::atomic<std::int64_t> compile_ms{TimeLimits{}.compile.count()};
std::atomic<std::int64_t> retry_ms{TimeLimits{}.retry_after_failure.count()};

GrammarError git_error(std::string message) { return GrammarError{GrammarError::Git{std::move(message)}}; }
GrammarError compile_error(std::string message) {
  return GrammarError{GrammarError::Compile{std::move(message)}};
}

// Git's standard output of a successful run, trimmed.
std::expected<std::string, GrammarError> git_output(const fs::path& folder,
                                                    std::span<const std::string> args) {
  const auto limit = time_limits().fetch;
  auto run = detail::run_child("git", args, folder, limit, true);
  if (!run) return std::unexpected(git_error(hide_credentials("failed to run git: " + run.error())));
  if (run->timed_out) return std::unexpected(git_error(detail::timed_out_text(limit)));
  // Git may repeat the remote's URL in its error text, so the text passes through hide_credentials
  // before it reaches a message.
  if (!run->success) return std::unexpected(git_error(hide_credentials(detail::trimmed_text(run->err))));
  return std::string(text::trim(run->out));
}

Result git(const fs::path& folder, std::initializer_list<std::string> args) {
  return run_git(folder, std::span<const std::string>(args.begin(), args.size()));
}

// The commit that `rev` names in the checkout, and the commit HEAD is at,
// must be the same.
Result verify_pin(const fs::path& work, const std::string& rev) {
  // The suffix peels a tag down to the commit it points at, so both calls print commit hashes that
  // can be compared as text. HEAD is read first because the mismatch message needs it, also when
  // `rev` does not resolve at all.
  const std::vector<std::string> want_args = {"rev-parse", "--verify", "--end-of-options", rev + "^{commit}"};
  const std::vector<std::string> head_args = {"rev-parse", "--verify", "--end-of-options", "HEAD^{commit}"};
  const auto head = git_output(work, head_args);
  if (!head) return std::unexpected(head.error());
  const auto want = git_output(work, want_args);
  if (!want || *want != *head) {
    return std::unexpected(git_error(fmt::format("checkout does not match rev {}: HEAD is {}", rev, *head)));
  }
  return {};
}

// The git steps of a fresh checkout in `work`.
Result fetch(const fs::path& work, const GrammarSource& source) {
  if (auto r = git(work, {"init", "-q"}); !r) return r;
  if (auto r = git(work, {"remote", "add", "--end-of-options", "origin", source.git}); !r) return r;
  if (source.rev) {
    const std::string& rev = *source.rev;
    // Asks for just the one commit first, which is quick. A server may refuse to serve a commit by
    // its hash, so a failure here is dropped and a full fetch follows; only that one's error is
    // returned. Each git run gets the whole fetch limit for itself.
    if (!git(work, {"fetch", "-q", "--depth", "1", "--end-of-options", "origin", rev})) {
      if (auto r = git(work, {"fetch", "-q", "--end-of-options", "origin"}); !r) return r;
    }
    // The trailing "--" makes git read `rev` as a revision and not as a file path.
    if (auto r = git(work, {"checkout", "-q", rev, "--"}); !r) return r;
    return verify_pin(work, rev);
  }
  if (auto r = git(work, {"fetch", "-q", "--depth", "1", "--end-of-options", "origin", "HEAD"}); !r) return r;
  return git(work, {"checkout", "-q", "FETCH_HEAD", "--"});
}

// The compiler: $CC as one program name when it is set and valid UTF-8 (also
// when empty), else "cc".
std::string compiler() {
  const char* cc = std::getenv("CC");
  if (cc && text::valid(cc)) return cc;
  return "cc";
}

Result compile(const fs::path& src, const fs::path& library) {
  const fs::path grammars = library.parent_path();
  std::error_code ec;
  fs::create_directories(grammars, ec);
  if (ec) return std::unexpected(compile_error(ec.message()));

  static std::atomic<unsigned> counter{0};
  // The compiler writes to a temporary name in the library's own folder, so the rename stays
  // within one file system and replaces the library in a single step; no reader sees a
  // half-written file. The process id keeps processes apart and the counter keeps threads apart:
  // "a.so" might become ".a.so.tmp-4242-0".
  const fs::path temp =
      grammars / fmt::format(".{}.tmp-{}-{}", library.filename().string(), ::getpid(), counter.fetch_add(1));
  std::vector<std::string> args = {"-shared", "-fPIC",      "-O2",
                                   "-I",      src.string(), (src / "parser.c").string()};
  // A C scanner wins when both exist. A C++ one needs the library named explicitly, since a C
  // compiler driver does not link the C++ runtime by itself.
  if (detail::exists(src / "scanner.c")) {
    args.push_back((src / "scanner.c").string());
  } else if (detail::exists(src / "scanner.cc")) {
    args.push_back((src / "scanner.cc").string());
    args.emplace_back("-lstdc++");
  }
  args.emplace_back("-o");
  args.push_back(temp.string());

  const auto limit = time_limits().compile;
  auto run = detail::run_child(compiler(), args, {}, limit);
  const auto drop_temp = [&] { fs::remove(temp, ec); };
  if (!run) return std::unexpected(compile_error("failed to run compiler: " + run.error()));
  if (run->timed_out) {
    drop_temp();
    return std::unexpected(compile_error(detail::timed_out_text(limit)));
  }
  if (!run->success) {
    drop_temp();
    return std::unexpected(compile_error(detail::trimmed_text(run->err)));
  }
  fs::rename(temp, library, ec);
  if (ec) {
    drop_temp();
    return std::unexpected(compile_error(ec.message()));
  }
  return {};
}

// Gives the home the grammar's own query files when it has no highlights
// query for it; every problem here is ignored.
void copy_queries(const fs::path& home, std::string_view name, const fs::path& root,
                  const std::optional<std::string>& subpath) {
  const fs::path target = home / "queries" / name;
  if (detail::exists(target / "highlights.scm")) return;
  std::vector<fs::path> candidates = {root / "queries"};
  if (subpath) candidates.push_back(root / *subpath / "queries");
  std::error_code ec;
  for (const fs::path& candidate : candidates) {
    // The first candidate that is a folder is the only one used, even if it holds no .scm file;
    // the one at the root comes before the one under the subpath.
    if (!fs::is_directory(candidate, ec)) continue;
    fs::create_directories(target, ec);
    if (ec) return;
    fs::directory_iterator it(candidate, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return;
      const fs::path& file = it->path();
      if (file.extension() != ".scm") continue;
      // A separate error code, so that one file that cannot be copied does not end the loop
      // through the check of `ec`.
      std::error_code copy_ec;
      fs::copy_file(file, target / file.filename(), fs::copy_options::overwrite_existing, copy_ec);
    }
    return;
  }
}

}  // namespace

void set_time_limits(const TimeLimits& limits) {
  fetch_ms.store(limits.fetch.count());
  compile_ms.store(limits.compile.count());
  retry_ms.store(limits.retry_after_failure.count());
}

TimeLimits time_limits() {
  return TimeLimits{std::chrono::milliseconds(fetch_ms.load()), std::chrono::milliseconds(compile_ms.load()),
                    std::chrono::milliseconds(retry_ms.load())};
}

// Only puts the path together; whether a library is there is left to the caller to check.
std::expected<fs::path, GrammarError> dll_path(std::string_view name) {
  auto home = home_dir();
  if (!home) return std::unexpected(git_error(std::move(home.error())));
  return *home / "grammars" / library_file_name(name);
}

Result run_git(const fs::path& folder, std::span<const std::string> args) {
  auto out = git_output(folder, args);
  if (!out) return std::unexpected(std::move(out.error()));
  return {};
}

Result build_grammar(std::string_view name) {
  auto source = read_manifest(name);
  if (!source) return std::unexpected(std::move(source.error()));
  const auto home = home_dir();
  if (!home) return std::unexpected(git_error(home.error()));
  const auto library = dll_path(name);
  if (!library) return std::unexpected(library.error());
  const bool from_git = source->kind == GrammarSource::Kind::Git;
  if (from_git) {
    // Git would take a leading "-" for an option. For `rev` this check matters most at the
    // checkout in fetch, which passes it without "--end-of-options".
    if (source->git.starts_with('-')) {
      return std::unexpected(git_error("refusing option-like repository: " + hide_credentials(source->git)));
    }
    if (source->rev && source->rev->starts_with('-')) {
      return std::unexpected(git_error("refusing option-like rev: " + *source->rev));
    }
  }

  std::error_code ec;
  // A local path is made absolute against the current directory. Only that call can set `ec`, so
  // the check below never fires for a git source.
  fs::path root = from_git ? *home / "build" / name : fs::absolute(source->path, ec);
  if (ec) return std::unexpected(compile_error(ec.message()));
  const fs::path folder = source->subpath ? root / *source->subpath : root;
  const fs::path src = folder / "src";
  const fs::path parser = src / "parser.c";

  if (!from_git) {
    if (!detail::exists(parser))
      return std::unexpected(compile_error("local grammar source has no " + parser.string()));
  } else {
    notify(name, kStageFetching);
    // A parser.c that is already there is used without any fetch. A folder without one is removed
    // first, because adding the remote "origin" fails in a repository that already has it.
    if (!detail::exists(parser)) {
      if (detail::exists(root)) {
        fs::remove_all(root, ec);
        if (ec) return std::unexpected(git_error(ec.message()));
      }
      fs::create_directories(root, ec);
      if (ec) return std::unexpected(git_error(ec.message()));
      if (auto fetched = fetch(root, *source); !fetched) return fetched;
      if (!detail::exists(parser)) return std::unexpected(GrammarError{GrammarError::NoParserSource{}});
    }
  }

  notify(name, kStageBuilding);
  if (auto built = compile(src, *library); !built) return built;
  copy_queries(*home, name, root, source->subpath);
  return {};
}

std::string hide_credentials(std::string_view text) {
  constexpr std::string_view kScheme = "://";
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(kScheme); at != std::string_view::npos; at = text.find(kScheme, from)) {
    const std::size_t start = at + kScheme.size();
    std::size_t end = start;
    while (end < text.size() &&
           std::string_view("/?#\"'<> \t\r\n").find(text[end]) == std::string_view::npos) {
      ++end;
    }
    const std::size_t user_end = text.substr(start, end - start).rfind('@');
    out.append(text.substr(from, start - from));
    if (user_end != std::string_view::npos && user_end > 0) {
      out.append("***");
      out.append(text.substr(start + user_end, end - start - user_end));
    } else {
      out.append(text.substr(start, end - start));
    }
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace synhl::grammar
