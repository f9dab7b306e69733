/*
 * Registers the app's scenes by name and supplies two helpers that screen builders share. Each
 * registered callback wraps the scene in a Layout, runs that scene's builder, then adds the click
 * particles. The helpers add a controller and hand it the panels it works with; the loader's is
 * also returned, so that a screen's own controller can keep it.
 */
#include "app/Scenes.h"

#include "screens/core/AppShell.h"
#include "screens/core/SceneLoaderScript.h"

namespace app {

void RegisterScenes(engine::Runtime& rt, core::AppContext& ctx) {
  auto add = [&](const char* name, void (*build)(Layout&)) {
    // The callback outlives this call: build is copied, but ctx is held by reference and must
    // outlive the registered scenes.
    rt.AddScene(name, [&ctx, build](engine::Scene& s) {
      Layout ui(s, ctx);
      build(ui);
      // Every screen sparkles under the finger.
      ui.scene.AddController<core::ParticleClickScript>(ctx);
    });
  };
  add("splash", &BuildSplashScene);
  add("LoginScene", &BuildLoginScene);
  add("HomeScene", &BuildHomeScene);
  add("LevelMapScene", &BuildLevelMapScene);
  add("GameScene", &BuildGameScene);
}

core::SceneLoaderScript* AddSceneLoader(Layout& ui) {
  auto* loader = ui.scene.AddController<core::SceneLoaderScript>(ui.ctx);
  loader->_loadingPanel =
      ui.Panel("SceneLoaderScript._loadingPanel", nullptr, {0, 0, 390, 844}, "overlay", false);
  ui.Text("", loader->_loadingPanel, {0, 360, 390, 40}, "Loading", "title");
  loader->_loadingText =
      ui.Text("SceneLoaderScript._loadingText", loader->_loadingPanel, {0, 410, 390, 40}, "", "title");
  return loader;
}

void AddQuitHandler(Layout& ui) {
  auto* quit = ui.scene.AddController<core::ApplicationQuitScript>(ui.ctx);
  quit->quitobject =
      ui.Panel("ApplicationQuitScript.quitobject", nullptr, {40, 700, 310, 60}, "toast", false);
  ui.Text("", quit->quitobject, {0, 0, 310, 60}, "Press back again to exit", "toast");
}

}  // namespace app
