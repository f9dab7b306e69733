/*
 * Carries out the organiser's commands of the huntserver command line and takes dated backups of
 * the store. RunAdminCommand picks a branch by the first word, checks the other words, then works
 * through HuntStore, or through a ConsoleStore built on it where the change is to be audited, and
 * prints the outcome. A branch reports bad usage by its return value and other failures by
 * throwing, and one handler turns those into a message. TakeSnapshot writes one backup and prunes
 * older ones; PeriodicSnapshots calls it from its own thread until it is destroyed.
 */
#include "commands/Admin.h"

#include "console/ConsoleStore.h"
#include "pages/Pictures.h"
#include "store/Text.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>

namespace server {

namespace {

// Prompts and hides the typing only when `in` is std::cin itself and standard input is a terminal;
// a pipe or another stream is read without a prompt, so a script can supply the password. One line
// is read and blanks in it are kept. Input that ends at once gives an empty password, which is
// passed on as it is.
std::string ReadPassword(std::istream& in, std::ostream& err) {
  bool tty = &in == &std::cin && isatty(STDIN_FILENO);
  termios saved{};
  if (tty) {
    // The prompt goes to `err`, so that `out` carries nothing but the command's result.
    err << "Password: " << std::flush;
    tcgetattr(STDIN_FILENO, &saved);
    // Echo is cleared in a copy; `saved` stays untouched for putting the terminal back after the
    // read.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(in, line);
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // With echo off the Enter key shows nothing either, so the line is ended here.
    err << "\n";
  }
  // getline drops the newline but leaves the carriage return of a CRLF ending, which would
  // otherwise become part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string RiddleLine(const RiddleInfo& r) {
  return std::string(r.practice ? "practice riddle " : "riddle ") + std::to_string(r.id) + " level " +
         std::to_string(r.level) + " QR " + r.qrData;
}

// Binary mode keeps newline bytes in a PNG as they are. A file that could not be opened stays in
// the failed state through the write, so the one result covers opening and writing.
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace

// The names must match the branches of RunAdminCommand: a command added there needs its name here
// as well. The comparison is exact and minds case.
bool IsAdminCommand(const std::string& name) {
  for (const char* c : {"add-player", "add-organiser", "add-team", "add-riddle", "add-practice-riddle",
                        "set-clock", "set-level", "export-qr", "list", "trial-play", "clear-trial", "backup",
                        "restore", "min-solve", "suspicious", "suspicious-under", "mark", "unmark", "remove-team",
                        "release-player", "unconfirmed", "release-unconfirmed", "max-teams"})
    if (name == c) return true;
  return false;
}

// Returns 0 when the command was done, 1 when it failed with an exception and 2 for wrong usage or
// an unknown name. Each branch ends in a return or a throw, so at most one runs.
int RunAdminCommand(HuntStore& store, const std::vector<std::string>& args, std::istream& in,
                    std::ostream& out, std::ostream& err) {
  // args[0] is the command itself, so every count of words below includes it. The list must not be
  // empty: at(0) would throw before the try block begins.
  const std::string& cmd = args.at(0);
  // Returns the exit status as well as printing, so that a branch can report and leave in one
  // statement.
  auto usage = [&](const char* text) {
    err << "usage: huntserver [--db FILE] " << text << "\n";
    return 2;
  };
  try {
    if (cmd == "add-player") {
      if (args.size() < 3 || args.size() > 4)
        return usage("add-player PHONE NAME [EMAIL]  (password on stdin)");
      // The password is read after the words are counted, so a mistyped command does not ask for
      // one first.
      std::string password = ReadPassword(in, err);
      long long id = store.AddPlayer(args[1], args[2], args.size() > 3 ? args[3] : "", password);
      out << "player " << id << " " << *NormalisePhone(args[1]) << "\n";
      return 0;
    }
    if (cmd == "add-organiser") {
      // NAME [--role organiser|helper]; the password on stdin, as for players.
      std::optional<Role> role = Role::organiser;
      // Without the option the role stays organiser. A role that ParseRole does not know leaves
      // `role` empty, and the test below answers with the usage text.
      if (args.size() == 4 && args[2] == "--role") role = ParseRole(args[3]);
      if ((args.size() != 2 && args.size() != 4) || !role)
        return usage("add-organiser NAME [--role organiser|helper]  (password on stdin)");
      std::string password = ReadPassword(in, err);
      ConsoleStore console(store);
      long long id = console.AddOrganiser(args[1], *role, password);
      out << "organiser " << id << " " << args[1] << " (" << RoleName(*role) << ")\n";
      return 0;
    }
    if (cmd == "add-team") {
      // The command and team name take two words and each player two more, so the count is even: 6
      // words make two players, 12 make five. An odd count means a phone without a name or the
      // reverse.
      if (args.size() < 6 || args.size() % 2 != 0 || args.size() > 12)
        return usage("add-team NAME PHONE1 NAME1 PHONE2 NAME2 [... up to 5 players]");
      std::vector<PlayerSpec> players;
      for (size_t i = 2; i + 1 < args.size(); i += 2) players.push_back({args[i], args[i + 1]});
      out << "team " << store.AddTeam(args[1], players) << " " << args[1] << "\n";
      return 0;
    }
    if (cmd == "add-riddle" || cmd == "add-practice-riddle") {
      const bool practice = cmd == "add-practice-riddle";
      // Both commands share this branch, and the text starts with the one that was given.
      const std::string form = cmd + " LEVEL ANSWER QUESTION [PICTURE.png]";
      if (args.size() < 4 || args.size() > 5) return usage(form.c_str());
      auto level = ParseInt(args[1]);
      if (!level) return usage(form.c_str());
      Blob picture;
      if (args.size() == 5) {
        std::ifstream f(args[4], std::ios::binary);
        if (!f) throw std::runtime_error("cannot read " + args[4]);
        // Stream buffer iterators copy the raw bytes; formatted reading would skip those that look
        // like blanks.
        picture.assign(std::istreambuf_iterator<char>(f), {});
        if (picture.size() < 8 || picture[0] != 0x89 || picture[1] != 'P')
          throw std::runtime_error(args[4] + " is not a PNG file");
      }
      // The command takes the answer before the question, but AddRiddle wants the question first,
      // hence args[3] before args[2]. The empty optional stands where SeedDemo passes a fixed id.
      long long id =
          store.AddRiddle(static_cast<int>(*level), args[3], args[2], picture, std::nullopt, practice);
      // AddRiddle returns just the id, so the riddle is looked up again to print its QR data.
      for (auto& r : store.Riddles(true))
        if (r.id == id) out << RiddleLine(r) << "\n";
      return 0;
    }
    if (cmd == "trial-play") {
      if (args.size() > 2 || (args.size() == 2 && args[1] != "on" && args[1] != "off"))
        return usage("trial-play [on|off]");
      // Without on or off the setting is left alone and merely reported.
      if (args.size() == 2) store.SetTrialPlay(args[1] == "on");
      // The state is read back from the store, so the rest of the branch works the same after a
      // change and on a plain query. EnsurePracticeRiddles therefore also runs on a query while
      // trial play is on, before the riddles are listed.
      const bool on = store.TrialPlay();
      if (on) store.EnsurePracticeRiddles();
      out << "trial play: " << (on ? "on" : "off") << "\n";
      if (on)
        for (auto& r : store.Riddles(true))
          if (r.practice) out << RiddleLine(r) << "\n";
      return 0;
    }
    if (cmd == "clear-trial") {
      if (args.size() != 1) return usage("clear-trial");
      auto cleared = store.ClearTrial();
      out << "cleared " << cleared.teams << " trial teams and " << cleared.players
          << " players without an account\n";
      return 0;
    }
    if (cmd == "set-clock") {
      if (args.size() != 2) return usage("set-clock \"2022-12-18 12:30:00\" | set-clock real");
      if (args[1] == "real") {
        // An empty value in place of a start time selects the real clock.
        store.SetSetting("clock_start", std::nullopt);
        out << "clock: real time of the event's zone\n";
        return 0;
      }
      // The parsed time is used only as a check; the text is stored as it was typed.
      if (!ParseEventTime(args[1])) throw std::runtime_error("time must look like 2022-12-18 12:30:00");
      store.SetSetting("clock_start", args[1]);
      out << "clock: starts at " << args[1] << " when the server starts\n";
      return 0;
    }
    if (cmd == "set-level") {
      if (args.size() != 3 || !ParseInt(args[2])) return usage("set-level TEAM LEVEL");
      // The usage test above has already shown that the word parses, so the result can be
      // dereferenced.
      const int level = static_cast<int>(*ParseInt(args[2]));
      // SetTeamLevel returns the level the team had, which the audit line and the printed result
      // both need. The audit comes after the change, so a change that throws leaves no audit line.
      const int before = store.SetTeamLevel(args[1], level);
      ConsoleStore(store).Audit("huntserver set-level", "level set", args[1], "level " + std::to_string(before),
                                "level " + std::to_string(level));
      out << "team " << args[1] << " at level " << level << " (was " << before << ")\n";
      return 0;
    }
    if (cmd == "min-solve") {
      // min-solve [SECONDS | LEVEL SECONDS]: the least time a level takes after the one before.
      const char* form = "min-solve [SECONDS | LEVEL SECONDS]";
      if (args.size() > 3) return usage(form);
      // Holds no number for a plain query, one for the general time, or a level and its time. The
      // loops below refuse the command if a word is not a number or is negative, so the later
      // dereferences have a value.
      std::vector<std::optional<long long>> n;
      for (size_t i = 1; i < args.size(); ++i) n.push_back(ParseInt(args[i]));
      for (auto& v : n)
        if (!v || *v < 0) return usage(form);
      if (n.size() == 2 && (*n[0] < 3 || *n[0] > HuntStore::lastLevel))
        throw std::runtime_error("levels 3 to 10 are reported");
      // Read before the settings change, because the audit line shows the old time beside the new.
      // Level 0 asks for the general time.
      const auto before = n.size() == 2 ? store.MinSolveSeconds(static_cast<int>(*n[0])) : store.MinSolveSeconds(0);
      if (n.size() == 1) store.SetSetting("min_solve", std::to_string(*n[0]));
      // A level's own time has its own key: "min-solve 5 90" stores 90 under min_solve_5 and
      // leaves min_solve alone.
      if (n.size() == 2) store.SetSetting("min_solve_" + std::to_string(*n[0]), std::to_string(*n[1]));
      if (!n.empty()) {
        const std::string subject = n.size() == 2 ? "level " + std::to_string(*n[0]) : "all levels";
        // The seconds are the last number in both forms, so back() serves either.
        ConsoleStore(store).Audit("huntserver min-solve", "least solve time", subject,
                                  std::to_string(before) + " s", std::to_string(*n.back()) + " s");
      }
      // Runs after a query and after a change alike, and asks the store for each level, so the
      // list shows the times now in force.
      for (int level = 3; level <= HuntStore::lastLevel; ++level)
        out << "level " << level << "  at least " << store.MinSolveSeconds(level) << " s after the level before\n";
      return 0;
    }
    if (cmd == "suspicious-under") {
      if (args.size() > 2 || (args.size() == 2 && (!ParseInt(args[1]) || *ParseInt(args[1]) < 0)))
        return usage("suspicious-under [SECONDS]");
      // This limit is saved, unlike the one given to "suspicious --under", which holds for that
      // run alone.
      if (args.size() == 2) store.SetSetting("suspicious_under", std::to_string(*ParseInt(args[1])));
      auto v = store.Setting("suspicious_under");
      // While nothing is stored under this key, the built-in default is shown.
      out << "suspicious: reports under " << (v ? *v : std::to_string(HuntStore::defaultSuspiciousUnder))
          << " s, and every report of a marked team\n";
      return 0;
    }
    if (cmd == "suspicious") {
      if (args.size() != 1 && !(args.size() == 3 && args[1] == "--under" && ParseInt(args[2])))
        return usage("suspicious [--under SECONDS]");
      std::optional<long long> under;
      // Left empty without --under, so that the store chooses the limit.
      if (args.size() == 3) under = *ParseInt(args[2]);
      for (auto& s : store.SuspiciousSolves(under))
        out << "team " << s.team << "  level " << s.level << "  took " << s.seconds << " s  at " << s.at
            << (s.marked ? "  marked" : "") << "\n";
      return 0;
    }
    if (cmd == "mark" || cmd == "unmark") {
      if (args.size() != 2) return usage(cmd == "mark" ? "mark TEAM" : "unmark TEAM");
      store.MarkTeam(args[1], cmd == "mark");
      ConsoleStore(store).Audit("huntserver " + cmd, "team mark", args[1],
                                cmd == "mark" ? "not marked" : "marked", cmd == "mark" ? "marked" : "not marked");
      out << "team " << args[1] << (cmd == "mark" ? " marked" : " unmarked") << "\n";
      return 0;
    }
    // The organiser's overrides, as the console makes them, each with its audit line.
    if (cmd == "remove-team") {
      if (args.size() != 2) return usage("remove-team TEAM");
      // People give a team's name, while RemoveTeam works by id. An unknown name ends here, before
      // anything is changed.
      auto id = store.TeamId(args[1]);
      if (!id) throw std::runtime_error("no team " + args[1]);
      ConsoleStore(store).RemoveTeam("huntserver remove-team", *id);
      out << "team " << args[1] << " removed; its numbers are free\n";
      return 0;
    }
    if (cmd == "release-player") {
      if (args.size() != 2) return usage("release-player PHONE");
      auto id = store.PlayerId(args[1]);
      if (!id) throw std::runtime_error("no player " + args[1]);
      out << ConsoleStore(store).ReleasePlayer("huntserver release-player", *id) << "\n";
      return 0;
    }
    if (cmd == "unconfirmed" || cmd == "release-unconfirmed") {
      if (args.size() != 1) return usage(cmd.c_str());
      const bool release = cmd == "release-unconfirmed";
      ConsoleStore console(store);
      // One list serves both commands; the teams are removed only for release-unconfirmed, and
      // each is named as the loop reaches it.
      for (auto& [id, name] : store.UnconfirmedTeams()) {
        if (release) console.RemoveTeam("huntserver release-unconfirmed", id);
        out << (release ? "removed team " : "team ") << name << (release ? "" : "  nobody has signed in") << "\n";
      }
      return 0;
    }
    if (cmd == "max-teams") {
      const char* form = "max-teams [N | off]";
      if (args.size() > 2) return usage(form);
      ConsoleStore console(store);
      if (args.size() == 2) {
        auto n = ParseInt(args[1]);
        // "off" passes although it is no number; `n` is then empty, and the limit is stored as
        // empty text, which is printed as "none".
        if (args[1] != "off" && (!n || *n < 1 || *n > 100000)) return usage(form);
        // The settings are read whole and saved whole, so the fields other than the team limit
        // keep their values.
        EventSettings e = console.Event();
        e.maxTeams = n ? std::to_string(*n) : "";
        console.SetEvent("huntserver max-teams", e);
      }
      const std::string limit = console.Event().maxTeams;
      out << "team limit: " << (limit.empty() ? std::string("none") : limit + " event teams") << "\n";
      return 0;
    }
    if (cmd == "export-qr") {
      if (args.size() != 3 || !ParseInt(args[1])) return usage("export-qr LEVEL FILE");
      auto riddle = store.RiddleForLevel(static_cast<int>(*ParseInt(args[1])), std::nullopt);
      if (!riddle) throw std::runtime_error("no riddle for level " + args[1]);
      // The file holds the picture of the riddle's QR data; the same data is printed below, to
      // compare with a scan.
      if (!WriteFile(args[2], RenderQrPng(riddle->qrData)))
        throw std::runtime_error("cannot write " + args[2]);
      out << "wrote " << args[2] << " (" << riddle->qrData << ")\n";
      return 0;
    }
    if (cmd == "backup") {
      if (args.size() != 2) return usage("backup FILE");
      store.Backup(args[1]);
      out << "backed up to " << args[1] << "\n";
      return 0;
    }
    if (cmd == "restore") {
      if (args.size() != 2) return usage("restore FILE  (with the service stopped)");
      store.Restore(args[1]);
      out << "restored from " << args[1] << "\n";
      return 0;
    }
    if (cmd == "list") {
      for (auto& r : store.Riddles(true))
        out << (r.practice ? "practice " : "") << "level " << r.level << "  riddle " << r.id << "  answer "
            << r.answer << "  QR " << r.qrData << "\n";
      // The board is kept whole while its teams are walked: a loop over a member of the
      // temporary itself would read it after it is gone.
      const Json board = store.Leaderboard();
      for (const auto& t : board["teams"])
        out << "team " << t["name"].get<std::string>() << "  level " << t["level"].get<int>() << "\n";
      for (auto& t : store.TrialTeams()) out << "trial team " << t.name << "  level " << t.level << "\n";
      out << "trial play: " << (store.TrialPlay() ? "on" : "off") << "\n";
      return 0;
    }
  } catch (const std::exception& e) {
    // Exceptions from the store and from the branches' own checks both end here, so a failed
    // command prints one line with its name and reason.
    err << "huntserver " << cmd << ": " << e.what() << "\n";
    return 1;
  }
  // Reached only when no branch matched the name.
  err << "unknown command " << cmd << "\n";
  return 2;
}

namespace {
const std::string snapshotPrefix = "huntserver-";
const std::string snapshotSuffix = "Z.db";
}  // namespace

std::filesystem::path TakeSnapshot(HuntStore& store, const std::filesystem::path& dir,
                                   std::chrono::system_clock::time_point at, int keep) {
  // Does nothing when the directory is already there.
  std::filesystem::create_directories(dir);
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  // UTC keeps the names in order of time when local clocks are set back. gmtime_r fills the
  // caller's own struct, so other threads that convert times do not disturb it.
  gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const auto file = dir / (snapshotPrefix + stamp + snapshotSuffix);
  // The backup is made before old files are removed: if it throws, the earlier snapshots all stay.
  store.Backup(file.string());
  // The names sort by time; only files of this form are ever removed.
  std::vector<std::filesystem::path> taken;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The stamp has 15 characters, as in 20221218-123000, so a name has 11 + 15 + 4 = 30. The
    // length is tested first, which keeps the subtraction in the suffix test from going below
    // zero.
    if (entry.is_regular_file() && name.size() == snapshotPrefix.size() + 15 + snapshotSuffix.size() &&
        name.rfind(snapshotPrefix, 0) == 0 &&
        name.compare(name.size() - snapshotSuffix.size(), snapshotSuffix.size(), snapshotSuffix) == 0)
      taken.push_back(entry.path());
  }
  std::sort(taken.begin(), taken.end());
  // Removes from the oldest end until `keep` files are left: with five files and keep 3, the first
  // two go. A `keep` of zero or less removes nothing.
  for (size_t i = 0; keep > 0 && i + static_cast<size_t>(keep) < taken.size(); ++i)
    std::filesystem::remove(taken[i]);
  return file;
}

// The thread holds references to `store` and `err`, so both must outlive this object. The first
// snapshot comes after one full interval, not at the start.
PeriodicSnapshots::PeriodicSnapshots(HuntStore& store, std::filesystem::path dir, std::chrono::minutes every,
                                     int keep, std::ostream& err) {
  thread = std::thread([this, &store, dir = std::move(dir), every, keep, &err] {
    std::unique_lock lock(mutex);
    // wait_for returns the value of `stopping`: false when the interval has passed, which leads to
    // a snapshot, and true when the destructor asks for an end.
    while (!wake.wait_for(lock, every, [this] { return stopping; })) {
      // The backup runs without the mutex, so the destructor can set `stopping` meanwhile. The
      // flag is tested again before the next wait, so a stop requested during a backup is not
      // lost.
      lock.unlock();
      try {
        auto file = TakeSnapshot(store, dir, std::chrono::system_clock::now(), keep);
        err << "huntserver: snapshot " << file.string() << "\n" << std::flush;
      } catch (const std::exception& e) {
        err << "huntserver: snapshot failed: " << e.what() << "\n" << std::flush;
      }
      lock.lock();
    }
  });
}

PeriodicSnapshots::~PeriodicSnapshots() {
  {
    std::lock_guard lock(mutex);
    // Set under the mutex, so the change cannot fall between the thread's test of the flag and its
    // going to sleep, where the notification would be missed.
    stopping = true;
  }
  wake.notify_all();
  // The thread uses this object's mutex and flag, so they must not be destroyed before it has
  // ended.
  thread.join();
}

}  // namespace server
