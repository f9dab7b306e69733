/*
 * Loads scenes as a task that shows the panel and rewrites the percentage each frame until the
 * operation reports done. The splash path waits three seconds and then runs the same task for
 * LoginScene.
 */
#include "screens/core/SceneLoaderScript.h"

#include <algorithm>
#include <cstdio>

namespace core {

std::string LoadingPercentText(float progress) {
  // A progress of 0.45 gives 50%, and 0.9 or more gives 100%.
  float v = std::min(std::max(progress / 0.9f, 0.0f), 1.0f) * 100.0f;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return std::string(buf) + "%";
}

void SceneLoaderScript::LoadScene(const std::string& sceneName) {
  StartCoroutine(LoadSceneAsynchronously(sceneName));
}

// Takes the name by value, because the task can outlive the caller's string.
engine::Task SceneLoaderScript::LoadSceneAsynchronously(std::string sceneVar) {
  auto operation = rt().LoadSceneAsync(sceneVar);
  if (_loadingPanel) _loadingPanel->SetActive(true);
  while (!operation->isDone) {
    if (_loadingText) _loadingText->SetText(LoadingPercentText(operation->progress));
    co_await engine::NextFrame{};
  }
}

void SceneLoaderScript::SplashScreenLoader() { StartCoroutine(LoadGame("LoginScene")); }

engine::Task SceneLoaderScript::LoadGame(std::string scene) {
  co_await engine::Seconds{3.0f};
  StartCoroutine(LoadSceneAsynchronously(scene));
}

}  // namespace core
