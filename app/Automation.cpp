/*
 * Lets an outside program run the app through text: a line is parsed as a JSON command, sent by
 * its "op" to a Driver method, and answered with one JSON object carrying "ok". The methods act on
 * the runtime's active scene, input queues, preferences, web views and cameras. Frames run only
 * inside step, advance and settle, so input queued by other commands waits for one of these or for
 * a host that runs frames itself. Bad arguments are thrown from deep inside a method and turned
 * into a refusal by Guarded.
 */
#include "app/Automation.h"

#include <chrono>
#include <cmath>
#include <istream>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/AutomationArgs.h"
#include "engine/Log.h"

namespace app {

namespace {

using json = automation::Json;
using automation::Flag;
using automation::Number;
using automation::Text;
using namespace engine;

// Bounds of the numbers the ops take: far beyond any rehearsal, and within what a
// frame's float time and the screen's float coordinates hold.
constexpr double kMaxFrames = 1e7;
constexpr double kMaxFrameSeconds = 86400;
constexpr double kMaxAdvanceSeconds = 1e6;
constexpr double kMaxSettleSeconds = 3600;
constexpr double kMaxCoordinate = 1e6;

json ColorJson(const Color& c) { return json::array({c.r, c.g, c.b, c.a}); }

// Starts with the keys common to all kinds, then adds those of the element's own kind. The casts
// are unchecked, so kind() must agree with the real type; a new kind needs its own case here to
// report more than the common keys.
json ElementJson(const std::string& path, const Element& e) {
  json j = {
      {"path", path}, {"kind", KindName(e.kind())}, {"active", e.activeSelf()}, {"visible", e.Visible()}};
  switch (e.kind()) {
    case ElementKind::Label: {
      auto& l = static_cast<const Label&>(e);
      j["text"] = l.text();
      j["color"] = ColorJson(l.color());
      j["style"] = l.style;
      break;
    }
    case ElementKind::Input: {
      auto& f = static_cast<const InputField&>(e);
      j["text"] = f.text();
      j["masked"] = f.masked();
      j["keyboard"] = KeyboardHintName(f.keyboard);
      break;
    }
    case ElementKind::Button: {
      auto& b = static_cast<const Button&>(e);
      j["interactable"] = b.interactable();
      j["caption"] = b.caption;
      j["picture"] = b.picture();
      break;
    }
    case ElementKind::Image: {
      auto& i = static_cast<const Image&>(e);
      j["color"] = ColorJson(i.color());
      j["picture"] = i.source();
      break;
    }
    case ElementKind::RawImage: {
      auto& r = static_cast<const RawImage&>(e);
      j["rotation"] = r.rotation();
      j["texture"] = r.texture();
      break;
    }
    case ElementKind::Aspect:
      j["ratio"] = static_cast<const AspectFitter&>(e).ratio();
      break;
    case ElementKind::Scrollbar:
      j["value"] = static_cast<const Scrollbar&>(e).value();
      break;
    case ElementKind::Panel:
      break;
  }
  return j;
}

// Made afresh for each command line and holding nothing but references, so whatever must last from
// one command to the next has to live in the app or the runtime.
class Driver {
 public:
  Driver(App& app, const AutomationHooks& hooks) : app_(app), rt_(*app.rt), hooks_(hooks) {}

  json Handle(const json& cmd) {
    // The order matters: indexing a const JSON object by a key it lacks is undefined, so
    // contains() has to come before cmd["op"].
    if (!cmd.is_object() || !cmd.contains("op") || !cmd["op"].is_string()) return Fail("missing op");
    const std::string op = cmd["op"];
    if (op == "step") return Step(cmd);
    if (op == "advance") return Advance(cmd);
    if (op == "settle") return Settle(cmd);
    if (op == "state") return Clock({{"scene", rt_.activeScene() ? rt_.activeScene()->name() : ""}});
    if (op == "elements") return Elements();
    if (op == "get") return Get(cmd);
    if (op == "click") return Click(cmd);
    if (op == "type") return Type(cmd);
    if (op == "key") return Key(cmd);
    if (op == "pointer") return Pointer(cmd);
    if (op == "record") return Record();
    if (op == "prefs") return PrefsJson();
    if (op == "log") return Ok({{"lines", TakeLogLines()}});
    if (op == "browser") return Ok({{"opened", rt_.browser().opened()}});
    if (op == "webviews") return WebViews();
    if (op == "webview_event") return WebViewEvent(cmd);
    if (op == "device") return DeviceOp(cmd);
    if (op == "cameras") return CamerasOp(cmd);
    if (op == "frame") return FrameOp(cmd);
    if (op == "quit") {
      // This only asks for the end: HandleAutomationLine still sends the reply, marked with
      // "quit", and RunAutomation then reads no further line.
      rt_.Quit();
      return Ok({});
    }
    return Fail("unknown op " + op);
  }

