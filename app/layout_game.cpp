/*
 * Lays out the scanning screen around one scanner controller. The builder stores the preview,
 * buttons, messages and panels in the controller's fields, and each button's callback runs a
 * method of that same controller. The full-screen preview is made first and the offline panel
 * after the controls, so the stacking follows the order of creation. The quit handler and scene
 * loader come last, above the rest.
 */
#include "app/Scenes.h"
#include "screens/hunt/QRScannerScript.h"

namespace app {

void BuildGameScene(Layout& ui) {
  auto* scanner = ui.scene.AddController<hunt::QRScannerScript>(ui.ctx);

  // The preview fills the screen behind the controls.
  scanner->_rawImageBG = ui.Add<engine::RawImage>("QRScannerScript._rawImageBG", nullptr, {0, 0, 390, 844});
  scanner->_aspectRatioFilter = ui.Add<engine::AspectFitter>("QRScannerScript._aspectRatioFilter",
                                                               scanner->_rawImageBG, {0, 0, 390, 844});
  // Its size is the camera resolution asked for; it is not drawn.
  scanner->_scanZone = ui.Panel("QRScannerScript._scanZone", nullptr, {0, 0, 640, 480}, "");

  ui.Text("", nullptr, Layout::Row(60, 40), "Scan the riddle's QR code", "title");
  scanner->_textOut = ui.Message("QRScannerScript._textOut", nullptr, Layout::Row(560, 70));
  scanner->_scanBtn = ui.Button("QRScannerScript._scanBtn", nullptr, {24, 650, 342, 52}, "Scan",
                                [scanner] { scanner->OnClickScan(); });
  ui.Alias("QRScannerScript.OnClickScan", scanner->_scanBtn);
  // The two lower buttons share the width of the scan button: 24 + 165 = 189, a gap of 12, then
  // 201 + 165 = 366, which is also 24 + 342.
  scanner->_exitBtn = ui.Button(
      "QRScannerScript._exitBtn", nullptr, {24, 714, 165, 52}, "Back to map",
      [scanner] { scanner->ExitBack(); }, "secondary");
  ui.Alias("QRScannerScript.ExitBack", scanner->_exitBtn);
  ui.Button(
      "QRScannerScript.SetCam", nullptr, {201, 714, 165, 52}, "Restart camera",
      [scanner] { scanner->SetCam(); }, "secondary");
  // The camera's light, for riddles hidden in the dark; hidden until the camera shows it has one.
  scanner->_torchBtn = ui.Button(
      "QRScannerScript._torchBtn", nullptr, {246, 112, 120, 52}, "", [scanner] { scanner->ToggleTorch(); },
      "secondary");
  ui.Alias("QRScannerScript.ToggleTorch", scanner->_torchBtn);
  // The torch button's own caption is left empty; this child text of the same size carries the
  // label and starts as kTorchOn.
  scanner->_torchText = ui.Text("QRScannerScript._torchText", scanner->_torchBtn, {0, 0, 120, 52},
                                hunt::QRScannerScript::kTorchOn, "body");
  scanner->_torchBtn->SetActive(false);

  scanner->_noIntPanel = ui.Panel("QRScannerScript._noIntPanel", nullptr, {0, 0, 390, 844}, "overlay", false);
  ui.Text("", scanner->_noIntPanel, Layout::Row(340, 60),
          "No internet connection.\nCheck your network and retry.", "message.error");
  ui.Button("QRScannerScript.RetryLogin", scanner->_noIntPanel, Layout::Row(420, 52), "Retry",
            [scanner] { scanner->RetryLogin(); });

  AddQuitHandler(ui);
  // The scanner's loader is set only in this last step, so nothing earlier in the build may rely
  // on it.
  scanner->_sceneLoader = AddSceneLoader(ui);
}

}  // namespace app
