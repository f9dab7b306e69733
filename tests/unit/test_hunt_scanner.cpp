/*
 * Puts prepared frames, with and without QR codes, before scripted cameras and checks how the
 * scanner of GameScene reacts. The camera list and the first frame are set before Open, because
 * scanning begins with the scene's first frame. The message line tells the result of an attempt,
 * and _isScanned tells whether continuous scanning has stopped. Later frames are put in with Show
 * while the scene runs, and Frames or Advance lets the scanner see them.
 */
#include "screens/hunt/QRScannerScript.h"
#include "screens/hunt/RiddleTable.h"
#include "support/HuntFixture.h"

namespace {

using hunt_test::Frame;
using hunt_test::HuntFixture;

// Adds a player at level 2 and short ways to set up cameras. The devices and their frames belong
// to the fixture's camera set, so a test that loops must set them again for each case.
class Scanner : public HuntFixture {
 protected:
  void SetUp() override {
    HuntFixture::SetUp();
    // The level and the expected code are set as a pair: level 2 goes with _l2R12QR, and a correct
    // scan then leads to level 3.
    record().currentLevelSO = "2";
    record().rQRdata = hunt::RiddleTable::_l2R12QR;
  }
  // The frame is copied into a picture of its own, so callers may pass a temporary. Calling it
  // again for the same camera replaces what that camera sees.
  void Show(const std::string& camera, const engine::Picture& frame, int rotation = 0) {
    cameras().SetFrame(camera, std::make_shared<engine::Picture>(frame), rotation);
  }
  // The false marks a camera that does not face the player. The list is replaced as a whole, so no
  // device from an earlier case remains.
  void OneBackCamera(const engine::Picture& frame) {
    cameras().SetDevices({{"back", false}});
    Show("back", frame);
  }
  std::string Message() { return Text("QRScannerScript._textOut"); }
  hunt::QRScannerScript* scanner() { return Controller<hunt::QRScannerScript>(); }
};

TEST_F(Scanner, TheRiddlesCodeHeldUpFromTheStartIsReadInTheFirstFrame) {
  OneBackCamera(Frame(640, 480, hunt::RiddleTable::_l2R12QR));
  Open("GameScene");
  EXPECT_EQ(Message(), "Scan Correct");
  EXPECT_TRUE(scanner()->_isScanned);
  EXPECT_FALSE(Visible("QRScannerScript._scanBtn"));
  EXPECT_FALSE(Visible("QRScannerScript._exitBtn"));
  // The two steps bracket 0.3 seconds: at 0.28 the result is still shown, at 0.33 validation has
  // begun.
  Advance(0.28);
  EXPECT_EQ(Message(), "Scan Correct");
  Advance(0.05);
  EXPECT_EQ(Message(), "VALIDATING");
  Advance(1.0);
  EXPECT_EQ(Message(), "Level Completed Successfully...");
  // The success message stays for a while before the map opens, so time must pass before Settle
  // can finish the change of scene.
  Advance(3.0);
  Settle();
  EXPECT_EQ(SceneName(), "LevelMapScene");
  EXPECT_EQ(prefs().GetString("prefCurrentLevel"), "3");
}

TEST_F(Scanner, AnyOtherTextIsAWrongQrAndStopsScanning) {
  // The scanned text must equal the riddle's code byte for byte: neither case nor blanks are
  // forgiven. The binary payload is built with its length of 6, since without it the string would
  // end at the zero byte after "R12".
  const std::string payloads[] = {
      "r12_htz7j42t",                   // differs in case
      "R12_HTZ7J42T ",                  // a trailing blank
      hunt::RiddleTable::_l2R11QR,            // another riddle's code
      std::string("R12\0\xff\x01", 6),  // binary content
      std::string(600, 'R'),            // very long content
  };
  for (const std::string& payload : payloads) {
    // The trace is cut to 20 characters because one payload is 600 long.
    SCOPED_TRACE(payload.substr(0, 20));
    OneBackCamera(Frame(640, 480, payload, payload.size() > 100 ? 3 : 6));
    Open("GameScene");
    EXPECT_EQ(Message(), "Wrong QR\nPlease Rescan.");
    EXPECT_TRUE(Visible("QRScannerScript._scanBtn"));
    EXPECT_TRUE(Visible("QRScannerScript._exitBtn"));
    // Scanning has stopped: the right code now in view is not read by itself.
    Show("back", Frame(640, 480, hunt::RiddleTable::_l2R12QR));
    // The first test shows that a single frame is enough to read the code, so five frames without
    // a change prove that scanning has stopped.
    Frames(5);
    EXPECT_EQ(Message(), "Wrong QR\nPlease Rescan.");
  }
}

TEST_F(Scanner, TheScanButtonMakesOneAttemptOnTheCurrentFrame) {
  OneBackCamera(Frame(640, 480, "R12_HTZ7J42T "));
  Open("GameScene");
  ASSERT_EQ(Message(), "Wrong QR\nPlease Rescan.");
  Show("back", Frame(640, 480));
  // The press replaces the old "Wrong QR" message even though the frame now holds no code.
  Click("QRScannerScript.OnClickScan");
  EXPECT_EQ(Message(), "Scanning...");
  EXPECT_TRUE(scanner()->_isScanned) << "a press does not restart continuous scanning";
  Show("back", Frame(640, 480, hunt::RiddleTable::_l2R12QR, 5, 300, 200));
  // The right code is in view for three frames and must stay unread until the next press.
  Frames(3);
  EXPECT_EQ(Message(), "Scanning...");
  Click("QRScannerScript.OnClickScan");
  EXPECT_EQ(Message(), "Scan Correct");
}

TEST_F(Scanner, AFrameWithoutACodeKeepsScanningEveryFrame) {
  OneBackCamera(Frame(640, 480));
  Open("GameScene");
  EXPECT_EQ(Message(), "Scanning...");
  EXPECT_FALSE(scanner()->_isScanned);
  Frames(3);
  Show("back", Frame(640, 480, hunt::RiddleTable::_l2R12QR, 4, 500, 300));
  // Reading may take more than one frame, so the loop stops at the first new message and gives up
  // after ten frames. The check after it then fails with the message still at "Scanning...".
  for (int i = 0; i < 10 && Message() == "Scanning..."; ++i) Frames(1);
  EXPECT_EQ(Message(), "Scan Correct") << "read within a few frames of coming into view";
}

TEST_F(Scanner, AFrameThatCannotBeReadFailsTheScan) {
  engine::Picture broken;
  // At four bytes a pixel, 640 by 480 needs 1,228,800 bytes and only 100 are given. The scanner
  // has to notice this and report a failed scan.
  broken.width = 640;
  broken.height = 480;
  broken.rgba.assign(100, 0);  // fewer pixels than its size says
  OneBackCamera(broken);
  Open("GameScene");
  EXPECT_EQ(Message(), "Scan Failed!\nPlease Rescan.");
  EXPECT_TRUE(scanner()->_isScanned);
  // The press makes a new attempt on the same broken frame, so the failure message returns and
  // does not stay at "Scanning...".
  Click("QRScannerScript.OnClickScan");
  EXPECT_EQ(Message(), "Scan Failed!\nPlease Rescan.");
}

TEST_F(Scanner, TheLastBackCameraIsUsedAndThePreviewFollowsItsFrame) {
  cameras().SetDevices({{"front", true}, {"back-wide", false}, {"selfie", true}, {"back-main", false}});
  // The two cameras that must not be chosen hold the right code, so using either would show "Scan
  // Correct" in place of "Scanning...".
  Show("front", Frame(640, 480, hunt::RiddleTable::_l2R12QR));
  Show("back-wide", Frame(640, 480, hunt::RiddleTable::_l2R12QR));
  Show("back-main", Frame(480, 640), 90);
  Open("GameScene");
  EXPECT_EQ(Get<engine::RawImage>("QRScannerScript._rawImageBG")->texture(), "back-main");
  // The preview is turned by the negative of the frame's rotation: 90 becomes -90.
  EXPECT_FLOAT_EQ(Get<engine::RawImage>("QRScannerScript._rawImageBG")->rotation(), -90.0f);
  // The ratio is the frame's width over its height as delivered, 480 / 640 = 0.75. It is not
  // swapped for the quarter turn.
  EXPECT_FLOAT_EQ(Get<engine::AspectFitter>("QRScannerScript._aspectRatioFilter")->ratio(),
                  480.0f / 640.0f);
  EXPECT_EQ(Message(), "Scanning...");
}

TEST_F(Scanner, ACameraThatRefusesToRunIsNamedAndAFrameLaterIsStillRead) {
  cameras().SetDevices({{"back", false}});
  cameras().FeedOf("back")->failed = true;
  Open("GameScene");
  EXPECT_EQ(Message(), hunt::QRScannerScript::kCameraFailed);
  cameras().FeedOf("back")->failed = false;
  Show("back", Frame(640, 480, hunt::RiddleTable::_l2R12QR));
  // No button is pressed in between: a camera failure leaves continuous scanning on, so the next
  // readable frame is picked up.
  Frames(4);
  EXPECT_EQ(Message(), "Scan Correct");
}

TEST_F(Scanner, WithoutABackCameraThePlayerIsToldToTypeTheCode) {
  // Two ways to have no back camera: no device at all, or only a front one. The front camera holds
  // the right code, so reading it by mistake would show.
  for (const auto& list :
       {std::vector<engine::CameraInfo>{}, std::vector<engine::CameraInfo>{{"front", true}}}) {
    SCOPED_TRACE(list.size());
    cameras().SetDevices(list);
    Show("front", Frame(640, 480, hunt::RiddleTable::_l2R12QR));
    Open("GameScene");
    EXPECT_EQ(Message(), hunt::QRScannerScript::kNoBackCamera);
    EXPECT_EQ(Get<engine::RawImage>("QRScannerScript._rawImageBG")->texture(), "");
    Click("QRScannerScript.OnClickScan");
    EXPECT_EQ(Message(), hunt::QRScannerScript::kNoBackCamera);
    Click("QRScannerScript.ExitBack");
    Settle();
    EXPECT_EQ(SceneName(), "LevelMapScene");
    // Leaving by the exit button stores 1 here, the value that opening HomeScene sets back to 0.
    EXPECT_EQ(prefs().GetInt("fetchCL"), 1);
  }
}

TEST_F(Scanner, TheTorchButtonShowsOnlyWhereTheCameraHasALightAndTurnsItOnAndOff) {
  OneBackCamera(Frame(640, 480));
  Open("GameScene");
  EXPECT_FALSE(Visible("QRScannerScript._torchBtn")) << "no light, no button";

  // Some cameras tell they have a light only once they run.
  cameras().FeedOf("back")->hasTorch = true;
  Frames(1);
  ASSERT_TRUE(Visible("QRScannerScript._torchBtn"));
  // The caption names what the next press does, not the present state: kTorchOn while the light is
  // off, kTorchOff while it is on.
  EXPECT_EQ(Text("QRScannerScript._torchText"), hunt::QRScannerScript::kTorchOn);
  Click("QRScannerScript.ToggleTorch");
  EXPECT_TRUE(cameras().FeedOf("back")->torchOn);
  EXPECT_EQ(Text("QRScannerScript._torchText"), hunt::QRScannerScript::kTorchOff);
  EXPECT_EQ(Message(), "Scanning...") << "the light changes nothing else on the screen";
  EXPECT_FALSE(scanner()->_isScanned);

  // Still there once scanning has stopped, for the scan button's attempts in the dark.
  Show("back", Frame(640, 480, hunt::RiddleTable::_l2R11QR));
  Frames(4);
  ASSERT_EQ(Message(), "Wrong QR\nPlease Rescan.");
  EXPECT_TRUE(Visible("QRScannerScript._torchBtn"));
  Click("QRScannerScript.ToggleTorch");
  EXPECT_FALSE(cameras().FeedOf("back")->torchOn);
  EXPECT_EQ(Message(), "Wrong QR\nPlease Rescan.");

  // The light was just turned off, so this press turns it on again and gives the exit something to
  // put out.
  Click("QRScannerScript.ToggleTorch");
  Click("QRScannerScript.ExitBack");
  Settle();
  EXPECT_EQ(SceneName(), "LevelMapScene");
  EXPECT_FALSE(cameras().FeedOf("back")->torchOn) << "leaving the screen puts the light out";
}

TEST_F(Scanner, SetCamStartsScanningAgain) {
  OneBackCamera(Frame(640, 480, hunt::RiddleTable::_l2R11QR));
  Open("GameScene");
  ASSERT_EQ(Message(), "Wrong QR\nPlease Rescan.");
  Show("back", Frame(640, 480, hunt::RiddleTable::_l2R12QR));
  // Scanning had stopped at the wrong code. After SetCam the new frame is read without a press of
  // the scan button.
  Click("QRScannerScript.SetCam");
  Frames(1, 0);
  EXPECT_EQ(SceneName(), "GameScene");
  EXPECT_EQ(Message(), "Scan Correct");
}

TEST_F(Scanner, ARefusedReportGivesTheButtonsBackAndTooManyDisablesScan) {
  record().currentLevelSO = "4";
  record().rQRdata = "R19_TWR4K9QZ";
  service.SetApi("insertLevelData", 429, "{}");
  // Holding the reply keeps the report under way, so "VALIDATING" can be seen before Release lets
  // the 429 through.
  service.Hold(std::string(hunt_test::ScriptedService::kApi) + "insertLevelData");
  OneBackCamera(Frame(640, 480, "R19_TWR4K9QZ"));
  Open("GameScene");
  Advance(0.35);
  EXPECT_EQ(Message(), "VALIDATING");
  service.Release();
  Settle();
  EXPECT_EQ(Message(), "Too Many Tries,\n Try Again after 60 Seconds.");
  EXPECT_TRUE(Visible("QRScannerScript._scanBtn"));
  EXPECT_TRUE(Visible("QRScannerScript._exitBtn"));
  // After the first second of the countdown only the scan button is disabled. The exit button
  // keeps working, so the player is not held on this screen.
  Advance(1.0);
  EXPECT_FALSE(Get<engine::Button>("QRScannerScript._scanBtn")->interactable());
  EXPECT_TRUE(Get<engine::Button>("QRScannerScript._exitBtn")->interactable());

  service.SetApi("insertLevelData", 409, "{}");
  Open("GameScene");
  Advance(0.35);
  Settle();
  EXPECT_EQ(Message(), "Error Scanning... TRY AGAIN!");
  // A refused report must not move the player on: the level stays "4".
  EXPECT_EQ(record().currentLevelSO, "4");
}

}  // namespace
