// The built web client served under /play/, and calls from pages of other origins.
#include "Device.h"
#include "ServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <brotli/decode.h>
#include <zlib.h>

#include <sched.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace server::test {
namespace {

namespace fs = std::filesystem;

// Missing parent folders are made on the way, and an existing file is replaced. The stream is a
// temporary, so it is closed, and its text written out, before the function returns.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A web root with the client's files, and things beside it that must never be served.
struct WebRootFixture {
  // Has to stay above root, whose initialiser asks dir for its path.
  TempDir dir;
  fs::path root = dir.Path() / "web";
  WebRootFixture() {
    Write(root / "index.html", "<!doctype html><script src=huntclient.js></script>");
    Write(root / "huntclient.js", "console.log(1)");
    // The length is given because the bytes begin with a NUL: from the literal alone the file
    // would be empty.
    Write(root / "huntclient.wasm", std::string("\0asm\1\0\0\0", 8));
    Write(root / "huntclient.data", "packed");
    Write(root / "manifest.webmanifest", "{}");
    Write(root / "sw.js", "self");
    Write(root / "assets/logo.png", "\x89PNG");
    // The files that must stay private contain the word "secret", so a test can search a reply for
    // that one word whatever path it asked for.
    Write(root / "compile_commands.json", "[\"/home/builder/secret\"]");
    Write(root / ".env", "secret");
    Write(root / "assets/.hidden/a.js", "secret");
    Write(dir.Path() / "outside.txt", "secret");
    Write(root / "build.ninja", "secret");
    Write(root / "CMakeCache.txt", "secret");
    Write(root / "libhunt_app.a", "secret");
    // Two links lead out of the root, one to a file and one to a folder, and must not be followed
    // for a request. The third stays inside the root and is served.
    fs::create_symlink(dir.Path() / "outside.txt", root / "out.txt");
    fs::create_symlink(dir.Path(), root / "up");
    fs::create_symlink(root / "huntclient.js", root / "alias.js");
  }
  ServerOptions Options() const {
    ServerOptions o;
    o.webRoot = root.string();
    o.packWebAhead = false;  // only the files a test asks for
    return o;
  }
};

// Watches the service's packing thread: holds it back before it packs while `held`, counts the
// copies it made, and notes the thread's scheduling policy.
struct Packing {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  std::map<std::pair<std::string, std::string>, int> made;  // by file and coding
  std::vector<std::pair<std::string, std::string>> order;   // of the copies made
  int policy = -1;
  int waiting = 0;  // copies held back before they are made

  PackHook Hook() {
    // Runs on the packing thread twice for each copy, with packed false before the work and true
    // after it. The closure keeps a pointer to this object, so a Packing has to outlive the server
    // that was given its hook.
    return [this](const std::string& file, const std::string& coding, bool packed) {
      std::unique_lock lock(mutex);
      // Zero asks about the calling thread, so the policy can only be read here and not from the
      // test's own thread.
      policy = sched_getscheduler(0);
      if (!packed) {
        // The count goes up under the lock and is announced before the wait. When nothing is held
        // the wait returns without releasing the lock, so WaitHeld never sees a copy that was
        // merely passing through.
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
        --waiting;
        return;
      }
      // Counted only once the copy is made; this is what WaitFor waits on.
      ++made[{file, coding}];
      order.emplace_back(file, coding);
      changed.notify_all();
    };
  }
  void Hold(bool on) {
    {
      std::lock_guard lock(mutex);
      held = on;
    }
    // The test and the packing thread wait on the same condition variable for different things, so
    // all waiters are woken and each checks its own condition again.
    changed.notify_all();
  }
  // Waits until the packing thread is held back before a copy.
  void WaitHeld() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting > 0; });
  }
  // Waits until the file has been packed `times` times with both codings.
  void WaitFor(const std::string& file, int times = 1) {
    std::unique_lock lock(mutex);
    // The counts add up over the whole test, so a repack after a file changed is awaited with
    // times = 2. A file not packed so far reads as 0, because the index operator adds the missing
    // entry.
    changed.wait(lock, [&] { return made[{file, "gzip"}] >= times && made[{file, "br"}] >= times; });
  }
  int Made(const std::string& file, const std::string& coding) {
    std::lock_guard lock(mutex);
    return made[{file, coding}];
  }
};

