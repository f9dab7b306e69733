// The store with a city's worth of teams: how long the standings take, and
// what the other store calls cost while the leaderboard is asked for 20 times
// a second and the standings keep changing under it.
//
//   build/server/huntstore_bench [--teams=N]
#include "SeededEvent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace server;
using bench::Percentile;
using Ms = std::chrono::duration<double, std::milli>;

int teamCount = 30000;

// Two-player teams; what the benchmarks moved stays moved, so every report is a team's next level.
bench::SeededEvent& TheEvent() {
  static bench::SeededEvent event(teamCount, 2);
  return event;
}

std::vector<int>& Levels() {
  static std::vector<int> levels(TheEvent().names.size(), 3);
  return levels;
}

Caller CaptainOf(const bench::SeededEvent& e, size_t team) { return {"http://127.0.0.1:8080", e.tokens[team], "10.0.0.1", false}; }

// The standings of every team, as the snapshot takes them.
void BM_StandingsTaken(benchmark::State& state) {
  bench::SeededEvent& e = TheEvent();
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
  bench::SeededEvent& e = TheEvent();
  DemoClock clock(*ParseEventTime("2022-12-18 12:30:00"));
  StoreOptions options;
  options.minSolveSeconds = 0;  // the benchmarks report a team's levels seconds apart
  HuntStore store(e.db, clock, options);
  for (int level = 4; level <= 10; ++level)
    store.AddRiddle(level, "Riddle of level " + std::to_string(level), "CODE" + std::to_string(level) + "XYZ",
                    Blob{0x89, 'P', 'N', 'G'});
  std::vector<int>& levels = Levels();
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
