/*
 * Times single preference operations on a SQLite store on disk: writing a string, writing an int,
 * reading a string and reading an int the benchmark has not stored. Each benchmark sets up its own
 * TempStore outside the timed loop, so opening and deleting the store are not measured.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "native/Facilities.h"

namespace {

struct TempStore {
  TempStore() {
    char tmpl[] = "/tmp/prefs-bench-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp/prefs-bench";
    prefs = native::OpenSqlitePrefs(dir);
  }
  ~TempStore() {
    // Released before the directory goes: a member is otherwise destroyed only after this body,
    // when its files would already be deleted.
    prefs.reset();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  std::unique_ptr<engine::Prefs> prefs;
};

// Each write is committed and synced before it returns: this is the cost of one.
void BM_PrefsSetString(benchmark::State& state) {
  TempStore store;
  int i = 0;
  // The value runs through 1 to 9 and then 0, so each write differs from the one before.
  for (auto _ : state) store.prefs->SetString("prefCurrentLevel", std::to_string(++i % 10));
}
BENCHMARK(BM_PrefsSetString)->Unit(benchmark::kMicrosecond);

void BM_PrefsSetInt(benchmark::State& state) {
  TempStore store;
  int i = 0;
  for (auto _ : state) store.prefs->SetInt("fetchCL", ++i & 1);
}
BENCHMARK(BM_PrefsSetInt)->Unit(benchmark::kMicrosecond);

void BM_PrefsGetString(benchmark::State& state) {
  TempStore store;
  for (int k = 1; k <= 5; ++k) store.prefs->SetString("prefP" + std::to_string(k) + "n", "Player name");
  store.prefs->SetString("prefrQRdata", "R12_AB12CD34");
  for (auto _ : state) benchmark::DoNotOptimize(store.prefs->GetString("prefrQRdata"));
}
BENCHMARK(BM_PrefsGetString)->Unit(benchmark::kMicrosecond);

void BM_PrefsGetMissingInt(benchmark::State& state) {
  TempStore store;
  for (auto _ : state) benchmark::DoNotOptimize(store.prefs->GetInt("loginStatus"));
}
BENCHMARK(BM_PrefsGetMissingInt)->Unit(benchmark::kMicrosecond);

}  // namespace
