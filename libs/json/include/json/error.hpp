#pragma once
// The error of reading JSON: a message and the place where the reader stopped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace json {

// The reader's own failures. The texts are fixed; see `message_of`.
enum class Code : uint8_t {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedIdent,
  ExpectedValue,
  ExpectedString,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};

std::string_view message_of(Code code);

// A decoding error. `line` counts from 1 (1 plus the newlines before the
// position); `column` is the number of bytes from the start of that line.
struct Error {
  std::string message;
  size_t line = 0;
  size_t column = 0;

  // "{message} at line {line} column {column}".
  std::string text() const;

  bool operator==(const Error&) const = default;
};

// Messages about values and record fields, without a position yet.
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string invalid_length(size_t len, std::string_view expected);

}  // namespace json
