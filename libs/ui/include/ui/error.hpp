#pragma once
// ui::Error: why a front-end runner of the UI library stopped. The program's
// entry shows it with display(): "terminal backend: <text>", "window
// backend: <text>" or "the <name> backend is not compiled into this build".

#include <string>
#include <utility>

namespace ui {

struct Error {
  enum class Kind : unsigned char { Terminal, Window, NotCompiled };

  Kind kind = Kind::Terminal;
  std::string text;  // the front end's error, or the front end's name

  static Error terminal(std::string text) { return {Kind::Terminal, std::move(text)}; }
  static Error window(std::string text) { return {Kind::Window, std::move(text)}; }
  static Error not_compiled(std::string name) { return {Kind::NotCompiled, std::move(name)}; }

  [[nodiscard]] std::string display() const;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace ui
