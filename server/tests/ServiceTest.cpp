/*
 * Drives the hunt service through real HTTP and TLS connections on loopback and checks what a
 * client would see: statuses, JSON bodies, headers and cookies. Most tests start a TestServer with
 * chosen options, sign phones in through Device, which carries the session cookie from call to
 * call, and then post forms. Time in the service moves only when a test moves the manual clock, so
 * request counts and windows come out exact. The TLS tests write their own certificate and key
 * first, since the server needs both files before it binds, then connect with a verifying client
 * or a bare handshake.
 */
#include "Device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace server::test {
namespace {

TEST(RateLimit, PerAddressAndPathWithRetryAfter) {
  ServerOptions o;
  o.rateLimit = 5;
  o.rateWindow = 60;
  TestServer s(o);
  // The clock stands still through the loop, so all five calls fall in one window and use up the
  // limit; the sixth, below, is the first to be refused.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Red Foxes"}}).status, 200);
  auto c = s.Client();
  // Sent through a plain client because Answer carries no headers and Retry-After has to be read.
  auto limited =
      c.Post((apiPath + "getTeamcurrentlevelUnity").c_str(), httplib::Params{{"TeamName", "Red Foxes"}});
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status, 429);
  EXPECT_TRUE(Json::parse(limited->body)["message"].is_string());
  EXPECT_FALSE(limited->get_header_value("Retry-After").empty());
  EXPECT_EQ(s.Get("/zindra2_0_test/public/api/getCurrentTime").status, 200)
      << "other paths have their own count";
  // One second more than the 60-second window, so the earlier calls no longer count. Without the
  // step the address would stay refused however long the test really took.
  s.clock.Advance(std::chrono::seconds(61));
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Red Foxes"}}).status, 200);
}

TEST(RateLimit, SignedInCallsCountPerSessionSoPhonesBehindOneAddressAreServed) {
  ServerOptions o;
  o.rateLimit = 5;
  o.sessionRateLimit = 3;
  // Refused calls count as well: each of the two phones makes three answered calls and one
  // refused, which is eight, and the captain's riddle is the ninth. That leaves two for the
  // made-up cookies further down.
  o.signedRateLimit = 11;  // the nine signed-in calls below and two more
  TestServer s(o);
  Device captain(s, "captain"), mate(s, "mate");
  ASSERT_EQ(captain.SignIn("9000000102").status, 200);
  ASSERT_EQ(mate.SignIn("9000000203").status, 200);
  const httplib::Params level{{"TeamName", "Blue Whales"}};
  for (Device* d : {&captain, &mate}) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d->Post("getTeamcurrentlevelUnity", level).status, 200);
    EXPECT_EQ(d->Post("getTeamcurrentlevelUnity", level).status, 429) << "each session has its own count";
  }
  EXPECT_EQ(captain.Post("sendRiddle", {{"id", "2"}, {"level", "4"}}).status, 200) << "and each route";
  // These five carry no cookie, so they fall under rateLimit and not under the signed-in counts.
  // The sign-ins above came from the same address but on another path, so the whole limit of 5 is
  // still there.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", level).status, 200) << "no session";
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", level).status, 429) << "without one the address counts";

  // Cookies nobody was given count against the address's signed-in calls.
  Device forger(s, "forger");
  int answered = 0, limited = 0;
  // A new cookie each time gives each call a fresh session count, so sessionRateLimit cannot be
  // what stops them. They are the address's signed-in calls 10 to 13: 10 and 11 pass, 12 and 13
  // get 429.
  for (int i = 0; i < 4; ++i) {
    forger.cookie = "made-up-" + std::to_string(i);
    int status = forger.Post("getTeamcurrentlevelUnity", level).status;
    // Any status but 429 counts as answered, since the test asks only whether the limiter let the
    // call through, not what the service makes of an unknown cookie.
    answered += status != 429;
    limited += status == 429;
  }
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(limited, 2) << "the address's signed-in calls stop at 11 however many cookies it makes up";

  // Twenty calls are more than any limit set above (5, 3 and 11), so one refusal would show that
  // the standings are being counted.
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(s.Get("/zindra2_0_Vivaza/public/admin/leaderboard.json").status, 200) << "served from memory";
}

