#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Picture.h"

namespace engine {

struct CameraInfo {
  std::string name;
  bool isFrontFacing = false;
};

// A running capture of one camera.
class CameraCapture {
 public:
  virtual ~CameraCapture() = default;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual bool isPlaying() const = 0;
  virtual const std::string& deviceName() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual int videoRotationAngle() const = 0;
  // The current frame as RGBA pixels; null when there is none yet.
  virtual PicturePtr GetPixels() const = 0;
  // The camera refused to run (no permission, busy, unplugged): no frame will come.
  virtual bool failed() const = 0;
  // The light beside the camera, where it has one; some cameras tell only once
  // they run. A capture that ends turns it off.
  virtual bool hasTorch() const { return false; }
  virtual bool torchOn() const { return false; }
  virtual void SetTorch(bool /*on*/) {}
};

class Cameras {
 public:
  virtual ~Cameras() = default;
  virtual std::vector<CameraInfo> devices() const = 0;
  virtual std::unique_ptr<CameraCapture> Open(const std::string& name, int requestedWidth,
                                              int requestedHeight) = 0;
};

// Cameras whose frames come from pictures (headless mode and tests).
class PictureCameras : public Cameras {
 public:
  void SetDevices(std::vector<CameraInfo> list) { list_ = std::move(list); }
  void SetFrame(const std::string& camera, PicturePtr frame, int rotation = 0);
  std::vector<CameraInfo> devices() const override { return list_; }
  std::unique_ptr<CameraCapture> Open(const std::string& name, int requestedWidth,
                                      int requestedHeight) override;

  struct Feed {
    PicturePtr frame;
    int rotation = 0;
    bool failed = false;
    bool hasTorch = false;
    bool torchOn = false;  // as the capture last set it
  };
  std::shared_ptr<Feed> FeedOf(const std::string& camera);

 private:
  std::vector<CameraInfo> list_;
  std::vector<std::pair<std::string, std::shared_ptr<Feed>>> feeds_;
};

}  // namespace engine
