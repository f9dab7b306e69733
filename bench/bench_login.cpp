// Account speed on loopback: process start to an active "LoginScene" (the splash
// wait skipped on the driver's virtual clock), and one login exchange on the
// login screen against huntserver, with the service's own time beside it.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <chrono>

#include "screens/account/LoginCommon.h"
#include "support/E2E.h"
#include "support/AccountHarness.h"

using account_test::Harness;
using Clock = std::chrono::steady_clock;

namespace {

const char* kLoginReply =
    R"({"user":{"id":"101","Name":"Asha Rao","Email":"asha@example.org","Phone":"+919000000101",)"
    R"("Team_position":"Team_player1","Team_name":"Red Foxes","loginStatus":"0"},)"
    R"("team":{"id":"7","User_id":"101","Event_id":"1","Current_level":"1","Team_player1":"+919000000101",)"
    R"("Team_player2":"+919000000201","Team_player3":"NA","Team_player4":"NA","Team_player5":"NA"},)"
    R"("tDetails":{"tp1Name":"Asha Rao","tp2Name":"Ravi Kumar","tp3Name":"NA","tp4Name":"NA","tp5Name":"NA"},)"
    R"("live":{"live_url":"https://live.example.org/stream"}})";

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// huntclient started, the build check answered, 3 seconds of game time in frames
// of 1/60 s, the login screen loaded and its time request answered.
void BM_ProcessStartToLoginScene(benchmark::State& state) {
  testing_support::E2EServer server("2022-12-15 10:00:00", {"--rate-limit", "0"});
  const auto settings = testing_support::E2EClient::SettingsFor(server.origin());
  for (auto _ : state) {
    const auto start = Clock::now();
    testing_support::E2EClient c(settings);
    c.Step();
    c.Settle();
    c.Advance(3.0);
    c.Settle();
    for (int i = 0; i < 100 && c.Scene() != "LoginScene"; ++i) c.Settle();
    c.Step();
    c.Settle();
    state.SetIterationTime(Seconds(start));
    if (c.Visible("LoginScript.loadingPanel")) state.SkipWithError("the login form did not show");
    c.Quit();
  }
}
BENCHMARK(BM_ProcessStartToLoginScene)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The store skips a write that changes nothing; other values in every key
// make each login write all of its keys, as a first login does.
void ForgetSignIn(engine::Prefs& prefs) {
  for (const auto& [key, value] : prefs.All())
    if (std::holds_alternative<std::string>(value)) prefs.SetString(key, "earlier");
  prefs.SetInt("loginStatus", 2);
}

// From the press of the login button to the reply read into the record and the
// store and the load of "HomeScene" begun. The reply's "loginStatus" of 0 keeps
// the next reload of the login screen on its form.
void LoginExchange(benchmark::State& state, Harness& h) {
  h.ToLogin();
  for (auto _ : state) {
    h.Type("LoginScript.logMobNoTxt", "9000000101");
    h.Type("LoginScript.logPasswordTxt", "hunt2022");
    h.rt().QueueClick(h.Get<engine::Button>("LoginScript.LoginBtn"));  // delivered in the timed frame
    const auto start = Clock::now();
    h.rt().Frame(0);
    while (!h.rt().LoadPending()) {
      h.rt().http().Wait(1);
      h.rt().Frame(0);
    }
    state.SetIterationTime(Seconds(start));
    h.Settle();
    ForgetSignIn(h.prefs());
    h.rt().LoadSceneNow(h.rt().BuildIndexOf("LoginScene"));
    h.Settle();
  }
}

void BM_LoginExchangeHuntserver(benchmark::State& state) {
  testing_support::E2EServer server("2022-12-15 10:00:00", {"--rate-limit", "0", "--login-failures", "0"});
  Harness h;
  h.settings.service = h.settings.timeService = server.origin();
  LoginExchange(state, h);
}
BENCHMARK(BM_LoginExchangeHuntserver)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same login form posted by bare libcurl on one kept-alive connection: the
// service's own time plus loopback, to subtract from the exchange above.
void BM_BareLoginPostHuntserver(benchmark::State& state) {
  testing_support::E2EServer server("2022-12-15 10:00:00", {"--rate-limit", "0", "--login-failures", "0"});
  CURL* easy = curl_easy_init();
  const std::string url = server.origin() + "/zindra2_0_Vivaza/public/api/loginUnity";
  const std::string form = "Phone=%2B919000000101&Password=hunt2022&DeviceID=bench";
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(
      easy, CURLOPT_WRITEFUNCTION, +[](char* d, size_t n, size_t m, void* out) {
        static_cast<std::string*>(out)->append(d, n * m);
        return n * m;
      });
  for (auto _ : state) {
    body.clear();
    long status = 0;
    if (curl_easy_perform(easy) != CURLE_OK ||
        (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status), status != 200))
      state.SkipWithError("login refused");
  }
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_BareLoginPostHuntserver)->Unit(benchmark::kMicrosecond);

// Only the reading of the reply into the record and the store: 17 committed writes.
void BM_LoginReplyIntoRecordAndStore(benchmark::State& state) {
  Harness h;
  h.Launch();
  account::ApplyLoginReply(kLoginReply, h.record(), h.prefs(), account::LevelRule::ReplyReplaces);
  for (auto _ : state) {
    state.PauseTiming();
    ForgetSignIn(h.prefs());
    state.ResumeTiming();
    account::ApplyLoginReply(kLoginReply, h.record(), h.prefs(), account::LevelRule::ReplyReplaces);
  }
}
BENCHMARK(BM_LoginReplyIntoRecordAndStore)->Unit(benchmark::kMicrosecond);

}  // namespace