// A service over the fixture's root whose packing thread is held before each copy until the
// test lets it go; it is let go before the service stops.
struct HeldPacking {
  explicit HeldPacking(WebRootFixture& w) : server(Options(w, packing)) {}
  // A destructor's body runs before its members are destroyed. Without the release, the packing
  // thread could still be waiting in the hook while the server is being stopped.
  ~HeldPacking() { packing.Hold(false); }
  // Must stay above server: members are built in this order and destroyed in reverse, so the
  // hook's target exists before the service starts and until it has gone.
  Packing packing;
  TestServer server;

 private:
  static ServerOptions Options(WebRootFixture& w, Packing& packing) {
    // Held before the hook is handed over, so that not even the first copy can slip through.
    packing.Hold(true);
    ServerOptions o = w.Options();
    o.webPacking = packing.Hook();
    return o;
  }
};

// Sends a request line exactly as written, so the client library cannot tidy the path.
std::string Raw(int port, const std::string& target) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    // An empty reply matches no status line, so a failed connection makes the caller's check fail.
    return {};
  }
  // Connection: close has the server end the connection after its answer. The read loop below
  // stops only at end of stream or on an error, and would otherwise sit on a connection kept
  // alive.
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  (void)!::write(fd, req.data(), req.size());
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return reply;
}

TEST(WebRoot, ServesTheClientsFilesWithTheirTypes) {
  WebRootFixture w;
  TestServer s(w.Options());
  auto c = s.Client();
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/play/", "text/html; charset=utf-8"},
      {"/play/index.html", "text/html; charset=utf-8"},
      {"/play/huntclient.js", "text/javascript; charset=utf-8"},
      {"/play/huntclient.wasm", "application/wasm"},
      {"/play/huntclient.data", "application/octet-stream"},
      {"/play/manifest.webmanifest", "application/manifest+json"},
      {"/play/sw.js", "text/javascript; charset=utf-8"},
      {"/play/assets/logo.png", "image/png"},
      {"/play/alias.js", "text/javascript; charset=utf-8"},
  };
  // The type follows the name asked for, so alias.js counts as a script although it is a link.
  // Every file must carry both validators, since no-cache lets a browser keep a copy but has it
  // ask before each use.
  for (auto& k : cases) {
    auto r = c.Get(k.path);
    ASSERT_TRUE(r) << k.path;
    EXPECT_EQ(r->status, 200) << k.path;
    EXPECT_EQ(r->get_header_value("Content-Type"), k.type) << k.path;
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << k.path;
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache") << k.path;
    EXPECT_FALSE(r->get_header_value("ETag").empty()) << k.path;
    EXPECT_FALSE(r->get_header_value("Last-Modified").empty()) << k.path;
    std::string csp = r->get_header_value("Content-Security-Policy");
    // Only pages need the policy, so it is checked for HTML alone. 'wasm-unsafe-eval' lets the
    // page compile WebAssembly without also allowing eval for script, and a star anywhere would
    // open a source to every host.
    if (std::string(k.type).rfind("text/html", 0) == 0) {
      EXPECT_NE(csp.find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos) << csp;
      EXPECT_NE(csp.find("connect-src 'self'"), std::string::npos) << csp;
      EXPECT_EQ(csp.find("*"), std::string::npos) << csp;
    }
  }
  auto wasm = c.Get("/play/huntclient.wasm");
  // Compared with its length given, so that a body cut at the leading NUL would show.
  EXPECT_EQ(wasm->body, std::string("\0asm\1\0\0\0", 8));
  EXPECT_EQ(c.Get("/play/")->body, c.Get("/play/index.html")->body);

  auto bare = c.Get("/play");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 301);
  // The slash matters to the page: from /play a relative name such as huntclient.js would resolve
  // to /huntclient.js, outside the folder.
  EXPECT_EQ(bare->get_header_value("Location"), "/play/");
}

