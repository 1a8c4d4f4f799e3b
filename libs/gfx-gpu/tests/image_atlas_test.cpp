// The image atlas: packer, rebuild, video choice and the uploads they make,
// first as pure code, then through sync_scene_images on the recording
// device.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fake_device.hpp"
#include "gfx-gpu/images.hpp"
#include "gfx-gpu/resources.hpp"

namespace im = gfx::window::gpu::images;
namespace r = gfx::window::gpu::renderer;
using gfx::Bitmap;

namespace {

// Pixel (x, y) of a test image: R = x, G = y, B = seed, A = 255.
std::vector<uint8_t> xy_pattern(uint32_t w, uint32_t h, uint8_t seed) {
  // Widening w first keeps the product out of 32-bit arithmetic. The coordinates wrap at 256 in
  // their byte, so column 300 is stored as 44; tests on wide images cast their expected value the
  // same way.
  std::vector<uint8_t> px(size_t{w} * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t{y} * w + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = seed;
      p[3] = 255;
    }
  return px;
}

// Dereferences the result without a check, so the sizes given must be ones Bitmap accepts.
Bitmap rgba(uint32_t w, uint32_t h, uint8_t seed = 0, bool video = false) {
  return *Bitmap::rgba(w, h, xy_pattern(w, h, seed), {.video = video});
}

// Luma follows the seed and the position while chroma is 128 throughout. Interleaved chroma takes
// w bytes for each of its h / 2 rows.
Bitmap nv12(uint32_t w, uint32_t h, uint8_t seed = 0) {
  std::vector<uint8_t> luma(size_t{w} * h, seed), chroma(size_t{w} * (h / 2), 128);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 7 + seed);
  return *Bitmap::nv12(w, h, std::move(luma), std::move(chroma), {.video = true});
}

// ---- Packer ----

TEST(ImagePacker, FirstImageSizesTheAtlasAndShelvesBreakAtTheEdge) {
  im::ImageAtlasPacker p;
  const im::PackEntry first[] = {{1, 998, 10}};
  im::PlaceResult res = p.place(first);
  EXPECT_EQ(res.resized, (im::AtlasSize{1024, 1024}));
  ASSERT_EQ(res.placed.size(), 1u);
  EXPECT_EQ(res.placed[0], (im::ImagePlacement{1, {0, 0, 998, 10}}));
  // The cursor holds x, y and the height of the current shelf. A gap of 2 follows each image, so x
  // is 998 + 2 = 1000.
  EXPECT_EQ(p.cursor(), (im::ImageAtlasPacker::Cursor{1000, 0, 10}));

  // At x = 1,000 a 24-wide image still fits; a 30-wide one starts a shelf.
  im::ImageAtlasPacker q = p;
  // The list names the whole scene, so image 1 is repeated to keep its place; only the new entry
  // comes back in placed.
  const im::PackEntry narrow[] = {{1, 998, 10}, {2, 24, 5}};
  // 1000 + 24 is exactly 1024: the gap after an image need not fit inside the atlas.
  EXPECT_EQ(q.place(narrow).placed.at(0).rect, (im::AtlasRect{1000, 0, 24, 5}));
  const im::PackEntry wide[] = {{1, 998, 10}, {3, 30, 5}};
  res = p.place(wide);
  EXPECT_FALSE(res.resized);
  // 1000 + 30 passes 1024, so a shelf opens at y = 10 + 2 = 12, below the tallest image of the
  // first one.
  EXPECT_EQ(res.placed.at(0).rect, (im::AtlasRect{0, 12, 30, 5}));
  EXPECT_EQ(p.cursor(), (im::ImageAtlasPacker::Cursor{32, 12, 5}));
}

