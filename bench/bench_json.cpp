#include <benchmark/benchmark.h>

#include <string>

#include "engine/Json.h"

namespace {

// A login reply of about 2 KB, shaped as the web service sends it.
std::string LoginReply() {
  std::string team, details;
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    team += ",\"Team_player" + n + "\":\"+9198765432" + n + "0\"";
    details += std::string(i > 1 ? "," : "") + "\"tp" + n + "Name\":\"Player Number " + n + " Of The Team\"";
  }
  std::string s =
      R"({"loginStatus":"1","message":"Login Successful","Current_level":"4",)"
      R"("user":{"User_id":"1040","Name":"Asha Sen","Email":"asha.sen@example.org","Phone":"+919876543210",)"
      R"("Team_position":"Team_player1","Team_name":"The Riddlers","Team_id":"77","Event_id":"3",)"
      R"("created_at":"2022-12-14 23:59:00","updated_at":"2022-12-15 10:00:00","Status":1,"Verified":true},)"
      R"("team":{"Team_id":"77","User_id":"1040","Team_name":"The Riddlers")" +
      team +
      R"(,"Event_id":"3","created_at":"2022-12-14 23:59:00","Score":12.5,"Rank":null},)"
      R"("tDetails":{)" +
      details +
      R"(},"live":{"live_url":"https://www.youtube.com/live/abcdefghijk?feature=share","title":"Finale"},)"
      R"("notes":")" +
      std::string(900, 'n') + R"("})";
  return s;
}

void BM_JsonParseLoginReply(benchmark::State& state) {
  const std::string body = LoginReply();
  for (auto _ : state) benchmark::DoNotOptimize(engine::JsonNode::Parse(body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_JsonParseLoginReply)->Unit(benchmark::kMicrosecond);

// What a login handler does: parse, then walk the four nested objects reading each value as text.
void BM_JsonParseAndReadLoginReply(benchmark::State& state) {
  const std::string body = LoginReply();
  for (auto _ : state) {
    const auto reply = engine::JsonNode::Parse(body);
    std::size_t total = 0;
    for (const char* part : {"user", "team", "tDetails", "live"})
      for (const auto& m : reply[part].Members()) total += m.value.Text().size();
    for (const auto& m : reply.Members()) total += m.key.size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_JsonParseAndReadLoginReply)->Unit(benchmark::kMicrosecond);

}  // namespace
