/*
 * Builds a throwaway event database and deletes its folder when the object goes. The constructor
 * lets HuntStore prepare the file, then inserts the rows through a connection of its own. Entry i
 * of tokens and of names belongs to the same team, whose id is i + 1.
 */
#pragma once
// The benchmarks' event: a city's teams on a real SQLite file in a temporary folder, each team at
// level 3 with its captain signed in.
#include "store/Clock.h"
#include "store/Db.h"
#include "store/HuntStore.h"
#include "store/Password.h"
#include "store/Text.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace server::bench {

struct SeededEvent {
  std::filesystem::path dir;
  std::string db;
  std::vector<std::string> tokens;  // the session of team i's captain
  std::vector<std::string> names;   // "Team 100000" on

  SeededEvent(int teams, int playersPerTeam) {
    char tmpl[] = "/tmp/hunt-bench-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir = tmpl;
    db = (dir / "hunt.db").string();
    DemoClock clock(*ParseEventTime("2022-12-18 12:30:00"));
    { HuntStore schema(db, clock); }
    Db d(db);
    // One transaction covers all the rows, since a commit per insert on a real file would make
    // seeding slow.
    Db::Transaction tx(d);
    for (int i = 0; i < teams; ++i) {
      const std::string name = "Team " + std::to_string(100000 + i);
      const std::string token = NewSessionToken();
      // Each team gets its own block of ids: with 4 players per team, i = 2 gives team 3 and
      // players 1008 to 1011, the captain first.
      const long long team = i + 1, captain = static_cast<long long>(playersPerTeam) * i + 1000;
      for (long long p = captain; p < captain + playersPerTeam; ++p)
        d.Run("INSERT INTO players(id, phone, name) VALUES(?, ?, ?)",
              {p, "+91" + std::to_string(9000000000LL + p), "Player " + std::to_string(p)});
      d.Run(
          "INSERT INTO teams(id, name, name_key, event_id, current_level, level_at, created_at) "
          "VALUES(?, ?, ?, 1, 3, '2022-12-18 12:00:00', '2022-12-15 10:00:00')",
          {team, name, NameKey(name)});
      for (long long slot = 1; slot <= playersPerTeam; ++slot)
        d.Run("INSERT INTO members(team_id, slot, player_id) VALUES(?, ?, ?)", {team, slot, captain + slot - 1});
      // The table gets only the hash, so the token itself is kept in tokens.
      d.Run("INSERT INTO sessions(token_hash, player_id, created_at, expires_at) VALUES(?, ?, ?, ?)",
            {TokenHash(token), captain, std::string("2022-12-18 12:00:00"), std::string("2022-12-19 23:59:00")});
      tokens.push_back(token);
      names.push_back(name);
    }
    tx.Commit();
  }
  ~SeededEvent() { std::filesystem::remove_all(dir); }
  // A copy would remove the same folder a second time.
  SeededEvent(const SeededEvent&) = delete;
  SeededEvent& operator=(const SeededEvent&) = delete;
};

// Takes a copy because it sorts. For 10 values, p = 0.5 reads index 5, and p = 1 gives 10, capped
// to 9.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace server::bench
