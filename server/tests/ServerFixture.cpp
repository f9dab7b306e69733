/*
 * Runs a real server inside the test process, on a database in a temporary directory and a local
 * port, with a background thread to serve it. The store is opened and filled before the server
 * starts, and the server is stopped before the store is closed. Store and server share one clock,
 * which the tests move. Requests use a new client each time and come back as an Answer.
 */
#include "ServerFixture.h"

#include "commands/Demo.h"

#include <unistd.h>
#include <cstdlib>

// The tests' PNG reader.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace server::test {

TempDir::TempDir() {
  // mkdtemp overwrites the six X's in place, so it needs a writable string of our own.
  std::string tmpl = (std::filesystem::temp_directory_path() / "huntserver-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TempDir::~TempDir() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

EventTime At(const std::string& text) {
  auto t = ParseEventTime(text);
  if (!t) throw std::runtime_error("bad time " + text);
  return *t;
}

StoreOptions TestServer::FastStore() {
  StoreOptions o;
  o.kdfIterations = 1000;  // the stored hash carries its own count
  return o;
}

StoreOptions TestServer::AnyPace() {
  StoreOptions o = FastStore();
  o.minSolveSeconds = 0;
  return o;
}

TestServer::TestServer(ServerOptions s, StoreOptions st, bool demo)
    : dbPath((dir.Path() / "hunt.db").string()), serverOptions(std::move(s)), storeOptions(st) {
  // Port 0 lets the system pick a free port, so several servers can run side by side; Bind()
  // returns the one chosen.
  serverOptions.port = 0;
  store = std::make_unique<HuntStore>(dbPath, clock, storeOptions);
  if (demo) SeedDemo(*store, demoPassword);
  Start();
}

TestServer::~TestServer() { Stop(); }

void TestServer::Start() {
  server = std::make_unique<HuntServer>(*store, clock, serverOptions);
  port = server->Bind();
  if (port <= 0) throw std::runtime_error("cannot bind");
  thread = std::thread([this] { server->Listen(); });
  // Bind() has already made the socket accept connections; wait until the
  // accept loop runs so that Stop() cannot race it.
  for (int i = 0; i < 2000; ++i) {
    // Any reply counts, whatever its status.
    httplib::Client c = Client();
    if (c.Get("/home")) return;
  }
  throw std::runtime_error("server did not start");
}

void TestServer::Stop() {
  // Makes a second Stop() harmless, as when the destructor follows an explicit one.
  if (!server) return;
  server->Stop();
  // The thread uses the server object, so it must end before the object is destroyed.
  if (thread.joinable()) thread.join();
  server.reset();
}

void TestServer::Restart() {
  Stop();
  // Closes the old store before the same file is opened again.
  store.reset();
  store = std::make_unique<HuntStore>(dbPath, clock, storeOptions);
  Start();
}

httplib::Client TestServer::Client() const {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(5);
  c.set_read_timeout(10);
  return c;
}

Answer Read(const httplib::Result& r) {
  Answer a;
  // No reply at all becomes status -1, which matches no HTTP status a test expects.
  if (!r) {
    a.status = -1;
    return a;
  }
  a.status = r->status;
  a.text = r->body;
  // Parsing does not throw: a body that is not JSON gives a discarded value, and text still holds
  // it for messages.
  a.body = Json::parse(r->body, nullptr, false);
  return a;
}

Answer TestServer::Post(const std::string& endpoint, const httplib::Params& form) {
  return Read(Client().Post((apiPath + endpoint).c_str(), form));
}

Answer TestServer::PostMultipart(const std::string& endpoint, const httplib::MultipartFormDataItems& items) {
  return Read(Client().Post((apiPath + endpoint).c_str(), items));
}

Answer TestServer::Get(const std::string& path, const httplib::Headers& headers) {
  return Read(Client().Get(path.c_str(), headers));
}

}  // namespace server::test