TEST(RateLimit, ATeamsSessionsShareOneCountWhateverTheDeviceOrEndpoint) {
  ServerOptions o;
  o.sessionRateLimit = 4;
  o.teamRateLimit = 6;
  TestServer s(o);
  Device captain(s, "captain"), mate(s, "mate"), captainsTablet(s, "tablet"), owl(s, "owl");
  ASSERT_EQ(captain.SignIn("9000000102").status, 200);
  ASSERT_EQ(mate.SignIn("9000000203").status, 200);
  ASSERT_EQ(captainsTablet.SignIn("9000000102").status, 200) << "a second session of the same player";
  ASSERT_EQ(owl.SignIn("9000000107").status, 200);
  const httplib::Params whales{{"TeamName", "Blue Whales"}}, owls{{"TeamName", "Green Owls"}};
  // Three calls here, two from the mate and one riddle make six, exactly teamRateLimit. No session
  // goes past 4 on a route, so the refusals that follow can come only from the team's count.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(captain.Post("getTeamcurrentlevelUnity", whales).status, 200);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(mate.Post("getTeamcurrentlevelUnity", whales).status, 200);
  ASSERT_EQ(mate.Post("sendRiddle", {{"id", "2"}, {"level", "4"}}).status, 200);

  Answer overTeam = captainsTablet.Post("getTeamcurrentlevelUnity", whales);
  EXPECT_EQ(overTeam.status, 429) << "the team's seventh call, from a session that made none";
  EXPECT_EQ(mate.Post("sendRiddle", {{"id", "2"}, {"level", "4"}}).status, 429) << "any endpoint";
  EXPECT_EQ(mate.Get("/zindra2_0_Vivaza/public/admin/teammessage.json").status, 429) << "the board's own message too";
  EXPECT_EQ(mate.Get("/zindra2_0_Vivaza/public/admin/leaderboard.json").status, 200) << "the standings are not limited";

  // Another team counts apart; its phone over its own session's limit is refused the same way.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(owl.Post("getTeamcurrentlevelUnity", owls).status, 200);
  // The owl's fifth call is over its session limit of 4, while its team stands at 5 of 6. The body
  // must equal the team refusal's, so a phone cannot tell from it which limit it met.
  Answer overSession = owl.Post("getTeamcurrentlevelUnity", owls);
  EXPECT_EQ(overSession.status, 429);
  EXPECT_EQ(overTeam.body, overSession.body);
  EXPECT_EQ(overTeam.body["message"], "Too many requests. Try again later.");
  // The captain's cookie is put in by hand to get at the response headers. It is this session's
  // fourth call on the route, still within its own limit, so the 429 and its Retry-After belong to
  // the team's window. The clock has not moved since the first call, which is why an exact value
  // can be expected.
  auto raw = s.Client().Post((apiPath + "getTeamcurrentlevelUnity").c_str(),
                             {{"Cookie", sessionCookie + "=" + captain.cookie}}, whales);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->status, 429);
  EXPECT_EQ(raw->get_header_value("Retry-After"), "61") << "the window started at the team's first call";

  s.clock.Advance(std::chrono::seconds(61));
  EXPECT_EQ(captainsTablet.Post("getTeamcurrentlevelUnity", whales).status, 200) << "a new window";
  EXPECT_EQ(owl.Post("getTeamcurrentlevelUnity", owls).status, 200);
}

TEST(RateLimit, AFullTeamWithTheBoardOpenAndTheMapPollingNeverMeetsTheDefaults) {
  TestServer s;
  std::vector<std::unique_ptr<Device>> phones;
  for (const char* phone : {"9000000110", "9000000207", "9000000208", "9000000209", "9000000210"}) {
    phones.push_back(std::make_unique<Device>(s, std::string("phone-") + phone));
    ASSERT_EQ(phones.back()->SignIn(phone).status, 200) << phone;
  }
  const httplib::Params level{{"TeamName", "Night Hawks"}};
  // Three minutes of five phones, each polling the team's level every second (ten times what the
  // map does) and the standings every second.
  int refused = 0, calls = 0;
  // In each minute of the service's clock a session makes 60 level calls and the team 300, with as
  // many again for the standings. Five phones, two calls and 180 seconds give the 1800 checked at
  // the end, which proves that the loop ran in full.
  for (int second = 0; second < 180; ++second) {
    for (auto& phone : phones) {
      refused += phone->Post("getTeamcurrentlevelUnity", level).status == 429;
      refused += phone->Get("/zindra2_0_Vivaza/public/admin/leaderboard.json").status == 429;
      calls += 2;
    }
    s.clock.Advance(std::chrono::seconds(1));
  }
  EXPECT_EQ(calls, 1800);
  EXPECT_EQ(refused, 0);
}

