/*
 * Runs the device's cameras through Qt Multimedia and serves their newest frame both to the
 * engine, as pixels, and to the view, as a preview image. Opening a camera makes one CameraFeed,
 * which the capture owns and QtCameras knows only by a weak pointer, so the preview ends with the
 * capture. The video sink stores each arriving frame and raises a serial; conversion to RGBA waits
 * until a reader asks and happens once per serial. PictureFrames offers the same preview interface
 * for in-memory pictures, caching the last one converted.
 */
#include "window/QtCameras.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <cstdlib>
#include <cstring>

#include "engine/Log.h"

namespace window {

// The newest frame of one running capture, converted to RGBA only when asked for.
struct CameraFeed {
  QVideoFrame frame;
  // Raised with each frame stored. The cached image and pixels note the serial they were made
  // from, and a difference means they are stale.
  std::uint64_t serial = 0;
  std::uint64_t convertedSerial = 0;
  QImage image;  // RGBA8888 of `convertedSerial`
  engine::PicturePtr pixels;
  std::uint64_t pixelsSerial = 0;

  // With `serial` 7 and `convertedSerial` 6 this converts and notes 7; a second call returns the
  // cached image. An invalid frame yields a null image, which is cached the same way.
  const QImage& Image() {
    if (convertedSerial != serial) {
      image = frame.isValid() ? frame.toImage().convertToFormat(QImage::Format_RGBA8888) : QImage();
      convertedSerial = serial;
    }
    return image;
  }
};

QImage ToImage(const engine::Picture& pic) {
  // A buffer shorter than width * height * 4 bytes gives a null image, because QImage would read
  // past its end.
  if (pic.Empty() || pic.rgba.size() < static_cast<size_t>(pic.width) * pic.height * 4) return {};
  // This image only borrows the picture's bytes; the deep copy below lets the result outlive the
  // picture.
  QImage view(pic.rgba.data(), pic.width, pic.height, pic.width * 4, QImage::Format_RGBA8888);
  return view.copy();
}

namespace {

// Devices are matched by their description, and the first match wins when two share one. No match
// gives a null device.
QCameraDevice DeviceNamed(const std::string& name) {
  for (const auto& d : QMediaDevices::videoInputs())
    if (d.description().toStdString() == name) return d;
  return {};
}

// The format whose size is nearest the request, preferring higher frame rates.
QCameraFormat NearestFormat(const QCameraDevice& device, int w, int h) {
  QCameraFormat best;
  long bestScore = -1;
  for (const auto& f : device.videoFormats()) {
    const QSize s = f.resolution();
    long score = std::labs(static_cast<long>(s.width()) - w) + std::labs(static_cast<long>(s.height()) - h);
    score = score * 100 - static_cast<long>(f.maxFrameRate());
    if (bestScore < 0 || score < bestScore) {
      best = f;
      bestScore = score;
    }
  }
  return best;
}

class QtCapture : public engine::CameraCapture {
 public:
  QtCapture(const QCameraDevice& device, std::string name, int w, int h, std::shared_ptr<CameraFeed> feed)
      : name_(std::move(name)), feed_(std::move(feed)), valid_(!device.isNull()), camera_(device) {
    // Without a positive size in both directions the camera keeps its default format.
    if (w > 0 && h > 0) {
      QCameraFormat format = NearestFormat(device, w, h);
      if (!format.isNull()) camera_.setCameraFormat(format);
    }
    session_.setCamera(&camera_);
    session_.setVideoSink(&sink_);
    // The handler holds the feed weakly, so the capture stays its only lasting owner and QtCameras
    // can tell from the expired entry that the capture has ended.
    std::weak_ptr<CameraFeed> weak = feed_;
    QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &sink_, [weak](const QVideoFrame& frame) {
      if (auto f = weak.lock()) {
        f->frame = frame;
        ++f->serial;
      }
    });
    QObject::connect(&camera_, &QCamera::errorOccurred, &camera_, [this](QCamera::Error, const QString& why) {
      // Nothing clears this flag, so a capture that once reported an error counts as failed even
      // if it is played again.
      failed_ = true;
      engine::Log("Camera " + name_ + ": " + why.toStdString());
    });
  }
  ~QtCapture() override {
    if (torchOn()) camera_.setTorchMode(QCamera::TorchOff);
    camera_.stop();
  }

