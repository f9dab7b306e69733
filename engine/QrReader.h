#pragma once
// Reads QR codes from camera frames, for the scanner screen.
#include <memory>
#include <optional>
#include <string>

#include "engine/Picture.h"

namespace engine {

// One scanning run: it may keep state from frame to frame.
class QrReader {
 public:
  virtual ~QrReader() = default;
  // One frame of continuous scanning; nullopt when no code is read. Throws for a
  // frame that cannot be read (empty, or pixels that do not match its size).
  virtual std::optional<std::string> NextFrame(const Picture& rgba) = 0;
  // One thorough attempt on a single frame; throws as NextFrame does.
  virtual std::optional<std::string> Thorough(const Picture& rgba) = 0;
  // A thorough attempt whose answer comes with a later call (readers that decode
  // elsewhere); those that answer at once never have one.
  virtual bool ThoroughPending() const { return false; }
};

class QrReaders {
 public:
  virtual ~QrReaders() = default;
  virtual std::unique_ptr<QrReader> Open() = 0;
};

}  // namespace engine