TEST(RateLimit, ZeroTurnsItOff) {
  ServerOptions o;
  o.rateLimit = 0;
  TestServer s(o);
  // All fifty calls fall at the same instant, so no window can end between them, and a zero taken
  // to mean "none allowed" would fail on the first.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(s.Get("/zindra2_0_test/public/api/getCurrentTime").status, 200);
}

TEST(Persistence, RestartKeepsAccountsTeamsLevelsAndRiddles) {
  TestServer s;
  Device captain(s);
  ASSERT_EQ(captain.SignIn("9000000102").status, 200);
  ASSERT_EQ(captain.Post("insertLevelData", {{"Current_level", "4"}, {"Name", "Blue Whales"}}).status, 200);
  // Editing players and reporting levels are allowed at different times, so the clock goes back
  // two days for the removal and returns to the hunt before the riddle is asked for.
  s.clock.Set(At("2022-12-16 10:00:00"));  // players change while registration is open
  ASSERT_EQ(
      captain
          .Post("editDelPlayerUnity",
                {{"TeamName", "Blue Whales"}, {"TeamPosition", "Team_player4"}, {"Phone", "+919000000205"}})
          .status,
      200);
  s.clock.Set(At("2022-12-18 12:30:00"));
  // Taken before the restart so that the riddle handed out for level 5 can be compared field by
  // field with the one given afterwards.
  auto riddleBefore = captain.Post("sendRiddle", {{"id", "2"}, {"level", "5"}});
  s.Restart();
  auto login = captain.SignIn("9000000102");
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(login.body["team"]["Current_level"], "5");
  EXPECT_EQ(login.body["team"]["Team_player4"], "NA");
  auto riddleAfter = captain.Post("sendRiddle", {{"id", "2"}, {"level", "5"}});
  for (const char* key : {"id", "Question", "Answer", "QRCodeData"})
    EXPECT_EQ(riddleAfter.body["Riddles"][key], riddleBefore.body["Riddles"][key]) << key;
  // The team stands at level 5 because its report of 4 moved it on by one. A report of 3 is behind
  // that and conflicts, while 4 is the report already accepted: it gets 200 again and must not
  // move the team to 6.
  EXPECT_EQ(captain.Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Blue Whales"}}).status, 409);
  auto again = captain.Post("insertLevelData", {{"Current_level", "4"}, {"Name", "Blue Whales"}});
  EXPECT_EQ(again.status, 200) << "the last report, sent again after the restart, is answered as done";
  EXPECT_EQ(again.body["Current_level"], "5");
}

TEST(HostileInput, RefusedCleanly) {
  TestServer s;
  // Missing fields on every form endpoint: a refusal with a JSON body, never a crash.
  for (const char* endpoint :
       {"loginUnity", "logOutUnity", "loginUnityTest", "ValidateTeamData", "createAppProfTeamUnity",
        "ValidateNewTeamData", "editAppProfTeamUnity", "editDelPlayerUnity", "ValidateSPTestTeam",
        "CreateSPTestTeam", "getTeamcurrentlevelUnity", "sendRiddle", "insertLevelData"}) {
    auto a = s.Post(endpoint, {});
    EXPECT_GE(a.status, 400) << endpoint;
    EXPECT_LT(a.status, 500) << endpoint;
    EXPECT_TRUE(a.body.is_object()) << endpoint << ": " << a.text;
  }
  auto c = s.Client();
  // Two size limits are tried: a body of 200,000 bytes is refused as a whole with 413, while a
  // 5,000-character field in a body of acceptable size gets 400 with a message.
  auto huge =
      c.Post((apiPath + "loginUnity").c_str(), std::string(200000, 'a'), "application/x-www-form-urlencoded");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
  auto longField = s.Post("getTeamcurrentlevelUnity", {{"TeamName", std::string(5000, 'x')}});
  EXPECT_EQ(longField.status, 400);
  EXPECT_TRUE(longField.body["message"].is_string());
  // The length of 10 is given because the second byte is zero; built from the bare literal, the
  // string would end after its first byte.
  auto junk = c.Post((apiPath + "insertLevelData").c_str(), std::string("\xff\x00%%%&&==\x01", 10),
                     "application/x-www-form-urlencoded");
  ASSERT_TRUE(junk);
  EXPECT_EQ(junk->status, 400);
  auto nowhere = s.Get(apiPath + "noSuchEndpoint");
  EXPECT_EQ(nowhere.status, 404);
  EXPECT_TRUE(nowhere.body["message"].is_string());
  // Text that looks like SQL is just text.
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "' OR 1=1 --"}}).status, 404);
  EXPECT_EQ(s.Post("insertLevelData", {{"Current_level", "4"}, {"Name", "Blue Whales' OR '1'='1"}}).status,
            404);
  // The level is read back to show that the quoted text above changed nothing: the real team is
  // still at 4.
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Blue Whales"}})
                .body["current_level"]["Current_level"],
            "4");
}