TEST(WebRoot, ANewBuildReachesPhonesThatRevalidate) {
  WebRootFixture w;
  TestServer s(w.Options());
  auto c = s.Client();
  auto first = c.Get("/play/huntclient.js");
  ASSERT_TRUE(first);
  std::string etag = first->get_header_value("ETag");
  auto same = c.Get("/play/huntclient.js", {{"If-None-Match", etag}});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 304);
  EXPECT_TRUE(same->body.empty());
  // The header may hold a list, and its tags compare weakly, so W/ in front of the right tag still
  // counts as the same copy.
  EXPECT_EQ(c.Get("/play/huntclient.js", {{"If-None-Match", "W/" + etag + ", \"x\""}})->status, 304);
  EXPECT_EQ(
      c.Get("/play/huntclient.js", {{"If-Modified-Since", first->get_header_value("Last-Modified")}})->status,
      304);

  // The new text also has another length, so the two builds differ in more than their time stamps,
  // which may lie very close together.
  Write(w.root / "huntclient.js", "console.log(2) // the next build");
  auto next = c.Get("/play/huntclient.js", {{"If-None-Match", etag}});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
  EXPECT_EQ(next->body, "console.log(2) // the next build");
  EXPECT_NE(next->get_header_value("ETag"), etag);
}

// Unpacks a whole gzip body in one call. On damaged or unfinished input it returns a marker text,
// so the caller's comparison fails and shows why.
std::string Gunzip(const std::string& in) {
  z_stream z{};
  // 15 is the largest window, and adding 16 accepts only the gzip wrapper, so a bare zlib stream
  // is turned down.
  inflateInit2(&z, 15 + 16);
  // Room for 1 MiB of unpacked text. Anything longer would not reach the end of the stream and
  // would be reported as not gzip, so test files have to stay below that.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "(not gzip)";
}

