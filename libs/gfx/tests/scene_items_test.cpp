// The display list: builders, translation, item equality and bitmaps.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "gfx/bitmap.hpp"
#include "gfx/scene/scene.hpp"
#include "scene_values.hpp"
#include "test_support/nan.hpp"

namespace {

using gfx::Color;
using gfx::Rect;
using gfx::scene::Item;
using gfx::scene::Path;
using gfx::scene::Scene;
using gfx::scene::Stroke;

// Exercises the display list as a value: builder calls append Items to a Scene, translate_all
// wraps them in a transform, and equality decides whether two lists match. Equality is checked
// twice, by a table of chosen pairs and by a sweep that alters one float at a time and holds
// operator== to eq_fields. Further tests cover the in-place and heap forms of SmallText, and the
// identity, size checks and lookups of Bitmap. Each rgba call yields a bitmap with a new id, so a
// test that needs equal images must reuse one object or a copy of it.
const Rect kBox{1, 2, 3, 4};

// Bytes start at 7 and every fourth one from index 3 is then set to alpha, so opacity is the one
// pixel property a caller controls. size_t{w} makes the product run in size_t instead of 32 bits.
// Both sides must be at least 1, because Bitmap::rgba refuses an empty size and value() needs a
// result.
gfx::Bitmap rgba(uint32_t w, uint32_t h, uint8_t alpha = 255) {
  std::vector<uint8_t> px(size_t{w} * h * 4, 7);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = alpha;
  return gfx::Bitmap::rgba(w, h, std::move(px)).value();
}

TEST(Scene, ItemsStayCompact) {
  // A field added to the largest kind can push Item past 64 bytes, a common cache-line size, and
  // fails here first.
  EXPECT_EQ(sizeof(Item), 64u);
  EXPECT_EQ(sizeof(gfx::SmallText), 20u);
}

TEST(Scene, BuildersAppendOneItemEach) {
  Scene s;
  s.fill_rect(kBox, kRed);
  s.fill_rounded_rect(kBox, kRed, 0.5f);
  s.stroke_rect(kBox, kRed);
  s.stroke_rounded_rect(kBox, kRed, 0.5f);
  s.fill_path(Path::rect(kBox), kRed);
  s.fill_path_even_odd(Path::rect(kBox), kRed);
  s.stroke_path(Path::rect(kBox), 0.5f, kRed);
  s.stroke_path_with(Path::rect(kBox), Stroke{{1, 2}, kRed, 1, 0.5f, gfx::scene::LineCap::Round});
  s.fill_stroke_path(Path::rect(kBox), kRed, Stroke::solid(kRed, 1));
  s.fill_stroke_path_rule(Path::rect(kBox), std::nullopt, Stroke::solid(kRed, 1), true);
  s.image(kBox, rgba(1, 1));
  s.shadow(kBox, kRed, 1, 2, 3, 4);
  s.push_clip(kBox);
  s.push_clip_path(Path::rect(kBox));
  s.pop_clip();
  s.push_transform(gfx::Transform::scale(2, 2));
  s.pop_transform();
  s.push_opacity(1.5f);
  s.pop_opacity();
  // ASSERT rather than EXPECT, because the checks below index into the list up to 18.
  ASSERT_EQ(s.items.size(), 19u);

  using K = Item::Kind;
  // The kinds stand in call order. Rounded rectangles share the kind of plain ones, and all six
  // path builders give K::Path, so fields rather than kinds tell those apart.
  const std::vector<K> expected{K::FillRect,     K::FillRect,     K::StrokeRect, K::StrokeRect,
                                K::Path,         K::Path,         K::Path,       K::Path,
                                K::Path,         K::Path,         K::Image,      K::Shadow,
                                K::PushClip,     K::PushClipPath, K::PopClip,    K::PushTransform,
                                K::PopTransform, K::PushOpacity,  K::PopOpacity};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(s.items[i].kind(), expected[i]) << i;

  const auto& even_odd = *s.items[5].get_if<Item::Path>();
  EXPECT_TRUE(even_odd.even_odd);
  EXPECT_FALSE(even_odd.stroke);
  EXPECT_EQ(even_odd.fill, kRed);
  const auto& both = *s.items[9].get_if<Item::Path>();
  EXPECT_TRUE(both.even_odd);
  EXPECT_FALSE(both.fill);
  // The last four arguments of shadow were 1, 2, 3, 4, all different, so a swapped radius, blur or
  // offset would show.
  const auto& shadow = *s.items[11].get_if<Item::Shadow>();
  EXPECT_EQ(shadow.radius, 1);
  EXPECT_EQ(shadow.blur, 2);
  EXPECT_EQ(shadow.offset, (gfx::Vec2{3, 4}));
  EXPECT_EQ(s.items[17].get_if<Item::PushOpacity>()->opacity, 1.5f);  // stored unclamped
}

TEST(Scene, BuilderEquivalences) {
  Scene a, b;
  a.stroke_path(Path::rect(kBox), 0.5f, kRed);
  // stroke_path amounts to a stroke with an empty dash list, a zero fourth field and square caps;
  // changing any of these defaults breaks the equality.
  b.stroke_path_with(Path::rect(kBox), Stroke{{}, kRed, 0.5f, 0, gfx::scene::LineCap::Square});
  EXPECT_EQ(a.items[0], b.items[0]);

  Scene r;
  r.fill_rect(kBox, kRed);
  r.fill_rounded_rect(kBox, kRed, 0);
  // -0.0f compares equal to 0, so all three calls must give equal items.
  r.fill_rounded_rect(kBox, kRed, -0.0f);
  EXPECT_EQ(r.items[0], r.items[1]);
  EXPECT_EQ(r.items[0], r.items[2]);
}

TEST(Scene, TranslateAll) {
  Scene empty;
  empty.translate_all(5, 5);
  EXPECT_TRUE(empty.items.empty());

  // A zero move adds no push and pop pair, so the count stays 1 instead of growing to 3. Negative
  // zero counts as zero too.
  for (float dy : {0.0f, -0.0f}) {
    Scene one;
    one.fill_rect(kBox, kRed);
    one.translate_all(0, dy);
    EXPECT_EQ(one.items.size(), 1u);
  }

  Scene s;
  s.fill_rect(kBox, kRed);
  s.push_clip(kBox);
  // NaN is not equal to 0, so this is not taken for a zero move. The two items become four: a push
  // in front, the old items in their order, and a pop at the end.
  s.translate_all(kNaN, 0);
  ASSERT_EQ(s.items.size(), 4u);
  const auto* push = s.items[0].get_if<Item::PushTransform>();
  ASSERT_NE(push, nullptr);
  EXPECT_TRUE(std::isnan(push->transform.tx));
  EXPECT_EQ(push->transform.ty, 0);
  EXPECT_EQ(push->transform.a, 1);
  EXPECT_EQ(s.items[1].kind(), Item::Kind::FillRect);
  EXPECT_EQ(s.items[2].kind(), Item::Kind::PushClip);
  EXPECT_EQ(s.items[3].kind(), Item::Kind::PopTransform);

  Scene t;
  t.fill_rect(kBox, kRed);
  t.translate_all(2, -1);
  EXPECT_EQ(t.items[0], Item(Item::PushTransform{gfx::Transform::translate(2, -1)}));
}

// Only the string and x vary. The four style flags are off, so a test that turns one on differs
// from this item in that flag alone.
Item text(std::string s, float x = 0) {
  return Item::Text{s, {x, 1}, kRed, 1, 0, false, false, false, false};
}

TEST(Scene, ItemEquality) {
  struct Case {
    const char* name;
    Item a;
    Item b;
    bool equal;
  };
  const gfx::Bitmap bmp = rgba(2, 2);
  const gfx::Bitmap twin = rgba(2, 2);  // same pixels, new identity
  const Path square = Path::rect(kBox);
  // Compared with itself below and expected unequal, so equality must not take a shortcut on the
  // same address or the same bytes.
  const Item fill_nan = Item::FillRect{{kNaN, 0, 1, 1}, kRed, 0};
  // 33 bytes, too long for the 19 that fit in place. The table compares it with a separately built
  // string, so the heap contents must be compared, not the pointers.
  const Item long_a = text("a text that does not fit in place");
  // The item is a temporary that dies at the end of this statement, so the text is copied out of
  // it; a reference would dangle.
  Item::Text bold = *text("x").get_if<Item::Text>();
  bold.bold = true;

  // Most pairs differ in one respect. The fill and stroke rectangles hold the same values and the
  // two pops hold none, so only the kind separates them. Position 0 against -0.0f must be equal
  // although the bits differ.
  const Case cases[] = {
      {"nan rect", fill_nan, fill_nan, false},
      {"pop clips", Item::PopClip{}, Item::PopClip{}, true},
      {"pop kinds differ", Item::PopClip{}, Item::PopTransform{}, false},
      {"fill vs stroke rect", Item::FillRect{kBox, kRed, 0}, Item::StrokeRect{kBox, kRed, 0}, false},
      {"same bitmap", Item::Image{kBox, bmp}, Item::Image{kBox, bmp}, true},
      {"twin bitmap", Item::Image{kBox, bmp}, Item::Image{kBox, twin}, false},
      {"image rect", Item::Image{kBox, bmp}, Item::Image{{0, 0, 1, 1}, bmp}, false},
      {"fill vs none", Item::Path{square, std::nullopt, kRed, false},
       Item::Path{square, std::nullopt, {}, false}, false},
      {"dash count", Item::Path{square, Stroke{{1, 2}, kRed, 1, 0, {}}, {}, false},
       Item::Path{square, Stroke{{1, 2, 1}, kRed, 1, 0, {}}, {}, false}, false},
      {"same stroke", Item::Path{square, Stroke{{1, 2}, kRed, 1, 0, {}}, {}, false},
       Item::Path{square, Stroke{{1, 2}, kRed, 1, 0, {}}, {}, false}, true},
      {"even odd", Item::Path{square, std::nullopt, kRed, false},
       Item::Path{square, std::nullopt, kRed, true}, false},
      {"texts", text("hello"), text("hello"), true},
      {"text bytes", text("hello"), text("hellO"), false},
      {"text pos", text("hello", 0), text("hello", -0.0f), true},
      {"text pos moved", text("hello", 0), text("hello", 1), false},
      {"text style", text("x"), Item(bold), false},
      {"long texts", long_a, text("a text that does not fit in place"), true},
      {"long texts differ", long_a, text("a text that does not fit in placE"), false},
      {"shadow offset", Item::Shadow{kBox, kRed, {1, 1}, 0, 0}, Item::Shadow{kBox, kRed, {1, 2}, 0, 0},
       false},
      {"clip path", Item::PushClipPath{square}, Item::PushClipPath{Path::rect(kBox)}, true},
      {"transform", Item::PushTransform{{1, 0, 0, 1, 2, 3}}, Item::PushTransform{{1, 0, 0, 1, 2, 4}}, false},
      {"opacity", Item::PushOpacity{0.5f}, Item::PushOpacity{0.5f}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.name;
}

// The cache-line comparison must agree with the field-by-field one for every
// float of every kind: NaN never equal, -0 equal to 0, any other change unequal.
TEST(Scene, FastEqualityAgreesWithFields) {
  const gfx::Bitmap bmp = rgba(1, 1);
  // One item per layout to sweep, with text in both its in-place and its heap form. A new kind
  // gets no coverage here until it is added to this list.
  const std::vector<Item> bases{
      Item::FillRect{kBox, kRed, 0.5f},
      Item::StrokeRect{kBox, kRed, 0.5f},
      text("short"),
      text("a text that does not fit in place"),
      Item::Shadow{kBox, kRed, {1, 2}, 3, 4},
      Item::PushClip{kBox},
      Item::PushTransform{{1, 0, 0, 1, 5, 6}},
      Item::PushOpacity{0.5f},
      Item::Image{kBox, bmp},
      Item::Path{Path::rect(kBox), Stroke::solid(kRed, 1), kRed, false},
  };
  size_t checked = 0;
  for (const Item& base : bases) {
    // An item must equal itself before any change, or the inequalities found later would prove
    // nothing.
    ASSERT_TRUE(base == base);
    // Every float field of the kind, reached through visit on a copy.
    for (size_t field = 0;; ++field) {
      // A fresh copy for each field, so only one float ever differs from base.
      Item changed = base;
      float* f = nullptr;
      base.visit([&](const auto& v) {
        using T = std::remove_cvref_t<decltype(v)>;
        // visit supplies the type T of the base item, and changed is a copy with the same kind, so
        // get_if finds it. The collected pointers lead into changed, which outlives the lambda, so
        // f stays valid after floats is gone.
        auto& m = *changed.get_if<T>();
        std::vector<float*> floats;
        // Each test drops its branch for kinds that lack the member, so one lambda serves them
        // all. Floats are found by member name: one under a new name goes unchecked until a line
        // is added here.
        if constexpr (requires { m.rect; })
          floats.insert(floats.end(), {&m.rect.x, &m.rect.y, &m.rect.w, &m.rect.h});
        if constexpr (requires { m.color; })
          floats.insert(floats.end(), {&m.color.r, &m.color.g, &m.color.b, &m.color.a});
        if constexpr (requires { m.radius; }) floats.push_back(&m.radius);
        if constexpr (requires { m.blur; }) floats.push_back(&m.blur);
        if constexpr (requires { m.offset; }) floats.insert(floats.end(), {&m.offset.x, &m.offset.y});
        // size is taken along with pos, so a kind with a pos but no size would not compile here.
        if constexpr (requires { m.pos; }) floats.insert(floats.end(), {&m.pos.x, &m.pos.y, &m.size});
        if constexpr (requires { m.opacity; }) floats.push_back(&m.opacity);
        if constexpr (requires { m.transform; })
          floats.insert(floats.end(), {&m.transform.a, &m.transform.b, &m.transform.c, &m.transform.d,
                                       &m.transform.tx, &m.transform.ty});
        // Past the last float f stays null, and that ends the loop over fields, which has no bound
        // of its own.
        if (field < floats.size()) f = floats[field];
      });
      if (!f) break;
      const float original = *f;
      // From an original of 1 the values are NaN, 1 and 2, expected unequal, equal and unequal.
      // From 0 they are NaN, -0.0f and 1, so the middle one changes the bits but must still
      // compare equal.
      for (float value : {kNaN, original == 0 ? -0.0f : original, original + 1}) {
        *f = value;
        const bool expected = value == original;
        EXPECT_EQ(base == changed, expected) << static_cast<int>(base.kind()) << " field " << field;
        // The operands are swapped as well, since a comparison that handles NaN on one side only
        // would pass the check above.
        EXPECT_EQ(changed == base, expected);
        EXPECT_EQ(base.eq_fields(changed), expected);
        ++checked;
      }
    }
  }
  // Guards against a sweep that silently finds no fields. The transform item alone gives 6 floats
  // times 3 values, 18 checks.
  EXPECT_GT(checked, 100u);

  // Non-float fields of texts.
  Item::Text t = *text("short").get_if<Item::Text>();
  // Each function changes one thing in a copy of t. The replacement strings cover a changed last
  // byte at the same length, one byte more, and a 24-byte text that sits on the heap while the
  // original is in place.
  for (auto change : std::vector<void (*)(Item::Text&)>{
           [](Item::Text& x) { x.font = 3; }, [](Item::Text& x) { x.bold = true; },
           [](Item::Text& x) { x.italic = true; }, [](Item::Text& x) { x.underline = true; },
           [](Item::Text& x) { x.dim = true; }, [](Item::Text& x) { x.text = "shorT"; },
           [](Item::Text& x) { x.text = "short "; },
           [](Item::Text& x) { x.text = "a text that does not fit"; }}) {
    Item::Text u = t;
    change(u);
    EXPECT_FALSE(Item(t) == Item(u));
    EXPECT_FALSE(Item(u) == Item(t));
  }
}

TEST(Scene, ItemsEqualStopsAtFirstDifference) {
  Scene a, b;
  for (int i = 0; i < 3; ++i) {
    a.fill_rect({static_cast<float>(i), 0, 1, 1}, kRed);
    b.fill_rect({static_cast<float>(i), 0, 1, 1}, kRed);
  }
  EXPECT_TRUE(gfx::scene::items_equal(a.items, b.items));
  EXPECT_TRUE(gfx::scene::items_equal({}, {}));
  // Same length, but the middle item now has another kind.
  b.items[1] = Item::PopClip{};
  EXPECT_FALSE(gfx::scene::items_equal(a.items, b.items));
  b.items.pop_back();
  EXPECT_FALSE(gfx::scene::items_equal(a.items, b.items));
}

TEST(Scene, ItemsAreValues) {
  Scene a;
  a.fill_stroke_path(Path::circle(1, 1, 1), kRed, Stroke{{0.5f}, kRed, 1, 0, {}});
  a.items.push_back(text("a long label that lives on the heap"));
  a.items.push_back(text("short"));
  Scene b = a;  // deep copy
  EXPECT_TRUE(gfx::scene::items_equal(a.items, b.items));
  // The edit goes through the dash list owned by b. If the copy shared its path data with a, both
  // would change and still compare equal.
  b.items[0].get_if<Item::Path>()->stroke->dash.push_back(1);
  EXPECT_FALSE(a.items[0] == b.items[0]);
  Scene c = std::move(b);
  // Item 1 is the 35-byte heap text, which must survive both the copy and the move. b is not read
  // after the move.
  EXPECT_EQ(c.items[1].get_if<Item::Text>()->text.view(), "a long label that lives on the heap");
}

TEST(SmallText, InPlaceAndHeap) {
  const gfx::SmallText empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, gfx::SmallText(""));
  // The two strings sit on either side of the limit: 19 bytes stay in place and 20 go to the heap.
  const gfx::SmallText in_place("nineteen bytes long");
  EXPECT_TRUE(in_place.is_inline());
  EXPECT_EQ(in_place.view(), "nineteen bytes long");
  const gfx::SmallText heap("twenty bytes long!!!");
  EXPECT_FALSE(heap.is_inline());
  EXPECT_EQ(heap.size(), 20u);
  gfx::SmallText copy = heap;
  EXPECT_EQ(copy, heap);
  gfx::SmallText moved = std::move(copy);
  EXPECT_EQ(moved, heap);
  // moved held a heap text until now, so this assignment also has to switch it to the in-place
  // form.
  moved = in_place;
  EXPECT_EQ(moved, in_place);
  EXPECT_NE(gfx::SmallText("abc"), gfx::SmallText("abd"));
  EXPECT_NE(gfx::SmallText("nineteen bytes long"), gfx::SmallText("twenty bytes long!!!"));
  // The length is given because the constructor would otherwise stop at the NUL and keep one byte.
  // SmallText must keep all three.
  const std::string with_nul("a\0b", 3);
  EXPECT_EQ(gfx::SmallText(with_nul).view(), with_nul);
}

TEST(Bitmap, IdentityAndMaking) {
  const gfx::Bitmap a = rgba(2, 1);
  const gfx::Bitmap b = rgba(2, 1);
  // Ids count up by one, so no other bitmap may be made between a and b.
  EXPECT_EQ(b.id(), a.id() + 1);
  EXPECT_GE(a.id(), 1u);
  EXPECT_NE(a, b);
  const gfx::Bitmap copy = a;
  EXPECT_EQ(copy, a);
  EXPECT_EQ(copy.pixels().data(), a.pixels().data());  // planes are shared
  EXPECT_TRUE(a.opaque());
  // A single pixel with alpha 254 is enough to lose opacity.
  EXPECT_FALSE(rgba(1, 1, 254).opaque());
  EXPECT_EQ(a.format(), gfx::PixelFormat::Rgba8);
  EXPECT_EQ(fmt::format("{}", a), fmt::format("Bitmap {{ id: {}, w: 2, h: 1 }}", a.id()));

  EXPECT_FALSE(gfx::Bitmap::rgba(0, 1, std::vector<uint8_t>{}));
  // 2x2 pixels at 4 bytes need 16, so 15 is one short.
  EXPECT_FALSE(gfx::Bitmap::rgba(2, 2, std::vector<uint8_t>(15)));
  // 2^31 times 2^31 times 4 is 2^64, which wraps to 0 in 64 bits. The size must be refused, not
  // computed as a small number.
  EXPECT_FALSE(gfx::Bitmap::rgba(0x80000000u, 0x80000000u, std::vector<uint8_t>(4)));

  // A 4x2 frame has 8 luma bytes and half as many chroma bytes. The format has no alpha, so it
  // counts as opaque.
  auto frame =
      gfx::Bitmap::nv12(4, 2, std::vector<uint8_t>(8, 16), std::vector<uint8_t>(4, 128), {.video = true});
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->is_nv12());
  EXPECT_TRUE(frame->opaque());
  EXPECT_TRUE(frame->video());
  EXPECT_EQ(frame->luma().size(), 8u);
}

TEST(Bitmap, Nv12Checks) {
  const auto text = [](uint32_t w, uint32_t h, size_t luma, size_t chroma) {
    auto r = gfx::bitmap::check_dims(w, h, luma, chroma);
    return r ? std::string("ok") : r.error().display();
  };
  EXPECT_EQ(text(0, 10, 0, 0), "invalid input: bitmap dims 0x10 outside 1..=16384");
  // 16385 is also odd and both planes are empty, yet the range message comes out, so the range is
  // checked first.
  EXPECT_EQ(text(16385, 2, 0, 0), "invalid input: bitmap dims 16385x2 outside 1..=16384");
  // The largest size allowed: 16384 squared is 268435456, and half of that is 134217728.
  EXPECT_EQ(text(16384, 16384, 268435456, 134217728), "ok");
  // 6 and 3 bytes would suit 3x2, so only the odd width is at fault.
  EXPECT_EQ(text(3, 2, 6, 3), "invalid input: NV12 needs even dims, got 3x2");
  EXPECT_EQ(text(4, 4, 16, 7), "invalid input: NV12 plane sizes 16 + 7 bytes, expected 16 + 8 for 4x4");
  EXPECT_FALSE(gfx::Bitmap::nv12(4, 4, std::vector<uint8_t>(16), std::vector<uint8_t>(7)));
}

}  // namespace

