#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "wasm/MediaBridge.h"
#include "wasm/Media.h"

namespace wasm {
using namespace engine;
namespace {

std::string TakeText(char* raw) {
  std::string text = raw ? raw : "";
  std::free(raw);
  return text;
}

// A camera of the browser. Frames are read from the video only when it has shown a
// new one; a failed camera says why once in the log and is tried again by the page.
class WebCapture : public CameraCapture {
 public:
  WebCapture(std::string name, int width, int height)
      : name_(std::move(name)), id_(hunt_camera_open(name_.c_str(), width, height)) {}
  ~WebCapture() override { hunt_camera_close(id_); }
  WebCapture(const WebCapture&) = delete;
  WebCapture& operator=(const WebCapture&) = delete;

  void Play() override {
    hunt_camera_play(id_);
    Poll();
  }
  void Stop() override {
    hunt_camera_stop(id_);
    Poll();
  }
  bool isPlaying() const override {
    Poll();
    return state_[0] == kPlaying;
  }
  const std::string& deviceName() const override { return name_; }
  int width() const override {
    Poll();
    return state_[1] > 0 ? state_[1] : (frame_ ? frame_->width : 0);
  }
  int height() const override {
    Poll();
    return state_[2] > 0 ? state_[2] : (frame_ ? frame_->height : 0);
  }
  // The browser turns the camera's picture upright itself.
  int videoRotationAngle() const override { return 0; }
  bool failed() const override {
    Poll();
    return state_[0] == kFailed;
  }
  bool hasTorch() const override {
    Poll();
    return state_[3] != 0;
  }
  bool torchOn() const override {
    Poll();
    return state_[4] != 0;
  }
  void SetTorch(bool on) override { hunt_camera_set_torch(id_, on ? 1 : 0); }

  PicturePtr GetPixels() const override {
    Poll();
    if (state_[0] == kFailed) {
      frame_.reset();
      return nullptr;
    }
    if (state_[0] != kPlaying) return frame_;
    // The last frame is refilled in place when nobody else holds it, its room kept
    // for the camera's full size: a frame may come at half size (see library_media.js),
    // and one of another size (the camera turned, the browser changed its resolution)
    // gets new room.
    const int w = state_[1], h = state_[2];
    if (w <= 0 || h <= 0) return frame_;
    const std::size_t full = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    std::shared_ptr<Picture> target;
    if (frame_ && frame_.use_count() == 1 && spare_ == frame_.get())
      target = std::const_pointer_cast<Picture>(frame_);
    if (!target || target->rgba.capacity() < full) {
      target = std::make_shared<Picture>();
      target->rgba.reserve(full);
    }
    target->rgba.resize(full);
    int size[2] = {0, 0};
    const int got = hunt_camera_frame(id_, target->rgba.data(), static_cast<int>(full), size);
    // The video's size moved on since the state was read: the next frame takes it.
    if (got != 1) {
      if (target.get() == spare_)
        target->rgba.resize(static_cast<std::size_t>(target->width) *
                            static_cast<std::size_t>(target->height) * 4);
      return frame_;
    }
    target->width = size[0];
    target->height = size[1];
    target->rgba.resize(static_cast<std::size_t>(size[0]) * static_cast<std::size_t>(size[1]) * 4);
    frame_ = target;
    spare_ = target.get();
    return frame_;
  }

 private:
  static constexpr int kPlaying = 1;
  static constexpr int kFailed = 2;

  void Poll() const {
    const int was = state_[0];
    hunt_camera_state(id_, state_);
    if (state_[0] == kFailed && was != kFailed)
      Log("Camera " + name_ + ": " + TakeText(hunt_camera_error(id_)));
    if (state_[0] == kPlaying && was == kFailed) Log("Camera " + name_ + ": running again");
  }

  std::string name_;
  int id_;
  mutable int state_[5] = {0, 0, 0, 0, 0};
  mutable PicturePtr frame_;
  mutable const Picture* spare_ = nullptr;
};

class WebCameras : public Cameras {
 public:
  // The browser lists its cameras only later: asked now, they are known by the time a screen needs them.
  WebCameras() { std::free(hunt_camera_devices()); }
  std::vector<CameraInfo> devices() const override {
    const auto list = nlohmann::json::parse(TakeText(hunt_camera_devices()), nullptr, false);
    std::vector<CameraInfo> out;
    if (!list.is_array()) return out;
    for (const auto& d : list) {
      if (!d.is_object() || !d.contains("name") || !d["name"].is_string()) continue;
      out.push_back({d["name"].get<std::string>(), d.value("front", false)});
    }
    return out;
  }
  std::unique_ptr<CameraCapture> Open(const std::string& name, int requestedWidth,
                                      int requestedHeight) override {
    return std::make_unique<WebCapture>(name, requestedWidth, requestedHeight);
  }
};

}  // namespace

std::unique_ptr<Cameras> MakeWebCameras() { return std::make_unique<WebCameras>(); }

}  // namespace wasm
