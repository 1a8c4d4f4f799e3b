#pragma once
// Text helpers of the API client: path and query escaping, SQL string
// literals, base64, a UTF-8 check and a URL's credentials.

#include <optional>
#include <string>
#include <string_view>

#include "encoding/base64.hpp"

namespace orvexfe::api {

// Percent-escapes every byte except A-Z a-z 0-9 - . _ ~ (upper-case hex;
// a space becomes %20, never "+"). For one path segment or query value.
std::string url_encode(std::string_view text);

// url_encode for one path segment: a segment that would come out as exactly
// "." or ".." is written "%2E" or "%2E%2E" instead, so that no client, proxy
// or router folds it into its neighbours and the request reaches another
// endpoint. Every other text comes out as url_encode gives it.
std::string url_encode_segment(std::string_view text);

// An SQL string literal: the text in single quotes with every ' doubled.
std::string sql_quote(std::string_view text);

// Standard base64 (A-Z a-z 0-9 + /, "=" padding, no line breaks).
using encoding::base64_encode;

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The credentials a URL carries, as a view into `url`: "user:password" in
// "http://user:password@host/path", the text from the "//" after the scheme
// (from the start when there is no "://") to the last "@" before the
// authority ends at the first "/", "?" or "#". Nothing without such an "@".
std::optional<std::string_view> url_userinfo(std::string_view url);

}  // namespace orvexfe::api