  void Play() override {
    if (valid_) camera_.start();
  }
  void Stop() override { camera_.stop(); }
  bool isPlaying() const override { return camera_.isActive(); }
  bool failed() const override { return failed_ || !valid_; }
  // Known once the camera runs, on some platforms.
  bool hasTorch() const override { return valid_ && camera_.isTorchModeSupported(QCamera::TorchOn); }
  bool torchOn() const override { return camera_.torchMode() == QCamera::TorchOn; }
  void SetTorch(bool on) override {
    if (hasTorch()) camera_.setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
  }
  const std::string& deviceName() const override { return name_; }
  // Zero until the first valid frame has arrived, whatever size was requested.
  int width() const override { return feed_->frame.isValid() ? feed_->frame.width() : 0; }
  int height() const override { return feed_->frame.isValid() ? feed_->frame.height() : 0; }
  int videoRotationAngle() const override {
    return feed_->frame.isValid() ? static_cast<int>(feed_->frame.rotationAngle()) : 0;
  }
  // Calls between two frames return the same picture, so an unchanged pointer means an unchanged
  // frame. A new frame gets a newly allocated picture, which leaves the ones already handed out
  // untouched.
  engine::PicturePtr GetPixels() const override {
    CameraFeed& f = *feed_;
    if (!f.frame.isValid()) return nullptr;
    if (f.pixels && f.pixelsSerial == f.serial) return f.pixels;
    const QImage& img = f.Image();
    if (img.isNull()) return nullptr;
    auto pic = std::make_shared<engine::Picture>();
    pic->width = img.width();
    pic->height = img.height();
    pic->rgba.resize(static_cast<size_t>(pic->width) * pic->height * 4);
    for (int y = 0; y < pic->height; ++y)
      std::memcpy(pic->rgba.data() + static_cast<size_t>(y) * pic->width * 4, img.constScanLine(y),
                  static_cast<size_t>(pic->width) * 4);
    f.pixels = std::move(pic);
    f.pixelsSerial = f.serial;
    return f.pixels;
  }

 private:
  std::string name_;
  std::shared_ptr<CameraFeed> feed_;
  bool valid_;  // an unknown name opens nothing rather than some other camera
  bool failed_ = false;
  QCamera camera_;
  QMediaCaptureSession session_;
  QVideoSink sink_;
};

}  // namespace

QtCameras::QtCameras() = default;
QtCameras::~QtCameras() = default;

std::vector<engine::CameraInfo> QtCameras::devices() const {
  std::vector<engine::CameraInfo> list;
  for (const auto& d : QMediaDevices::videoInputs())
    list.push_back({d.description().toStdString(), d.position() == QCameraDevice::FrontFace});
  return list;
}

std::unique_ptr<engine::CameraCapture> QtCameras::Open(const std::string& name, int requestedWidth,
                                                         int requestedHeight) {
  QCameraDevice device = DeviceNamed(name);
  if (device.isNull()) engine::Log("Camera " + name + ": no such device");
  auto feed = std::make_shared<CameraFeed>();
  // Opening a name again replaces its entry, so the preview follows the newest capture. The entry
  // must be made before `feed` is moved into the capture below.
  feeds_[name] = feed;
  // An unknown name still returns a capture, never null; its failed() is true from the start.
  return std::make_unique<QtCapture>(device, name, requestedWidth, requestedHeight, std::move(feed));
}

QImage QtCameras::Frame(const std::string& camera) {
  auto it = feeds_.find(camera);
  if (it == feeds_.end()) return {};
  auto feed = it->second.lock();
  if (!feed) {
    // The capture is gone, so its leftover entry is dropped on this first lookup.
    feeds_.erase(it);
    return {};
  }
  return feed->Image();
}

QImage PictureFrames::Frame(const std::string& camera) {
  auto pic = cams_.FeedOf(camera)->frame;
  if (!pic) return {};
  // Comparing pointers is enough: `last_` keeps the converted picture alive, so a new picture
  // cannot turn up at the same address.
  if (pic != last_) {
    last_ = pic;
    lastImage_ = ToImage(*pic);
  }
  return lastImage_;
}

}  // namespace window