TEST(Forms, MultipartBodiesReadLikeUrlencoded) {
  TestServer s;
  // The two empty strings in each item are the file name and content type, which makes it a plain
  // field and not an upload.
  auto a = s.PostMultipart("loginUnity", {{"Phone", "+919000000107", "", ""},
                                          {"Password", demoPassword, "", ""},
                                          {"DeviceID", "multi", "", ""}});
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.body["user"]["Team_name"], "Green Owls");
  Device captain(s);
  ASSERT_EQ(captain.SignIn("9000000107").status, 200);
  auto r = s.Client().Post(
      (apiPath + "insertLevelData").c_str(), {{"Cookie", sessionCookie + "=" + captain.cookie}},
      httplib::MultipartFormDataItems{{"Current_level", "9", "", ""}, {"Name", "Green Owls", "", ""}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
}

TEST(AccessLog, ControlAndOtherUnprintableBytesOfThePathAreEscaped) {
  EXPECT_EQ(LogEscaped("/play/index.html"), "/play/index.html");
  struct Case {
    const char* sent;
    const char* logged;
  } cases[] = {
      {"/x%0a10.0.0.99%20POST%20/y%20200", "/x\\x0A10.0.0.99\\x20POST\\x20/y\\x20200"},
      {"/x%0D%0A", "/x\\x0D\\x0A"},
      {"/x%1B[2J%1B]0;t%07", "/x\\x1B[2J\\x1B]0;t\\x07"},
      {"/x%7F%5C%09", "/x\\x7F\\x5C\\x09"},
      {"/x%E2%80%AEgpj.exe", "/x\\xE2\\x80\\xAEgpj.exe"},  // a right-to-left override
      {"/x%C2%85", "/x\\xC2\\x85"},                          // NEL, a C1 control
  };
  ServerOptions o;
  o.accessLog = true;
  TestServer s(o);
  auto c = s.Client();
  // Keeps the client from rewriting the path, so the percent codes reach the server as written and
  // its own decoding produces the raw bytes.
  c.set_url_encode(false);
  for (auto& k : cases) {
    // The server runs on a thread of this process, so its access log goes to the stderr captured
    // here. Capturing around each request lets the whole output be compared: in the first case a
    // raw newline would split the entry and make its second half look like a request from
    // 10.0.0.99.
    testing::internal::CaptureStderr();
    auto r = c.Get(k.sent);
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r) << k.sent;
    EXPECT_EQ(log, "127.0.0.1 GET " + std::string(k.logged) + " 404\n") << k.sent;
  }
}

// Selects the key's algorithm and its PEM form. Only rsaTraditional is written in the older
// RSA-specific form; the other two go out as PKCS#8.
enum class KeyKind { rsaPkcs8, rsaTraditional, ecP256 };

