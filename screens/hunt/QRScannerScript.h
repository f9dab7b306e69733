#pragma once
// The QR answer screen: the back camera's picture, one decode per frame until a
// code is read, and the level report when it is the riddle's code.
#include <memory>
#include <string>

#include "screens/hunt/AnswerSubmission.h"
#include "engine/Camera.h"
#include "engine/QrReader.h"

namespace hunt {

class QRScannerScript : public AnswerSubmission {
 public:
  QRScannerScript(engine::Scene& s, core::AppContext& ctx);
  const char* ClassName() const override { return "QRScannerScript"; }
  void Start() override;
  void Update() override;

  void SetUpCamera();
  void UpdateCameraRender();
  void Scan();
  void OnClickScan();
  void SetCam();
  // The torch button: the camera's light on or off. Shown only while the camera has one.
  void ToggleTorch();

  engine::RawImage* _rawImageBG = nullptr;
  engine::AspectFitter* _aspectRatioFilter = nullptr;
  engine::Element* _scanZone = nullptr;
  engine::Label* _textOut = nullptr;
  engine::Button* _scanBtn = nullptr;
  engine::Button* _exitBtn = nullptr;
  engine::Button* _torchBtn = nullptr;
  engine::Label* _torchText = nullptr;

  std::unique_ptr<engine::CameraCapture> _cameraTexture;
  bool _isCamAvailable = false;
  bool _isScanned = false;
  std::string qrData;

  std::unique_ptr<engine::QrReader> _decoder;  // opened with the first frame

  // Shown when the phone has no camera facing away from the player.
  static constexpr const char* kNoBackCamera =
      "This phone has no back camera.\nGo back to the map and type the riddle's code.";
  static constexpr const char* kCameraFailed =
      "The camera could not be started.\nGo back to the map and type the riddle's code.";
  static constexpr const char* kTorchOn = "Torch on";
  static constexpr const char* kTorchOff = "Torch off";

 protected:
  // One attempt on the current frame; `single` for the scan button's attempts.
  void ScanFrame(bool single);
  // The torch button follows the camera: whether it has a light, and whether it is on.
  void ShowTorch();
  ScreenParts Parts() const override {
    return {_textOut, _scanBtn, _exitBtn, "Error Scanning... TRY AGAIN!", false};
  }
};

}  // namespace hunt
