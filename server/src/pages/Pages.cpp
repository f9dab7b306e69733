/*
 * Builds complete HTML pages as strings, ready to be sent as they are. Each page function writes
 * its own header and main markup and hands it to Shell, which adds the document frame, the shared
 * style and, for the leaderboard, a script. Shell escapes the title alone, so text put into a body
 * has to be escaped before it gets there. The leaderboard is drawn twice by the same rules: once
 * here from the board's JSON, then every five seconds in the browser from fetched JSON. A change
 * to its columns, element ids, classes or level wording therefore has to be made in both places.
 */
#include "pages/Pages.h"

#include "store/Text.h"

namespace server {

namespace {

// Shared by every page. The script relies on some of these names too: it sets `done` on rows and
// `n` on the rank cell. The banner rules leave out `display` on purpose of use: the script shows
// and hides banners by the `hidden` attribute, which a `display` rule here would override.
const char* style = R"css(
body{margin:0;font-family:system-ui,sans-serif;background:#f7f3ea;color:#1e1e28}
header{background:#283c6e;color:#ffd65a;padding:14px 18px}
h1{margin:0;font-size:1.4em}
main{padding:12px 14px}
table{width:100%;border-collapse:collapse;background:#fff}
th,td{padding:8px 6px;border-bottom:1px solid #e4ddcc;text-align:left}
th{background:#efe7d4;font-size:.9em}
td.n{text-align:right;width:3em}
tr.done td{background:#e6f5e6}
p.note{color:#666;font-size:.85em}
p.banner{background:#fff4c8;border-left:4px solid #c89b1e;padding:8px 10px;margin:0 0 10px}
p.team{background:#e3ecfb;border-left-color:#283c6e}
)css";

// The title is escaped here, so callers pass it raw; passing it escaped would show entities such
// as &amp;amp; in the browser's tab. The body and script go in untouched, since they are markup
// and code, which means a caller must escape any outside text in them first.
std::string Shell(const std::string& title, const std::string& body, const std::string& script = "") {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>" +
      HtmlEscape(title) + "</title><style>" + style + "</style></head><body>" + body;
  // Placed after the body so that the elements the script looks up by id already exist when it
  // runs. The text is not altered, so a script must not contain a closing script tag, even inside
  // a string.
  if (!script.empty()) page += "<script>" + script + "</script>";
  return page + "</body></html>\n";
}

// Returns HTML, not plain text: the dash is an entity, so the result must not be escaped again.
// Levels up to 3 share one label and those above 10 count as finished: 3 gives the range, 4 gives
// "4", 10 gives "10" and 11 gives "Finished". The script's levelText has the same wording but uses
// a real dash character, because it writes through textContent.
std::string LevelText(int level) {
  if (level > 10) return "Finished";
  if (level <= 3) return "1&ndash;3";
  return std::to_string(level);
}

// Runs in a page into which the app injects its own scripts: everything is
// kept inside one function, nothing global is defined or replaced, and any
// failure leaves the server-drawn table in place.
const char* refreshScript = R"js(
(function () {
  'use strict';
  var url = '/zindra2_0_Vivaza/public/admin/leaderboard.json';
  var mine = '/zindra2_0_Vivaza/public/admin/teammessage.json';
  var sent = null;  // the count of messages to teams last seen
  // The page's own team's message, where this browser holds a player's session (the page in
  // the phone's browser shares the app's); without one the answer is a refusal and nothing shows.
  function ask() {
    try {
      var xhr = new XMLHttpRequest();
      xhr.open('GET', mine, true);
      xhr.onload = function () {
        try {
          var box = document.getElementById('lb-team');
          if (!box || xhr.status !== 200) return;
          var m = JSON.parse(xhr.responseText);
          box.textContent = m.message ? 'To ' + m.team + ': ' + m.message : '';
          box.hidden = !m.message;
        } catch (e) {}
      };
      xhr.send();
    } catch (e) {}
  }
  function levelText(t) {
    if (t.finished) return 'Finished';
    return t.level <= 3 ? '1\u20133' : String(t.level);
  }
  function draw(data) {
    var body = document.getElementById('lb-rows');
    var stamp = document.getElementById('lb-time');
    if (!body || !data || !data.teams) return;
    while (body.firstChild) body.removeChild(body.firstChild);
    data.teams.forEach(function (t) {
      var tr = document.createElement('tr');
      if (t.finished) tr.className = 'done';
      [String(t.rank), t.name, levelText(t), t.since].forEach(function (v, i) {
        var td = document.createElement('td');
        if (i === 0) td.className = 'n';
        td.textContent = v;
        tr.appendChild(td);
      });
      body.appendChild(tr);
    });
    if (stamp) stamp.textContent = data.time;
    var said = document.getElementById('lb-announcement');
    if (said) {
      said.textContent = data.announcement || '';
      said.hidden = !data.announcement;
    }
    var note = document.getElementById('lb-note');
    if (note) {
      note.textContent = data.note || '';
      note.hidden = !data.note;
    }
    var count = data.teamMessages || 0;
    // Spread over a few seconds, so that every open page does not ask at once.
    if (sent !== null && count !== sent) setTimeout(ask, Math.floor(Math.random() * 4000));
    sent = count;
  }
  function refresh() {
    try {
      var xhr = new XMLHttpRequest();
      xhr.open('GET', url, true);
      xhr.onload = function () {
        try { if (xhr.status === 200) draw(JSON.parse(xhr.responseText)); } catch (e) {}
      };
      xhr.send();
    } catch (e) {}
  }
  ask();
  setInterval(refresh, 5000);
})();
)js";

}  // namespace

// Draws the board as it stands at the time of the request, so the table is readable before the
// script's first refresh and where scripts do not run. The teams are listed in the order they have
// in the JSON; nothing is sorted here, and the rank shown is the one given.
std::string LeaderboardPage(const nlohmann::ordered_json& board, const std::string& eventName) {
  std::string rows;
  // The board is const, so looking up a key cannot add it: "teams", "time" and each team's level,
  // rank, name and since have to be present. A value of the wrong type makes get throw, and no
  // page is returned.
  for (auto& t : board["teams"]) {
    int level = t["level"].get<int>();
    // The rank needs no escaping because it is converted from an int, while name and since are
    // free strings and do. A level of 11 gives the row the `done` class, matching the "Finished"
    // label from LevelText; the script takes both from the team's `finished` field instead.
    rows += std::string("<tr") + (level > 10 ? " class=\"done\"" : "") + "><td class=\"n\">" +
            std::to_string(t["rank"].get<int>()) + "</td><td>" + HtmlEscape(t["name"].get<std::string>()) +
            "</td><td>" + LevelText(level) + "</td><td>" + HtmlEscape(t["since"].get<std::string>()) +
            "</td></tr>";
  }
  // These two keys may be left out, which counts the same as an empty string. A key that is
  // present must hold a string, as get throws on null.
  const std::string said = board.contains("announcement") ? board["announcement"].get<std::string>() : std::string();
  const std::string note = board.contains("note") ? board["note"].get<std::string>() : std::string();
  // Both banners are written even when empty, only hidden, because the script finds them by id and
  // could not show a later announcement or note if the elements were absent. The team banner
  // starts empty in every case: this function does not know who is looking, so the browser asks
  // for that message itself.
  std::string body = "<header><h1>" + HtmlEscape(eventName) +
                     " &middot; Leaderboard</h1></header><main><p id=\"lb-announcement\" class=\"banner\"" +
                     (said.empty() ? " hidden" : "") + ">" + HtmlEscape(said) + "</p><p id=\"lb-note\" class=\"banner\"" +
                     (note.empty() ? " hidden" : "") + ">" + HtmlEscape(note) + "</p>"
                     "<p id=\"lb-team\" class=\"banner team\" role=\"status\" hidden></p>"
                     "<table><thead><tr><th class=\"n\">#</th><th>Team</th><th>Level</th><th>Since</th></tr>"
                     "</thead><tbody id=\"lb-rows\">" +
                     rows +
                     "</tbody></table><p class=\"note\">Ranked by level, then by who reached it first. "
                     "Updated <span id=\"lb-time\">" +
                     HtmlEscape(board["time"].get<std::string>()) + "</span>.</p></main>";
  // The event name goes raw into the title, which Shell escapes, but was escaped above for the
  // heading. The script asks for the team's message once on loading; after that it asks again only
  // when the refreshed count of team messages differs from the one before.
  return Shell(eventName + " Leaderboard", body, refreshScript);
}

// The contact is plain text and is escaped here; an empty one is replaced by general wording, so
// the sentence still reads whole.
std::string PasswordResetPage(const std::string& organiserContact) {
  std::string contact = organiserContact.empty() ? "the organisers' help desk" : HtmlEscape(organiserContact);
  return Shell("Reset your password",
               "<header><h1>Reset your password</h1></header><main><p>Passwords are set by the event's "
               "organisers. To get a new one, contact " +
                   contact +
                   " with the mobile number you sign in with; they will set a new password for you.</p>"
                   "<p class=\"note\">Nobody from the event will ask you for your password.</p></main>");
}

// The build number is shown as given. Being an int, it can go into the markup without escaping.
std::string UpdatePage(int buildVersion) {
  return Shell("Update the app",
               "<header><h1>A new version is available</h1></header><main><p>Build " +
                   std::to_string(buildVersion) +
                   " of the app is the current one. Install the latest version from the store "
                   "you got the app from, then open it again.</p></main>");
}

// A fixed page without a script, so it does not change while open. As on the leaderboard, the name
// is escaped for the heading and passed raw for the title.
std::string LivePage(const std::string& eventName) {
  return Shell(eventName + " Live",
               "<header><h1>" + HtmlEscape(eventName) +
                   " &middot; Live</h1></header><main><p>The live stream starts with the "
                   "event. Keep the leaderboard open in the app to follow the teams.</p></main>");
}

}  // namespace server