std::string Unbrotli(const std::string& in) {
  std::string out(1 << 20, '\0');
  // Goes in as the room available and comes back as the length written.
  size_t size = out.size();
  if (BrotliDecoderDecompress(in.size(), reinterpret_cast<const uint8_t*>(in.data()), &size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
    return "(not brotli)";
  out.resize(size);
  return out;
}

TEST(WebRoot, PageFilesGoOutCompressedWithAnEntityTagPerEncoding) {
  WebRootFixture w;
  std::string script;
  for (int i = 0; i < 2000; ++i) script += "function f" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
  Write(w.root / "huntclient.js", script);
  // Twenty thousand equal bytes would shrink to almost nothing, so if this file goes out unpacked
  // it is because of its type and not its content.
  Write(w.root / "assets/big.png", std::string(20000, 'p'));
  Packing packing;
  ServerOptions o = w.Options();
  o.webPacking = packing.Hook();
  TestServer s(o);
  auto c = s.Client();
  // The client library would otherwise unpack the body itself, and the test could not check the
  // bytes that were sent.
  c.set_decompress(false);
  auto get = [&](const std::string& accept, httplib::Headers more = {}) {
    if (!accept.empty()) more.emplace("Accept-Encoding", accept);
    auto r = c.Get("/play/huntclient.js", more);
    EXPECT_TRUE(r);
    // A failed request gives an empty response, so the checks that follow fail instead of
    // dereferencing nothing.
    return r ? *r : httplib::Response{};
  };
  get("br");  // the first ask has it packed
  // Copies are made in the background. Without this wait the first rows below could still get the
  // plain file.
  packing.WaitFor("huntclient.js");
  // Brotli wins wherever it is accepted, whatever its place in the list, and coding names ignore
  // case. A weight of 0 rules a coding out: "br;q=0, gzip" falls back to gzip, and with both at 0
  // the file goes as it is.
  struct Case {
    const char* accept;
    const char* encoding;
  } cases[] = {{"", ""},         {"gzip", "gzip"},     {"gzip, deflate, br", "br"},     {"br;q=0, gzip", "gzip"},
               {"*", "br"},      {"deflate", ""},      {"gzip;q=0, br;q=0", ""},        {"BR", "br"},
               {"identity", ""}, {"*;q=0", ""},        {"x-gzip, gzip; q=0.5", "gzip"}};
  std::set<std::string> tags;
  for (const auto& k : cases) {
    auto r = get(k.accept);
    EXPECT_EQ(r.status, 200) << k.accept;
    EXPECT_EQ(r.get_header_value("Content-Encoding"), k.encoding) << k.accept;
    // Needed on plain answers too, or a shared cache could hand one client's coding to another
    // that cannot read it.
    EXPECT_EQ(r.get_header_value("Vary"), "Accept-Encoding") << k.accept;
    std::string e = k.encoding;
    EXPECT_EQ(e == "br" ? Unbrotli(r.body) : e == "gzip" ? Gunzip(r.body) : r.body, script) << k.accept;
    if (!e.empty()) {
      EXPECT_LT(r.body.size(), script.size() / 4) << k.accept;
    }
    tags.insert(r.get_header_value("ETag"));
  }
  // Eleven rows but three tags: plain, gzip and br. A tag shared between codings would let a 304
  // confirm the wrong bytes.
  EXPECT_EQ(tags.size(), 3u) << "one entity tag per encoding";

  auto br = get("br");
  const std::string brTag = br.get_header_value("ETag");
  auto fresh = get("br", {{"If-None-Match", brTag}});
  EXPECT_EQ(fresh.status, 304);
  EXPECT_EQ(fresh.get_header_value("Vary"), "Accept-Encoding");
  EXPECT_EQ(get("gzip", {{"If-None-Match", brTag}}).status, 200) << "another encoding, another copy";
  auto head = c.Head("/play/huntclient.js", {{"Accept-Encoding", "br"}});
  ASSERT_TRUE(head);
  // HEAD must announce the length of the packed copy that GET would send, not that of the file.
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(br.body.size()));

  auto png = c.Get("/play/assets/big.png", {{"Accept-Encoding", "br, gzip"}});
  ASSERT_TRUE(png);
  EXPECT_EQ(png->get_header_value("Content-Encoding"), "") << "pictures are compressed already";
  EXPECT_EQ(png->body.size(), 20000u);

  Write(w.root / "huntclient.js", script + "// the next build\n");
  // This request finds the packed copy out of date and has the file packed again, since nothing is
  // packed ahead in this fixture. The old copy must not be sent in the meantime.
  auto next = get("br", {{"If-None-Match", brTag}});
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, script + "// the next build\n") << "a new build goes as it is until packed";
  // Both codings were counted once for the first build, so the second copy of each is the new one.
  packing.WaitFor("huntclient.js", 2);
  // The tag held belongs to the old build, so the answer carries a full body and no 304.
  EXPECT_EQ(Unbrotli(get("br", {{"If-None-Match", brTag}}).body), script + "// the next build\n")
      << "and is packed anew";
  EXPECT_EQ(packing.Made("assets/big.png", "br"), 0);
}

