/*
 * Wraps a failure's text in one of four variant alternatives through the named factories; callers
 * test the kind with is(), and display() joins the kind's prefix to the text message() reads from
 * the held alternative.
 */
#pragma once
// The error of the drawing and window layers: four kinds, each with a message.

#include <fmt/format.h>

#include <string>
#include <variant>

namespace gfx {

struct Error {
  struct InvalidInput {
    std::string message;
    bool operator==(const InvalidInput&) const = default;
  };
  struct Terminal {
    std::string message;
    bool operator==(const Terminal&) const = default;
  };
  struct Window {
    std::string message;
    bool operator==(const Window&) const = default;
  };
  struct Io {
    std::string message;
    bool operator==(const Io&) const = default;
  };

  using Kind = std::variant<InvalidInput, Terminal, Window, Io>;
  Kind kind;

  static Error invalid_input(std::string message) { return {InvalidInput{std::move(message)}}; }
  static Error terminal(std::string message) { return {Terminal{std::move(message)}}; }
  static Error window(std::string message) { return {Window{std::move(message)}}; }
  static Error io(std::string message) { return {Io{std::move(message)}}; }

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }

  const std::string& message() const {
    // The explicit reference return type is needed: with plain auto the lambda would return a
    // copy, leaving message() referring to a dead temporary.
    return std::visit([](const auto& k) -> const std::string& { return k.message; }, kind);
  }

  // "invalid input: {}", "terminal: {}", "window: {}" or "io: {}".
  std::string display() const {
    // Indexed by the variant's position, so the order must match Kind: Io is alternative 3 and
    // picks "io: ".
    static constexpr const char* prefixes[] = {"invalid input: ", "terminal: ", "window: ", "io: "};
    return std::string(prefixes[kind.index()]) + message();
  }

  bool operator==(const Error&) const = default;
};

}  // namespace gfx

// The string_view base supplies parse(), so string format specs such as a width are accepted.
template <>
struct fmt::formatter<gfx::Error> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const gfx::Error& e, fmt::format_context& ctx) const;
};
