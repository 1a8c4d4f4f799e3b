#pragma once
// Typed decoding and encoding on top of the pull reader and the writer.
//
// Plain types (bool, the integers, double, std::string), std::vector,
// std::optional, std::map with text keys and json::Value have codecs here.
// A record declares its members once, in declaration order, with their JSON
// keys and how their absence is treated:
//
//   struct Release {
//     std::string id;
//     std::optional<std::string> created_by;
//     std::vector<uint16_t> ports;
//     std::string protocol = "tcp";  // the default of a defaulted member
//
//     static constexpr auto json_record() {
//       return json::record("Release",
//                           json::required("id", &Release::id),
//                           json::optional("created_by", &Release::created_by),
//                           json::defaulted("ports", &Release::ports),
//                           json::defaulted("protocol", &Release::protocol));
//     }
//   };
//
//   std::expected<Release, json::Error> r = json::from_text<Release>(text);
//
// A record is read from an object (keys in any order, unknown keys skipped,
// a repeated key an error) or from an array of its member values in
// declaration order, where defaulted members may be left off at the end.
//
//   kind                 key absent    null         array ends before it
//   required             missing field wrong type   invalid length
//   defaulted            default       wrong type   default
//   optional             none          none         invalid length
//   optional_defaulted   none          none         none
//
// The default of a defaulted member is the value the record's member
// initialiser gives it (that of a fresh `T{}`), also when a record is read
// over an earlier one (from_text_into): every member the text leaves out
// is set back to it, so a record ends the same either way.
//
// A record's reading and writing functions are defined outside its codec's
// class, so a record that many sources decode can have them compiled once:
// `extern template struct json::Codec<Release>;` after the record in its
// header, `template struct json::Codec<Release>;` in one source (both at
// namespace scope enclosing `json`, e.g. the global one).

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/count.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace json {

// ------------------------------------------------------------------ records

enum class Presence : uint8_t { Required, Defaulted, Optional, OptionalDefaulted };

template <class T, class M, Presence P>
struct Field {
  using Record = T;
  using Member = M;
  static constexpr Presence presence = P;
  std::string_view key;
  M T::*member;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T, class M>
constexpr Field<T, M, Presence::Required> required(std::string_view key, M T::*member) {
  return {key, member};
}
template <class T, class M>
constexpr Field<T, M, Presence::Defaulted> defaulted(std::string_view key, M T::*member) {
  return {key, member};
}
template <class T, class M>
constexpr Field<T, M, Presence::Optional> optional(std::string_view key, M T::*member) {
  static_assert(is_optional<M>::value, "an optional member is a std::optional");
  return {key, member};
}
template <class T, class M>
constexpr Field<T, M, Presence::OptionalDefaulted> optional_defaulted(std::string_view key, M T::*member) {
  static_assert(is_optional<M>::value, "an optional member is a std::optional");
  return {key, member};
}

template <class... F>
struct RecordDef {
  static constexpr size_t size = sizeof...(F);
  static_assert(size <= 64, "a record has at most 64 members");
  std::string_view name;
  std::tuple<F...> fields;

  constexpr std::string_view key(size_t i) const {
    std::string_view k;
    size_t n = 0;
    std::apply([&](const auto&... f) { ((n++ == i ? (k = f.key, 0) : 0), ...); }, fields);
    return k;
  }
};

template <class... F>
constexpr RecordDef<F...> record(std::string_view name, F... fields) {
  return {name, {fields...}};
}

template <class T>
concept Record = requires { T::json_record(); };

// "struct Name" and "struct Name with N elements" ("1 element"): how errors
// name a record as a whole and its array form.
std::string struct_text(std::string_view name);
std::string struct_elements_text(std::string_view name, size_t fields);

// ------------------------------------------------------------------ codecs

template <class T, class = void>
struct Codec;

template <class T>
inline bool read(Reader& r, T& out) {
  return Codec<T>::read(r, out);
}
template <class T>
inline void write(Writer& w, const T& v) {
  Codec<T>::write(w, v);
}

template <>
struct Codec<bool> {
  static bool read(Reader& r, bool& out) { return r.read_bool(out); }
  static void write(Writer& w, bool v) { w.boolean(v); }
};

template <class T>
struct IntName;
template <>
struct IntName<int64_t> {
  static constexpr std::string_view text = "i64";
};
template <>
struct IntName<uint64_t> {
  static constexpr std::string_view text = "u64";
};
template <>
struct IntName<uint32_t> {
  static constexpr std::string_view text = "u32";
};
template <>
struct IntName<uint16_t> {
  static constexpr std::string_view text = "u16";
};
template <>
struct IntName<uint8_t> {
  static constexpr std::string_view text = "u8";
};
template <>
struct IntName<int32_t> {
  static constexpr std::string_view text = "i32";
};

template <class T, std::string_view const& Name>
struct IntCodec {
  static bool read(Reader& r, T& out) {
    Number n;
    const int c = r.peek();
    if (c != '-' && (c < '0' || c > '9')) {
      if (c < 0) return r.fail_peek(Code::EofWhileParsingValue);
      return r.invalid_type(Name);
    }
    if (!r.read_number(n)) return false;
    if (n.kind == Number::Kind::Unsigned) {
      if (n.u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return r.invalid_value(n, Name);
      out = static_cast<T>(n.u);
      return true;
    }
    if (n.kind == Number::Kind::Signed) {
      if constexpr (std::is_signed_v<T>) {
        if (n.i < static_cast<int64_t>(std::numeric_limits<T>::min())) return r.invalid_value(n, Name);
        out = static_cast<T>(n.i);
        return true;
      } else {
        return r.invalid_value(n, Name);
      }
    }
    return r.invalid_type(n, Name);
  }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
    : IntCodec<T, IntName<T>::text> {
  static void write(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>) {
      w.number(static_cast<int64_t>(v));
    } else {
      w.number(static_cast<uint64_t>(v));
    }
  }
};

inline constexpr std::string_view kUsizeText = "usize";
template <>
struct Codec<Count> {
  static bool read(Reader& r, Count& out) { return IntCodec<uint64_t, kUsizeText>::read(r, out.value); }
  static void write(Writer& w, Count v) { w.number(v.value); }
};

template <>
struct Codec<double> {
  static bool read(Reader& r, double& out) {
    const int c = r.peek();
    if (c != '-' && (c < '0' || c > '9')) {
      if (c < 0) return r.fail_peek(Code::EofWhileParsingValue);
      return r.invalid_type("f64");
    }
    Number n;
    if (!r.read_number(n)) return false;
    out = n.to_double();
    return true;
  }
  static void write(Writer& w, double v) { w.number(v); }
};

template <>
struct Codec<std::string> {
  static bool read(Reader& r, std::string& out) { return r.read_string(out); }
  static void write(Writer& w, const std::string& v) { w.string(v); }
};

template <>
struct Codec<Value> {
  static bool read(Reader& r, Value& out) { return Value::read(r, out); }
  static void write(Writer& w, const Value& v) { w.value(v); }
};

template <class T>
struct Codec<std::optional<T>> {
  static bool read(Reader& r, std::optional<T>& out) {
    if (r.peek() == 'n') {
      out.reset();
      return r.read_null();
    }
    // A value already held is read over in place, keeping its storage.
    if (out) return Codec<T>::read(r, *out);
    return Codec<T>::read(r, out.emplace());
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.null();
    }
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool read(Reader& r, std::vector<T>& out) {
    if (!r.begin_array()) return false;
    // Replies repeat their shapes (a list of services, each with two ports):
    // room for as many elements as the last list of this type read on the
    // thread saves growing the list step by step, one allocation each.
    thread_local size_t last = 0;
    if (out.capacity() < last) out.reserve(last);
    // Elements the list already holds are read over in place (their
    // strings and lists keep their storage); the rest are appended.
    const size_t held = out.size();
    size_t n = 0;
    for (bool first = true;; first = false) {
      const Next next = r.next_element(first);
      if (next == Next::End) break;
      if (next == Next::Error) return false;
      T& e = n < held ? out[n] : out.emplace_back();
      ++n;
      if (!Codec<T>::read(r, e)) return false;
    }
    if (n < held) out.erase(out.begin() + static_cast<std::ptrdiff_t>(n), out.end());
    last = out.size();
    // A much shorter list than the last one gives the room back.
    if (out.capacity() > 2 * out.size() + 8) out.shrink_to_fit();
    return r.end_array();
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& e : v) Codec<T>::write(w, e);
    w.end_array();
  }
};

template <class V, class Cmp, class Alloc>
struct Codec<std::map<std::string, V, Cmp, Alloc>> {
  using Map = std::map<std::string, V, Cmp, Alloc>;
  static bool read(Reader& r, Map& out) {
    out.clear();
    if (!r.begin_object()) return false;
    std::string_view key;
    for (bool first = true;; first = false) {
      const Next next = r.next_key(first, key);
      if (next == Next::End) break;
      if (next == Next::Error) return false;
      std::string k(key);  // the value may overwrite the key's buffer
      if (!r.colon()) return false;
      V v{};
      if (!Codec<V>::read(r, v)) return false;
      out.insert_or_assign(std::move(k), std::move(v));  // a repeated key keeps its last value
    }
    return r.end_object();
  }
  static void write(Writer& w, const Map& m) {
    w.begin_object();
    for (const auto& [k, v] : m) {
      w.key(k);
      Codec<V>::write(w, v);
    }
    w.end_object();
  }
};

namespace detail {

inline bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

template <class T, size_t I, class Def>
inline bool read_member(Reader& r, T& out, const Def& def, size_t index) {
  if constexpr (I < Def::size) {
    if (index == I) {
      const auto& f = std::get<I>(def.fields);
      using M = typename std::remove_cvref_t<decltype(f)>::Member;
      return Codec<M>::read(r, out.*(f.member));
    }
    return read_member<T, I + 1>(r, out, def, index);
  } else {
    return false;
  }
}

template <class Def, size_t... I>
constexpr uint64_t mask_of(const Def& def, std::index_sequence<I...>, auto pick) {
  return ((pick(std::tuple_element_t<I, decltype(def.fields)>::presence) ? (uint64_t{1} << I) : 0) | ... | 0);
}

template <class Def, size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> keys_of(const Def& def, std::index_sequence<I...>) {
  return {std::get<I>(def.fields).key...};
}

}  // namespace detail

template <Record T>
struct Codec<T> {
  static constexpr auto def = T::json_record();
  static constexpr size_t N = decltype(def)::size;
  static constexpr uint64_t all = N == 64 ? ~uint64_t{0} : (uint64_t{1} << N) - 1;
  // Members that must be present as keys, and as array elements.
  static constexpr uint64_t needed_key =
      detail::mask_of(def, std::make_index_sequence<N>{}, [](Presence p) { return p == Presence::Required; });
  static constexpr uint64_t needed_element =
      detail::mask_of(def, std::make_index_sequence<N>{},
                      [](Presence p) { return p == Presence::Required || p == Presence::Optional; });
  static constexpr auto keys = detail::keys_of(def, std::make_index_sequence<N>{});
  // Keys that read the same in the text as written (no character JSON
  // escapes or forbids), which a reader can match against the text itself.
  static constexpr bool plain_keys = [] {
    for (std::string_view k : keys)
      for (char c : k)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
  }();

  // Servers write members in declaration order, so the one after the last
  // member read is tried first.
  static size_t lookup(std::string_view key, size_t hint) {
    if (hint < N && detail::same(keys[hint], key)) return hint;
    for (size_t i = 0; i < N; ++i)
      if (detail::same(keys[i], key)) return i;
    return N;
  }

  // The members in `which` (bit i: member i) take the values of a fresh
  // `T{}`, for a record read over an earlier one.
  static void reset_members(T& out, uint64_t which) {
    if (which == 0) return;
    static const T fresh{};
    std::apply(
        [&](const auto&... f) {
          size_t i = 0;
          ((((which >> i++) & 1) ? (void)(out.*(f.member) = fresh.*(f.member)) : (void)0), ...);
        },
        def.fields);
  }

  static bool read(Reader& r, T& out);
  static bool read_object(Reader& r, T& out);
  static bool read_array(Reader& r, T& out);
  static void write(Writer& w, const T& v);
};

template <Record T>
bool Codec<T>::read(Reader& r, T& out) {
  const int c = r.peek();
  if (c == '{') {
    r.bump();
    if (!r.enter()) return false;
    return read_object(r, out);
  }
  if (c == '[') {
    r.bump();
    if (!r.enter()) return false;
    return read_array(r, out);
  }
  if (c < 0) return r.fail_peek(Code::EofWhileParsingValue);
  return r.invalid_type(struct_text(def.name));
}

template <Record T>
bool Codec<T>::read_object(Reader& r, T& out) {
  uint64_t seen = 0;
  size_t hint = 0;
  std::string_view key;
  for (bool first = true;; first = false) {
    size_t i = hint;
    // The member after the last one read, when the text has it next as
    // written; any other key is read and looked up.
    if (!(plain_keys && hint < N && r.next_key_is(first, keys[hint]))) {
      const Next next = r.next_key(first, key);
      if (next == Next::End) break;
      if (next == Next::Error) return false;
      i = lookup(key, hint);
    }
    if (i == N) {
      if (!r.colon() || !r.skip_value()) return false;
      continue;
    }
    if (seen & (uint64_t{1} << i)) {
      r.peek();
      return r.fail_here(duplicate_field(keys[i]));
    }
    seen |= uint64_t{1} << i;
    hint = i + 1;
    if (!r.colon() || !detail::read_member<T, 0>(r, out, def, i)) return false;
  }
  if (!r.end_object()) return false;
  if (const uint64_t missing = needed_key & ~seen; missing != 0)
    return r.fail_here(missing_field(keys[static_cast<size_t>(__builtin_ctzll(missing))]));
  reset_members(out, all & ~seen);
  return true;
}

template <Record T>
bool Codec<T>::read_array(Reader& r, T& out) {
  size_t i = 0;
  for (; i < N; ++i) {
    const Next next = r.next_element(i == 0);
    if (next == Next::Error) return false;
    if (next == Next::End) break;
    if (!detail::read_member<T, 0>(r, out, def, i)) return false;
  }
  if (i < N) {
    // The array ended early: the members left take their defaults unless one of them may not.
    const uint64_t left = all & ~((uint64_t{1} << i) - 1);
    if (const uint64_t short_by = needed_element & left; short_by != 0) {
      if (!r.end_array()) return false;
      return r.fail_here(
          invalid_length(static_cast<size_t>(__builtin_ctzll(short_by)), struct_elements_text(def.name, N)));
    }
    reset_members(out, left);
  }
  return r.end_array();
}

template <Record T>
void Codec<T>::write(Writer& w, const T& v) {
  w.begin_object();
  std::apply(
      [&](const auto&... f) {
        ((w.key(f.key), Codec<typename std::remove_cvref_t<decltype(f)>::Member>::write(w, v.*(f.member))),
         ...);
      },
      def.fields);
  w.end_object();
}

// ------------------------------------------------------------------ entry points

// Reads one value of type T at the reader's position.
template <class T>
std::expected<T, Error> read(Reader& r) {
  T out{};
  if (!Codec<T>::read(r, out)) return std::unexpected(r.take_error());
  return out;
}

// Reads a whole document: one value, then nothing but whitespace.
template <class T>
std::expected<T, Error> from_text(std::string_view text) {
  Reader r(text);
  T out{};
  if (!Codec<T>::read(r, out) || !r.finish()) return std::unexpected(r.take_error());
  return out;
}

// Reads a whole document over `out`, reusing the storage it holds (say the
// previous reply of the same kind): its strings and lists are overwritten
// in place, list elements beyond the new length are dropped, and record
// members the text leaves out take their defaults, so `out` ends equal to
// what from_text gives. After an error `out` holds a mix of old and new
// values.
template <class T>
std::expected<void, Error> from_text_into(std::string_view text, T& out) {
  Reader r(text);
  if (!Codec<T>::read(r, out) || !r.finish()) return std::unexpected(r.take_error());
  return {};
}

template <class T>
std::string to_text(const T& v, bool pretty = false) {
  Writer w(pretty);
  Codec<T>::write(w, v);
  return w.take();
}

}  // namespace json