TEST(ImagePacker, FreedRectanglesAreReusedLastFirstWithoutMovingTheCursor) {
  im::ImageAtlasPacker p;
  // They land at x = 0, 12 and 24, which leaves the cursor at 24 + 20 + 2 = 46.
  const im::PackEntry three[] = {{1, 10, 10}, {2, 10, 10}, {3, 20, 10}};
  p.place(three);
  const auto cursor = p.cursor();
  // An id missing from the list counts as gone, and its rectangle goes to the free slots under its
  // exact size.
  const im::PackEntry two_three[] = {{2, 10, 10}, {3, 20, 10}};
  const im::PackEntry only_three[] = {{3, 20, 10}};
  EXPECT_TRUE(p.place(two_three).placed.empty());   // frees image 1's place
  EXPECT_TRUE(p.place(only_three).placed.empty());  // then image 2's
  EXPECT_EQ(p.free_slots().at({10, 10}).size(), 2u);

  const im::PackEntry again[] = {{3, 20, 10}, {4, 10, 10}, {5, 11, 10}};
  im::PlaceResult res = p.place(again);
  ASSERT_EQ(res.placed.size(), 2u);
  EXPECT_EQ(res.placed[0], (im::ImagePlacement{4, {12, 0, 10, 10}}));  // image 2's place, freed last
  // The 11 x 10 image does not match the free 10 x 10 slot, although one is left, because slots
  // are looked up by exact size. The unchanged x shows that neither freeing nor reuse moved the
  // cursor.
  EXPECT_EQ(res.placed[1].rect.x, cursor.x);                           // a new size packs at the cursor
}

TEST(ImagePacker, FreeSlotsAreBounded) {
  im::ImageAtlasPacker p;
  std::vector<im::PackEntry> same;
  for (uint64_t id = 1; id <= 40; ++id) same.push_back({id, 4, 4});
  p.place(same);
  // An empty scene frees every rectangle at once: 40 of one size, more than are kept.
  p.place({});
  EXPECT_EQ(p.free_slots().at({4, 4}).size(), im::kMaxFreePositions);
  std::vector<im::PackEntry> sizes;
  // Ids 41 to 171 double as widths, giving 131 distinct sizes on top of the 4 x 4 one already in
  // the list.
  for (uint64_t id = 41; id <= 41 + 130; ++id) sizes.push_back({id, static_cast<uint32_t>(id), 1});
  p.place(sizes);
  p.place({});
  EXPECT_EQ(p.free_slots().size(), im::kMaxFreeSizes);
  // The size that was there first is still listed in full, so it was not evicted to make room for
  // the later ones.
  EXPECT_EQ(p.free_slots().at({4, 4}).size(), im::kMaxFreePositions);
}

TEST(ImagePacker, GrowsByDoublingThenOverflows) {
  im::ImageAtlasPacker p;
  const im::PackEntry a[] = {{1, 1000, 1000}};
  p.place(a);
  // At 1,024 neither the shelf (1002 + 1000) nor a new one below it has room. One doubling to
  // 2,048 lets the second image sit beside the first.
  const im::PackEntry ab[] = {{1, 1000, 1000}, {2, 1000, 1000}};
  im::PlaceResult res = p.place(ab);
  EXPECT_EQ(res.resized, (im::AtlasSize{2048, 2048}));
  EXPECT_EQ(res.placed.at(0).rect, (im::AtlasRect{1002, 0, 1000, 1000}));
  // Growing does not move what is already placed.
  EXPECT_EQ(p.placement(1), (im::AtlasRect{0, 0, 1000, 1000}));

  // A width of 4,097 exceeds the largest atlas by one, so no amount of doubling helps.
  const im::PackEntry huge[] = {{1, 1000, 1000}, {2, 1000, 1000}, {3, 4097, 8}};
  const auto cursor = p.cursor();
  res = p.place(huge);
  EXPECT_TRUE(res.overflow);
  // The growth tried on the way is still reported together with the overflow, while the cursor and
  // the placements stay as they were.
  EXPECT_EQ(res.resized, (im::AtlasSize{4096, 4096}));
  EXPECT_TRUE(res.placed.empty());
  EXPECT_EQ(p.cursor(), cursor);
  EXPECT_FALSE(p.placement(3));
}

