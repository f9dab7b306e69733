/*
 * Lays out the event card of the home screen and the offline panel that goes with it. The builder
 * adds the controller first, then stores the elements it makes in the controller's fields, and the
 * buttons call back into that controller. The event's window is formatted from the two stored
 * times once, while the scene is built.
 */
#include <string>

#include "app/Scenes.h"
#include "screens/hunt/EventManagerScript.h"

namespace app {

namespace {

// "2022-12-18 12:00:00" to "2022-12-18 12:00": the seconds of a window's ends say nothing.
std::string Minutes(const std::string& dateTime) {
  // The length test comes first because compare throws when position 16 lies past the end. A time
  // ending in other seconds, such as "12:00:30", or one of another length is returned unchanged.
  return dateTime.size() == 19 && dateTime.compare(16, 3, ":00") == 0 ? dateTime.substr(0, 16) : dateTime;
}

// One missing end empties the whole text, which the caller takes as the sign to hide the window.
std::string EventWindowText(const std::string& start, const std::string& end) {
  if (start.empty() || end.empty()) return {};
  return Minutes(start) + " \u2013 " + Minutes(end);
}

}  // namespace

void AddHomeEventManager(Layout& ui) {
  auto* lobby = ui.scene.AddController<hunt::EventManagerScript>(ui.ctx);
  auto* card = ui.Panel("", nullptr, {16, 68, 358, 400}, "card");

  ui.Text("", card, {16, 16, 326, 28}, "Welcome,", "subtitle");
  lobby->_pNameText = ui.Text("EventManagerScript._pNameText", card, {16, 44, 326, 36}, "", "title");
  lobby->_eventregStatusPanel =
      ui.Picture("EventManagerScript._eventregStatusPanel", card, {129, 88, 100, 100});
  // The description is worked out on each call from the picture's current source, so it follows
  // later changes. A source that is neither regOn nor regOff gives an empty description.
  lobby->_eventregStatusPanel->describe = [lobby] {
    const std::string& shown = lobby->_eventregStatusPanel->source();
    return shown == lobby->regOn ? "In a team" : shown == lobby->regOff ? "Not in a team" : "";
  };

  lobby->_fetchDataPanel = ui.Panel("EventManagerScript._fetchDataPanel", card, {16, 196, 326, 44}, "panel");
  // The caption says the event's window the sign-in stored; without one it is left out.
  const std::string window = EventWindowText(ui.ctx.userSO.event_ST_SO, ui.ctx.userSO.event_ET_SO);
  auto* caption = ui.Text("", lobby->_fetchDataPanel, {0, 0, 226, 18}, "Event time", "caption");
  auto* when = ui.Text("", lobby->_fetchDataPanel, {0, 18, 326, 26}, window, "body");
  // Both labels are hidden together; the progress text is a separate child of the same panel and
  // stays.
  caption->SetActive(!window.empty());
  when->SetActive(!window.empty());
  lobby->_dataProgressText = ui.Text("EventManagerScript._dataProgressText", lobby->_fetchDataPanel,
                                     {226, 0, 100, 18}, "", "caption");
  // Takes the same rectangle as _fetchDataPanel, so only one of the two should be active at a
  // time.
  lobby->_eventPanel = ui.Panel("EventManagerScript._eventPanel", card, {16, 196, 326, 44}, "panel", false);
  ui.Text("", lobby->_eventPanel, {0, 0, 326, 44}, "Checked with the event's clock", "caption");

  lobby->_enterHuntBtn = ui.Button("EventManagerScript._enterHuntBtn", card, {16, 252, 326, 52}, "Enter Hunt",
                                   [lobby] { lobby->EnterEvent(); });
  ui.Alias("EventManagerScript.EnterEvent", lobby->_enterHuntBtn);
  lobby->_eventInfoText = ui.Message("EventManagerScript._eventInfoText", card, {16, 312, 326, 76});

  lobby->_noIntPanel =
      ui.Panel("EventManagerScript._noIntPanel", nullptr, {0, 0, 390, 844}, "overlay", false);
  ui.Text("", lobby->_noIntPanel, Layout::Row(340, 60),
          "No internet connection.\nCheck your network and retry.", "message.error")
      ->role = engine::Role::Heading;
  ui.Button("EventManagerScript.RetryLogin", lobby->_noIntPanel, Layout::Row(420, 52), "Retry",
            [lobby] { lobby->RetryLogin(); });
}

}  // namespace app
