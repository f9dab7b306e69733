/*
 * Builds the organisers' table of teams as HTML rows and pushes it to open browser pages.
 * LiveBoard keeps one built board and makes a new one when the store has changed or the old one is
 * too old. A BuiltBoard turns its rows into JSON and an event-stream message once per filter, so
 * viewers with the same filter share the bytes. BoardFeed runs a thread that fetches the current
 * board, sends it to the viewers when its build number is new, and then pauses before it looks
 * again.
 */
#include "console/Board.h"

#include "store/Text.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <set>

namespace server {

// Whole units are cut off, not rounded: 59 gives "59 s", 119 gives "1 min" and 3900 gives "1 h 05
// min". A negative span, as after a clock is set back, counts as zero.
std::string SpanText(long long seconds) {
  if (seconds < 0) seconds = 0;
  if (seconds < 60) return std::to_string(seconds) + " s";
  const long long minutes = seconds / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  const long long m = minutes % 60;
  return std::to_string(minutes / 60) + " h " + (m < 10 ? "0" : "") + std::to_string(m) + " min";
}

namespace {

// The colour of a team by how long it has been on its level.
const char* Stuck(long long seconds) {
  // A limit belongs to the next band: 899 seconds is still fresh, 900 is slow and 3600 is lost.
  if (seconds < 15 * 60) return "fresh";
  if (seconds < 30 * 60) return "slow";
  if (seconds < 60 * 60) return "stuck";
  return "lost";
}

}  // namespace

LiveBoard::LiveBoard(ConsoleStore& s) : store(s) {}

std::shared_ptr<const BuiltBoard> LiveBoard::Current() {
  const double now = store.EventClock().Monotonic();
  std::lock_guard lock(mutex);
  // The change count is taken before the board is built. A change that arrives during the build
  // then differs from `seenChanges`, and the next call builds again.
  const long long changes = store.store.Changes();
  if (!board || changes != seenChanges || now - builtAt >= maxAge) {
    // Build numbers start at 1 and rise by one, also when age alone caused the rebuild. If Build
    // throws, the old board and its marks stay as they were.
    board = Build(board ? board->build + 1 : 1, changes);
    seenChanges = changes;
    builtAt = now;
  }
  return board;
}

std::shared_ptr<const BuiltBoard> LiveBoard::Build(long long build, long long changes) {
  auto out = std::make_shared<BuiltBoard>();
  out->build = build;
  out->changes = changes;
  const EventTime now = store.EventClock().EventNow();
  out->builtAt = FormatEventTime(now);
  std::map<std::string, int> fast;  // team name: its reports faster than the plausible pace
  // Reports of marked teams are left out, as the row shows the mark itself.
  for (auto& s : store.store.SuspiciousSolves())
    if (!s.marked) ++fast[s.team];
  store.store.Read([&](Db& db) {
    std::map<long long, std::map<int, std::string>> reports;
    db.Query("SELECT team_id, level, at FROM level_log", {},
             [&](const Row& r) { reports[r.Int(0)][static_cast<int>(r.Int(1))] = r.Text(2); });
    std::set<long long> marked;
    db.Query("SELECT team_id FROM marked_teams", {}, [&](const Row& r) { marked.insert(r.Int(0)); });
    // The furthest team comes first; among teams on one level, the one that reached it earliest,
    // then the lower id.
    db.Query(
        "SELECT id, name, is_test, current_level, level_at FROM teams ORDER BY current_level DESC, level_at, id", {},
        [&](const Row& r) {
          const long long id = r.Int(0);
          const int level = static_cast<int>(r.Int(3));
          const std::string since = r.Text(4);
          const bool finished = level > HuntStore::lastLevel;
          auto at = ParseEventTime(since);
          // A time that cannot be parsed counts as zero seconds on the level, which shows the row
          // as fresh.
          const long long on =
              at ? std::chrono::duration_cast<std::chrono::seconds>(now - *at).count() : 0;
          const auto& done = reports[id];
          const std::string name = ValidUtf8(r.Text(1));
          const bool isMarked = marked.count(id) > 0;
          const auto quick = fast.find(name);
          const int quickCount = quick == fast.end() ? 0 : quick->second;
          std::string html = std::string("<tr class=\"") + (finished ? "finished" : Stuck(on)) +
                             "\"><th><a href=\"/console/teams/" + std::to_string(id) + "\">" + HtmlEscape(name) +
                             "</a>" + (r.Int(2) ? " <span class=\"tag\">trial</span>" : "") +
                             (isMarked ? " <span class=\"tag flag\">marked</span>" : "") +
                             (quickCount ? " <a class=\"tag flag\" href=\"/console/review\">" +
                                               std::to_string(quickCount) + (quickCount == 1 ? " fast report" : " fast reports") +
                                               "</a>"
                                         : "") +
                             "</th>";
          // A reported level shows the time of its report; a passed level without one gets a tick,
          // the present level its waiting time, and later levels an empty cell. A time is cut to
          // its last eight characters, so "2022-12-18 12:30:00" shows as 12:30:00, with the whole
          // in the tooltip.
          for (int l = 1; l <= HuntStore::lastLevel; ++l) {
            auto it = done.find(l);
            if (it != done.end())
              html += "<td class=\"done\" title=\"" + HtmlEscape(it->second) + "\">" +
                      HtmlEscape(it->second.substr(it->second.size() >= 8 ? it->second.size() - 8 : 0)) + "</td>";
            else if (l < level)
              html += "<td class=\"done\">&#10003;</td>";  // played on the phone, reported with level 3
            else if (l == level)
              html += "<td class=\"now\">" + SpanText(on) + "</td>";
            else
              html += "<td></td>";
          }
          html += "<td>" + (finished ? std::string("finished") : "level " + std::to_string(level) + " for " + SpanText(on)) +
                  "</td></tr>";
          out->rows.push_back({r.Int(2) != 0, isMarked || quickCount > 0, std::move(html)});
        });
  });
  return out;
}

std::string LiveBoard::Rows(const BuiltBoard& board, BoardFilter filter) {
  std::string out;
  for (auto& row : board.rows)
    if ((filter.trial || !row.trial) && (!filter.flagged || row.flagged)) out += row.html;
  return out;
}

// Made on the first request for a filter and then kept. The mutex guards that first making, as
// several threads may share one board.
std::shared_ptr<const std::string> BuiltBoard::Data(BoardFilter f) const {
  std::lock_guard lock(mutex);
  auto& d = data[f.Index()];
  if (!d) {
    long long count = 0;
    // Must use the same condition as LiveBoard::Rows, or the count would not match the rows sent
    // with it.
    for (auto& row : rows) count += (f.trial || !row.trial) && (!f.flagged || row.flagged) ? 1 : 0;
    nlohmann::ordered_json j = {
        {"build", build}, {"changes", changes}, {"builtAt", builtAt}, {"count", count}, {"rows", LiveBoard::Rows(*this, f)}};
    // Bytes that are not valid UTF-8 are replaced, as dump would otherwise throw. The JSON has no
    // line breaks, so it fits the single data line of an event.
    d = std::make_shared<const std::string>(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  return d;
}

std::shared_ptr<const std::string> BuiltBoard::Event(BoardFilter f) const {
  // Data locks the same mutex, so it is called before the lock is taken here.
  auto body = Data(f);
  std::lock_guard lock(mutex);
  auto& e = events[f.Index()];
  // A page that loses its stream opens it again after 2 s (EventSource's retry).
  if (!e) e = std::make_shared<const std::string>("retry: 2000\ndata: " + *body + "\n\n");
  return e;
}

BoardFeed::BoardFeed(LiveBoard& b) : board(b), thread([this] { Run(); }) {}

BoardFeed::~BoardFeed() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  thread.join();
}

void BoardFeed::Add(std::shared_ptr<ReplyStream> stream, BoardFilter filter, std::string owner) {
  {
    std::lock_guard lock(mutex);
    // The stream is only queued; the feed's thread sends it its first board.
    newcomers.push_back({std::move(stream), filter, std::move(owner)});
    woken = true;
  }
  wake.notify_all();
}

void BoardFeed::Wake() {
  {
    std::lock_guard lock(mutex);
    woken = true;
  }
  wake.notify_all();
}

void BoardFeed::EndOwner(const std::string& owner) {
  std::lock_guard lock(mutex);
  for (auto* list : {&viewers, &newcomers})
    for (auto& v : *list)
      if (v.owner == owner) v.stream->End();
}

size_t BoardFeed::Viewers() {
  std::lock_guard lock(mutex);
  size_t open = 0;
  for (auto* list : {&viewers, &newcomers})
    for (auto& v : *list) open += v.stream->IsOpen() ? 1 : 0;
  return open;
}

void BoardFeed::Run() {
  using namespace std::chrono;
  long long sent = 0;  // the build the viewers have
  std::unique_lock lock(mutex);
  while (!stopping) {
    // Wakes early for a newcomer or a call of Wake, and otherwise looks after `check` seconds, so
    // that a board that has aged is also renewed.
    wake.wait_for(lock, duration<double>(check), [this] { return stopping || woken; });
    if (stopping) break;
    // Cleared before the board is fetched, so a wake that comes during the fetch leads to another
    // round.
    woken = false;
    std::vector<Viewer> fresh = std::move(newcomers);
    newcomers.clear();
    // Without viewers the store is not read at all.
    const bool anyone = !viewers.empty() || !fresh.empty();
    // Building reads the store and may take a while; with the mutex free, Add and Wake do not wait
    // for it.
    lock.unlock();
    std::shared_ptr<const BuiltBoard> now;
    if (anyone) {
      try {
        now = board.Current();
      } catch (const std::exception&) {
        // The store refused a read: the viewers keep what they have until the next look.
      }
    }
    lock.lock();
    if (!now) {
      for (auto& v : fresh) viewers.push_back(std::move(v));
      continue;
    }
    // `sent` starts at 0 and builds at 1, so the first board goes to everyone.
    const bool pushAll = now->build != sent;
    for (auto& v : fresh) {
      // When nothing is new, a newcomer alone gets the board. Otherwise the loop below reaches it
      // among the viewers, and it is not sent the same board twice.
      if (!pushAll) v.stream->Send(now->Event(v.filter));
      viewers.push_back(std::move(v));
    }
    if (pushAll) {
      // The sends only hand the shared bytes to each connection's strand.
      for (auto& v : viewers) v.stream->Send(now->Event(v.filter));
      sent = now->build;
    }
    std::erase_if(viewers, [](const Viewer& v) { return !v.stream->IsOpen(); });
    // Spaces the pushes at least `gap` seconds apart. A wake does not end this pause, but `woken`
    // stays set, so a burst of changes leads to one further look straight after it.
    if (pushAll) wake.wait_for(lock, duration<double>(gap), [this] { return stopping; });
  }
}

}  // namespace server
