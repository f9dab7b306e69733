// huntwindow: the app in a phone-shaped desktop window. huntclient starts it when
// run without --headless; it takes the same options.
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWebEngineProfile>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/AutomationArgs.h"
#include "app/native/NativeApp.h"
#include "window/AutomationChannel.h"
#include "window/PhoneView.h"
#include "window/QtBrowser.h"
#include "window/QtCameras.h"
#include "window/QtWebViews.h"
#include "engine/Log.h"

namespace {

// The window as it shows, web views included, saved as a PNG file.
std::string Screenshot(window::PhoneView& view, const app::automation::Json& cmd) {
  using json = app::automation::Json;
  const std::string path = app::automation::Text(cmd, "path", "");
  if (path.empty()) return json{{"ok", false}, {"error", "screenshot needs a path"}}.dump();
  view.Sync();
  view.repaint();
  QCoreApplication::processEvents();
  // The widget's own rendering: the display's copy of a window lacks the web views' GPU-side layers.
  const QImage picture = view.grab().toImage();
  if (picture.isNull() || !picture.save(QString::fromStdString(path), "PNG"))
    return json{{"ok", false}, {"error", "cannot save the window's picture to " + path}}.dump();
  json reply = {{"ok", true}, {"path", path}, {"width", picture.width()}, {"height", picture.height()}};
  // Where the picture lies on the display, so that a test can compare it with the display's own.
  const QPoint onDisplay = view.mapToGlobal(QPoint(0, 0));
  reply["origin"] = {onDisplay.x(), onDisplay.y()};
  // Where the named elements are in the picture, so that a test can look at them.
  if (cmd.contains("elements")) {
    if (!cmd["elements"].is_array()) throw app::automation::BadArgument("elements must be a list of paths");
    json rects = json::object();
    const QRectF screen = view.ScreenRect();
    const double s = view.Scale() * picture.width() / std::max(1, view.width());
    for (const auto& name : cmd["elements"]) {
      if (!name.is_string()) throw app::automation::BadArgument("elements must be a list of paths");
      auto* scene = view.runtime().activeScene();
      const engine::Element* e = scene ? scene->Find(name.get<std::string>()) : nullptr;
      if (!e) return json{{"ok", false}, {"error", "no such element: " + name.get<std::string>()}}.dump();
      const QRectF r = window::PhoneView::AbsoluteRect(*e);
      rects[name.get<std::string>()] = {std::lround(screen.left() * s / view.Scale() + r.left() * s),
                                        std::lround(screen.top() * s / view.Scale() + r.top() * s),
                                        std::lround(r.width() * s), std::lround(r.height() * s)};
    }
    reply["rects"] = rects;
  }
  return reply.dump();
}

// Input as the desktop would deliver it, for tests of the window's own input path:
// "tap" presses and releases the left button at an element's middle (or at x, y in
// phone screen pixels); "keys" types `text` or presses `key` ("Escape", "Tab", "Enter").
std::string WindowInput(window::PhoneView& view, const app::automation::Json& cmd) {
  using json = app::automation::Json;
  constexpr double kFar = 1e6;  // far off the screen, and within what a QPointF holds
  const std::string op = app::automation::Text(cmd, "op");
  const std::string path = app::automation::Text(cmd, "path", "");
  const double x = app::automation::Number(cmd, "x", -kFar, kFar, 0);
  const double y = app::automation::Number(cmd, "y", -kFar, kFar, 0);
  const std::string key = app::automation::Text(cmd, "key", "");
  const std::string text = app::automation::Text(cmd, "text", "");
  view.Sync();
  QCoreApplication::processEvents();
  if (op == "tap") {
    QPointF at;
    if (cmd.contains("path")) {
      auto* scene = view.runtime().activeScene();
      const engine::Element* e = scene ? scene->Find(path) : nullptr;
      if (!e) return json{{"ok", false}, {"error", "no such element: " + path}}.dump();
      at = window::PhoneView::AbsoluteRect(*e).center();
    } else {
      at = QPointF(x, y);
    }
    const QPointF local = view.ScreenRect().topLeft() + at * view.Scale();
    QWidget* target = view.childAt(local.toPoint());
    if (!target) target = &view;
    const QPointF inTarget = target->mapFrom(&view, local);
    const QPointF global = view.mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, inTarget, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, inTarget, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
  } else {
    // The widget that would have the keyboard were the window active (a display without a
    // window manager may never make it so).
    QWidget* target = view.focusWidget();
    if (!target) target = &view;
    auto send = [target](int code, const QString& typed) {
      QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier, typed);
      QApplication::sendEvent(target, &down);
      QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier, typed);
      QApplication::sendEvent(target, &up);
    };
    if (key == "Escape")
      send(Qt::Key_Escape, {});
    else if (key == "Enter")
      send(Qt::Key_Return, "\r");
    else if (key == "Tab")
      send(Qt::Key_Tab, "\t");
    else if (!key.empty())
      return json{{"ok", false}, {"error", "unknown key: " + key}}.dump();
    for (const QChar c : QString::fromStdString(text)) send(c.unicode(), QString(c));
  }
  QCoreApplication::processEvents();
  return json{{"ok", true}}.dump();
}

