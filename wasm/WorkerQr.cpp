#include <cstdlib>
#include <stdexcept>
#include <string>

#include "wasm/MediaBridge.h"
#include "wasm/Media.h"

namespace wasm {
using namespace engine;
namespace {

void CheckFrame(const Picture& rgba) {
  if (rgba.width <= 0 || rgba.height <= 0 ||
      rgba.rgba.size() != static_cast<std::size_t>(rgba.width) * static_cast<std::size_t>(rgba.height) * 4)
    throw std::invalid_argument("a frame whose pixels do not match its size");
}

// Hands frames to the page's QR worker and reads its answers in later frames. While
// the worker is busy the frames go by unread, so a frame never waits for a decode.
// The worker's decoder of this run counts the frames of its cycle: each frame goes
// to it whole, once.
class WorkerQrReader : public QrReader {
 public:
  WorkerQrReader() : run_(hunt_qr_open()) {}
  ~WorkerQrReader() override {
    if (job_ > 0) hunt_qr_forget(job_);
    hunt_qr_close(run_);
  }
  WorkerQrReader(const WorkerQrReader&) = delete;
  WorkerQrReader& operator=(const WorkerQrReader&) = delete;

  std::optional<std::string> NextFrame(const Picture& rgba) override { return Frame(rgba, false); }

  // The worker's fuller attempt; its answer comes with a later call, as NextFrame's do.
  std::optional<std::string> Thorough(const Picture& rgba) override { return Frame(rgba, true); }

  bool ThoroughPending() const override { return job_ > 0 && thoroughJob_; }

 private:
  std::optional<std::string> Frame(const Picture& rgba, bool thorough) {
    CheckFrame(rgba);
    if (job_ > 0) {
      char* text = nullptr;
      const int got = hunt_qr_take(job_, &text);
      if (got == 2) return std::nullopt;
      job_ = 0;
      std::string answer = text ? text : "";
      std::free(text);
      if (got == 1) return answer;
      if (got < 0) throw std::runtime_error(answer);
    }
    const int job = hunt_qr_post(run_, rgba.rgba.data(), rgba.width, rgba.height, thorough ? 1 : 0);
    if (job < 0) {
      char* text = nullptr;
      hunt_qr_take(0, &text);
      std::string why = text ? text : "the QR reader cannot start";
      std::free(text);
      throw std::runtime_error(why);
    }
    if (job == 0) return std::nullopt;
    job_ = job;
    thoroughJob_ = thorough;
    return std::nullopt;
  }

  int run_;
  int job_ = 0;
  bool thoroughJob_ = false;
};

class WorkerQrReaders : public QrReaders {
 public:
  std::unique_ptr<QrReader> Open() override { return std::make_unique<WorkerQrReader>(); }
};

}  // namespace

std::unique_ptr<QrReaders> MakeWebQrReaders() { return std::make_unique<WorkerQrReaders>(); }

}  // namespace wasm
