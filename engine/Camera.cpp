/*
 * Serves camera captures whose frames are handed in by the program instead of coming from
 * hardware. Each camera name has one feed with its frame, rotation, failure and torch state, and
 * every capture opened on that name shares it. A frame given to SetFrame therefore shows at once
 * in a capture that is already playing.
 */
#include "engine/Camera.h"

namespace engine {
namespace {

// Delivers its feed's frames while playing; a stopped capture keeps showing its last frame.
class PictureCapture : public CameraCapture {
 public:
  PictureCapture(std::string name, std::shared_ptr<PictureCameras::Feed> feed)
      : name_(std::move(name)), feed_(std::move(feed)) {}
  ~PictureCapture() override { feed_->torchOn = false; }
  PictureCapture(const PictureCapture&) = delete;
  PictureCapture& operator=(const PictureCapture&) = delete;

  void Play() override { playing_ = true; }
  void Stop() override {
    // Taken only while playing, so a second Stop keeps the picture held by the first.
    if (playing_) held_ = feed_->frame;
    playing_ = false;
  }
  bool isPlaying() const override { return playing_; }
  const std::string& deviceName() const override { return name_; }
  int width() const override { return Current() ? Current()->width : 0; }
  int height() const override { return Current() ? Current()->height : 0; }
  int videoRotationAngle() const override { return feed_->rotation; }
  PicturePtr GetPixels() const override { return Current(); }
  bool failed() const override { return feed_->failed; }
  bool hasTorch() const override { return feed_->hasTorch; }
  bool torchOn() const override { return feed_->torchOn; }
  void SetTorch(bool on) override {
    if (feed_->hasTorch) feed_->torchOn = on;
  }

 private:
  // held_ stays null until a Stop that follows a Play: a capture never played has size 0 even if
  // its feed has a frame.
  const PicturePtr& Current() const { return playing_ ? feed_->frame : held_; }

  std::string name_;
  std::shared_ptr<PictureCameras::Feed> feed_;
  bool playing_ = false;
  PicturePtr held_;
};

}  // namespace

// Finds or creates the feed, so it may be set up before or after Open. Growing the vector moves
// only the pointers; the feeds stay where they are.
std::shared_ptr<PictureCameras::Feed> PictureCameras::FeedOf(const std::string& camera) {
  for (auto& [name, feed] : feeds_) {
    if (name == camera) return feed;
  }
  return feeds_.emplace_back(camera, std::make_shared<Feed>()).second;
}

void PictureCameras::SetFrame(const std::string& camera, PicturePtr frame, int rotation) {
  auto feed = FeedOf(camera);
  feed->frame = std::move(frame);
  feed->rotation = rotation;
}

std::unique_ptr<CameraCapture> PictureCameras::Open(const std::string& name, int /*requestedWidth*/,
                                                    int /*requestedHeight*/) {
  return std::make_unique<PictureCapture>(name, FeedOf(name));
}

}  // namespace engine
