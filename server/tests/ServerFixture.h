#pragma once
// A real huntserver on loopback, on an ephemeral port, with a SQLite file in
// a fresh temporary folder and a clock that moves only when a test says so.
#include "http/HttpService.h"
#include "store/Clock.h"
#include "store/HuntStore.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace server::test {

struct Answer {
  int status = 0;
  Json body;
  std::string text;
};

// The status, text and JSON of a reply; status -1 when none came.
Answer Read(const httplib::Result& r);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path; }

 private:
  std::filesystem::path path;
};

EventTime At(const std::string& text);

class TestServer {
 public:
  explicit TestServer(ServerOptions server = {}, StoreOptions store = FastStore(), bool demo = true);
  ~TestServer();

  static StoreOptions FastStore();
  // No least time between levels: for tests of other rules that report levels back to back.
  static StoreOptions AnyPace();
  void Restart();
  void Stop();

  // Form post (urlencoded) to an endpoint under the service's base path.
  Answer Post(const std::string& endpoint, const httplib::Params& form);
  Answer PostMultipart(const std::string& endpoint, const httplib::MultipartFormDataItems& items);
  Answer Get(const std::string& path, const httplib::Headers& headers = {});
  httplib::Client Client() const;
  // The threads the service's sign-ins take their key derivations on.
  unsigned SignInThreads() const { return server->SignInThreads(); }

  ManualClock clock{At("2022-12-18 12:30:00")};
  TempDir dir;
  std::string dbPath;
  ServerOptions serverOptions;
  StoreOptions storeOptions;
  std::unique_ptr<HuntStore> store;
  int port = 0;

 private:
  void Start();
  std::unique_ptr<HuntServer> server;
  std::thread thread;
};

inline const std::string demoPassword = "demo-pass";
inline const std::string apiPath = "/zindra2_0_Vivaza/public/api/";

}  // namespace server::test