TEST(WebRoot, AFileNotPackedYetGoesAsItIsWithItsOwnTagAndACopyHeldStaysGood) {
  WebRootFixture w;
  std::string script;
  for (int i = 0; i < 500; ++i) script += "var v" + std::to_string(i) + " = " + std::to_string(i * 7) + ";\n";
  Write(w.root / "huntclient.js", script);
  HeldPacking service(w);
  // Binds the members in the order they are declared: packing first, then the server as s.
  auto& [packing, s] = service;
  auto c = s.Client();
  c.set_decompress(false);
  auto get = [&](const std::string& accept, const std::string& held = {}) {
    httplib::Headers h{{"Accept-Encoding", accept}};
    if (!held.empty()) h.emplace("If-None-Match", held);
    auto r = c.Get("/play/huntclient.js", h);
    EXPECT_TRUE(r);
    return r ? *r : httplib::Response{};
  };

  // The packing thread is held back: requests neither wait for it nor pack themselves.
  auto plain = get("gzip, deflate, br");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.get_header_value("Content-Encoding"), "");
  EXPECT_EQ(plain.get_header_value("Vary"), "Accept-Encoding");
  EXPECT_EQ(plain.body, script);
  const std::string plainTag = plain.get_header_value("ETag");
  // While no packed copy exists, the plain tag is the one to confirm, even for a client that
  // prefers br.
  EXPECT_EQ(get("br", plainTag).status, 304);
  // The request has been answered and the count is still 0, so the answer did not wait for a copy.
  EXPECT_EQ(packing.Made("huntclient.js", "br"), 0);

  packing.Hold(false);
  packing.WaitFor("huntclient.js");
  EXPECT_EQ(packing.policy, SCHED_IDLE) << "the packing thread runs at idle priority";
  auto br = get("gzip, deflate, br");
  EXPECT_EQ(br.status, 200);
  EXPECT_EQ(br.get_header_value("Content-Encoding"), "br");
  EXPECT_EQ(Unbrotli(br.body), script);
  const std::string brTag = br.get_header_value("ETag");
  EXPECT_NE(brTag, plainTag);
  const std::string gzipTag = get("gzip").get_header_value("ETag");
  EXPECT_EQ(std::set<std::string>({plainTag, brTag, gzipTag}).size(), 3u);

  // Revalidations: a copy the phone holds of this version, in a coding it takes, is good (304 with
  // that copy's tag); a copy in a coding it does not take, or of another version, is not.
  struct Case {
    const char* accept;
    std::string held;
    int status;
    std::string tag, encoding;
  } cases[] = {
      {"gzip, deflate, br", plainTag, 304, plainTag, ""},
      {"gzip, deflate, br", brTag, 304, brTag, ""},
      {"br", gzipTag, 200, brTag, "br"},
      {"gzip, br", gzipTag, 304, gzipTag, ""},
      {"gzip", brTag, 200, gzipTag, "gzip"},
      {"identity", brTag, 200, plainTag, ""},
      {"identity", plainTag, 304, plainTag, ""},
      {"br", "\"1-2\", " + plainTag, 304, plainTag, ""},
      {"br", "\"1-2-br\"", 200, brTag, "br"},
      {"br", "*", 304, brTag, ""},
  };
  for (const auto& k : cases) {
    auto r = get(k.accept, k.held);
    EXPECT_EQ(r.status, k.status) << k.accept << " / " << k.held;
    EXPECT_EQ(r.get_header_value("ETag"), k.tag) << k.accept << " / " << k.held;
    EXPECT_EQ(r.get_header_value("Vary"), "Accept-Encoding") << k.accept << " / " << k.held;
    EXPECT_EQ(r.get_header_value("Content-Encoding"), k.encoding) << k.accept << " / " << k.held;
    if (k.status == 304) {
      EXPECT_TRUE(r.body.empty()) << k.accept << " / " << k.held;
    }
  }
}

TEST(WebRoot, FilesAskedForGetEveryGzipCopyBeforeAnyBrotliCopy) {
  WebRootFixture w;
  Write(w.root / "huntclient.data", std::string(5000, 'd'));
  HeldPacking service(w);
  auto& [packing, s] = service;
  auto c = s.Client();
  // The packing thread takes the first file's gzip and is held there while two more are asked for.
  auto ask = [&](const char* file) {
    return c.Get((std::string("/play/") + file).c_str(), {{"Accept-Encoding", "br, gzip"}})->status;
  };
  ASSERT_EQ(ask("huntclient.js"), 200);
  // Makes sure the first file is already in the thread's hands before the others are asked for.
  // Without it the order would depend on timing.
  packing.WaitHeld();
  ASSERT_EQ(ask("huntclient.data"), 200);
  ASSERT_EQ(ask("index.html"), 200);
  packing.Hold(false);
  // Waiting for both codings of all three files means order holds six entries before it is read.
  for (const char* file : {"huntclient.js", "huntclient.data", "index.html"}) packing.WaitFor(file);
  std::lock_guard lock(packing.mutex);
  std::vector<std::string> codings;
  for (const auto& made : packing.order) codings.push_back(made.second);
  // The thread goes through huntclient.js, index.html and huntclient.data for gzip, and only then
  // starts on brotli. Every file thus has some packed copy early, and the slower coding comes
  // last.
  EXPECT_EQ(codings, std::vector<std::string>({"gzip", "gzip", "gzip", "br", "br", "br"}));
  // Entry 0 is the file already held when the others arrived, so the choice among waiting files
  // first shows at entry 1.
  EXPECT_EQ(packing.order[1].first, "index.html") << "the last asked for first";
}

