#pragma once
// The device's cameras through Qt Multimedia.
#include <QImage>
#include <map>
#include <memory>
#include <string>

#include "engine/Camera.h"

namespace window {

// What the view draws in a camera preview: the newest frame of a camera by name.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Null when the camera has no frame (or is not open).
  virtual QImage Frame(const std::string& camera) = 0;
};

struct CameraFeed;

class QtCameras : public engine::Cameras, public FrameSource {
 public:
  QtCameras();
  ~QtCameras() override;
  std::vector<engine::CameraInfo> devices() const override;
  std::unique_ptr<engine::CameraCapture> Open(const std::string& name, int requestedWidth,
                                                int requestedHeight) override;
  QImage Frame(const std::string& camera) override;

 private:
  // Open captures by camera name; a capture that ends leaves only an expired entry.
  std::map<std::string, std::weak_ptr<CameraFeed>> feeds_;
};

// The preview of picture cameras (automation runs show the test's pictures).
class PictureFrames : public FrameSource {
 public:
  explicit PictureFrames(engine::PictureCameras& cams) : cams_(cams) {}
  QImage Frame(const std::string& camera) override;

 private:
  engine::PictureCameras& cams_;
  engine::PicturePtr last_;
  QImage lastImage_;
};

// A decoded RGBA picture as an image sharing nothing with it.
QImage ToImage(const engine::Picture& pic);

}  // namespace window