TEST(ImagePacker, ReseedPutsTheCursorBelowTheAtlas) {
  im::ImageAtlasPacker p;
  const im::ImagePlacement kept[] = {{7, {0, 0, 30, 40}}};
  p.reseed(kept, {4096, 64});
  // The cursor starts at y = 64, the atlas height, and not in the space beside the kept image, so
  // new images cannot overlap anything a rebuild has packed.
  EXPECT_EQ(p.cursor(), (im::ImageAtlasPacker::Cursor{0, 64, 0}));
  const im::PackEntry next[] = {{7, 30, 40}, {8, 16, 16}};
  im::PlaceResult res = p.place(next);
  // Image 8 needs rows 64 to 79, so the height doubles to 128; the width is already at 4,096 and
  // stays.
  EXPECT_EQ(res.resized, (im::AtlasSize{4096, 128}));
  EXPECT_EQ(res.placed.at(0), (im::ImagePlacement{8, {0, 64, 16, 16}}));
}

// ---- Rebuild and uploads ----

TEST(ImageRebuild, DownscalesUntilEverythingFitsWithNearestSamples) {
  const std::vector<Bitmap> still = {rgba(6000, 8, 1), rgba(3, 5, 2)};
  im::BuiltAtlas built = im::build_image_atlas(still);
  // Halved once: 3000 × 4 and 1 × 2, tallest first.
  const auto placed = im::collect_placements(built.lookup, built.size);
  ASSERT_EQ(placed.size(), 2u);
  // Dereferences the search result unchecked, so it may only be asked for ids that are in placed.
  const auto find = [&](uint64_t id) {
    return std::find_if(placed.begin(), placed.end(), [&](auto& p) { return p.id == id; })->rect;
  };
  // Sorted by height, the 4-high image comes first, and the other follows on the same shelf after
  // the gap of 2.
  EXPECT_EQ(find(still[0].id()), (im::AtlasRect{0, 0, 3000, 4}));
  EXPECT_EQ(find(still[1].id()), (im::AtlasRect{3002, 0, 1, 2}));
  EXPECT_EQ(built.size, (im::AtlasSize{4096, 4}));
  // Pixel (i, j) of the big one is the source's nearest sample.
  for (uint32_t i : {0u, 1u, 1499u, 2999u}) {
    const uint8_t* px = &built.pixels[(size_t{1} * built.size.width + i) * 4];
    // Pixel 1 has its centre at 1.5, which is 3 in the source. The results lie on whole numbers,
    // so the float steps matter: a different order of operations could truncate to the
    // neighbouring column.
    const auto x = static_cast<uint32_t>((static_cast<float>(i) + 0.5f) / 3000.0f * 6000.0f);
    EXPECT_EQ(px[0], static_cast<uint8_t>(x)) << i;
    EXPECT_EQ(px[1], 3);  // y = trunc(1.5 / 4 × 8)
    EXPECT_EQ(px[2], 1);
  }
  // The uploads of these rectangles have the rectangles' extents.
  const im::PlacedBitmap pairs[] = {{find(still[0].id()), still[0]}, {find(still[1].id()), still[1]}};
  const auto uploads = r::texture::collect_atlas_uploads(pairs);
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].width, 3000u);
  EXPECT_EQ(uploads[0].bytes->size(), 3000u * 4 * 4);
  // Only the first row is compared, because the atlas rows are 4,096 texels long and the upload's
  // 3,000, so later rows lie at different offsets.
  EXPECT_EQ(std::memcmp(uploads[0].bytes->data(), &built.pixels[0], 3000 * 4), 0);
  // An image at its own size uploads its own pixels, unshared copies none.
  const im::PlacedBitmap own[] = {{{0, 0, 3, 5}, still[1]}};
  // Compares the pointers, not the bytes: the upload must share the bitmap's own plane.
  EXPECT_EQ(r::texture::collect_atlas_uploads(own)[0].bytes, still[1].pixel_plane());
}

TEST(ImageRebuild, LookupHasAHalfTexelInset) {
  // Half a texel comes off each side: x runs from 2 + 0.5 to 2 + 6 - 0.5, y from 4 + 0.5 to 4 + 8
  // - 0.5. Linear filtering then never reaches a neighbour's texels.
  const im::UvRect uv = im::uv_rect({2, 4, 6, 8}, {16, 32});
  EXPECT_EQ(uv, (im::UvRect{2.5f / 16, 4.5f / 32, 7.5f / 16, 11.5f / 32}));
}

