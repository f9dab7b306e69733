/*
 * Tests cameras whose pictures are supplied by the test instead of by hardware. SetDevices names
 * the cameras, SetFrame puts a picture into one camera's feed, and a capture from Open reads that
 * feed while it plays. Captures of the same camera share the feed, including its torch state,
 * which FeedOf exposes directly.
 */
#include <gtest/gtest.h>

#include "engine/Camera.h"

using namespace engine;

namespace {

// Fills four bytes per pixel with the same shade, alpha included, so an 8x6 frame holds 192 bytes.
// The cast comes first so that the product is computed in size_t rather than int.
PicturePtr Frame(int w, int h, std::uint8_t shade) {
  auto p = std::make_shared<Picture>();
  p->width = w;
  p->height = h;
  p->rgba.assign(static_cast<std::size_t>(w) * h * 4, shade);
  return p;
}

}  // namespace

TEST(PictureCameras, ListsTheDevicesAsSet) {
  PictureCameras cams;
  EXPECT_TRUE(cams.devices().empty());
  cams.SetDevices({{"front", true}, {"back", false}});
  ASSERT_EQ(cams.devices().size(), 2u);
  EXPECT_EQ(cams.devices()[0].name, "front");
  EXPECT_TRUE(cams.devices()[0].isFrontFacing);
  EXPECT_FALSE(cams.devices()[1].isFrontFacing);
}

TEST(PictureCameras, CaptureOpenedBeforeAFrameSeesItLater) {
  PictureCameras cams;
  cams.SetDevices({{"back", false}});
  auto capture = cams.Open("back", 640, 480);
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->deviceName(), "back");
  capture->Play();
  EXPECT_TRUE(capture->isPlaying());
  EXPECT_EQ(capture->width(), 0);
  EXPECT_EQ(capture->height(), 0);
  EXPECT_EQ(capture->GetPixels(), nullptr);

  const auto first = Frame(640, 480, 10);
  cams.SetFrame("back", first, 90);
  // This compares pointers, so the capture must hand out the very picture that was set, not an
  // equal copy.
  EXPECT_EQ(capture->GetPixels(), first);
  EXPECT_EQ(capture->width(), 640);
  EXPECT_EQ(capture->height(), 480);
  EXPECT_EQ(capture->videoRotationAngle(), 90);

  const auto second = Frame(320, 240, 20);
  cams.SetFrame("back", second);
  EXPECT_EQ(capture->GetPixels(), second);
  EXPECT_EQ(capture->width(), 320);
  // Leaving out the angle means 0; the 90 given with the earlier frame does not carry over.
  EXPECT_EQ(capture->videoRotationAngle(), 0);
}

TEST(PictureCameras, FramesGoOnlyToTheirCameraAndOnlyWhilePlaying) {
  PictureCameras cams;
  cams.SetDevices({{"front", true}, {"back", false}});
  auto front = cams.Open("front", 100, 100);
  auto back = cams.Open("back", 100, 100);
  const auto frame = Frame(8, 6, 1);
  cams.SetFrame("back", frame);

  EXPECT_EQ(back->GetPixels(), nullptr);  // not started yet
  back->Play();
  front->Play();
  EXPECT_EQ(back->GetPixels(), frame);
  EXPECT_EQ(front->GetPixels(), nullptr);

  back->Stop();
  EXPECT_FALSE(back->isPlaying());
  cams.SetFrame("back", Frame(4, 4, 2));
  EXPECT_EQ(back->GetPixels(), frame);  // a stopped camera keeps its last frame
  EXPECT_EQ(back->width(), 8);

  auto again = cams.Open("back", 100, 100);  // a second capture of the same camera shares its feed
  again->Play();
  // The 4x4 frame was set while the first capture was stopped. The feed kept it, so a new capture
  // sees it at once.
  EXPECT_EQ(again->width(), 4);
}

TEST(PictureCameras, ATorchIsSetOnlyWhereTheCameraHasOneAndGoesOffWithTheCapture) {
  PictureCameras cams;
  cams.SetDevices({{"back", false}, {"front", true}});
  cams.FeedOf("back")->hasTorch = true;
  auto back = cams.Open("back", 640, 480);
  auto front = cams.Open("front", 640, 480);
  EXPECT_TRUE(back->hasTorch());
  EXPECT_FALSE(front->hasTorch());

  back->SetTorch(true);
  front->SetTorch(true);
  EXPECT_TRUE(back->torchOn());
  EXPECT_TRUE(cams.FeedOf("back")->torchOn);
  EXPECT_FALSE(front->torchOn());
  back->SetTorch(false);
  EXPECT_FALSE(back->torchOn());

  back->SetTorch(true);
  back.reset();
  EXPECT_FALSE(cams.FeedOf("back")->torchOn) << "a capture that ends turns its light off";
}
