#include <string>

#include "app/Scenes.h"
#include "screens/hunt/HuntText.h"
#include "screens/hunt/InputCodeScript.h"
#include "screens/hunt/LevelManagerScript.h"

namespace app {

namespace {

// The path of the hunt across the map, bottom to top: level 1 first. The top band of the
// map is left free for the finish text and the marker that moves onto it.
constexpr engine::Rect kPointRects[hunt::LevelManagerScript::kLevelCount] = {
    {60, 584, 44, 44},  {170, 556, 44, 44}, {280, 518, 44, 44}, {200, 472, 44, 44}, {90, 436, 44, 44},
    {150, 384, 44, 44}, {270, 352, 44, 44}, {290, 292, 44, 44}, {170, 262, 44, 44}, {70, 218, 44, 44},
};

// The code entry is a sheet over the map, opened by the map's code button.
hunt::InputCodeScript* AddCodeEntry(Layout& ui, hunt::LevelManagerScript* map) {
  auto* entry = ui.scene.AddController<hunt::InputCodeScript>(ui.ctx);
  auto* sheet = ui.Panel("", nullptr, {0, 0, 390, 844}, "sheet", false);
  entry->host = sheet;  // the screen becomes active when the sheet opens

  auto* heading = ui.Text("", sheet, Layout::Row(120, 40), "Type the code", "title");
  ui.Text("", sheet, Layout::Row(164, 48), "Enter the code printed at the riddle's place.", "body");
  entry->_inputCodeText = ui.Input("InputCodeScript._inputCodeText", sheet, Layout::Row(228, 52), "Code");
  Layout::Names(entry->_inputCodeText, {heading});
  // Codes are capitals and digits: the keyboard opens in capitals, the text stays as typed.
  entry->_inputCodeText->keyboard = engine::KeyboardHint::Capitals;
  sheet->focus = entry->_inputCodeText;
  entry->_errorText = ui.Message("InputCodeScript._errorText", sheet, Layout::Row(292, 60));
  entry->_submitBtn = ui.Button("InputCodeScript._submitBtn", sheet, Layout::Row(368, 52), "Submit",
                                [entry] { entry->InputCode(); });
  ui.Alias("InputCodeScript.InputCode", entry->_submitBtn);
  Layout::Form({entry->_inputCodeText}, entry->_submitBtn);
  entry->_backBtn = ui.Button(
      "InputCodeScript._backBtn", sheet, Layout::Row(432, 52), "Back to map", [entry] { entry->ExitBack(); },
      "secondary");
  ui.Alias("InputCodeScript.ExitBack", entry->_backBtn);

  map->_codeBtn->onClick = [sheet] { sheet->SetActive(true); };
  return entry;
}

}  // namespace

void BuildLevelMapScene(Layout& ui) {
  auto* map = ui.scene.AddController<hunt::LevelManagerScript>(ui.ctx);

  ui.Text("", nullptr, {24, 20, 200, 24}, "Team", "caption");
  map->_teamNameText = ui.Text("LevelManagerScript._teamNameText", nullptr, {24, 44, 240, 36}, "", "title");
  map->_teamNameText->role = engine::Role::Heading;
  ui.Text("", nullptr, {276, 20, 90, 24}, "Level", "caption");
  map->_currentLevelText =
      ui.Text("LevelManagerScript._currentLevelText", nullptr, {276, 44, 90, 36}, "", "title");

  auto* mapArea = ui.Panel("", nullptr, {0, 96, 390, 540}, "panel");
  map->_huntCompleteText =
      ui.Text("LevelManagerScript._huntCompleteText", mapArea, {40, 44, 310, 44}, "Hunt Complete!", "title");
  map->_huntCompleteText->SetActive(false);
  for (int i = 0; i < hunt::LevelManagerScript::kLevelCount; ++i) {
    engine::Rect r = kPointRects[i];
    r.y -= 96;
    auto* point =
        ui.Picture("LevelManagerScript._levelPoints[" + std::to_string(i) + "]", mapArea, r, "icon");
    point->SetColor(engine::kWhite);
    ui.Text("", point, {0, 10, 44, 24}, std::to_string(i + 1), "marker");
    map->_levelPoints.push_back(point);
    // Read out as the map shows it: finished points are green, the marker stands on the current one.
    point->describe = [map, point, level = "Level " + std::to_string(i + 1)] {
      if (map->_currentPoint && map->_currentPoint->parent() == point) return level + ", current";
      return level + (point->color() == engine::kGreen ? ", done" : ", to come");
    };
  }
  // The marker sits above whichever point it is moved under.
  auto* marker =
      ui.Picture("LevelManagerScript._currentPoint", map->_levelPoints[0], {6, -34, 32, 32}, "icon");
  marker->SetPicture("ui/marker", nullptr);
  marker->SetColor(engine::kRed);
  map->_currentPoint = marker;
  map->_xComplete = ui.Picture("LevelManagerScript._xComplete", mapArea, {150, 120, 90, 90});
  map->_xComplete->SetActive(false);

  ui.Button("LevelManagerScript.HuntRiddle", nullptr, {24, 650, 342, 52}, "Show Riddle",
            [map] { map->HuntRiddle(); });
  map->_refreshBtn = ui.Button(
      "LevelManagerScript._refreshBtn", nullptr, {24, 714, 342, 52}, "Refresh Level",
      [map] { map->RefreshLevel(); }, "secondary");
  ui.Alias("LevelManagerScript.RefreshLevel", map->_refreshBtn);
  map->_scanBtn = ui.Button(
      "LevelManagerScript._scanBtn", nullptr, {24, 714, 165, 52}, "Scan QR", [map] { map->ScanCode(); },
      "secondary");
  ui.Alias("LevelManagerScript.ScanCode", map->_scanBtn);
  map->_codeBtn =
      ui.Button("LevelManagerScript._codeBtn", nullptr, {201, 714, 165, 52}, "Type Code", {}, "secondary");

  map->_riddlePanel = ui.Panel("LevelManagerScript._riddlePanel", nullptr, {16, 96, 358, 540}, "card", false);
  map->_riddleImage = ui.Picture("LevelManagerScript._riddleImage", map->_riddlePanel, {9, 9, 340, 460});
  // The riddle's words, where the service sent them (from level 4 on); else the level's name.
  map->_riddleImage->describe = [&u = ui.ctx.userSO] {
    const bool served = hunt::ParseDecimal(u.currentLevelSO).value_or(0) >= 4;
    return served && !u.rQuestion.empty() ? u.rQuestion : "Riddle of level " + u.currentLevelSO;
  };
  auto* riddlePanel = map->_riddlePanel;
  ui.Button(
      "", riddlePanel, {9, 478, 340, 48}, "Close", [riddlePanel] { riddlePanel->SetActive(false); }, "link");

  map->_congoPanel = ui.Panel("LevelManagerScript._congoPanel", nullptr, {0, 0, 390, 844}, "overlay", false);
  ui.Text("", map->_congoPanel, Layout::Row(300, 50), "Congratulations!", "title");
  ui.Text("", map->_congoPanel, Layout::Row(356, 80), "Your team has solved all ten riddles of the hunt.",
          "body");
  auto* congo = map->_congoPanel;
  ui.Button(
      "", congo, Layout::Row(460, 52), "Close", [congo] { congo->SetActive(false); }, "secondary");

  map->_riddleDownloadPanel =
      ui.Panel("LevelManagerScript._riddleDownloadPanel", nullptr, {0, 0, 390, 844}, "overlay", true);
  ui.Text("", map->_riddleDownloadPanel, Layout::Row(360, 40), "Loading", "title");
  map->_rImageDownloadProgressText = ui.Text("LevelManagerScript._rImageDownloadProgressText",
                                             map->_riddleDownloadPanel, Layout::Row(410, 40), "", "title");

  auto* entry = AddCodeEntry(ui, map);

  // Over the code entry too: both screens share the panel and its retry.
  map->_noIntPanel = ui.Panel("LevelManagerScript._noIntPanel", nullptr, {0, 0, 390, 844}, "overlay", false);
  entry->_noIntPanel = map->_noIntPanel;
  ui.Alias("InputCodeScript._noIntPanel", map->_noIntPanel);
  ui.Text("", map->_noIntPanel, Layout::Row(340, 60),
          "No internet connection.\nCheck your network and retry.", "message.error")
      ->role = engine::Role::Heading;
  // A solved level's report that the code entry has yet to settle is retried there.
  auto* retry = ui.Button("LevelManagerScript.RetryLogin", map->_noIntPanel, Layout::Row(420, 52), "Retry",
                          [map, entry] {
                            if (entry->ReportUnsettled())
                              entry->RetryLogin();
                            else
                              map->RetryLogin();
                          });
  ui.Alias("InputCodeScript.RetryLogin", retry);

  AddQuitHandler(ui);
  map->_sceneLoader = entry->_sceneLoader = AddSceneLoader(ui);
}

}  // namespace app
