// The store with a city's worth of teams: how long the standings take, and
// what the other store calls cost while the leaderboard is asked for 20 times
// a second and the standings keep changing under it.
//
//   build/server/huntstore_bench [--teams=N]
#include "store/Clock.h"
#include "store/Db.h"
#include "store/HuntStore.h"
#include "store/Password.h"
#include "store/Text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace server;
using Ms = std::chrono::duration<double, std::milli>;

int teamCount = 30000;

// A database of `teams` two-player teams whose captains hold live sessions.
struct Event {
  std::filesystem::path dir;
  std::string db;
  std::vector<std::string> tokens;  // captain of team i's session
  std::vector<std::string> names;

  explicit Event(int teams) {
    char tmpl[] = "/tmp/huntstore-bench-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir = tmpl;
    db = (dir / "hunt.db").string();
    DemoClock clock(*ParseEventTime("2022-12-18 12:30:00"));
    { HuntStore schema(db, clock); }
    Db d(db);
    Db::Transaction tx(d);
    for (int i = 0; i < teams; ++i) {
      std::string name = "Team " + std::to_string(100000 + i);
      std::string token = NewSessionToken();
      long long captain = 2 * i + 1000, second = captain + 1;
      for (long long p : {captain, second})
        d.Run("INSERT INTO players(id, phone, name) VALUES(?, ?, ?)",
              {p, "+91" + std::to_string(9000000000LL + p), "Player " + std::to_string(p)});
      d.Run(
          "INSERT INTO teams(id, name, name_key, event_id, current_level, level_at, created_at) "
          "VALUES(?, ?, ?, 1, 3, '2022-12-18 12:00:00', '2022-12-15 10:00:00')",
          {static_cast<long long>(i + 1), name, NameKey(name)});
      d.Run("INSERT INTO members(team_id, slot, player_id) VALUES(?, 1, ?), (?, 2, ?)",
            {static_cast<long long>(i + 1), captain, static_cast<long long>(i + 1), second});
      d.Run("INSERT INTO sessions(token_hash, player_id, created_at, expires_at) VALUES(?, ?, ?, ?)",
            {TokenHash(token), captain, std::string("2022-12-18 12:00:00"), std::string("2022-12-19 23:59:00")});
      tokens.push_back(token);
      names.push_back(name);
    }
    tx.Commit();
  }
  ~Event() { std::filesystem::remove_all(dir); }
};

Event& TheEvent() {
  static Event event(teamCount);
  return event;
}

Caller CaptainOf(const Event& e, size_t team) { return {"http://127.0.0.1:8080", e.tokens[team], "10.0.0.1", false}; }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The standings of every team, as the snapshot takes them.
void BM_StandingsTaken(benchmark::State& state) {
  Event& e = TheEvent();
  DemoClock clock(*ParseEventTime("2022-12-18 12:30:00"));
  HuntStore store(e.db, clock);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string body = store.Leaderboard().dump();
    bytes = body.size();
    benchmark::DoNotOptimize(body);
  }
  state.counters["teams"] = static_cast<double>(e.names.size());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// Level reads, riddle reads and level reports from 4 threads while the
// leaderboard is asked for 20 times a second (its standings changing all the
// time, so taken again every second); beside nothing, for comparison; or built
// for every one of those 20 requests, as a server without the snapshot would.
enum class Board { none, snapshot, perRequest };

void StoreCallsBesideTheLeaderboard(benchmark::State& state, Board board) {
  Event& e = TheEvent();
  DemoClock clock(*ParseEventTime("2022-12-18 12:30:00"));
  HuntStore store(e.db, clock);
  for (int level = 4; level <= 10; ++level)
    store.AddRiddle(level, "Riddle of level " + std::to_string(level), "CODE" + std::to_string(level) + "XYZ",
                    Blob{0x89, 'P', 'N', 'G'});
  std::vector<int> levels(e.names.size(), 3);
  std::mutex levelsMutex;
  std::atomic<size_t> nextTeam{0};

  for (auto _ : state) {
    std::atomic<bool> running{true};
    std::atomic<int> boards{0};
    std::thread viewers([&] {
      auto next = std::chrono::steady_clock::now();
      while (running && board != Board::none) {
        if (board == Board::perRequest)
          benchmark::DoNotOptimize(store.Leaderboard().dump());
        else
          benchmark::DoNotOptimize(store.LeaderboardSnapshot()->body.size());
        ++boards;
        next += std::chrono::milliseconds(50);
        std::this_thread::sleep_until(next);
      }
    });
    constexpr int threads = 4, callsPerThread = 6000;
    std::vector<std::vector<double>> reads(threads), riddles(threads), writes(threads);
    std::vector<int> failures(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        for (int i = 0; i < callsPerThread; ++i) {
          const size_t team = nextTeam++ % e.names.size();
          auto start = std::chrono::steady_clock::now();
          int status = 0;
          std::vector<double>* into = nullptr;
          if (i % 3 == 0) {
            status = store.TeamLevel({{}, TeamRefOf(e.names[team])}).status;
            into = &reads[static_cast<size_t>(t)];
          } else if (i % 3 == 1) {
            status = store.Riddle({CaptainOf(e, team), 4}).status;
            into = &riddles[static_cast<size_t>(t)];
          } else {
            int level;
            {
              std::lock_guard lock(levelsMutex);
              level = levels[team];
              if (level <= 10) ++levels[team];
            }
            if (level > 10) continue;
            status = store.ReportLevel({CaptainOf(e, team), TeamRefOf(e.names[team]), level}).status;
            into = &writes[static_cast<size_t>(t)];
          }
          into->push_back(Ms(std::chrono::steady_clock::now() - start).count());
          failures[static_cast<size_t>(t)] += status != 200 && !(into == &riddles[static_cast<size_t>(t)] && status == 403);
        }
      });
    for (auto& w : workers) w.join();
    running = false;
    viewers.join();
    auto all = [](const std::vector<std::vector<double>>& parts) {
      std::vector<double> v;
      for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
      return v;
    };
    auto r = all(reads), q = all(riddles), w = all(writes);
    std::vector<double> every = r;
    every.insert(every.end(), q.begin(), q.end());
    every.insert(every.end(), w.begin(), w.end());
    state.counters["level_p50_ms"] = Percentile(r, 0.5);
    state.counters["level_p99_ms"] = Percentile(r, 0.99);
    state.counters["riddle_p99_ms"] = Percentile(q, 0.99);
    state.counters["report_p50_ms"] = Percentile(w, 0.5);
    state.counters["report_p99_ms"] = Percentile(w, 0.99);
    state.counters["all_p99_ms"] = Percentile(every, 0.99);
    state.counters["boards"] = boards.load();
    int failed = 0;
    for (int f : failures) failed += f;
    state.counters["failed"] = failed;
  }
}

void BM_StoreCallsAlone(benchmark::State& state) { StoreCallsBesideTheLeaderboard(state, Board::none); }
void BM_StoreCallsBesideTheSnapshot(benchmark::State& state) {
  StoreCallsBesideTheLeaderboard(state, Board::snapshot);
}
void BM_StoreCallsBesideABoardPerRequest(benchmark::State& state) {
  StoreCallsBesideTheLeaderboard(state, Board::perRequest);
}

BENCHMARK(BM_StandingsTaken)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StoreCallsAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StoreCallsBesideTheSnapshot)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StoreCallsBesideABoardPerRequest)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--teams=", 0) == 0) teamCount = std::atoi(argv[i] + 8);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