void MakeSelfSigned(const std::string& certPath, const std::string& keyPath,
                    KeyKind kind = KeyKind::rsaPkcs8) {
  EVP_PKEY* key = kind == KeyKind::ecP256 ? EVP_EC_gen("P-256") : EVP_RSA_gen(2048);
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid for an hour from the machine's real time, not from the manual clock, because the TLS
  // client checks the dates against real time.
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  // Issuer and subject are the same name, so a client can be given this very certificate as its
  // trusted CA.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // Clients connect by address, so the address has to be in the certificate as an IP entry for
  // host verification to match it.
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
  ASSERT_NE(san, nullptr);
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  // Signing comes after every field and extension is set, because the signature covers them all.
  // X509_sign returns the signature's size, or 0 on failure.
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  FILE* f = std::fopen(certPath.c_str(), "wb");
  PEM_write_X509(f, cert);
  std::fclose(f);
  BIO* out = BIO_new_file(keyPath.c_str(), "wb");
  if (kind == KeyKind::rsaTraditional)
    PEM_write_bio_PrivateKey_traditional(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  else
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  // Freeing the BIO also flushes and closes the key file, which must be complete before a server
  // reads it.
  BIO_free(out);
  X509_free(cert);
  EVP_PKEY_free(key);
}

TEST(Https, ServesTheApiOverTlsWhenGivenCertAndKey) {
  TempDir keys;
  std::string cert = (keys.Path() / "cert.pem").string(), key = (keys.Path() / "key.pem").string();
  MakeSelfSigned(cert, key);
  ServerOptions o;
  o.certFile = cert;
  o.keyFile = key;
  ManualClock clock(At("2022-12-18 12:30:00"));
  TempDir dir;
  HuntStore store((dir.Path() / "tls.db").string(), clock, TestServer::FastStore());
  o.port = 0;
  HuntServer server(store, clock, o);
  // With port 0 the system picks a free port and Bind returns it, so it has to run before the
  // client is built; Listen then blocks on its own thread until Stop.
  int port = server.Bind();
  ASSERT_GT(port, 0);
  std::thread t([&] { server.Listen(); });
  httplib::SSLClient c("127.0.0.1", port);
  c.set_ca_cert_path(cert.c_str());
  c.enable_server_certificate_verification(true);
  auto r = c.Get((apiPath + "getBuildVersion").c_str());
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(Json::parse(r->body)["build_version"], "3");
  for (const char* path : {"/zindra2_0_Vivaza/public/api/getBuildVersion", "/no/such/page", "/home"}) {
    auto any = c.Get(path);
    ASSERT_TRUE(any) << path;
    EXPECT_EQ(any->get_header_value("Strict-Transport-Security"), "max-age=31536000") << path;
  }
  // This store was not seeded with the demo's data, so the player must exist before the sign-in
  // whose cookie is examined.
  store.AddPlayer("9000000101", "Asha Rao", "", demoPassword);
  auto login =
      c.Post((apiPath + "loginUnity").c_str(),
             httplib::Params{{"Phone", "9000000101"}, {"Password", demoPassword}, {"DeviceID", "d"}});
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  const std::string cookie = login->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("; Secure"), std::string::npos)
      << "a session cookie over TLS goes only over TLS: " << cookie;
  server.Stop();
  t.join();
}

// A TLS server on loopback over an empty database.
struct TlsServer {
  // Declaration order matters. The folders come first because the file paths are built from them,
  // and members are destroyed in reverse, so the server goes before the store and clock it refers
  // to, and the folders go last.
  TempDir keys, dir;
  std::string cert = (keys.Path() / "cert.pem").string(), key = (keys.Path() / "key.pem").string();
  ManualClock clock{At("2022-12-18 12:30:00")};
  std::unique_ptr<HuntStore> store;
  std::unique_ptr<HuntServer> server;
  std::thread thread;
  int port = -1;
  explicit TlsServer(KeyKind kind) {
    MakeSelfSigned(cert, key, kind);
    ServerOptions o;
    o.certFile = cert;
    o.keyFile = key;
    o.port = 0;
    store = std::make_unique<HuntStore>((dir.Path() / "tls.db").string(), clock, TestServer::FastStore());
    server = std::make_unique<HuntServer>(*store, clock, o);
    port = server->Bind();
    // A failed Bind leaves no thread running, so tests check the port before they connect, and the
    // destructor joins only a thread that was started.
    if (port > 0) thread = std::thread([this] { server->Listen(); });
  }
  ~TlsServer() {
    server->Stop();
    if (thread.joinable()) thread.join();
  }
};