namespace {

TEST(Bitmap, StillImageTestWarnsOncePerProcess) {
  const gfx::Bitmap still = rgba(1, 1);
  const gfx::Bitmap video =
      gfx::Bitmap::nv12(2, 2, std::vector<uint8_t>(4, 16), std::vector<uint8_t>(2, 128)).value();
  // Capture has to begin before the first video is tested, since the warning is printed once per
  // process. No earlier test in the same process may trigger it.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(gfx::bitmap::is_still_image(still));
  EXPECT_FALSE(gfx::bitmap::is_still_image(video));
  EXPECT_FALSE(gfx::bitmap::is_still_image(video));
  // False because the calls above have already used up the one warning.
  EXPECT_FALSE(gfx::bitmap::warn_several_videos_once());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "gfx: multiple NV12 videos in one scene \u2014 only the largest renders\n");
}

TEST(Bitmap, AtlasPixelRect) {
  using R = gfx::bitmap::PixelRect;
  EXPECT_EQ(gfx::bitmap::atlas_pixel_rect(0, 0, 1, 1, 256, 128), (R{0, 0, 256, 128}));
  // The left and top edges both fall on pixel 64 and are moved out by one to 63. The right edge at
  // 128 and the bottom at 96 stay, which gives 128 - 63 = 65 and 96 - 63 = 33.
  EXPECT_EQ(gfx::bitmap::atlas_pixel_rect(0.25f, 0.5f, 0.5f, 0.75f, 256, 128), (R{63, 63, 65, 33}));
  // NaN and negative edges become 0, and a bottom edge too large for 32 bits stops at 4294967295
  // instead of wrapping.
  EXPECT_EQ(gfx::bitmap::atlas_pixel_rect(kNaN, -1, kNaN, 1e12f, 256, 128), (R{0, 0, 0, 4294967295u}));
  // A right edge left of the left edge gives an empty width, not a wrapped one.
  EXPECT_EQ(gfx::bitmap::atlas_pixel_rect(0.5f, 0, 0.25f, 1, 256, 128).w, 0u);
}

TEST(Bitmap, FindImageByIdentity) {
  const gfx::Bitmap a = rgba(1, 1), b = rgba(1, 1);
  // a is listed twice, with 1 and 3; the lookup must return the first match.
  const std::vector<std::pair<gfx::Bitmap, int>> entries{{a, 1}, {b, 2}, {a, 3}};
  const std::span<const std::pair<gfx::Bitmap, int>> view(entries);
  EXPECT_EQ(*gfx::bitmap::find_image(view, a), 1);
  EXPECT_EQ(*gfx::bitmap::find_image(view, b), 2);
  // Same pixels but a new id, so nothing is found.
  EXPECT_EQ(gfx::bitmap::find_image(view, rgba(1, 1)), nullptr);
}

}  // namespace