TEST(WebRoot, AtStartEveryFileWorthItIsPackedGzipFirstAndNothingHiddenOrOutside) {
  WebRootFixture w;
  Packing packing;
  ServerOptions o = w.Options();
  o.packWebAhead = true;
  o.webPacking = packing.Hook();
  // No request is made in this test: every copy awaited below comes from the start alone.
  TestServer s(o);
  for (const char* file : {"index.html", "huntclient.js", "huntclient.data", "manifest.webmanifest", "sw.js"})
    packing.WaitFor(file);
  std::lock_guard lock(packing.mutex);
  std::set<std::string> files;
  bool brSeen = false;
  for (const auto& [file, coding] : packing.order) {
    files.insert(file);
    // Updated before the check, so the flag covers the current entry as well. A br entry always
    // passes, and a gzip entry fails once a br has come before it.
    brSeen = brSeen || coding == "br";
    EXPECT_TRUE(coding == "br" || !brSeen) << file << ": gzip for every file before brotli for any";
  }
  // The picture is compressed already, and what is hidden or lies outside is never read.
  for (const char* never : {"assets/logo.png", "assets/.hidden/a.js", "out.txt", ".env", "alias.js"})
    EXPECT_EQ(files.count(never), 0u) << never;
}

TEST(WebRoot, NothingOutsideTheFolderNorHidden) {
  WebRootFixture w;
  TestServer s(w.Options());
  // The targets try dot segments, plain and percent-encoded in both cases, encoded slashes,
  // backslashes, links out of the root, hidden names, a NUL before a harmless ending, and build
  // files lying in the root itself. The doubled slash names a picture that exists, but an empty
  // path segment is refused all the same.
  for (const char* target :
       {"/play/../outside.txt", "/play/%2e%2e/outside.txt", "/play/assets/../../outside.txt",
        "/play/assets/%2E%2E/%2E%2E/outside.txt", "/play/out.txt", "/play/up/outside.txt", "/play/.env",
        "/play/%2eenv", "/play/assets/.hidden/a.js", "/play/assets//logo.png",
        "/play/assets%2f..%2f..%2foutside.txt", "/play/assets\\..\\..\\outside.txt",
        "/play/huntclient.js%00.png", "/play/nothing.js", "/play/build.ninja", "/play/CMakeCache.txt",
        "/play/compile_commands.json", "/play/libhunt_app.a"}) {
    std::string reply = Raw(s.port, target);
    EXPECT_EQ(reply.find("secret"), std::string::npos) << target;
    // Either refusal will do, as some targets can be turned down as malformed before a file is
    // looked for.
    EXPECT_TRUE(reply.rfind("HTTP/1.1 404", 0) == 0 || reply.rfind("HTTP/1.1 400", 0) == 0)
        << target << ": " << reply.substr(0, reply.find('\r'));
  }
}

TEST(WebRoot, WithoutOneThereIsNoPage) {
  // Default options name no web root, so /play/ must not fall back to a folder of the service's
  // own choosing.
  TestServer s;
  EXPECT_EQ(s.Get("/play/").status, 404);
  EXPECT_EQ(s.Get("/play/huntclient.js").status, 404);
}