// The note the window shows when the browser could not be opened, and what the clipboard holds.
std::string BrowserNoteJson(window::PhoneView& view) {
  QCoreApplication::processEvents();
  const auto note = view.browserNote();
  auto rect = [](const QRectF& r) { return app::automation::Json::array({r.x(), r.y(), r.width(), r.height()}); };
  return app::automation::Json{{"ok", true},
                          {"visible", note.visible},
                          {"text", note.text},
                          {"address", note.address},
                          {"copy", rect(note.copy)},
                          {"close", rect(note.close)},
                          {"clipboard", QGuiApplication::clipboard()->text().toStdString()}}
      .dump();
}

// The browser engine's sandbox cannot start for root (containers, CI); only
// there is it turned off, with the GPU, which such machines rarely have. Without
// the GPU the page reaches the screen only through the software scene graph: the
// OpenGL one composes it into the window's own picture but not onto the display.
// A normal run keeps the engine's own logging (Chromium's) to fatal errors.
void PrepareWebEngine(bool verbose) {
  std::string flags;
  if (const char* f = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = f;
  auto add = [&flags](const char* flag) {
    if (flags.find(flag) == std::string::npos) flags += flags.empty() ? flag : std::string(" ") + flag;
  };
  if (geteuid() == 0) {
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    add("--disable-gpu");
  }
  if (!verbose) add("--log-level=3");
  if (!flags.empty()) setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  if (flags.find("--disable-gpu") != std::string::npos) setenv("QT_QUICK_BACKEND", "software", 0);
}

// The toolkit's and the engine's chatter (its start-up parameters, a missing
// XDG_RUNTIME_DIR, the page's console) stays off standard error unless asked for;
// warnings of the window's own drawing and every error still show.
void QuietToolkitMessages() {
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    if (type == QtWarningMsg && (category.startsWith("qt.webengine") || category == "js" ||
                                 message.contains("XDG_RUNTIME_DIR") || message.contains("Sandboxing")))
      return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtFatalMsg) std::abort();
  });
}

// Engine frame and paint times by scene, printed at exit when HUNT_WINDOW_STATS is set.
struct Stats {
  struct Series {
    std::vector<double> frame, paint;
  };
  bool on = std::getenv("HUNT_WINDOW_STATS") != nullptr;
  std::map<std::string, Series> scenes;

  static std::string Summary(std::vector<double> v) {
    if (v.empty()) return "none";
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%zu, mean %.3f ms, p95 %.3f ms, max %.3f ms", v.size(), sum / v.size(),
                  v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back());
    return buf;
  }
  void Print() const {
    if (!on) return;
    for (const auto& [scene, s] : scenes)
      std::fprintf(stderr, "huntwindow: %s: engine frames %s; paints %s\n", scene.c_str(),
                   Summary(s.frame).c_str(), Summary(s.paint).c_str());
  }
};

volatile std::sig_atomic_t stopAsked = 0;

}  // namespace