TEST(Videos, LargestFlaggedImageWinsAndLaterOnTies) {
  const std::vector<Bitmap> imgs = {nv12(640, 480), rgba(10, 10), nv12(1280, 720), rgba(1280, 720, 0, true)};
  // Images 2 and 3 are both 1280 x 720, so the later one wins; without it, index 2 does.
  EXPECT_EQ(im::choose_video(imgs), 3u);
  EXPECT_EQ(im::choose_video(std::span(imgs).first(3)), 2u);
  EXPECT_FALSE(im::choose_video(std::span(imgs).subspan(1, 1)));
  // Still images: RGBA ones (a flagged one too), not the video, no NV12.
  const auto still = im::filter_videos(imgs, imgs[2].id());
  // With image 2 as the video, the smaller NV12 image 0 is dropped altogether, while the flagged
  // RGBA image 3 is treated as a still.
  ASSERT_EQ(still.size(), 2u);
  EXPECT_EQ(still[0], imgs[1]);
  EXPECT_EQ(still[1], imgs[3]);
}

// ---- Sync on the recording device ----

class ImageSyncTest : public fake::ResourcesTest {
 protected:
  // Runs a sync that must succeed, then checks every binding recorded so far. A descriptor left on
  // a destroyed view would only show when drawn with, so it is looked for after each step.
  void sync(const std::vector<Bitmap>& images) {
    auto done = r::sync_scene_images(res_, dev_, images);
    ASSERT_TRUE(done) << done.error();
    // No binding names a released view.
    for (const auto& [binding, view] : fake_.bound_view)
      EXPECT_TRUE(fake_.alive.contains(view)) << "binding " << binding;
  }
  // Indexing a map entry that was never bound yields 0, so a missing binding shows up as a
  // mismatch.
  uint64_t bound(uint32_t binding) { return fake_.bound_view[binding]; }
  uint64_t atlas_view() const { return fake::id(res_.image_texture.view); }
  // The copies made since `from`, each checked against the packer.
  std::vector<fake::Copy> copies_since(size_t from) const {
    return {fake_.copies.begin() + static_cast<ptrdiff_t>(from), fake_.copies.end()};
  }
};