TEST(AllowOrigin, OnlyTheNamedOriginsWithCredentials) {
  ServerOptions o;
  o.allowOrigins = {"http://127.0.0.1:8000"};
  TestServer s(o);
  auto c = s.Client();
  const httplib::Headers allowed{{"Origin", "http://127.0.0.1:8000"}};
  const httplib::Headers other{{"Origin", "http://evil.example"}};

  auto post = c.Post((apiPath + "getTeamcurrentlevelUnity").c_str(), allowed,
                     httplib::Params{{"TeamName", "Red Foxes"}});
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 200);
  // The origin is echoed by name: browsers do not accept a star for requests that carry
  // credentials.
  EXPECT_EQ(post->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:8000");
  EXPECT_EQ(post->get_header_value("Access-Control-Allow-Credentials"), "true");
  // The answer differs by origin, so a cache must not reuse it for another one.
  EXPECT_EQ(post->get_header_value("Vary"), "Origin");
  // The headers have to appear under each of these path prefixes, not only under the one in
  // apiPath.
  for (const char* path : {"/zindra2_0_test/public/api/getCurrentTime", "/api/Time/current/coordinate",
                           "/zindra2_0_Vivaza/public/api/getBuildVersion"}) {
    auto r = c.Get(path, allowed);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:8000") << path;
  }

  // Browsers send this OPTIONS request by themselves before some cross-origin posts, and make the
  // post only if the reply names their origin and method.
  auto preflight =
      c.Options((apiPath + "loginUnity").c_str(), {{"Origin", "http://127.0.0.1:8000"},
                                                   {"Access-Control-Request-Method", "POST"},
                                                   {"Access-Control-Request-Headers", "content-type"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:8000");
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Credentials"), "true");
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);

  auto stranger = c.Post((apiPath + "getTeamcurrentlevelUnity").c_str(), other,
                         httplib::Params{{"TeamName", "Red Foxes"}});
  ASSERT_TRUE(stranger);
  // With the header absent the browser keeps the answer from the page that asked.
  EXPECT_FALSE(stranger->has_header("Access-Control-Allow-Origin"));
  EXPECT_FALSE(stranger->has_header("Access-Control-Allow-Credentials"));
  auto strangerPreflight = c.Options((apiPath + "loginUnity").c_str(), other);
  ASSERT_TRUE(strangerPreflight);
  EXPECT_NE(strangerPreflight->status, 204);
  EXPECT_FALSE(strangerPreflight->has_header("Access-Control-Allow-Origin"));
  EXPECT_FALSE(c.Get("/home", allowed)->has_header("Access-Control-Allow-Origin"))
      << "pages stay same-origin";
}

TEST(AllowOrigin, PostsFromPagesOfOtherOriginsAreRefusedWithTheEndpointsKey) {
  ServerOptions o;
  o.allowOrigins = {"http://127.0.0.1:8000"};
  TestServer s(o, TestServer::AnyPace());
  // Built after the server has started, because its port is known only then.
  const std::string own = "http://127.0.0.1:" + std::to_string(s.port);
  // Sec-Fetch-Site alone does not decide. Two ports of one host are the same site but different
  // origins, so "same-site" passes with the allowed port 8000 and is refused with 9999. A request
  // with neither header passes, since the native client sends none, while "cross-site" is refused
  // even without Origin. The word null is what browsers send for an origin they will not name.
  struct Case {
    const char* what;
    httplib::Headers headers;
    bool refused;
  } cases[] = {
      {"the native client: neither header", {}, false},
      {"the page under /play/", {{"Sec-Fetch-Site", "same-origin"}, {"Origin", own}}, false},
      {"a browser without Sec-Fetch-Site, same origin", {{"Origin", own}}, false},
      {"a typed address", {{"Sec-Fetch-Site", "none"}}, false},
      {"an allowed origin, same site", {{"Sec-Fetch-Site", "same-site"}, {"Origin", "http://127.0.0.1:8000"}}, false},
      {"an allowed origin, no Sec-Fetch-Site", {{"Origin", "http://127.0.0.1:8000"}}, false},
      {"another site", {{"Sec-Fetch-Site", "cross-site"}, {"Origin", "http://evil.example"}}, true},
      {"another port of the same host", {{"Sec-Fetch-Site", "same-site"}, {"Origin", "http://127.0.0.1:9999"}}, true},
      {"a sibling subdomain, no Sec-Fetch-Site", {{"Origin", "http://other.example.org"}}, true},
      {"plain HTTP for an HTTPS origin", {{"Origin", "https://127.0.0.1:" + std::to_string(s.port)}}, true},
      {"an opaque origin", {{"Origin", "null"}}, true},
      {"cross-site without Origin", {{"Sec-Fetch-Site", "cross-site"}}, true},
  };
  // Each endpoint is paired with the JSON field in which its refusal must appear. A message under
  // another key would fail the check, as value() then gives the empty default.
  const std::pair<const char*, const char*> endpoints[] = {
      {"loginUnity", "message"},       {"loginUnityTest", "message"},      {"ValidateTeamData", "TE"},
      {"ValidateSPTestTeam", "TE"},    {"createAppProfTeamUnity", "teamError"}, {"CreateSPTestTeam", "teamError"},
      {"ValidateNewTeamData", "message"}, {"editAppProfTeamUnity", "message"}, {"editDelPlayerUnity", "message"},
      {"getTeamcurrentlevelUnity", "message"}, {"sendRiddle", "message"},     {"insertLevelData", "message"},
      {"logOutUnity", "message"},
  };
  for (auto& c : cases) {
    for (auto& [endpoint, key] : endpoints) {
      // A new device for each post, so nothing an earlier sign-in left behind can change the
      // result.
      Device phone(s);
      auto a = phone.Post(endpoint, {{"Phone", "9000000107"}, {"Password", demoPassword}, {"DeviceID", "d"}},
                          c.headers);
      if (c.refused) {
        EXPECT_EQ(a.status, 403) << c.what << " " << endpoint;
        EXPECT_EQ(a.body.value(key, ""), "Origin not allowed.") << c.what << " " << endpoint << ": " << a.text;
      } else {
        // The form does not suit every endpoint, so a post that gets through may still fail for
        // other reasons. Only the origin message must be missing.
        EXPECT_EQ(a.text.find("Origin not allowed."), std::string::npos) << c.what << " " << endpoint;
      }
    }
  }

  // A signed-in captain's cookie does not make another site's post count.
  Device captain(s);
  ASSERT_EQ(captain.SignIn("9000000107").status, 200);
  // Reads the level through the server helper and not through the captain's device, so the check
  // does not lean on the session under test.
  auto levelOf = [&s] {
    return s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Green Owls"}}).body["current_level"]["Current_level"];
  };
  const Json before = levelOf();
  // The level travels as text. It is turned into a number to add one and back into text for the
  // last comparison.
  const std::string next = std::to_string(std::stoi(before.get<std::string>()) + 1);
  const httplib::Params report{{"Current_level", before.get<std::string>()}, {"Name", "Green Owls"}};
  EXPECT_EQ(captain.Post("insertLevelData", report, {{"Sec-Fetch-Site", "same-site"}, {"Origin", "http://127.0.0.1:9999"}})
                .status,
            403);
  // The status alone would not show whether the level was written before the refusal, so it is
  // read again.
  EXPECT_EQ(levelOf(), before);
  // The same report from the same session now counts, so the origin headers alone made the
  // difference.
  EXPECT_EQ(captain.Post("insertLevelData", report, {{"Sec-Fetch-Site", "same-origin"}, {"Origin", own}}).status, 200);
  EXPECT_EQ(levelOf(), next);
}

TEST(AllowOrigin, OffByDefault) {
  TestServer s;
  auto c = s.Client();
  auto r = c.Get((apiPath + "getBuildVersion").c_str(), {{"Origin", "http://127.0.0.1:8000"}});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin"));
  auto preflight = c.Options((apiPath + "loginUnity").c_str(), {{"Origin", "http://127.0.0.1:8000"}});
  ASSERT_TRUE(preflight);
  // With no origins allowed, a preflight must not be answered as a success.
  EXPECT_NE(preflight->status, 204);
}

}  // namespace
}  // namespace server::test
