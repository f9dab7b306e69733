#include "screens/hunt/QRScannerScript.h"

#include <exception>
#include <stdexcept>

namespace hunt {

QRScannerScript::QRScannerScript(engine::Scene& s, core::AppContext& ctx) : AnswerSubmission(s, ctx) {
  Method("UpdateLevel", [this] { UpdateLevel(); });
}

void QRScannerScript::Start() {
  baseUrl = userSO->baseUrl;
  qrData = userSO->rQRdata;
  _isScanned = false;
  SetUpCamera();
}

void QRScannerScript::Update() {
  ShowTorch();
  // A press's attempt that answers later is asked for again until it does.
  if (!_isScanned || (_decoder && _decoder->ThoroughPending())) UpdateCameraRender();
}

void QRScannerScript::ShowTorch() {
  const bool has = _cameraTexture && _cameraTexture->hasTorch();
  if (_torchBtn) _torchBtn->SetActive(has);
  if (has && _torchText) _torchText->SetText(_cameraTexture->torchOn() ? kTorchOff : kTorchOn);
}

void QRScannerScript::ToggleTorch() {
  if (!_cameraTexture || !_cameraTexture->hasTorch()) return;
  _cameraTexture->SetTorch(!_cameraTexture->torchOn());
  ShowTorch();
}

void QRScannerScript::SetUpCamera() {
  const auto cameras = rt().cameras().devices();
  const int width = _scanZone ? static_cast<int>(_scanZone->rect.w) : 640;
  const int height = _scanZone ? static_cast<int>(_scanZone->rect.h) : 480;
  // The last back camera in the list wins.
  for (const auto& camera : cameras) {
    if (camera.isFrontFacing) continue;
    _cameraTexture = rt().cameras().Open(camera.name, width, height);
  }
  if (!_cameraTexture) {
    _isCamAvailable = false;
    if (_textOut) _textOut->SetText(kNoBackCamera);
    return;
  }
  if (_rawImageBG) _rawImageBG->SetTexture(_cameraTexture->deviceName());
  _isCamAvailable = true;
  _cameraTexture->Play();
  ShowTorch();
}

void QRScannerScript::UpdateCameraRender() {
  if (!_isCamAvailable) return;
  const int w = _cameraTexture->width();
  const int h = _cameraTexture->height();
  // No frame yet while the camera starts: there is no ratio to keep.
  if (_aspectRatioFilter && w > 0 && h > 0)
    _aspectRatioFilter->SetRatio(static_cast<float>(w) / static_cast<float>(h));
  if (_rawImageBG) _rawImageBG->SetRotation(-static_cast<float>(_cameraTexture->videoRotationAngle()));
  Scan();
}

void QRScannerScript::Scan() { ScanFrame(false); }

void QRScannerScript::ScanFrame(bool single) {
  if (!_cameraTexture) {
    // Nothing to read from: say why rather than asking for a rescan.
    _isScanned = true;
    if (_textOut) _textOut->SetText(kNoBackCamera);
    return;
  }
  std::optional<std::string> decoded;
  try {
    engine::PicturePtr frame = _cameraTexture->GetPixels();
    if (!frame && _cameraTexture->failed()) {
      // Keeps looking, so a camera that comes back is read, but says why nothing shows.
      if (_textOut) _textOut->SetText(kCameraFailed);
      return;
    }
    // A camera that has not delivered its first frame yet shows nothing to read.
    if (frame) {
      if (!_decoder) _decoder = rt().qr().Open();
      decoded = single ? _decoder->Thorough(*frame) : _decoder->NextFrame(*frame);
    }
  } catch (const std::exception&) {
    _isScanned = true;
    if (_textOut) _textOut->SetText("Scan Failed!\nPlease Rescan.");
    return;
  }
  if (!decoded) {
    if (_textOut) _textOut->SetText("Scanning...");
    return;
  }
  _isScanned = true;
  // With no payload expected for the riddle, no code is its code.
  if (!qrData.empty() && *decoded == qrData) {
    if (_textOut) _textOut->SetText("Scan Correct");
    if (_scanBtn) _scanBtn->SetActive(false);
    if (_exitBtn) _exitBtn->SetActive(false);
    Invoke("UpdateLevel", 0.3f);
  } else {
    if (_textOut) _textOut->SetText("Wrong QR\nPlease Rescan.");
  }
}

void QRScannerScript::OnClickScan() { ScanFrame(true); }

void QRScannerScript::SetCam() { rt().LoadSceneNow(scene().buildIndex()); }

}  // namespace hunt
