/*
 * Turns failures into text: a fixed message for each code, an error with its position, and
 * messages for fields and lengths that no syntax code covers. message_of supplies wording that can
 * become the message of an Error, and Error::text adds the line and column to it. The helpers at
 * the end return the message alone, without a position.
 */
#include "json/error.hpp"

#include <fmt/format.h>

namespace json {

// The views are of string literals, so they stay valid for the whole run.
std::string_view message_of(Code code) {
  switch (code) {
    case Code::EofWhileParsingList:
      return "EOF while parsing a list";
    case Code::EofWhileParsingObject:
      return "EOF while parsing an object";
    case Code::EofWhileParsingString:
      return "EOF while parsing a string";
    case Code::EofWhileParsingValue:
      return "EOF while parsing a value";
    case Code::ExpectedColon:
      return "expected `:`";
    case Code::ExpectedListCommaOrEnd:
      return "expected `,` or `]`";
    case Code::ExpectedObjectCommaOrEnd:
      return "expected `,` or `}`";
    case Code::ExpectedIdent:
      return "expected ident";
    case Code::ExpectedValue:
      return "expected value";
    case Code::ExpectedString:
      return "expected `\"`";
    case Code::InvalidEscape:
      return "invalid escape";
    case Code::InvalidNumber:
      return "invalid number";
    case Code::NumberOutOfRange:
      return "number out of range";
    case Code::InvalidUnicodeCodePoint:
      return "invalid unicode code point";
    case Code::ControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Code::KeyMustBeAString:
      return "key must be a string";
    case Code::LoneLeadingSurrogateInHexEscape:
      return "lone leading surrogate in hex escape";
    case Code::TrailingComma:
      return "trailing comma";
    case Code::TrailingCharacters:
      return "trailing characters";
    case Code::UnexpectedEndOfHexEscape:
      return "unexpected end of hex escape";
    case Code::RecursionLimitExceeded:
      return "recursion limit exceeded";
  }
  // Reached only by a value with no case above; without a default label, compilers can warn when a
  // new code lacks its message.
  return "invalid JSON";
}

std::string Error::text() const { return fmt::format("{} at line {} column {}", message, line, column); }

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }
std::string invalid_length(size_t len, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", len, expected);
}

}  // namespace json
