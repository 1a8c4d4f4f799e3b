// The HTML escaper, the URL encoders and decoder, the URL test and the MIME
// lookup, each against a table of inputs and exact outputs.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "encoding/url.hpp"

namespace {

using namespace std::literals;

// Ill-formed bytes and control characters pass through, and an existing entity is escaped again,
// as the escaper looks at single bytes.
TEST(EscapeHtml, ReplacesExactlyTheFiveSpecialCharacters) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"a<b & 'c'", "a&lt;b &amp; &#039;c&#039;"},
      {"\"x\">", "&quot;x&quot;&gt;"},
      {"&amp;", "&amp;amp;"},
      {"é/…\t\x01", "é/…\t\x01"},
      {"\xFF<\xC3", "\xFF&lt;\xC3"},  // ill-formed bytes are copied
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(encoding::escape_html(c.in), c.out) << c.in;

  // Text already in out must stay as it is, so its own "<" and ">" are not escaped.
  std::string out = "<p>";
  encoding::append_escaped_html(out, "1 < 2");
  EXPECT_EQ(out, "<p>1 &lt; 2");
}

TEST(PercentEncode, EscapesEveryByteOutsideTheUnreservedSet) {
  EXPECT_EQ(encoding::percent_encode("a b/é"), "a%20b%2F%C3%A9");
  EXPECT_EQ(encoding::form_encode("a b/é"), "a+b%2F%C3%A9");
  EXPECT_EQ(encoding::form_encode("1+1"), "1%2B1");
  EXPECT_EQ(encoding::percent_encode("AZaz09-._~"), "AZaz09-._~");
  // The s suffix makes a std::string that keeps the leading NUL; a plain literal would end there
  // and leave nothing to encode.
  EXPECT_EQ(encoding::percent_encode("\x00\xFF%"s), "%00%FF%25");
}

// An unescaped "é" is accepted as it stands, and "%+4" takes its sign as part of the number. The
// expected NUL needs the sv suffix to keep its length of one.
TEST(PercentDecode, DecodesEscapesAndPlus) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"a+b%20c", "a b c"}, {"%41", "A"}, {"%4a", "J"},    {"%+4", "\x04"}, {"%C3%A9", "é"}, {"", ""},
      {"%25", "%"},         {"é", "é"},   {"%00", "\0"sv},
  };
  for (const auto& c : cases) {
    const auto got = encoding::percent_decode(c.in);
    // Stops the test on a failure, since *got below needs a value.
    ASSERT_TRUE(got) << c.in << ": " << got.error();
    EXPECT_EQ(*got, c.out) << c.in;
  }
}

// Escape errors come up while decoding and UTF-8 errors only afterwards, so the indexes count
// decoded bytes: "ab%E2%82" fails at 2. In "%é" the two bytes after the percent sign are C3 A9,
// neither a hex digit. "%FF%C3" has two faults, and the first is the one reported.
TEST(PercentDecode, RejectsBadEscapesAndIllFormedUtf8) {
  const struct {
    std::string_view in, error;
  } cases[] = {
      {"%", "Invalid percent encoding"},
      {"%4", "Invalid percent encoding"},
      {"ab%4", "Invalid percent encoding"},
      {"%ZZ", "Invalid percent encoding"},
      {"%-4", "Invalid percent encoding"},
      {"%4+", "Invalid percent encoding"},
      {"%++", "Invalid percent encoding"},
      {"%é", "Invalid percent encoding"},
      {"%C3", "incomplete utf-8 byte sequence from index 0"},
      {"ab%E2%82", "incomplete utf-8 byte sequence from index 2"},
      {"%FF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x%C3x", "invalid utf-8 sequence of 1 bytes from index 1"},
      // The maximal ill-formed subsequence: E2 82 is a good start that the
      // next byte does not complete.
      {"%E2%82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"%F0%9F%98x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"%ED%A0%80", "invalid utf-8 sequence of 1 bytes from index 0"},  // a surrogate
      {"%E0%80%80", "invalid utf-8 sequence of 1 bytes from index 0"},  // an overlong form
      {"%FF%C3", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    const auto got = encoding::percent_decode(c.in);
    ASSERT_FALSE(got) << c.in;
    EXPECT_EQ(got.error(), c.error) << c.in;
  }
}

// A space becomes "%20" or "+", but a plus sign becomes "%2B" in both encoders, so one decoder
// serves both. A result holding an error never equals s, so a failed decode fails the test too.
TEST(PercentDecode, InvertsBothEncoders) {
  for (const std::string_view s : {"a b/é+~%", "", "\x01 \x7F", "∑ x² = 1"}) {
    EXPECT_EQ(encoding::percent_decode(encoding::percent_encode(s)), s);
    EXPECT_EQ(encoding::percent_decode(encoding::form_encode(s)), s);
  }
}

TEST(HexEncode, WritesTwoLowerCaseDigitsPerByte) {
  // The leading NUL needs the s suffix here as well, or the string would be empty.
  EXPECT_EQ(encoding::hex_encode("\x00\xAB\xFF"s), "00abff");
  EXPECT_EQ(encoding::hex_encode(""), "");
}

TEST(IsUrl, NeedsASchemeAndARestWithoutWhiteSpace) {
  const struct {
    std::string_view in;
    bool url;
  } cases[] = {
      {"https://example.com/a?b", true},
      {"  git+ssh://h/x  ", true},
      {"\u3000x://y\u2029", true},  // Unicode white space trims too
      {"x://y", true},
      {"a1+-.://b", true},
      {"ab://", false},
      {"1a://x", false},
      {"h t://x", false},
      {"a://b c", false},
      {"a://b\u00A0c", false},
      {"a://b\tc", false},
      {"mailto:a", false},
      {"//host/path", false},
      {"://x", false},
      {"a_b://x", false},
      {"a://b://c", true},  // the first "://" counts
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(encoding::is_url(c.in), c.url) << c.in;
}

// Each path goes through both lookups, which agree on the extension but not on the list: ico and
// avif have image types yet are not images. "x.pngpngpng" has a nine-letter extension, one more
// than the buffer holds. A slash does not end an extension, so "dir.png/" is unknown.
TEST(MimeType, LooksUpTheLowerCasedExtension) {
  const struct {
    std::string_view path, type;
    bool image;
  } cases[] = {
      {"Photo.JPG", "image/jpeg", true},
      {"archive.tar.gz", "application/octet-stream", false},
      {"c", "text/plain", false},  // no dot: the whole name is the extension
      {"notes.", "application/octet-stream", false},
      {"", "application/octet-stream", false},
      {"site.webmanifest", "application/octet-stream", false},
      {"app.manifest", "application/json", false},
      {"a.d/file", "application/octet-stream", false},
      {"dir.png/", "application/octet-stream", false},
      {"icon.ico", "image/x-icon", false},
      {"pic.avif", "image/avif", false},
      {"pic.Tiff", "image/tiff", true},
      {"x.SVG", "image/svg+xml", true},
      {"a.HeIc", "image/heic", true},
      {"song.OPUS", "audio/ogg", false},
      {"page.htm", "text/html", false},
      {"m.wasm", "application/wasm", false},
      {"film.m\u212Av", "video/x-matroska", false},  // KELVIN SIGN lower-cases to "k"
      {"x.pn\xFF", "application/octet-stream", false},
      {"x.pngpngpng", "application/octet-stream", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoding::mime_type(c.path), c.type) << c.path;
    EXPECT_EQ(encoding::is_image_path(c.path), c.image) << c.path;
  }
}

}  // namespace