 private:
  static json Ok(json j) {
    // Ok({}) arrives as a JSON null, which is made an object so that the reply can take the "ok"
    // key.
    if (!j.is_object()) j = json::object();
    j["ok"] = true;
    return j;
  }
  static json Fail(const std::string& why) { return {{"ok", false}, {"error", why}}; }
  // Adds the game clock to replies of commands that may have run frames, so the caller sees how
  // far time got, even when a quit cut the run short.
  json Clock(json j) {
    j["time"] = rt_.time();
    j["frame"] = rt_.frameCount();
    return Ok(std::move(j));
  }

  json Step(const json& cmd) {
    const double frames = Number(cmd, "frames", 0, kMaxFrames, 1);
    const double dt = Number(cmd, "dt", 0, kMaxFrameSeconds, 1.0 / 60.0);
    // A fractional count is cut down, so 2.7 runs two frames and 0.5 runs none. With no arguments
    // the command runs one frame of 1/60 second.
    for (long i = 0; i < static_cast<long>(frames) && !rt_.quitRequested(); ++i)
      rt_.Frame(static_cast<float>(dt));
    return Clock({});
  }

  // Runs frames of 1/60 second until the clock reaches the target, so 0.5 seconds takes about 30
  // frames and may end slightly past it.
  json Advance(const json& cmd) {
    const double seconds = Number(cmd, "seconds", 0, kMaxAdvanceSeconds);
    // The double clock is needed here: near 1,000,000 seconds neighbouring floats are 0.0625
    // apart, so adding 1/60 to a float would leave it unchanged and the loop would never end.
    const double target = rt_.timeAsDouble() + seconds;
    while (rt_.timeAsDouble() < target && !rt_.quitRequested()) rt_.Frame(1.0f / 60.0f);
    return Clock({});
  }

