// huntclient in the browser: the same app, its facilities on the page's fetch and
// storage, drawn into the page's DOM. Under automation the frames run only on the
// driver's steps (its virtual clock); otherwise once an animation frame, on the real clock.
#include <dirent.h>
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Automation.h"
#include "app/Boot.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "wasm/Facilities.h"
#include "wasm/Media.h"
#include "wasm/WebBridge.h"
#include "page/PageBridge.h"
#include "page/PageView.h"

namespace {

std::unique_ptr<app::App> g_app;
std::unique_ptr<page::PageView> g_view;
bool g_automation = false;
bool g_closed = false;
double g_last = 0;
bool g_splashWork = false;

// The app asked to quit. A page cannot close its own tab: the loop stops and the
// screen says the app has ended. The store has nothing left to write: every write
// went to the page's storage when it was made.
void Close() {
  if (g_closed) return;
  g_closed = true;
  if (!g_automation) emscripten_cancel_main_loop();
  hunt_page_closed();
}

// The app's own pictures (the asset folder's "ui"), into the resource cache.
void DecodeOwnPictures() {
  const std::string folder = engine::AssetDir() + "/ui";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
      engine::LoadResource("ui/" + name.substr(0, name.size() - 4));
  }
  closedir(dir);
}

void Tick() {
  const double now = emscripten_get_now();
  const float dt = static_cast<float>((now - g_last) / 1000.0);
  g_last = now;
  // What the start puts off to a second into the app, inside the splash's wait (which starts
  // once the build check is answered: a longer frame before that holds it up) and before the
  // sign-in screen (3 s into the app at the earliest): the browser's first number format,
  // which takes a while on a slow phone, for the decimal point a download's progress shows;
  // and the app's own pictures, which the sign-in screen's first frame would decode.
  if (!g_splashWork && g_app->rt->timeAsDouble() + dt >= 1.0) {
    g_splashWork = true;
    app::SetDecimalSeparator(wasm::WebDecimalSeparator());
    DecodeOwnPictures();
  }
  g_view->TakeInput();
  g_app->rt->Frame(dt);
  g_view->Sync();
  if (g_app->rt->quitRequested()) Close();
}

}  // namespace

extern "C" {

// One line of the automation protocol to its reply. A page cannot wait inside a
// call: the page's script runs a settle as short settles with the event loop
// running between them, so that transfers complete (boot.js).
EMSCRIPTEN_KEEPALIVE const char* hunt_automation(const char* line) {
  static std::string reply;
  if (!g_app) {
    reply = R"({"ok":false,"error":"the app did not start"})";
    return reply.c_str();
  }
  g_view->TakeInput();
  app::AutomationHooks hooks;
  hooks.wait = [](int) {};
  reply = app::HandleAutomationLine(*g_app, line ? line : "", hooks);
  g_view->Sync();
  if (g_app->rt->quitRequested()) Close();
  return reply.c_str();
}

// The keyboard's action key in a field of the page (page.js): PageView::ActionKey.
EMSCRIPTEN_KEEPALIVE int hunt_form_action_key(double serial, int index) {
  return g_view ? g_view->ActionKey(serial, index) : -1;
}

// The riddles' pictures, fetched after the start, are in the module's file system (boot.js).
EMSCRIPTEN_KEEPALIVE void hunt_pictures_arrived() {
  if (!g_view) return;
  g_view->PicturesArrived();
  g_view->Sync();
}

// Milliseconds per idle engine frame over `frames` frames of no time, for the benchmark page.
EMSCRIPTEN_KEEPALIVE double hunt_bench_frames(int frames) {
  if (!g_app || frames <= 0) return 0;
  const double start = emscripten_get_now();
  for (int i = 0; i < frames; ++i) g_app->rt->Frame(0);
  return (emscripten_get_now() - start) / frames;
}
}

int main() {
  char* raw = hunt_launch();
  const auto launch = nlohmann::json::parse(raw ? raw : "{}", nullptr, false);
  std::free(raw);
  app::LaunchOptions options;
  options.headless = true;
  options.automation = launch.is_object() && launch.value("automation", false);
  g_automation = options.automation;
  // The settings go through the same reader as a settings file, from the module's memory file system.
  options.settingsPath = "/settings.json";
  {
    const std::string text = launch.is_object() && launch.contains("settings") ? launch["settings"].dump() : "{}";
    if (std::FILE* out = std::fopen(options.settingsPath.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
    }
  }
  engine::SetAssetDir("/assets");

  engine::Facilities fx;
  fx.http = wasm::MakeWebHttp();
  fx.prefs = wasm::OpenWebPrefs();
  fx.device = wasm::MakeWebDevice();
  fx.browser = options.automation ? engine::MakeRecordingBrowser() : wasm::MakeWebBrowser();
  // The driver shows its own pictures to a picture camera; a player's page uses the phone's.
  if (options.automation)
    fx.cameras = std::make_unique<engine::PictureCameras>();
  else
    fx.cameras = wasm::MakeWebCameras();
  fx.webviews = wasm::MakeWebViewHost();
  fx.qr = wasm::MakeWebQrReaders();
  // The driver's steps may reach a progress text within one call: it is known from the start.
  if (options.automation) fx.decimalSeparator = wasm::WebDecimalSeparator();
  std::string error;
  g_app = app::MakeApp(options, std::move(fx), nullptr, error);
  if (!g_app) {
    engine::Log("huntclient: " + error);
    hunt_failed(error.c_str());
    return 1;
  }
  g_view = std::make_unique<page::PageView>(*g_app->rt);
  // The current time asked for at the start (boot.js) is the login screen's alone: once
  // the app is elsewhere, the event lobby's ask goes to the network.
  g_app->rt->onSceneChanged = [redraw = std::move(g_app->rt->onSceneChanged)](engine::Scene& scene) {
    if (scene.name() != "LoginScene") hunt_fetch_forget_early_time();
    if (redraw) redraw(scene);
  };
  g_view->Sync();
  hunt_ready();
  if (!options.automation) {
    g_last = emscripten_get_now();
    emscripten_set_main_loop(Tick, 0, false);
  }
  return 0;
}