int main(int argc, char** argv) {
  app::LaunchOptions options;
  std::string error;
  if (!app::ParseLaunchOptions(argc, argv, options, error)) {
    std::cerr << "huntwindow: " << error << "\n"
              << "usage: huntwindow [--automation] [--settings FILE] [--data-dir DIR] [--verbose]\n";
    return 2;
  }
  if (options.headless) {
    std::cerr << "huntwindow: --headless is huntclient's; run huntclient --headless\n";
    return 2;
  }
  PrepareWebEngine(options.verbose);
  if (!options.verbose) QuietToolkitMessages();
  QElapsedTimer sinceStart;
  sinceStart.start();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication qapp(argc, argv);
  QApplication::setApplicationName("huntwindow");
  QApplication::setApplicationDisplayName("Treasure Hunt");

  // The view is made first so that the web views have a window to lie over;
  // it draws nothing until the app exists.
  engine::Facilities fx;
  window::FrameSource* frames = nullptr;
  if (options.automation) {
    // The driver shows the cameras pictures, as in the headless build.
    auto cams = std::make_unique<engine::PictureCameras>();
    static std::unique_ptr<window::PictureFrames> pictureFrames;
    pictureFrames = std::make_unique<window::PictureFrames>(*cams);
    frames = pictureFrames.get();
    fx.cameras = std::move(cams);
  } else {
    auto cams = std::make_unique<window::QtCameras>();
    frames = cams.get();
    fx.cameras = std::move(cams);
  }
  std::unique_ptr<window::PhoneView> view;
  // The desktop's opener; the driver's recorder stands in for it unless a test names an opener.
  if (!options.automation || std::getenv("HUNT_BROWSER_OPENER"))
    fx.browser = window::MakeQtBrowser(
        [&view](const std::string& url) {
          if (view) view->ShowBrowserNote(url);
        },
        options.verbose);

  auto webviews = std::make_unique<window::QtWebViewHost>(nullptr, [&view] {
    return view ? view->ScreenRect() : QRectF(0, 0, window::PhoneView::kWidth, window::PhoneView::kHeight);
  });
  window::QtWebViewHost* webHost = webviews.get();
  fx.webviews = std::move(webviews);

  auto app = app::MakeNativeApp(options, std::move(fx), error);
  if (!app) {
    std::cerr << "huntwindow: " << error << "\n";
    return 2;
  }
  webHost->SetRuntime(app->rt.get());
  webHost->SetSessionOrigin(app->ctx.settings.service);

  view = std::make_unique<window::PhoneView>(*app->rt, frames);
  webHost->SetParent(view.get());
  view->onGeometryChanged = [webHost] { webHost->Relayout(); };
  view->setWindowTitle("Treasure Hunt");

  // A phone's shape, as tall as the desktop allows.
  QSize size(390, 844);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const int room = screen->availableGeometry().height() - 60;
    if (room < 844 && room > 300) size = QSize(390 * room / 844, room);
  }
  view->resize(size);
  view->show();

  Stats stats;
  auto sceneName = [&app] { return app->rt->activeScene() ? app->rt->activeScene()->name() : std::string(); };
  view->onFirstPaintOfScene = [&] {
    if (stats.on)
      std::fprintf(stderr, "huntwindow: %s drawn %.0f ms after start\n", sceneName().c_str(),
                   sinceStart.nsecsElapsed() / 1e6);
  };
  if (stats.on) view->onPainted = [&](double ms) { stats.scenes[sceneName()].paint.push_back(ms); };

  std::unique_ptr<window::AutomationChannel> channel;
  QTimer frameTimer;
  if (options.automation) {
    // The driver runs the frames on its virtual clock; the window only follows.
    channel = std::make_unique<window::AutomationChannel>(
        *app, [&view] { view->Sync(); }, [webHost] { return webHost->Busy(); });
    channel->windowOps = [&view](const std::string& line) -> std::string {
      auto cmd = app::automation::Json::parse(line, nullptr, false);
      const std::string op =
          cmd.is_object() && cmd.contains("op") && cmd["op"].is_string() ? cmd["op"].get<std::string>() : "";
      if (op == "screenshot") return Screenshot(*view, cmd);
      if (op == "tap" || op == "keys") return WindowInput(*view, cmd);
      if (op == "browser_note") return BrowserNoteJson(*view);
      return {};
    };
    if (stats.on)
      channel->onHandled = [&](const std::string& line, double ms) {
        // A one-frame step is an engine frame (and the reading of one command line).
        auto cmd = app::automation::Json::parse(line, nullptr, false);
        if (cmd.is_object() && app::automation::Text(cmd, "op", "") == "step" &&
            app::automation::Number(cmd, "frames", 0, 1e7, 1) == 1)
          stats.scenes[sceneName()].frame.push_back(ms);
      };
  } else {
    QElapsedTimer clock;
    clock.start();
    frameTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frameTimer, &QTimer::timeout, [&, clock]() mutable {
      const double dt = clock.nsecsElapsed() / 1e9;
      clock.restart();
      QElapsedTimer t;
      t.start();
      app->rt->Frame(static_cast<float>(dt));
      if (stats.on) stats.scenes[sceneName()].frame.push_back(t.nsecsElapsed() / 1e6);
      if (app->rt->quitRequested() || stopAsked) {
        frameTimer.stop();
        QCoreApplication::exit(0);
        return;
      }
      view->Sync();
    });
    frameTimer.start(16);
    // Ended from outside (a terminal's Ctrl-C, a session closing): a normal exit.
    std::signal(SIGTERM, [](int) { stopAsked = 1; });
    std::signal(SIGINT, [](int) { stopAsked = 1; });
  }
  QObject::connect(&qapp, &QApplication::lastWindowClosed, [&] { app->rt->Quit(); });

  const int rc = qapp.exec();
  stats.Print();
  frameTimer.stop();
  channel.reset();
  // The window goes before the runtime it draws (its destructor unhooks itself
  // from it); the web views and cameras go with the runtime, while the toolkit
  // they live in is still there. The web views hold the window only weakly.
  view.reset();
  app.reset();
  return rc;
}
