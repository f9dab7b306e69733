/*
 * Checks how a resource name becomes a decoded RGBA picture: which names are accepted, where the
 * PNG is looked for, and when an earlier result is reused. The fixture points the shared asset
 * folder at a fresh temporary directory for each test and puts the old setting back afterwards.
 * Its tests write pictures with WritePng, mostly from the bytes of Pixels, and then load them by
 * name. The last test needs no folder for its JPEG, which it encodes and decodes in memory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "engine/Picture.h"
#include "engine/Resources.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// A 3x2 picture whose every pixel differs, so a decoding that swaps channels or rows shows.
std::vector<std::uint8_t> Pixels() {
  std::vector<std::uint8_t> px;
  for (int i = 0; i < 6; ++i) {
    // Pixel 0 is 10, 100, 200, 255 and pixel 5 is 15, 105, 205, 128, so the colour channels never
    // share a value and one alpha differs.
    px.push_back(static_cast<std::uint8_t>(10 + i));
    px.push_back(static_cast<std::uint8_t>(100 + i));
    px.push_back(static_cast<std::uint8_t>(200 + i));
    px.push_back(static_cast<std::uint8_t>(i == 5 ? 128 : 255));
  }
  return px;
}

void WritePng(const fs::path& file, const std::vector<std::uint8_t>& px, int w, int h) {
  fs::create_directories(file.parent_path());
  // The last argument is the row stride in bytes, so px must hold w * h * 4 bytes: 24 for a 3x2
  // picture.
  ASSERT_NE(stbi_write_png(file.c_str(), w, h, 4, px.data(), w * 4), 0) << file;
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = AssetDir();
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/assets-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Only the setting changes here; the folder itself appears when WritePng creates the parents
    // of its file.
    SetAssetDir((root_ / "assets").string());
  }
  void TearDown() override {
    SetAssetDir(saved_);
    fs::remove_all(root_);
  }

  std::string saved_;
  fs::path root_;
};

}  // namespace

TEST(ResourcePath, OnlyPlainNamesInsideTheAssetFolder) {
  const struct {
    const char* path;
    bool valid;
  } cases[] = {
      {"level1/L1L1R1", true},
      {"level3/L3L3R18", true},
      {"eye", true},
      {"a/b/c_d/E9", true},
      {"", false},
      {"/etc/passwd", false},
      {"../secret", false},
      {"level1/../x", false},
      {"level1/..", false},
      {"..", false},
      {".", false},
      {"level1//L1", false},
      {"level1/", false},
      {"level1/L1.png", false},
      {"level1\\L1", false},
      {"level 1/L1", false},
      {"level1/L1-2", false},
      {"lev\xC3\xA9l/x", false},
      {"~/x", false},
      {"level1/L1\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidResourcePath(c.path), c.valid) << '"' << c.path << '"';
  // The length of 11 keeps the NUL and the x after it; read as a C string, this would end at the
  // valid name level1/L1.
  EXPECT_FALSE(IsValidResourcePath(std::string("level1/L1\0x", 11)));
}

TEST_F(ResourcesTest, LoadsThePngUnderTheAssetFolderAsRgba) {
  WritePng(root_ / "assets" / "level1" / "L1L1R1.png", Pixels(), 3, 2);
  const PicturePtr pic = LoadResource("level1/L1L1R1");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->width, 3);
  EXPECT_EQ(pic->height, 2);
  EXPECT_EQ(pic->rgba, Pixels());
  EXPECT_EQ(LoadResource("level1/L1L1R1"), pic);  // decoded once
}

TEST_F(ResourcesTest, MissingOrRefusedPicturesAreNull) {
  WritePng(root_ / "secret.png", Pixels(), 3, 2);  // beside the asset folder, not in it
  WritePng(root_ / "assets" / "level1" / "x.png", Pixels(), 3, 2);
  // With .png added, this name and the next both lead to the existing secret.png, so null means
  // refused, not missing.
  EXPECT_EQ(LoadResource("../secret"), nullptr);
  EXPECT_EQ(LoadResource("level1/../../secret"), nullptr);
  EXPECT_EQ(LoadResource("level1/missing"), nullptr);
  EXPECT_EQ(LoadResource("level1/x.png"), nullptr);
  EXPECT_NE(LoadResource("level1/x"), nullptr);

  // A picture that appears later is found then.
  WritePng(root_ / "assets" / "level1" / "missing.png", Pixels(), 3, 2);
  EXPECT_NE(LoadResource("level1/missing"), nullptr);
}

TEST_F(ResourcesTest, AnotherAssetFolderForgetsThePicturesOfTheFirst) {
  WritePng(root_ / "assets" / "p.png", Pixels(), 3, 2);
  ASSERT_NE(LoadResource("p"), nullptr);
  // The folder "other" is never created, so a picture returned for p could only be a remembered
  // one.
  SetAssetDir((root_ / "other").string());
  EXPECT_EQ(AssetDir(), (root_ / "other").string());
  EXPECT_EQ(LoadResource("p"), nullptr);
}

TEST(Picture, DecodesJpegAndRefusesWhatIsNotAPicture) {
  const std::vector<std::uint8_t> px(16 * 8 * 3, 200);
  std::string jpeg;
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size);
      },
      &jpeg, 16, 8, 3, px.data(), 90);
  const PicturePtr pic = DecodePicture(jpeg);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->width, 16);
  EXPECT_EQ(pic->height, 8);
  EXPECT_EQ(pic->rgba.size(), 16u * 8 * 4);
  // JPEG carries no alpha, so the decoder has to fill in opaque.
  EXPECT_EQ(pic->rgba[3], 255);

  EXPECT_EQ(DecodePicture(""), nullptr);
  EXPECT_EQ(DecodePicture("<html>404 Not Found</html>"), nullptr);
  EXPECT_EQ(DecodePicture(jpeg.substr(0, 20)), nullptr);
  EXPECT_EQ(LoadPictureFile("/nonexistent/picture.png"), nullptr);
}