  // Runs frames until no transfer, scene load or host work is left. The timeout counts real
  // seconds, not game time, and "settled" is false when the timeout or a quit ended the loop.
  json Settle(const json& cmd) {
    const double timeout = Number(cmd, "timeout", 0, kMaxSettleSeconds, 10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    int quiet = 0;
    bool settled = false;
    // A finished transfer is handled in the frame after the one that polled it,
    // so a few quiet frames in a row are needed before nothing more can start.
    while (!rt_.quitRequested()) {
      // Zero-length frames let finished work be handled without moving game time on, so timed
      // delays do not run out while settling.
      rt_.Frame(0.0f);
      if (rt_.http().InFlight() == 0 && !rt_.LoadPending() && !(hooks_.busy && hooks_.busy())) {
        // The count must be unbroken: two quiet frames, a busy one and two more quiet ones do not
        // settle, because the busy one sets it back to 0.
        if (++quiet >= 3) {
          settled = true;
          break;
        }
        continue;
      }
      quiet = 0;
      // Tested after a busy frame only, so a timeout of 0 still settles when nothing is under way,
      // and gives up at the first busy frame otherwise.
      if (std::chrono::steady_clock::now() >= deadline) break;
      // Waiting up to 2 ms keeps the loop from spinning. A host with its own event loop supplies
      // the wait, so that its events are served as well.
      if (hooks_.wait)
        hooks_.wait(2);
      else
        rt_.http().Wait(2);
    }
    return Clock({{"settled", settled}});
  }

  // Fills `path` before the lookup, so callers can name the element in their own refusals. An
  // unknown path or a lack of scene gives null with `err` set; a missing "path" argument throws
  // instead.
  Element* Find(const json& cmd, std::string& path, std::string& err) {
    path = Text(cmd, "path");
    Element* e = rt_.activeScene() ? rt_.activeScene()->Find(path) : nullptr;
    if (!e) err = "no such element: " + path;
    return e;
  }

  json Elements() {
    json list = json::array();
    // Without an active scene the reply is an empty list, not a failure.
    if (auto* s = rt_.activeScene())
      for (const auto& [path, e] : s->bindings()) list.push_back(ElementJson(path, *e));
    return Ok({{"elements", list}});
  }

  json Get(const json& cmd) {
    std::string path, err;
    Element* e = Find(cmd, path, err);
    if (!e) return Fail(err);
    return Ok({{"element", ElementJson(path, *e)}});
  }

  json Click(const json& cmd) {
    std::string path, err;
    Element* e = Find(cmd, path, err);
    if (!e) return Fail(err);
    if (e->kind() != ElementKind::Button) return Fail(path + " is not a button");
    auto* b = static_cast<Button*>(e);
    // A press on a hidden or disabled button is a valid command without effect, as it would be for
    // a user, so the reply is ok with "ignored" true.
    if (!b->Visible() || !b->interactable()) return Ok({{"ignored", true}});
    // Queued with the runtime instead of calling onClick here, so the reply does not show what the
    // click leads to.
    rt_.QueueClick(b);
    return Ok({{"ignored", false}});
  }

  json Type(const json& cmd) {
    std::string path, err;
    Element* e = Find(cmd, path, err);
    if (!e) return Fail(err);
    if (e->kind() != ElementKind::Input) return Fail(path + " is not a text input");
    // The text is set at once, not queued like a click, and may be empty.
    static_cast<InputField*>(e)->SetText(Text(cmd, "text"));
    return Ok({});
  }

  json Key(const json& cmd) {
    if (Text(cmd, "key") != "back") return Fail("bad argument: key must be \"back\"");
    rt_.QueueBackKey();
    return Ok({});
  }

  json Pointer(const json& cmd) {
    // "down" is required, while x and y fall back to 0, so a release sent without a position is
    // placed at 0,0.
    const bool down = Flag(cmd, "down");
    const double x = Number(cmd, "x", -kMaxCoordinate, kMaxCoordinate, 0);
    const double y = Number(cmd, "y", -kMaxCoordinate, kMaxCoordinate, 0);
    rt_.SetPointer(down, static_cast<float>(x), static_cast<float>(y));
    return Ok({});
  }

  // Writes the user record as one flat object. A value that is not a bool must be a string: any
  // further type would make std::get throw, and the command would be answered as failed.
  json Record() {
    json r = json::object();
    app_.ctx.userSO.ForEachField([&](const char* name, const core::UserDataSciptable::Value& v) {
      if (auto* b = std::get_if<bool>(&v))
        r[name] = *b;
      else
        r[name] = std::get<std::string>(v);
    });
    return Ok({{"record", r}});
  }

  // Each value is wrapped under "int" or "text", so the number 1 and the text "1" can be told
  // apart.
  json PrefsJson() {
    json p = json::object();
    for (const auto& [key, v] : rt_.prefs().All()) {
      if (auto* i = std::get_if<int>(&v))
        p[key] = {{"int", *i}};
      else
        p[key] = {{"text", std::get<std::string>(v)}};
    }
    return Ok({{"prefs", p}});
  }

  json WebViews() {
    json list = json::array();
    // Closed views that are still in the list are reported too, with "open" false.
    for (const auto& v : rt_.webviews().views()) {
      list.push_back({{"open", v->open},
                      {"visible", v->visible},
                      {"url", v->url},
                      {"margins", v->margins},
                      {"textZoom", v->textZoom},
                      {"transparent", v->transparent},
                      {"zoom", v->zoom},
                      {"scripts", v->scripts}});
    }
    return Ok({{"webviews", list}});
  }

  json WebViewEvent(const json& cmd) {
    const std::string event = Text(cmd, "event");
    const std::string text = Text(cmd, "text", "");
    std::shared_ptr<WebViewRecord> newest;
    // Later matches overwrite earlier ones, so the last open view in the list gets the event.
    for (const auto& v : rt_.webviews().views())
      if (v->open) newest = v;
    if (!newest) return Fail("no open web view");
    // A pointer to a member picks the callback by event name now, so an unknown name is refused
    // before anything is posted; the view's own callback is looked up when the event runs.
    std::function<void(const std::string&)> WebViewCallbacks::*which = nullptr;
    if (event == "started")
      which = &WebViewCallbacks::started;
    else if (event == "loaded")
      which = &WebViewCallbacks::ld;
    else if (event == "error")
      which = &WebViewCallbacks::err;
    else if (event == "httpError")
      which = &WebViewCallbacks::httpErr;
    else if (event == "hooked")
      which = &WebViewCallbacks::hooked;
    else if (event == "message")
      which = &WebViewCallbacks::cb;
    else
      return Fail("bad argument: event");
    // The view may be closed or destroyed before the posted event runs. The weak pointer does not
    // keep it alive, and the event is dropped if the view is gone, closed or has no such callback.
    std::weak_ptr<WebViewRecord> weak = newest;
    rt_.PostInput([weak, which, text] {
      auto v = weak.lock();
      if (v && v->open && v->callbacks.*which) (v->callbacks.*which)(text);
    });
    return Ok({});
  }

  json DeviceOp(const json& cmd) {
    // The override is set before the state is read, so the reply shows the new value. Without
    // "reachable" the command only reports.
    if (cmd.contains("reachable")) rt_.device().SetReachableOverride(Flag(cmd, "reachable"));
    return Ok({{"reachable", rt_.device().IsReachable()}, {"id", rt_.device().UniqueId()}});
  }

  // Null when the runtime was given another kind of cameras, in which case both camera commands
  // are refused.
  PictureCameras* Pictures() { return dynamic_cast<PictureCameras*>(&rt_.cameras()); }

  json CamerasOp(const json& cmd) {
    auto* cams = Pictures();
    if (!cams) return Fail("the cameras of this build are real devices");
    if (!cmd.contains("cameras") || !cmd["cameras"].is_array()) return Fail("bad argument: cameras");
    // The list is completed before it is handed over, so one bad entry refuses the command and
    // leaves the old devices in place.
    std::vector<CameraInfo> list;
    for (const auto& c : cmd["cameras"]) {
      if (!c.is_object()) return Fail("bad argument: a camera must be an object");
      list.push_back({Text(c, "name"), Flag(c, "front", false)});
    }
    cams->SetDevices(std::move(list));
    return Ok({});
  }

  json FrameOp(const json& cmd) {
    auto* cams = Pictures();
    if (!cams) return Fail("the cameras of this build are real devices");
    const std::string camera = Text(cmd, "camera");
    const std::string image = Text(cmd, "image");
    auto pic = LoadPictureFile(image);
    // Refused before SetFrame, so an unreadable file does not replace the camera's present
    // picture.
    if (!pic) return Fail("cannot read picture " + image);
    // No frame runs between commands, so setting it now is seen from the next frame on.
    cams->SetFrame(camera, pic, 0);
    return Ok({});
  }

  App& app_;
  Runtime& rt_;
  const AutomationHooks& hooks_;
};

}  // namespace

std::string HandleAutomationLine(App& app, const std::string& line, const AutomationHooks& hooks) {
  // A blank line gets an empty reply, which RunAutomation does not print; a caller counting
  // replies must not count such lines.
  if (line.find_first_not_of(" \t\r") == std::string::npos) return {};
  return automation::Guarded([&] {
    Driver driver(app, hooks);
    // Parsing with exceptions off gives a discarded value for broken text. Valid JSON that is no
    // object, such as [1], gets past this and is refused by Handle as "missing op".
    json cmd = json::parse(line, nullptr, false);
    json reply =
        cmd.is_discarded() ? json{{"ok", false}, {"error", "not a JSON object"}} : driver.Handle(cmd);
    if (app.rt->quitRequested()) reply["quit"] = true;
    // Text from the scene or a page may hold invalid UTF-8, on which dump would throw by default;
    // here the bad bytes are replaced and the reply still goes out.
    return reply.dump(-1, ' ', false, json::error_handler_t::replace);
  });
}

// Ends at the end of input or after a quit, with status 0 even if commands were refused.
int RunAutomation(App& app, std::istream& in, std::ostream& out) {
  std::string line;
  while (!app.rt->quitRequested() && std::getline(in, line)) {
    std::string reply = HandleAutomationLine(app, line);
    // Flushed line by line, since a program waiting for this reply before its next command would
    // otherwise hang.
    if (!reply.empty()) out << reply << '\n' << std::flush;
  }
  return 0;
}

}  // namespace app
