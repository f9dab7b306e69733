#pragma once
#include <string>

#include "screens/core/AppContext.h"

namespace core {

// Moves to another scene behind a loading panel with a percentage.
class SceneLoaderScript : public engine::Controller {
 public:
  SceneLoaderScript(engine::Scene& s, AppContext&) : Controller(s) {}
  const char* ClassName() const override { return "SceneLoaderScript"; }

  engine::Panel* _loadingPanel = nullptr;
  engine::Label* _loadingText = nullptr;

  void LoadScene(const std::string& sceneName);
  engine::Task LoadSceneAsynchronously(std::string sceneVar);
  void SplashScreenLoader();
  engine::Task LoadGame(std::string scene);
  // Starts the loading task directly (the logout screen does).
  void StartLoading(const std::string& sceneVar) { StartCoroutine(LoadSceneAsynchronously(sceneVar)); }
};

// The loading percentage: p / 0.9 clamped to [0, 1], times 100, in 32-bit floats, general format.
std::string LoadingPercentText(float progress);

}  // namespace core