// Whether a TLS handshake with the given versions and TLS 1.2 cipher list succeeds.
bool Handshake(int port, int minVersion, int maxVersion, const char* ciphers) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{10, 0};
  // A server that never answers makes the handshake fail after ten seconds instead of hanging the
  // test.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    // Level 0 lets this client offer old versions and weak ciphers, so that a refusal comes from
    // the server and not from the client's own library.
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_min_proto_version(ctx, minVersion);
    SSL_CTX_set_max_proto_version(ctx, maxVersion);
    // This list governs TLS 1.2 and below; TLS 1.3 suites are set separately, so the 1.3 case
    // passes null.
    if (ciphers) SSL_CTX_set_cipher_list(ctx, ciphers);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    ok = SSL_connect(ssl) == 1;
    SSL_free(ssl);
    SSL_CTX_free(ctx);
  }
  ::close(fd);
  return ok;
}

TEST(Https, NoStrictTransportSecurityOverPlainHttp) {
  TestServer s;
  auto r = s.Client().Get((apiPath + "getBuildVersion").c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_FALSE(r->has_header("Strict-Transport-Security")) << "browsers ignore it there, and it promises nothing";
}

TEST(Https, OnlyTls12OrLaterWithForwardSecrecy) {
  // The ECDHE-RSA suites below need an RSA certificate; with an EC key they would fail whatever
  // the server's policy.
  TlsServer s(KeyKind::rsaPkcs8);
  ASSERT_GT(s.port, 0);
  // Equal minimum and maximum pin each case to one version. A failed connection also reads as a
  // refused handshake, so the accepted cases are what show that the server is reachable. The two
  // refused TLS 1.2 cases differ: the first has no forward secrecy, the second has it but uses
  // CBC.
  struct Case {
    const char* what;
    int minVersion, maxVersion;
    const char* ciphers;
    bool accepted;
  } cases[] = {
      {"TLS 1.3", TLS1_3_VERSION, TLS1_3_VERSION, nullptr, true},
      {"TLS 1.2 with ECDHE and AES-GCM", TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256", true},
      {"TLS 1.2 with ECDHE and ChaCha20", TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305",
       true},
      {"TLS 1.2 with RSA key exchange", TLS1_2_VERSION, TLS1_2_VERSION, "AES128-GCM-SHA256:AES256-SHA",
       false},
      {"TLS 1.2 with CBC", TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA", false},
      {"TLS 1.1", TLS1_1_VERSION, TLS1_1_VERSION, "ALL:@SECLEVEL=0", false},
      {"TLS 1.0", TLS1_VERSION, TLS1_VERSION, "ALL:@SECLEVEL=0", false},
  };
  for (auto& c : cases)
    EXPECT_EQ(Handshake(s.port, c.minVersion, c.maxVersion, c.ciphers), c.accepted) << c.what;
}

TEST(Https, KeyFilesInTheUsualPemForms) {
  for (KeyKind kind : {KeyKind::rsaPkcs8, KeyKind::rsaTraditional, KeyKind::ecP256}) {
    // A new server for each key form, stopped by its destructor before the next begins. The
    // verified request shows that the key was loaded and matches the certificate, which a
    // successful bind alone would not.
    TlsServer s(kind);
    ASSERT_GT(s.port, 0) << static_cast<int>(kind);
    httplib::SSLClient c("127.0.0.1", s.port);
    c.set_ca_cert_path(s.cert.c_str());
    c.enable_server_certificate_verification(true);
    auto r = c.Get((apiPath + "getBuildVersion").c_str());
    ASSERT_TRUE(r) << static_cast<int>(kind) << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
  }
}

}  // namespace
}  // namespace server::test