TEST_F(ImageSyncTest, FirstImageSizesTheAtlasAndAnUnchangedSceneDoesNothing) {
  const Bitmap a = rgba(20, 10, 1), b = rgba(5, 5, 2);
  // Counted first so that copies recorded before this sync do not enter the check.
  const size_t copies = fake_.copies.size();
  sync({a, b});
  EXPECT_EQ(res_.image_texture.width, 1024u);
  EXPECT_EQ(bound(2), atlas_view());
  // Binding 3 takes an RGBA video's view; with no such video it falls back to the atlas, so the
  // set has no empty binding.
  EXPECT_EQ(bound(3), atlas_view());
  const auto made = copies_since(copies);
  ASSERT_EQ(made.size(), 2u);
  // The last barrier returns the texture to shader reading, so the one before it leads into the
  // copies. A new texture has nothing to keep and starts from UNDEFINED.
  EXPECT_EQ(fake_.barriers[fake_.barriers.size() - 2].from, VK_IMAGE_LAYOUT_UNDEFINED);
  EXPECT_EQ(res_.lookup.at(a.id()), im::uv_rect({0, 0, 20, 10}, {1024, 1024}));

  const int work = fake_.device_work();
  // The order of the images is swapped as well: placement goes by id, so this must cause no device
  // work.
  sync({b, a});
  EXPECT_EQ(fake_.device_work(), work);

  // A new image uploads only itself, into the texture in use.
  const Bitmap c = rgba(7, 3, 3);
  sync({b, c, a});
  ASSERT_EQ(copies_since(copies).size(), 3u);
  EXPECT_EQ(fake_.copies.back().region.imageExtent.width, 7u);
  // The old layout must be the real one here, or the texels of the two images already uploaded
  // could be lost.
  EXPECT_EQ(fake_.barriers[fake_.barriers.size() - 2].from, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

// After a downscaled rebuild, every later upload has its placement's
// extent: the new version of the downscaled image, alone and when a new
// image makes the atlas grow.
TEST_F(ImageSyncTest, UploadsAfterADownscaledRebuildHaveThePlacementsExtent) {
  const Bitmap big = rgba(6000, 6, 1), small = rgba(8, 8, 2);
  sync({big, small});
  EXPECT_EQ(res_.image_texture.width, 4096u);
  EXPECT_EQ(res_.image_texture.height, 4u);
  // Halved: the 4 × 4 one first (tallest), then 3,000 × 3.
  EXPECT_EQ(res_.packer.placement(small.id()), (im::AtlasRect{0, 0, 4, 4}));
  EXPECT_EQ(res_.packer.placement(big.id()), (im::AtlasRect{6, 0, 3000, 3}));
  EXPECT_EQ(bound(2), atlas_view());

  // Finds each copy's placement by its offset, then compares extents. An upload at the bitmap's
  // own 6,000 x 6 would overrun the 3,000 x 3 rectangle reserved for it.
  auto expect_placement_extents = [&](size_t from, size_t count) {
    const auto made = copies_since(from);
    ASSERT_EQ(made.size(), count);
    for (const fake::Copy& c : made) {
      const auto& all = res_.packer.placements();
      const auto at = std::find_if(all.begin(), all.end(), [&](const auto& p) {
        return static_cast<int32_t>(p.second.x) == c.region.imageOffset.x &&
               static_cast<int32_t>(p.second.y) == c.region.imageOffset.y;
      });
      ASSERT_NE(at, all.end());
      EXPECT_EQ(c.region.imageExtent.width, at->second.width);
      EXPECT_EQ(c.region.imageExtent.height, at->second.height);
    }
  };
  const Bitmap newer = *big.next_version(6000, 6, xy_pattern(6000, 6, 9));
  size_t copies = fake_.copies.size();
  sync({newer, small});
  expect_placement_extents(copies, 1);
  EXPECT_EQ(fake_.copies.back().region.imageExtent.width, 3000u);

  // The packer continues below the rebuilt atlas at y = 4, so four more rows double the height
  // from 4 to 8.
  const Bitmap added = rgba(16, 4, 3);
  copies = fake_.copies.size();
  sync({newer, small, added});
  EXPECT_EQ(res_.image_texture.height, 8u);  // grown below the rebuilt atlas
  // Growing means a new texture, so all three images are copied again, the halved one still at its
  // halved size.
  expect_placement_extents(copies, 3);
  EXPECT_EQ(res_.lookup.size(), 3u);
}

TEST_F(ImageSyncTest, TheLargestNv12VideoGetsItsTexturesAndTheWarningComesOnce) {
  const Bitmap small = nv12(640, 480), large = nv12(1280, 720);
  testing::internal::CaptureStderr();
  sync({small, large});
  sync({small, large});
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string warning = "gfx: multiple NV12 videos in one scene \u2014 only the largest renders\n";
  EXPECT_LE(err.size(),
            warning.size());  // at most once (an earlier test of this process may have written it)
  // A return of false means the warning was already given in this process, which the syncs above
  // guarantee.
  EXPECT_FALSE(gfx::bitmap::warn_several_videos_once());

  ASSERT_TRUE(res_.video);
  EXPECT_EQ(res_.video->id, large.id());
  ASSERT_TRUE(res_.video->textures.nv12());
  const r::GpuTexture& luma = res_.video->textures.texture;
  const r::GpuTexture& chroma = *res_.video->textures.chroma;
  EXPECT_EQ(fake_.image_info[fake::id(luma.image)].format, VK_FORMAT_R8_UNORM);
  EXPECT_EQ(fake_.image_info[fake::id(chroma.image)].format, VK_FORMAT_R8G8_UNORM);
  // Chroma has half the video's size in each direction: 1280 / 2 by 720 / 2.
  EXPECT_EQ(chroma.width, 640u);
  EXPECT_EQ(chroma.height, 360u);
  EXPECT_EQ(bound(4), fake::id(luma.view));
  EXPECT_EQ(bound(5), fake::id(chroma.view));
  // The NV12 planes use bindings 4 and 5, which leaves binding 3, the one for RGBA video, on the
  // atlas.
  EXPECT_EQ(bound(3), atlas_view());
  // The small video is not drawn: nothing of it is in the atlas.
  EXPECT_TRUE(res_.lookup.empty());
}

TEST_F(ImageSyncTest, VideoFramesReuseTheirTexturesUntilTheSizeChanges) {
  const Bitmap v1 = rgba(32, 16, 1, true);
  sync({v1});
  ASSERT_TRUE(res_.video);
  const uint64_t image = fake::id(res_.video->textures.texture.image);
  EXPECT_EQ(bound(3), fake::id(res_.video->textures.texture.view));
  // The mirror of the NV12 case: an RGBA video takes binding 3 and the plane bindings fall back to
  // the atlas.
  EXPECT_EQ(bound(4), atlas_view());

  const Bitmap v2 = *v1.next_version(32, 16, xy_pattern(32, 16, 2));
  const size_t copies = fake_.copies.size();
  sync({v2});
  EXPECT_EQ(fake::id(res_.video->textures.texture.image), image);
  ASSERT_EQ(copies_since(copies).size(), 1u);
  EXPECT_EQ(fake_.copies.back().image, image);
  EXPECT_EQ(res_.video->version, v2.version());
  sync({v2});
  // The version is already the one uploaded, so the repeated sync adds no copy to the single one
  // made for v2.
  EXPECT_EQ(fake_.copies.size(), copies + 1);

  // A new size, then NV12, then no video at all.
  sync({*v2.next_version(64, 16, xy_pattern(64, 16, 3))});
  EXPECT_NE(fake::id(res_.video->textures.texture.image), image);
  sync({nv12(64, 32)});
  EXPECT_TRUE(res_.video->textures.nv12());
  // Changing from RGBA to NV12 must also take binding 3 off the released RGBA texture.
  EXPECT_EQ(bound(3), atlas_view());
  sync({rgba(4, 4)});
  EXPECT_FALSE(res_.video);
  for (uint32_t b = 3; b <= 5; ++b) EXPECT_EQ(bound(b), atlas_view()) << b;
}

TEST_F(ImageSyncTest, AGrownAtlasRebindsTheVideoBindingsThatNamedTheOldOne) {
  const Bitmap video = rgba(8, 8, 1, true);
  sync({video, rgba(1000, 1000, 2)});
  const uint64_t old_view = atlas_view();
  sync({video, rgba(1000, 1000, 2), rgba(1000, 1000, 3)});  // 2,048 × 2,048 now
  EXPECT_NE(atlas_view(), old_view);
  EXPECT_EQ(res_.image_texture.width, 2048u);
  // Bindings 4 and 5 stood on the old atlas view as a fallback, so they have to be rewritten along
  // with binding 2 when growth replaces the texture, even though the video did not change.
  EXPECT_EQ(bound(4), atlas_view());
  EXPECT_EQ(bound(5), atlas_view());
  EXPECT_EQ(bound(3), fake::id(res_.video->textures.texture.view));
}

TEST_F(ImageSyncTest, AFailingVideoTextureLeavesNoBindingOnTheReleasedOne) {
  // Puts a first video on binding 3, so there is a view that could be left behind.
  sync({rgba(8, 8, 1, true)});
  fake_.fail["vkCreateImage"] = VK_ERROR_OUT_OF_DEVICE_MEMORY;
  // Called directly because the sync helper expects success. The size differs from the first
  // video's, so its texture cannot be reused and a new image has to be created, which fails.
  auto done = r::sync_scene_images(res_, dev_, std::vector<Bitmap>{rgba(16, 16, 2, true)});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Failed to create image: A device memory allocation has failed");
  EXPECT_FALSE(res_.video);
  // The old video is gone by the time creation fails, so its bindings must be back on the atlas
  // even though the call returns an error.
  for (uint32_t b = 3; b <= 5; ++b) EXPECT_EQ(bound(b), atlas_view()) << b;
  fake_.fail.clear();
}

}  // namespace
