// The organiser's console through real HTTP on loopback, beside the service on the same
// SQLite file, and what its changes do to the service's answers.
#include "Device.h"
#include "ServerFixture.h"
#include "commands/Admin.h"
#include "console/Artwork.h"
#include "console/Console.h"
#include "console/Exports.h"
#include "console/Import.h"

#include <csignal>
#include <fstream>
#include <sstream>

#ifdef HUNTSERVER_HAVE_ZXING
// Must stand before the ZXing include: with it set, the library's result text comes back as a
// UTF-8 std::string and not as a wide string, which is what DecodeQr returns and what the stored
// QR data is compared with.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#endif

// Fontconfig, under cairo's text, keeps its configuration for the life of the process: not a
// leak of ours, so the leak checker of the sanitizer build is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace server::test {
namespace {

// Start() creates the two accounts with these, and the tests sign in with them. The organiser's is
// also tried under an unknown name, to show that a password which is right for somebody else opens
// nothing.
const std::string organiserPass = "organiser-pass-1", helperPass = "helper-pass-22";

// The text after `marker`, up to the first character not among `chars`; empty when absent.
std::string Pick(const std::string& body, const std::string& marker, const char* chars = "0123456789abcdef") {
  // Only the first occurrence of the marker counts, so a marker must be specific enough to hit the
  // wanted place first. With the default characters the body name="csrf" value="ab12" and a marker
  // ending in value=" give ab12, since the closing quote is no hex digit.
  size_t at = body.find(marker);
  if (at == std::string::npos) return {};
  at += marker.size();
  // When the allowed characters run to the end of the body, find_first_not_of gives npos; npos
  // minus the start is still a huge count, so substr simply takes the rest.
  return body.substr(at, body.find_first_not_of(chars, at) - at);
}

// One answer, copied out of the HTTP library's result so that it outlives the client. Status is -1
// when no answer came at all. Other response headers are dropped, so tests that look at them use
// an httplib client of their own.
struct Page {
  int status = 0;
  std::string body, location;
  std::vector<std::string> cookies;  // Set-Cookie lines
};

// A browser's part: its cookies, the Origin its posts carry and the forms' tokens it reads.
class Browser {
 public:
  // The origin is built from the same host and port that the requests go to. The console compares
  // the two, so a post with this default counts as coming from its own pages.
  explicit Browser(int p) : port(p), origin("http://127.0.0.1:" + std::to_string(p)) {}

  // Every request opens a new client; what carries over between requests is the jar and the form
  // token that Take() keeps in this object.
  Page Get(const std::string& path, httplib::Headers extra = {}) { return Take(Client().Get(path, With(extra))); }
  // Posts a form as a page of the console would: the kept token is added, With() adds the cookies
  // and the Origin, and Take() stores whatever the answer changes.
  Page Post(const std::string& path, const httplib::Params& form, httplib::Headers extra = {}) {
    httplib::Params f = form;
    // A form that brings its own csrf field keeps it, even an empty one. That is how tests send no
    // token, a wrong one or another session's.
    if (!f.count("csrf")) f.emplace("csrf", csrf);
    return Take(Client().Post(path, With(extra, true), f));
  }
  // Each item is name, content, file name and content type; an empty file name makes it an
  // ordinary field. The token is always added here, so unlike Post() this cannot send a different
  // one unless csrf itself is changed first.
  Page PostMultipart(const std::string& path, httplib::MultipartFormDataItems items) {
    items.push_back({"csrf", csrf, "", ""});
    return Take(Client().Post(path, With({}, true), items));
  }
  // The first Get is made for its side effect: Take() picks the sign-in form's token out of the
  // page, and the post needs it. The page returned is the answer to the post, so callers check for
  // 303 on success, and for 401 or 429 on refusal.
  Page SignIn(const std::string& name, const std::string& password) {
    Get("/console/signin");
    Page p = Post("/console/signin", {{"name", name}, {"password", password}});
    // The token kept so far belongs to the signed-out form. Loading the home page replaces it with
    // the session's, without which the next post would be refused with 403.
    if (p.status == 303) Get("/console/");  // the session's form token
    return p;
  }
  // Follows a form that asks to be confirmed.
  Page Confirmed(const std::string& path, httplib::Params form) {
    // The first post goes without confirm and must come back as a page that asks, not as a change
    // done. The form passed in must therefore not hold confirm already.
    Page ask = Post(path, form);
    EXPECT_EQ(ask.status, 200) << ask.body;
    EXPECT_NE(ask.body.find("name=\"confirm\""), std::string::npos) << ask.body;
    form.emplace("confirm", "1");
    // The answer to the second post is what callers judge. A refusal may still come here after the
    // question was shown: changing the last organiser's role asks with 200 and then answers 409.
    return Post(path, form);
  }
  // Gives the bare value for tests that build their own request; empty when the jar has no cookie
  // of that name.
  std::string Cookie(const std::string& name) const {
    auto it = jar.find(name);
    return it == jar.end() ? std::string() : it->second;
  }

  // These are public so that tests can tamper with them: one hands a session's token to a browser
  // without a session, another puts back a cookie jar saved earlier.
  int port;
  // The token of the last page that had one. It belongs to one session, so it goes stale when the
  // session changes, until a page with a form is loaded again.
  std::string origin, csrf;
  // Cookie name to value. Path and lifetime are not kept, so an old cookie goes on being sent
  // after its session has run out by the test clock; the console itself has to turn it away.
  std::map<std::string, std::string> jar;

 private:
  // The type is written httplib::Client because inside this class the plain name is this method.
  // The read timeout keeps a stuck server from hanging the test run: the request fails after 20
  // seconds and Take() reports -1.
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(20);
    return c;
  }
  // Completes the headers of a request. What the caller gave takes precedence, and the defaults
  // fill in the rest: the jar's cookies joined as a=1; b=2 and, on posts, the browser's own
  // Origin.
  httplib::Headers With(httplib::Headers extra, bool post = false) const {
    std::string cookie;
    for (auto& [k, v] : jar) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
    if (!cookie.empty() && !extra.count("Cookie")) extra.emplace("Cookie", cookie);
    // An empty Origin given: none sent.
    if (post && !extra.count("Origin")) extra.emplace("Origin", origin);
    // Runs after the default was added, and the order matters: the caller's empty Origin first
    // keeps the default from being put in, and is then erased so that no such header goes out.
    if (auto it = extra.find("Origin"); it != extra.end() && it->second.empty()) extra.erase(it);
    return extra;
  }
  // The one place where answers come in. It copies the answer into a Page and brings the jar and
  // the form token up to date, so a later request acts on what the server last said.
  Page Take(const httplib::Result& r) {
    Page p;
    if (!r) {
      // No answer, for example a refused connection or a timeout. The result must not be
      // dereferenced then; -1 matches no HTTP status, so the caller's check fails with a plain
      // number.
      p.status = -1;
      return p;
    }
    p.status = r->status;
    p.body = r->body;
    p.location = r->get_header_value("Location");
    // Headers are a multimap and a server may send several Set-Cookie lines, so the whole range is
    // walked; get_header_value would give just one of them.
    for (auto [it, end] = r->headers.equal_range("Set-Cookie"); it != end; ++it) {
      p.cookies.push_back(it->second);
      const std::string& line = it->second;
      // For sid=abc; Path=/console the equals sign is at 3 and the semicolon at 7, so the name is
      // the first 3 characters and the value the 7 - 3 - 1 = 3 after the sign. Without a semicolon
      // the count is huge and the value runs to the end of the line.
      const size_t eq = line.find('='), semi = line.find(';');
      const std::string name = line.substr(0, eq), value = line.substr(eq + 1, semi - eq - 1);
      // A lifetime of zero is how a server deletes a cookie. The session cookie's Max-Age=43200
      // does not contain this text, so it is stored.
      if (line.find("Max-Age=0") != std::string::npos)
        jar.erase(name);
      else
        jar[name] = value;
    }
    // Only a full token of 64 hex digits replaces the kept one. A page without a form gives an
    // empty string here and leaves the earlier token in use.
    if (std::string token = Pick(p.body, "name=\"csrf\" value=\""); token.size() == 64) csrf = token;
    return p;
  }
};

// Runs the console and the service side by side on one store. The service starts while the fixture
// is constructed; SetUp then opens a ConsoleStore on the service's database, adds one organiser
// and one helper, and runs the console's server on its own thread. Tests change things through a
// Browser and look for the effect through service.Post, a Device or the store. Time is
// service.clock for both servers, so moving it ends sessions, links and limit windows in the
// console too.
class ConsoleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // As huntserver's main: a peer that hangs up mid-upload must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    Start();
  }
  void TearDown() override { Stop(); }
  // Also called again after service.Restart(), when the store is a new object on a database that
  // already holds both accounts. The AddOrganiser calls must therefore bear being repeated.
  // Restart the service before calling this, since its store and port are read here.
  void Start(ConsoleOptions o = {}) {
    console = std::make_unique<ConsoleStore>(*service.store);
    console->AddOrganiser("Meera Iyer", Role::organiser, organiserPass);
    console->AddOrganiser("Kiran", Role::helper, helperPass);
    // Port 0 lets the system choose a free one, and Bind() returns it. After each Start() the port
    // may differ, so browsers made earlier point at the old one and tests have to sign in anew.
    o.port = 0;
    // Password links for players lead to the service, not to the console, so they are built with
    // the service's port.
    o.linkOrigin = "http://127.0.0.1:" + std::to_string(service.port);
    o.facts = {{"Build version", "3", "The build the app must be."}};
    // The very object the service counts against: a limit saved in the console holds for the
    // service's next request without a message between them.
    o.limits = limits;
    // The limits the service was started with. The console shows them beside the fields and goes
    // back to them when the stored ones are dropped.
    o.startLimits = StartLimits(service.serverOptions);
    server = std::make_unique<ConsoleServer>(*console, o);
    // Binding happens before the thread starts, so the port is known and set when the first
    // request is sent, whether or not Listen() is running yet.
    port = server->Bind();
    ASSERT_GT(port, 0);
    // Listen() blocks until the server is stopped, so it needs a thread of its own, which Stop()
    // joins.
    thread = std::thread([this] { server->Listen(); });
  }
  // The order is fixed: Stop() makes Listen() return, the join waits for that, and only then may
  // the server object go, because the thread still uses it until it ends. With no server running
  // this does nothing.
  void Stop() {
    if (!server) return;
    server->Stop();
    thread.join();
    server.reset();
  }
  // Each call signs in afresh and gives a separate session with its own cookie and token, so two
  // calls make two sessions of the same person.
  Browser Organiser() {
    Browser b(port);
    Page p = b.SignIn("Meera Iyer", organiserPass);
    EXPECT_EQ(p.status, 303) << p.body;
    return b;
  }
  // Asks the service the way a phone does, so it shows that a change in the console reached the
  // players. The level comes as text, such as "5", and the team must exist or reading the answer
  // throws.
  std::string Level(const std::string& team) {
    Answer a = service.Post("getTeamcurrentlevelUnity", {{"TeamName", team}});
    return a.body["current_level"]["Current_level"].get<std::string>();
  }

  // The service serves the console's password links, as huntserver's main sets it up.
  ServerOptions WithLinks() {
    ServerOptions o;
    // The lambda holds the fixture, not the console: the service is up before Start() makes the
    // console, and Start() later replaces it. So the pointer is looked at on each request, and
    // with no console yet the handler returns false.
    o.pages = [this](const HttpRequest& req, HttpResponse& res) { return console && ServePasswordLink(*console, req, res); };
    o.limits = limits;
    return o;
  }

  // Members are initialised in the order they are declared. This one has to come before the
  // service, because WithLinks(), which runs in the service's initialiser, copies the pointer into
  // its options.
  std::shared_ptr<LiveLimits> limits = std::make_shared<LiveLimits>();  // the service's and the console's
  std::unique_ptr<ConsoleStore> console;  // before the service, whose pages read it
  TestServer service{WithLinks()};
  std::unique_ptr<ConsoleServer> server;
  std::thread thread;
  int port = 0;
};

// Goes through sign-in step by step instead of with Browser::SignIn, because the raw Set-Cookie
// lines of the successful post are what it examines.
TEST_F(ConsoleFixture, SignInSetsAScopedSessionCookieAndPagesNeedIt) {
  Browser b(port);
  EXPECT_EQ(b.Get("/console/event").location, "/console/signin") << "signed out: to the sign-in page";
  Page form = b.Get("/console/signin");
  ASSERT_EQ(form.status, 200);
  ASSERT_FALSE(b.csrf.empty());
  Page wrong = b.Post("/console/signin", {{"name", "Meera Iyer"}, {"password", "not-the-password"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_NE(wrong.body.find("Wrong name or password."), std::string::npos);
  // A name that does not exist gets the same 401 as a wrong password, even with a password that is
  // right for another account.
  EXPECT_EQ(b.Post("/console/signin", {{"name", "Nobody"}, {"password", organiserPass}}).status, 401);

  // Signs in although the name differs in case and has two spaces, so names are matched without
  // regard to either; the home page then shows the name as it was stored.
  Page in = b.Post("/console/signin", {{"name", "meera  iyer"}, {"password", organiserPass}});
  ASSERT_EQ(in.status, 303) << in.body;
  std::string session;
  // The answer may set several cookies. The one whose line starts with the console cookie's name
  // and an equals sign is kept; if none does, the checks below fail on an empty string.
  for (auto& c : in.cookies)
    if (c.rfind(consoleCookie + "=", 0) == 0) session = c;
  EXPECT_NE(session.find("Path=/console;"), std::string::npos) << session;
  // 43200 seconds are 12 hours, the life of a session. Tests that move the clock by days rely on
  // needing a new sign-in afterwards.
  for (const char* attribute : {"HttpOnly", "SameSite=Strict", "Max-Age=43200"})
    EXPECT_NE(session.find(attribute), std::string::npos) << attribute << " in " << session;
  EXPECT_EQ(session.find("Secure"), std::string::npos) << "no TLS here";
  Page home = b.Get("/console/");
  EXPECT_EQ(home.status, 200);
  EXPECT_NE(home.body.find("Meera Iyer (organiser)"), std::string::npos);

  EXPECT_EQ(b.Post("/console/signout", {}).location, "/console/signin");
  EXPECT_EQ(b.Get("/console/").status, 303) << "the session ended";
  // Read through a new session, since the browser above has just been signed out and would be sent
  // to the sign-in page.
  const std::string audit = Organiser().Get("/console/audit").body;
  EXPECT_NE(audit.find("signed in"), std::string::npos);
  EXPECT_NE(audit.find("signed out"), std::string::npos);
}

// Five wrong guesses are each answered 401 and use up the allowance. The sixth try has the right
// password and is still answered 429, so a reply during the lock does not tell whether a guess was
// right.
TEST_F(ConsoleFixture, SignInsAreLimitedPerNameAndTheRightPasswordWaitsToo) {
  Browser b(port);
  b.Get("/console/signin");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(b.Post("/console/signin", {{"name", "Meera Iyer"}, {"password", "guess-" + std::to_string(i)}}).status,
              401);
  Page locked = b.Post("/console/signin", {{"name", "Meera Iyer"}, {"password", organiserPass}});
  EXPECT_EQ(locked.status, 429);
  EXPECT_NE(locked.body.find("Too many wrong passwords"), std::string::npos);
  EXPECT_EQ(b.SignIn("Kiran", helperPass).status, 303) << "another name is not held up";
  // Sixteen minutes are enough for the lock to run out. The clock is the test's own, so nothing
  // really waits.
  service.clock.Advance(std::chrono::minutes(16));
  EXPECT_EQ(Browser(port).SignIn("Meera Iyer", organiserPass).status, 303) << "the window passed";
}

// Each case spoils one thing about an otherwise good post. The same form goes through at the end,
// which proves that the refusals came from the headers, token or session and not from a bad field.
TEST_F(ConsoleFixture, PostsFromElsewhereOrWithoutTheFormsTokenChangeNothing) {
  Browser b = Organiser();
  // A second session of the same organiser. Its token is genuine, but must not work with the first
  // one's cookie.
  Browser other = Organiser();
  const httplib::Params change = {{"name", "Changed"}, {"regStart", "2022-12-14 23:59:00"},
                                  {"regEnd", "2022-12-17 23:59:00"}, {"start", "2022-12-18 12:00:00"},
                                  {"end", "2022-12-19 23:59:00"}, {"contact", ""}, {"clockMode", "real"},
                                  {"trialPlay", "on"}};
  // What is sent apart from the shared form, and the status expected. The token is put in the form
  // as given, also when it is empty.
  struct Case {
    const char* what;
    httplib::Headers headers;
    std::string csrf;
    int status;
  };
  // The origin of the service differs from the console's in its port alone and is refused all the
  // same. In the last case Host and Origin agree with each other, so a comparison of the two would
  // pass; it is refused for the host name itself, with 421 instead of 403.
  const std::vector<Case> cases = {
      {"another site's Origin", {{"Origin", "http://evil.example"}}, b.csrf, 403},
      {"the service's own origin", {{"Origin", "http://127.0.0.1:" + std::to_string(service.port)}}, b.csrf, 403},
      {"no Origin, a cross-site fetch", {{"Origin", ""}, {"Sec-Fetch-Site", "cross-site"}}, b.csrf, 403},
      {"no token", {}, "", 403},
      {"a wrong token", {}, std::string(64, 'a'), 403},
      {"another session's token", {}, other.csrf, 403},
      {"a name pointed at this machine", {{"Host", "evil.example:" + std::to_string(port)},
                                          {"Origin", "http://evil.example:" + std::to_string(port)}}, b.csrf, 421},
  };
  for (const Case& c : cases) {
    httplib::Params form = change;
    // Having csrf in the form already keeps Browser::Post from adding the right token, which would
    // spoil the cases about tokens.
    form.emplace("csrf", c.csrf);
    EXPECT_EQ(b.Post("/console/event", form, c.headers).status, c.status) << c.what;
  }
  EXPECT_EQ(console->Event().name, "Zindra 2.0") << "nothing changed";
  Browser stranger(port);
  // A valid token without the session's cookie: this shows that the token alone gives no rights.
  stranger.csrf = b.csrf;
  EXPECT_EQ(stranger.Post("/console/event", change).status, 403) << "no session";
  // A request without Origin is judged by Sec-Fetch-Site. With same-origin it is taken; the case
  // above with cross-site, also without Origin, was refused.
  EXPECT_EQ(b.Post("/console/event", change, {{"Origin", ""}, {"Sec-Fetch-Site", "same-origin"}}).status, 303)
      << "a same-origin post without Origin";
  EXPECT_EQ(console->Event().name, "Changed");
}

TEST_F(ConsoleFixture, EventSettingsAreCheckedBesideEachFieldSavedAndLogged) {
  Browser b = Organiser();
  // Most fields are wrong, each in its own way: an end before its start, words where a time
  // belongs, an invisible character that reverses the text direction in the contact, a negative
  // limit. The registration start and the event's end are valid and so are not among the fields
  // checked for a reason below.
  httplib::Params bad = {{"name", ""},         {"regStart", "2022-12-20 10:00:00"}, {"regEnd", "2022-12-10 10:00:00"},
                         {"start", "tomorrow"}, {"end", "2022-12-19 23:59:00"},      {"contact", "Desk\u202Eevil"},
                         {"clockMode", "set"},  {"clock", "soon"},                  {"trialPlay", "maybe"},
                         {"maxTeams", "-3"}};
  Page refused = b.Post("/console/event", bad);
  EXPECT_EQ(refused.status, 400);
  for (const char* id : {"name", "regEnd", "start", "contact", "clock", "trialPlay", "maxTeams"})
    EXPECT_NE(refused.body.find(std::string("id=\"") + id + "-why\""), std::string::npos) << id;
  EXPECT_NE(refused.body.find("The registration must end after it starts."), std::string::npos);
  EXPECT_NE(refused.body.find("value=\"tomorrow\""), std::string::npos) << "what was typed stays";
  // The registration start was valid on its own and is still not stored: one bad field keeps the
  // whole form from being saved.
  EXPECT_EQ(console->Event().regStart, "2022-12-14 23:59:00");

  // The start is given with a T between date and time, as a browser's date-time field sends it; it
  // is stored with a space like the others. The angle brackets in the name are there to check the
  // escaping.
  Page saved = b.Post("/console/event", {{"name", "City <Hunt> 2023"},
                                         {"regStart", "2023-01-01 09:00:00"},
                                         {"regEnd", "2023-01-05 18:00:00"},
                                         {"start", "2023-01-07T10:00:00"},
                                         {"end", "2023-01-07 20:00:00"},
                                         {"contact", "Help desk, +91 90000 00000"},
                                         {"clockMode", "set"},
                                         {"clock", "2023-01-07 10:30:00"},
                                         {"trialPlay", "off"},
                                         {"maxTeams", "4"}});
  ASSERT_EQ(saved.status, 303) << saved.body;
  // The post answers with a redirect, so the note that it was saved appears on the page loaded
  // after it.
  Page page = b.Get("/console/event");
  EXPECT_NE(page.body.find("The event is saved."), std::string::npos);
  EXPECT_NE(page.body.find("City &lt;Hunt&gt; 2023"), std::string::npos);
  EXPECT_EQ(page.body.find("City <Hunt>"), std::string::npos) << "escaped everywhere";
  EXPECT_NE(page.body.find("The build the app must be."), std::string::npos) << "fixed settings with what they do";
  EventSettings e = console->Event();
  EXPECT_EQ(e.start, "2023-01-07 10:00:00");
  EXPECT_EQ(e.clock, "2023-01-07 10:30:00");
  // Setting the event's clock also writes the service's own clock setting, so the two cannot tell
  // different times.
  EXPECT_EQ(service.store->Setting("clock_start").value_or(""), "2023-01-07 10:30:00") << "as set-clock";

  // The service reads the new windows at once: 2022-12-18 is now before the registration.
  Answer team = service.Post("ValidateTeamData", {{"TeamName", "Late Comers"}, {"pCount", "2"},
                                                  {"p1Phone", "9000000120"}, {"p2Phone", "9000000121"}});
  EXPECT_EQ(team.status, 403);
  EXPECT_NE(service.Get("/ZindraPassReset/").text.find("Help desk, +91 90000 00000"), std::string::npos);
  Answer trial = service.Post("loginUnityTest", {{"Phone", "9000000101"}, {"Password", demoPassword}, {"DeviceID", "t1"}});
  EXPECT_EQ(trial.status, 403) << "trial play turned off";
  EXPECT_EQ(trial.body.value("message", ""), "Trial play is not open.");
  const std::string audit = b.Get("/console/audit").body;
  EXPECT_NE(audit.find("event registration start set"), std::string::npos);
  EXPECT_NE(audit.find("2022-12-14 23:59:00"), std::string::npos) << "the value before";
  EXPECT_NE(audit.find("event clock set"), std::string::npos);
  // The cells after the action are the subject, the value before and the value after. A limit that
  // was not set before shows as an empty cell.
  EXPECT_NE(audit.find("<td>event trial play set</td><td>event</td><td>on</td><td>off</td>"), std::string::npos);
  EXPECT_NE(audit.find("<td>event team limit set</td><td>event</td><td></td><td>4</td>"), std::string::npos);

  // The demo's four teams fill a limit of 4: inside the window the fifth is refused at both steps.
  service.clock.Set(At("2023-01-02 10:00:00"));
  // A complete, valid registration, used three times without a change: refused at the check,
  // refused at the creation, and accepted once the limit is lifted. The limit is therefore the
  // only thing that stood in its way.
  const httplib::Params fifth = {{"TeamName", "Late Comers"}, {"pCount", "2"}, {"p1Name", "Sana Iqbal"},
                                 {"p1Phone", "9000000120"}, {"p2Name", "Dev Joshi"}, {"p2Phone", "9000000121"}};
  Answer check = service.Post("ValidateTeamData", fifth);
  EXPECT_EQ(check.status, 409);
  EXPECT_EQ(check.body.value("TE", ""), "The event is full: no more teams can register.");
  EXPECT_EQ(service.Post("createAppProfTeamUnity", fifth).status, 409);
  // An empty team limit means no limit. The other fields have to be sent too, because the form is
  // saved as a whole.
  httplib::Params lifted = {{"name", "City <Hunt> 2023"}, {"regStart", "2023-01-01 09:00:00"},
                            {"regEnd", "2023-01-05 18:00:00"}, {"start", "2023-01-07 10:00:00"},
                            {"end", "2023-01-07 20:00:00"}, {"contact", ""}, {"clockMode", "real"},
                            {"trialPlay", "off"}, {"maxTeams", ""}};
  b = Organiser();  // the session of two weeks ago has ended
  ASSERT_EQ(b.Post("/console/event", lifted).status, 303);
  EXPECT_EQ(service.Post("createAppProfTeamUnity", fifth).status, 200) << "no limit";
}

TEST_F(ConsoleFixture, HelpersSeeEverythingButChangeOnlyLevelsAndLockouts) {
  Browser h(port);
  ASSERT_EQ(h.SignIn("Kiran", helperPass).status, 303);
  Page event = h.Get("/console/event");
  EXPECT_EQ(event.status, 200);
  EXPECT_EQ(event.body.find("Save the event"), std::string::npos) << "no form for a helper";
  EXPECT_EQ(h.Get("/console/teams/1").body.find("Remove the team"), std::string::npos);
  // The form lacks most required fields, yet the answer is 403 and not 400: the role is checked
  // before the fields are.
  EXPECT_EQ(h.Post("/console/event", {{"name", "Helper's"}}).status, 403);
  // The posts that follow carry confirm at once, so the 403 cannot be mistaken for the step that
  // asks first.
  EXPECT_EQ(h.Post("/console/teams/1/remove", {{"confirm", "1"}}).status, 403);
  EXPECT_EQ(h.Post("/console/players/201/release", {{"confirm", "1"}}).status, 403);
  EXPECT_EQ(h.Post("/console/riddles/19/remove", {{"confirm", "1"}}).status, 403);
  // Setting a level and clearing a lock-out are the two changes a helper may make. They go through
  // the same confirmation as an organiser's, and the log records them under the helper's name.
  EXPECT_EQ(h.Confirmed("/console/teams/1/level", {{"level", "5"}}).status, 303);
  EXPECT_EQ(Level("Red Foxes"), "5");
  EXPECT_EQ(h.Confirmed("/console/players/101/lockout", {}).status, 303);
  const std::string audit = h.Get("/console/audit").body;
  EXPECT_NE(audit.find("<td>Kiran</td><td>level set</td><td>Red Foxes</td><td>level 1</td><td>level 5</td>"),
            std::string::npos)
      << audit;
  EXPECT_NE(audit.find("lock-out cleared"), std::string::npos);
}

TEST_F(ConsoleFixture, TheTeamPageShowsAnInvitedPlayerInTheirSlotUntilTheyJoin) {
  // The clock is moved into the registration window before anyone signs in, because a captain can
  // change the team only while it is open.
  service.clock.Set(At("2022-12-16 10:00:00"));  // registration is open
  Device asha(service, "asha"), sana(service, "sana");
  ASSERT_EQ(asha.SignIn("9000000101").status, 200);
  // Sana Iqbal has an account and no team: the captain's change only invites her.
  ASSERT_EQ(asha.Post("editAppProfTeamUnity", {{"TeamName", "Red Foxes"}, {"TeamPosition", "Team_player3"},
                                               {"oldPhone", "+919000000202"}, {"newPhone", "9000000120"},
                                               {"pName", "Sana"}, {"DelPlayer", "N"}})
                .status,
            200);
  Browser b = Organiser();
  // Cuts one table row out of a page: it finds the cell with the phone number, goes back to the
  // nearest row start and forward to the row's end. Searching the row alone matters, since a
  // release button of any other player would otherwise count. Empty when the number is not on the
  // page.
  auto row = [](const std::string& page, const std::string& phone) {
    const size_t at = page.find("<td>" + phone + "</td>");
    if (at == std::string::npos) return std::string();
    const size_t start = page.rfind("<tr>", at);
    return page.substr(start, page.find("</tr>", at) - start);
  };
  std::string page = b.Get("/console/teams/1").body;
  std::string invited = row(page, "+919000000120");
  EXPECT_NE(invited.find("<td>3 (invited)</td>"), std::string::npos) << page;
  EXPECT_EQ(invited.find("/release"), std::string::npos) << "an invitation is no membership to release: " << invited;
  EXPECT_NE(row(page, "+919000000201").find("/release"), std::string::npos);
  // The post has no confirm, so it only shows the question. It must name the invited player as
  // well, and the team is still there for the steps below.
  EXPECT_NE(b.Post("/console/teams/1/remove", {}).body.find("Sana Iqbal +919000000120 (invited)"), std::string::npos);

  // Signing in is what turns the invitation into membership. The slot stays 3; only the mark
  // beside it goes.
  ASSERT_EQ(sana.SignIn("9000000120").status, 200);
  page = b.Get("/console/teams/1").body;
  EXPECT_NE(row(page, "+919000000120").find("<td>3</td>"), std::string::npos) << "a member now: " << page;
  EXPECT_EQ(page.find("(invited)"), std::string::npos);
}

TEST_F(ConsoleFixture, OverridesShowInThePhonesAnswersAndTheLog) {
  Browser b = Organiser();
  // Levels run from 1 to 11, so 12 is refused with 400 straight away, before any question is
  // asked.
  Page refused = b.Post("/console/teams/1/level", {{"level", "12"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("<span class=\"why\" id=\"level-why\">A whole number from 1 to 11"), std::string::npos)
      << "the reason beside the field";
  EXPECT_NE(refused.body.find("value=\"12\""), std::string::npos);
  EXPECT_EQ(b.Confirmed("/console/teams/1/level", {{"level", "7"}}).status, 303);
  EXPECT_EQ(Level("Red Foxes"), "7");

  // A released player leaves an empty slot; a captain released takes the team with them.
  EXPECT_EQ(b.Confirmed("/console/players/201/release", {}).status, 303);
  EXPECT_EQ(console->Player(201)->team, "");
  auto red = console->Team(1);
  ASSERT_TRUE(red);
  // The team had three members; with one released, two are left and the team itself stays.
  EXPECT_EQ(red->members.size(), 2u);
  EXPECT_EQ(b.Confirmed("/console/teams/2/remove", {}).status, 303);
  EXPECT_FALSE(console->Team(2)) << "Blue Whales removed";
  EXPECT_EQ(service.Post("getTeamcurrentlevelUnity", {{"TeamName", "Blue Whales"}}).status, 404);

  // In the registration window the freed players register a team of their own.
  service.clock.Set(At("2022-12-15 10:00:00"));
  Answer login = service.Post("loginUnity", {{"Phone", "9000000201"}, {"Password", demoPassword}, {"DeviceID", "d1"}});
  ASSERT_EQ(login.status, 200) << login.text;
  // NA is what the phone gets for a player without a team.
  EXPECT_EQ(login.body["user"]["Team_name"], "NA");
  // Brings together the released player and the captain of the removed team. It succeeds only if
  // both are really free of their old teams.
  Answer made = service.Post("createAppProfTeamUnity", {{"TeamName", "Free Agents"}, {"pCount", "2"},
                                                        {"p1Name", "Ravi Kumar"}, {"p1Phone", "9000000201"},
                                                        {"p2Name", "Vikram Sen"}, {"p2Phone", "9000000102"}});
  EXPECT_EQ(made.status, 200) << made.text;
  // The removed team's name is free again.
  Answer again = service.Post("createAppProfTeamUnity", {{"TeamName", "Blue  WHALES"}, {"pCount", "2"},
                                                         {"p1Name", "Sana Iqbal"}, {"p1Phone", "9000000120"},
                                                         {"p2Name", "Dev Joshi"}, {"p2Phone", "9000000121"}});
  EXPECT_EQ(again.status, 200) << again.text;

  const std::string audit = b.Get("/console/audit").body;
  for (const char* line : {"level set", "player released", "team removed"})
    EXPECT_NE(audit.find(line), std::string::npos) << line;
  // The log keeps the removed team's level and members, as the team's own rows are no longer there
  // to look them up in.
  EXPECT_NE(audit.find("Blue Whales, level 4; 1: Vikram Sen +919000000102"), std::string::npos)
      << "the team as it was";
}

TEST_F(ConsoleFixture, APasswordLinkSetsANewPasswordOnceAndSignsThePhonesOut) {
  // Tries to sign a phone in and gives the status. A successful call also opens a session, which
  // the count below relies on.
  auto login = [&](const std::string& password) {
    return service.Post("loginUnity", {{"Phone", "9000000202"}, {"Password", password}, {"DeviceID", "d1"}}).status;
  };
  ASSERT_EQ(login(demoPassword), 200);
  // Counts the open sessions of the team's third player, the one this test is about. It reads the
  // store anew at each call, so it shows 1 after the first sign-in and 0 once the password has
  // changed.
  auto sessions = [&] { return console->Team(1)->members[2].sessions; };
  EXPECT_EQ(sessions(), 1);
  Browser b = Organiser();
  Page made = b.Confirmed("/console/players/202/link", {});
  ASSERT_EQ(made.status, 200) << made.body;
  const std::string base = "http://127.0.0.1:" + std::to_string(service.port) + passwordLinkPath + "?t=";
  // The allowed characters are those that occur in the link's origin, path and token; the next tag
  // ends it. If the path gains another letter, this set has to gain it too, or the link is cut
  // short. The same goes for the second link below.
  const std::string link = Pick(made.body, "id=\"link\">", "0123456789abcdefhtp:/.?=ZindraPsRwe");
  ASSERT_EQ(link.rfind(base, 0), 0u) << made.body;
  const std::string token = link.substr(base.size());
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(login(demoPassword), 200) << "the old password works until the link is used";

  Answer page = service.Get(passwordLinkPath + "?t=" + token);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("A new password for Meera Pillai"), std::string::npos);
  // Sends the form of the link's page. The service is posted to directly, with no cookie and no
  // form token: the link's own token is what gives the right.
  auto set = [&](const std::string& password, const std::string& again) {
    return Read(service.Client().Post(passwordLinkPath, httplib::Params{{"t", token}, {"password", password}, {"again", again}}));
  };
  // Differing or too short passwords are refused without using up the link, so the player can try
  // again; the third attempt with the same token succeeds.
  Answer differ = set("monsoon-77", "monsoon-78");
  EXPECT_EQ(differ.status, 400);
  EXPECT_NE(differ.text.find("The two passwords differ."), std::string::npos);
  EXPECT_EQ(set("short", "short").status, 400);
  Answer done = set("monsoon-77", "monsoon-77");
  EXPECT_EQ(done.status, 200);
  EXPECT_NE(done.text.find("Your password is set"), std::string::npos);
  EXPECT_EQ(set("monsoon-78", "monsoon-78").status, 410) << "once";
  // A token that was never issued gets the same 410 as a used one.
  EXPECT_EQ(service.Get(passwordLinkPath + "?t=" + std::string(64, 'a')).status, 410);
  EXPECT_EQ(sessions(), 0) << "the phones that knew the old password are signed out";
  EXPECT_EQ(login(demoPassword), 401);
  EXPECT_EQ(login("monsoon-77"), 200);

  const std::string audit = b.Get("/console/audit").body;
  EXPECT_NE(audit.find("password link made"), std::string::npos);
  EXPECT_NE(audit.find("password set"), std::string::npos);
  EXPECT_EQ(audit.find(token), std::string::npos) << "the link's secret is not logged";
  Browser h(port);
  h.SignIn("Kiran", helperPass);
  EXPECT_EQ(h.Post("/console/players/201/link", {{"confirm", "1"}}).status, 403) << "not a helper's";
  // A link left unused expires.
  Page second = b.Confirmed("/console/players/201/link", {});
  const std::string late = Pick(second.body, "id=\"link\">", "0123456789abcdefhtp:/.?=ZindraPsRwe");
  // The first link was used in time; this one was not. After 49 hours it is past its life and
  // answers 410 like a used link.
  service.clock.Advance(std::chrono::hours(49));
  // The link is absolute, while the test's client takes a path, so everything before the path is
  // cut off.
  EXPECT_EQ(service.Get(late.substr(late.find(passwordLinkPath))).status, 410);

}

TEST_F(ConsoleFixture, AnOrganiserAddsAHelperWhoSetsTheFirstPasswordByAOneTimeLink) {
  Browser b = Organiser();
  Page list = b.Get("/console/organisers");
  ASSERT_EQ(list.status, 200);
  EXPECT_NE(list.body.find("Add and make their link"), std::string::npos);

  // Refused beside the field, nothing written.
  struct Case {
    const char* what;
    std::string name, role, why;
  };
  // The length case has 41 characters, one over the most allowed. The taken name is written with
  // other case and spacing, which must still count as the same name.
  const std::vector<Case> refused = {
      {"no name", "", "helper", "name-why\">1 to 40 characters"},
      {"a name too long", std::string(41, 'x'), "helper", "name-why\">1 to 40 characters"},
      {"a taken name", "meera  IYER", "helper", "name-why\">An organiser or helper of that name exists."},
      {"no such role", "Devi", "admin", "role-why\">Choose organiser or helper."},
  };
  for (const Case& c : refused) {
    Page p = b.Post("/console/organisers", {{"name", c.name}, {"role", c.role}});
    EXPECT_EQ(p.status, 400) << c.what;
    EXPECT_NE(p.body.find(c.why), std::string::npos) << c.what << "\n" << p.body;
  }
  // Still the two accounts that the fixture made, so none of the refused forms left anything
  // behind.
  EXPECT_EQ(console->Organisers().size(), 2u);

  // Every refusal of a post that is not the console's own, and a helper's.
  const httplib::Params add = {{"name", "Devi Nair"}, {"role", "organiser"}};
  EXPECT_EQ(b.Post("/console/organisers", add, {{"Origin", "http://evil.example"}}).status, 403);
  // Despite its name this form carries a token, a wrong one of the right length. Leaving it out
  // would make Browser::Post add the valid one.
  httplib::Params noToken = add;
  noToken.emplace("csrf", std::string(64, 'a'));
  EXPECT_EQ(b.Post("/console/organisers", noToken).status, 403);
  Browser h(port);
  ASSERT_EQ(h.SignIn("Kiran", helperPass).status, 303);
  EXPECT_EQ(h.Get("/console/organisers").body.find("Add and make their link"), std::string::npos);
  EXPECT_EQ(h.Post("/console/organisers", add).status, 403) << "not a helper's";
  EXPECT_EQ(console->Organisers().size(), 2u);

  Page made = b.Post("/console/organisers", add);
  ASSERT_EQ(made.status, 200) << made.body;
  // Unlike a player's password link, this one leads to the console's own port, since the new
  // organiser will sign in there.
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/console/welcome?t=";
  const std::string link = Pick(made.body, "id=\"link\">", "0123456789abcdefhtp:/.?=welcomnst");
  ASSERT_EQ(link.rfind(base, 0), 0u) << made.body;
  const std::string token = link.substr(base.size());
  ASSERT_EQ(token.size(), 64u);
  // The list is loaded again after the link was shown and does not contain it. Whoever loses the
  // link needs a new one.
  EXPECT_EQ(b.Get("/console/organisers").body.find(token), std::string::npos) << "shown once";

  // No password yet: no sign-in.
  Browser devi(port);
  // An empty password is a form filled in wrongly, 400. Any other is answered 401, as for an
  // unknown name, so nothing shows that the account is waiting for its first password.
  EXPECT_EQ(devi.SignIn("Devi Nair", "").status, 400);
  EXPECT_EQ(devi.SignIn("Devi Nair", "anything-at-all").status, 401);

  // The link's page, signed out; its posts still need the console's own Origin.
  Page open = devi.Get("/console/welcome?t=" + token);
  EXPECT_EQ(open.status, 200);
  EXPECT_NE(open.body.find("A console password for Devi Nair"), std::string::npos);
  // Posts the form of the welcome page from the signed-out browser, with the token of that page's
  // form beside the link's token. The extra headers let one call pretend to come from elsewhere.
  auto set = [&](const std::string& password, const std::string& again, httplib::Headers extra = {}) {
    return devi.Post("/console/welcome", {{"t", token}, {"password", password}, {"again", again}}, extra);
  };
  EXPECT_EQ(set("devi-pass-123", "devi-pass-123", {{"Origin", "http://evil.example"}}).status, 403);
  Page differ = set("devi-pass-123", "devi-pass-124");
  EXPECT_EQ(differ.status, 400);
  EXPECT_NE(differ.body.find("The two passwords differ."), std::string::npos);
  EXPECT_EQ(set("short-one", "short-one").status, 400) << "10 characters at least";
  // Works after three refusals with the same link: a foreign Origin, differing passwords and one
  // too short do not use it up.
  Page done = set("devi-pass-123", "devi-pass-123");
  EXPECT_EQ(done.status, 200) << done.body;
  EXPECT_NE(done.body.find("Your password is set"), std::string::npos);
  EXPECT_EQ(set("devi-pass-999", "devi-pass-999").status, 410) << "once";
  EXPECT_EQ(devi.Get("/console/welcome?t=" + token).status, 410);
  EXPECT_EQ(devi.Get("/console/welcome?t=" + std::string(64, 'a')).status, 410);

  // The same form that created the account is refused now. While an account has no password it
  // gives a new link instead, as the helper added below shows.
  EXPECT_EQ(b.Post("/console/organisers", add).status, 400) << "the name has an account with a password now";
  ASSERT_EQ(devi.SignIn("Devi Nair", "devi-pass-123").status, 303);
  EXPECT_NE(devi.Get("/console/").body.find("Devi Nair (organiser)"), std::string::npos);
  EXPECT_EQ(devi.Post("/console/organisers", {{"name", "Arun"}, {"role", "helper"}}).status, 200)
      << "an organiser added so adds others";

  const std::string audit = b.Get("/console/audit").body;
  EXPECT_NE(audit.find("<td>Meera Iyer</td><td>organiser added</td><td>Devi Nair</td><td></td><td>organiser; first "
                       "password by a one-time link good for 48 hours</td>"),
            std::string::npos)
      << audit;
  EXPECT_NE(audit.find("<td>Devi Nair</td><td>organiser password set</td><td>Devi Nair</td>"), std::string::npos);
  EXPECT_NE(audit.find("<td>Devi Nair</td><td>organiser added</td><td>Arun</td>"), std::string::npos);
  // Both the link's token and the chosen password are looked for, as either one in the log would
  // let any reader of the log into the account.
  EXPECT_EQ(audit.find(token), std::string::npos) << "the link's secret is not logged";
  EXPECT_EQ(audit.find("devi-pass-123"), std::string::npos);

  // An unused link expires; the account without a password gets a new one, the old one is dead.
  Page arun = b.Post("/console/organisers", {{"name", "Arun"}, {"role", "helper"}});
  ASSERT_EQ(arun.status, 200) << "a name still without a password: a new link";
  const std::string arunLink = Pick(arun.body, "id=\"link\">", "0123456789abcdefhtp:/.?=welcomnst");
  EXPECT_NE(b.Get("/console/audit").body.find("organiser link made again"), std::string::npos);
  service.clock.Advance(std::chrono::hours(49));
  EXPECT_EQ(devi.Get(arunLink.substr(arunLink.find("/console/"))).status, 410);
}

TEST_F(ConsoleFixture, RequestLimitsSetInTheConsoleHoldFromTheNextRequestAndAfterARestart) {
  Browser b = Organiser();
  Page event = b.Get("/console/event");
  ASSERT_EQ(event.status, 200);
  EXPECT_NE(event.body.find("id=\"perAddress\" name=\"perAddress\" type=\"text\" value=\"3000\""), std::string::npos)
      << event.body;
  EXPECT_NE(event.body.find("Started with 3000 (--rate-limit)."), std::string::npos);

  EXPECT_NE(event.body.find("Started with 1500 (--team-rate-limit)."), std::string::npos);

  // Each value breaks a different rule: negative, no number, not whole, too large, and a window of
  // zero seconds. All five must be named at once, and none stored.
  Page refused = b.Post("/console/event/limits", {{"perAddress", "-1"}, {"perSession", "lots"}, {"perTeam", "1.5"},
                                                  {"signedPerAddress", "20000000"}, {"window", "0"}});
  EXPECT_EQ(refused.status, 400);
  for (const char* id : {"perAddress", "perSession", "perTeam", "signedPerAddress", "window"})
    EXPECT_NE(refused.body.find(std::string("id=\"") + id + "-why\""), std::string::npos) << id;
  EXPECT_NE(refused.body.find("value=\"lots\""), std::string::npos) << "what was typed stays";
  EXPECT_EQ(limits->Get(), RequestLimits{}) << "nothing changed";

  Browser h(port);
  ASSERT_EQ(h.SignIn("Kiran", helperPass).status, 303);
  EXPECT_EQ(h.Get("/console/event").body.find("Put the limits in force"), std::string::npos);
  // As a helper's post, this is refused for the role with 403, whatever the values are.
  EXPECT_EQ(h.Post("/console/event/limits", {{"perAddress", "1"}, {"perSession", "1"}, {"signedPerAddress", "1"},
                                             {"window", "60"}})
                .status,
            403);

  // Only the limit per address differs from what is in force, 3 instead of 3000. The others repeat
  // the current values, which the end of the test uses: the log must not mention them.
  const httplib::Params tight = {{"perAddress", "3"}, {"perSession", "300"}, {"perTeam", "1500"},
                                 {"signedPerAddress", "30000"}, {"window", "60"}};
  ASSERT_EQ(b.Post("/console/event/limits", tight).status, 303);
  EXPECT_NE(b.Get("/console/event").body.find("as organisers set them here"), std::string::npos);
  // Three registration checks from this address in the minute, the fourth refused; then the window
  // runs out. The same after the service starts again on the same database.
  auto fourChecks = [&] {
    std::vector<int> statuses;
    for (int i = 0; i < 4; ++i) statuses.push_back(service.Post("ValidateTeamData", {{"TeamName", "Kites"}}).status);
    return statuses;
  };
  for (int round = 0; round < 2; ++round) {
    std::vector<int> statuses = fourChecks();
    EXPECT_NE(statuses[2], 429) << "round " << round;
    EXPECT_EQ(statuses[3], 429) << "round " << round;
    service.clock.Advance(std::chrono::seconds(61));
    EXPECT_NE(service.Post("ValidateTeamData", {{"TeamName", "Kites"}}).status, 429) << "a new window";
    // The single check above has begun a new window. Moving on by another 61 seconds, just over
    // the window of 60, keeps it from counting against the next round's four.
    service.clock.Advance(std::chrono::seconds(61));
    // The whole process starts again: the console with the service, on the same database.
    Stop();
    // The limits object belongs to the fixture and outlives the restart, which in a real process
    // it would not. Putting it back to the defaults means that the 3 seen in the second round can
    // only have come from the database.
    limits->Set(RequestLimits{});
    service.Restart();
    Start();
  }
  EXPECT_EQ(service.store->Setting("rate_limit").value_or(""), "3");
  // Needed because the console was started again on a new port; the browser from before the loop
  // still points at the old one.
  b = Organiser();

  // This form has a single field and drops the stored limits. The start options hold again, and
  // the setting is gone from the database instead of being overwritten with the same numbers.
  ASSERT_EQ(b.Post("/console/event/limits", {{"start", "1"}}).status, 303);
  EXPECT_EQ(limits->Get(), RequestLimits{});
  EXPECT_FALSE(service.store->Setting("rate_limit"));
  for (int status : fourChecks()) EXPECT_NE(status, 429) << "the start options again";

  const std::string audit = b.Get("/console/audit").body;
  EXPECT_NE(audit.find("<td>Meera Iyer</td><td>event requests per address set</td><td>event</td><td>3000</td><td>3</td>"),
            std::string::npos)
      << audit;
  EXPECT_NE(audit.find("<td>event requests per address set</td><td>event</td><td>3</td><td>3000</td>"),
            std::string::npos);
  EXPECT_NE(audit.find("<td>event request limits set</td><td>event</td><td>kept in the database</td><td>the start "
                       "options</td>"),
            std::string::npos);
  // The window was posted as 60, which it already was, so no line was written for it.
  EXPECT_EQ(audit.find("event request window set"), std::string::npos) << "only the values that changed";
}

TEST_F(ConsoleFixture, OrganisersChangeRolesAndRemoveOthersButNeverTheLastOrganiser) {
  // Looks an account up by its exact name. 0 when there is none, which would show up later as a
  // page not found.
  auto idOf = [&](const std::string& name) {
    for (auto& o : console->Organisers())
      if (o.name == name) return o.id;
    return 0LL;
  };
  const std::string meera = "/console/organisers/" + std::to_string(idOf("Meera Iyer"));
  const std::string kiran = "/console/organisers/" + std::to_string(idOf("Kiran"));
  Browser b = Organiser();
  // An organiser still without a password cannot sign in, so it does not count.
  ASSERT_EQ(b.Post("/console/organisers", {{"name", "Devi Nair"}, {"role", "organiser"}}).status, 200);
  const std::string devi = "/console/organisers/" + std::to_string(idOf("Devi Nair"));
  // Posting the same name again is allowed while there is no password, and returns a fresh link.
  // The marker ends right before the token, so just its 64 hex digits are picked out.
  const std::string deviLink = Pick(b.Post("/console/organisers", {{"name", "Devi Nair"}, {"role", "organiser"}}).body,
                                    "/console/welcome?t=");
  ASSERT_EQ(deviLink.size(), 64u);

  struct Case {
    const char* what;
    std::string path;
    httplib::Params form;
  };
  // Both ways to lose the last organiser. At this point the other accounts are a helper and an
  // organiser without a password, so neither counts as one who can sign in.
  const std::vector<Case> last = {{"made a helper", meera + "/role", {{"role", "helper"}}},
                                  {"removed", meera + "/remove", {}}};
  // The question is still shown with 200; the rule is applied when the confirmed post arrives,
  // which is when it has to hold.
  for (const Case& c : last) {
    Page p = b.Confirmed(c.path, c.form);
    EXPECT_EQ(p.status, 409) << c.what;
    EXPECT_NE(p.body.find("Meera Iyer is the last organiser who can sign in"), std::string::npos) << c.what;
  }
  EXPECT_EQ(b.Post(meera + "/role", {{"role", "boss"}}).status, 400);
  EXPECT_EQ(b.Post("/console/organisers/999/remove", {{"confirm", "1"}}).status, 404);

  Browser h(port);
  ASSERT_EQ(h.SignIn("Kiran", helperPass).status, 303);
  EXPECT_EQ(h.Post(meera + "/remove", {{"confirm", "1"}}).status, 403) << "not a helper's";
  EXPECT_EQ(h.Get("/console/organisers").body.find("Remove…"), std::string::npos);
  // The helper's session stays open through the change, and its next page already has an
  // organiser's controls: the role is read for each request and not fixed at sign-in.
  ASSERT_EQ(b.Confirmed(kiran + "/role", {{"role", "organiser"}}).status, 303);
  EXPECT_NE(h.Get("/console/organisers").body.find("Remove…"), std::string::npos) << "the open session may change all";

  // Meera makes herself a helper: her session ends, here and elsewhere; she signs in again as one.
  Browser elsewhere = Organiser();
  // The answer to the change may clear the browser's cookie. Putting the saved jar back sends the
  // old cookie again, which shows that the console itself has ended the session and that the
  // browser has not merely forgotten it.
  const auto jar = b.jar;
  Page self = b.Confirmed(meera + "/role", {{"role", "helper"}});
  EXPECT_EQ(self.status, 303);
  EXPECT_EQ(self.location, "/console/signin");
  b.jar = jar;
  EXPECT_EQ(b.Get("/console/").status, 303) << "the session ended";
  EXPECT_EQ(elsewhere.Get("/console/").status, 303) << "so did her other one";
  ASSERT_EQ(b.SignIn("Meera Iyer", organiserPass).status, 303);
  EXPECT_NE(b.Get("/console/").body.find("Meera Iyer (helper)"), std::string::npos);

  // Kiran removes her: her session ends and she cannot sign in; Devi's link stops working.
  ASSERT_EQ(h.Confirmed(meera + "/remove", {}).status, 303);
  EXPECT_EQ(b.Get("/console/").status, 303);
  EXPECT_EQ(Browser(port).SignIn("Meera Iyer", organiserPass).status, 401);
  // Removing the account must take its unused link along, or the link could still set a password
  // for an account that no longer exists.
  ASSERT_EQ(h.Confirmed(devi + "/remove", {}).status, 303);
  EXPECT_EQ(Browser(port).Get("/console/welcome?t=" + deviLink).status, 410);
  // The rule for the last organiser follows the roles as they are now: it protects the former
  // helper, who has become the only organiser with a password.
  EXPECT_EQ(h.Confirmed(kiran + "/remove", {}).status, 409) << "Kiran is the last organiser now";
  ASSERT_EQ(console->Organisers().size(), 1u);

  const std::string audit = h.Get("/console/audit").body;
  for (const char* line : {"<td>Meera Iyer</td><td>organiser role changed</td><td>Kiran</td><td>helper</td><td>organiser</td>",
                           "<td>Meera Iyer</td><td>organiser role changed</td><td>Meera Iyer</td><td>organiser</td><td>helper</td>",
                           "<td>Kiran</td><td>organiser removed</td><td>Meera Iyer</td><td>helper</td><td></td>",
                           "<td>Kiran</td><td>organiser removed</td><td>Devi Nair</td><td>organiser</td><td></td>"})
    EXPECT_NE(audit.find(line), std::string::npos) << line << "\n" << audit;
}

TEST_F(ConsoleFixture, AnImportWithABadRowWritesNothingAndAGoodOneWritesEveryTeam) {
  Browser b = Organiser();
  const std::string bad =
      "team,name,phone,email\n"
      "Lotus,Anil Roy,9100000001,anil@example.org\n"
      "Lotus,\"Roy, Bina\",9100000002,\n"
      "Red Foxes,Chitra,9100000003,\n"
      "Red Foxes,Dev,9100000004,\n"
      "Solo,Esha,12345,\n"
      "Solo,<b>Faiz</b>,9100000001,\n";
  Page refused = b.PostMultipart("/console/import", {{"csvfile", bad, "teams.csv", "text/csv"}});
  EXPECT_EQ(refused.status, 400);
  for (const char* why : {"A team of this name is already registered.", "The phone number must be ten digits",
                          "This phone number is on line 2 already.", "nothing is imported"})
    EXPECT_NE(refused.body.find(why), std::string::npos) << why;
  EXPECT_NE(refused.body.find("&lt;b&gt;Faiz&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(refused.body.find("/console/import/save"), std::string::npos) << "nothing to import";
  // The first team's rows were good, yet it was not written: a file is imported whole or not at
  // all.
  EXPECT_FALSE(console->TeamNameTaken("Lotus"));

  // No heading this time, a quoted name with a comma, a number with country code and spaces, and
  // rows without the last column; all of these are accepted.
  const std::string good = "Lotus,Anil Roy,9100000001,anil@example.org\nLotus,\"Roy, Bina\",+91 91000 00002\n"
                           "Jasmine,Chitra,9100000003\nJasmine,Dev,9100000004\nJasmine,Esha,9100000005\n";
  Page checked = b.Post("/console/import", {{"lines", good}});
  ASSERT_EQ(checked.status, 200) << checked.body;
  // The check keeps the rows on the server and hands out a draft's name. Saving sends only that
  // name, so what is written is what was checked.
  const std::string draft = Pick(checked.body, "name=\"draft\" value=\"");
  ASSERT_FALSE(draft.empty());
  EXPECT_FALSE(console->TeamNameTaken("Lotus")) << "a check writes nothing";
  Page saved = b.Post("/console/import/save", {{"draft", draft}});
  ASSERT_EQ(saved.status, 303) << saved.body;
  // Two rows for the first team and three for the second make the five players.
  EXPECT_NE(b.Get("/console/teams").body.find("Imported 2 teams and 5 players."), std::string::npos);
  EXPECT_EQ(Level("Jasmine"), "1");
  // The number was typed with spaces and is found without them, so it is stored in one form. The
  // name keeps the comma that the quotes protected.
  EXPECT_EQ(console->Player(*service.store->Read([](Db& db) {
                       return db.QueryInt("SELECT id FROM players WHERE phone = '+919100000002'", {});
                     }))->name,
            "Roy, Bina");
  // Saving uses the draft up, so sending the form twice cannot import the teams twice.
  EXPECT_EQ(b.Post("/console/import/save", {{"draft", draft}}).status, 410) << "a check imports once";
  EXPECT_NE(b.Get("/console/audit").body.find("team imported"), std::string::npos);
}

// The pixels of a PNG file, as gray levels.
std::vector<unsigned char> Gray(const std::string& png, int& w, int& h) {
  // Uses the same decoder as the console's uploads. When the picture cannot be decoded the result
  // is empty and w and h stay as they were, so check for emptiness before using them.
  UploadCheck c = DecodeUpload(png);
  if (!c.pixels) return {};
  w = c.pixels->width, h = c.pixels->height;
  // The width is widened before the multiplication, so that the product is worked out as size_t
  // and not as int.
  std::vector<unsigned char> out(static_cast<size_t>(w) * h);
  // Three bytes a pixel, averaged: red 30, green 60 and blue 90 give (30 + 60 + 90) / 3 = 60. For
  // black and white codes this is as good as a weighted gray.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<unsigned char>((c.pixels->rgb[i * 3] + c.pixels->rgb[i * 3 + 1] + c.pixels->rgb[i * 3 + 2]) / 3);
  return out;
}

std::string ReadFile(const std::filesystem::path& p) {
  // Binary mode keeps the bytes of a picture as they are on every platform. A file that cannot be
  // opened gives an empty string, which later reads as no picture.
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

#ifdef HUNTSERVER_HAVE_ZXING
std::string DecodeQr(const std::string& png) {
  // Failures come back as text in brackets, which no stored code equals, so a comparison fails and
  // prints the cause.
  int w = 0, h = 0;
  auto gray = Gray(png, w, h);
  if (gray.empty()) return "(not a picture)";
  // The view only points at the gray pixels, one byte each, so the vector has to live until the
  // reading is done. Looking for QR codes alone keeps other patterns from being taken for a
  // barcode.
  auto r = ZXing::ReadBarcode(ZXing::ImageView(gray.data(), w, h, ZXing::ImageFormat::Lum),
                              ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
  return r.isValid() ? r.text() : "(no code)";
}
#endif

TEST_F(ConsoleFixture, RiddlesWithPicturesArePreviewedSavedAndPrinted) {
  Browser b = Organiser();
  // A generated QR code serves as the photograph: a valid PNG made on the spot, so that no picture
  // file is needed.
  const std::string photo = [] {
    auto png = RenderQrPng("a picture of the clock tower", 4);
    return std::string(png.begin(), png.end());
  }();
  struct Refusal {
    std::string file, why;
  };
  // In order: another format, a PNG signature with nothing useful behind it, a real picture cut in
  // half, and a real picture padded past the size limit. Each must give its own reason, not a
  // general one.
  const std::vector<Refusal> refusals = {
      {"GIF89a not a picture we take", "The file is not a PNG or JPEG picture."},
      {"\x89PNG\r\n\x1a\n" + std::string(40, '\0'), "The picture cannot be read."},
      {photo.substr(0, photo.size() / 2), "The picture is damaged and cannot be decoded."},
      {photo + std::string(maxPictureBytes, '\0'), "The picture is larger than 3 MB."},
  };
  for (auto& r : refusals) {
    // Name and type claim a PNG in each case, so the refusals must come from looking at the bytes.
    Page p = b.PostMultipart("/console/riddles", {{"level", "4", "", ""},
                                                  {"question", "Where?", "", ""},
                                                  {"picture", r.file, "x.png", "image/png"}});
    EXPECT_EQ(p.status, 400) << r.why;
    EXPECT_NE(p.body.find(r.why), std::string::npos) << r.why;
  }
  // Three bad fields in one form: a level just past the highest one that has riddles, an empty
  // question and an answer with a space. All three reasons must appear together.
  Page bad = b.PostMultipart("/console/riddles", {{"level", "11", "", ""}, {"question", "", "", ""},
                                                  {"answer", "no spaces", "", ""}});
  EXPECT_EQ(bad.status, 400);
  for (const char* why : {"A level from 4 to 10.", "1 to 300 characters", "4 to 16 letters"})
    EXPECT_NE(bad.body.find(why), std::string::npos) << why;
  const std::vector<std::pair<std::string, std::string>> wanted = {
      {"4", "Under the <old> clock"}, {"6", "Beside the well"}, {"9", "Where the boats rest"}};
  std::vector<std::string> codes;
  for (auto& [level, question] : wanted) {
    httplib::MultipartFormDataItems form = {{"level", level, "", ""},
                                            {"question", question, "", ""},
                                            {"hint", "Post " + level + ", the north gate", "", ""},
                                            {"picture", photo, "tower.png", "image/png"}};
    // Just this riddle brings its own answer, typed in small letters and stored in capitals. The
    // other two leave the field out and get a generated code of eight characters.
    if (level == "6") form.push_back({"answer", "well6typed", "", ""});
    Page preview = b.PostMultipart("/console/riddles", form);
    ASSERT_EQ(preview.status, 200) << preview.body;
    codes.push_back(Pick(preview.body, "id=\"answer\">", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    if (level == "6") {
      EXPECT_EQ(codes.back(), "WELL6TYPED");
    } else {
      EXPECT_EQ(codes.back().size(), 8u) << "generated";
    }
    if (level == "4") {
      EXPECT_NE(preview.body.find("Under the &lt;old&gt; clock"), std::string::npos);
    }
    // As with the import, the preview keeps a draft on the server, and saving sends nothing but
    // its name.
    const std::string draft = Pick(preview.body, "name=\"draft\" value=\"");
    ASSERT_FALSE(draft.empty());
    Page card = b.Get("/console/drafts/" + draft + ".png");
    ASSERT_EQ(card.status, 200);
    // Filled in by Gray(). The uploaded square comes out as a card of 720 by 960, so the preview
    // shows the finished card and not the upload.
    int w = 0, h = 0;
    EXPECT_FALSE(Gray(card.body, w, h).empty());
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(720, 960)) << "the card as the phone gets it";
    EXPECT_EQ(Browser(port).Get("/console/drafts/" + draft + ".png").status, 303) << "not for strangers";
    EXPECT_EQ(b.Post("/console/riddles/save", {{"draft", draft}}).status, 303);
  }
  std::vector<RiddleInfo> riddles;
  // The demo's own riddles have ids up to 25, so higher ones are those added above. They are
  // compared with the codes by position and must come back in the order they were saved.
  for (auto& r : service.store->Riddles())
    if (r.id > 25) riddles.push_back(r);
  ASSERT_EQ(riddles.size(), 3u);
  for (size_t i = 0; i < riddles.size(); ++i) EXPECT_EQ(riddles[i].answer, codes[i]);
  EXPECT_EQ(service.store->RiddlePicture(riddles[0].id)->size(), b.Get("/console/riddles/" +
                                                                         std::to_string(riddles[0].id) + "/card.png")
                                                                     .body.size());
  EXPECT_NE(b.Get("/console/riddles").body.find("Post 6, the north gate"), std::string::npos);

  // The sheet: one page a riddle, each page's QR code read back from the printed PDF.
  Page pdf = b.Get("/console/sheet.pdf");
  ASSERT_EQ(pdf.status, 200);
  ASSERT_EQ(pdf.body.rfind("%PDF-", 0), 0u);
  const auto dir = service.dir.Path();
  { std::ofstream(dir / "sheet.pdf", std::ios::binary) << pdf.body; }
  // The PDF was written inside a block of its own so that the stream is closed, and the file
  // complete, before the tool reads it. pdftoppm must be installed; it writes one picture a page,
  // with names that start with page-.
  const std::string cmd = "pdftoppm -r 100 -gray -png '" + (dir / "sheet.pdf").string() + "' '" +
                          (dir / "page").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<std::string> pages;
  // Takes just the rendered pages, since the folder also holds the PDF and the database. The order
  // of a directory listing is not defined, so the codes are compared as sets.
  for (auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind("page-", 0) == 0) pages.push_back(ReadFile(entry.path()));
  const auto all = service.store->Riddles();
  ASSERT_EQ(pages.size(), all.size()) << "one page a riddle";
  // Sets would hide a page printed twice, which is why the number of pages is checked separately
  // above.
  std::set<std::string> printed, stored;
  for (auto& r : all) stored.insert(r.qrData);
#ifdef HUNTSERVER_HAVE_ZXING
  for (auto& page : pages) printed.insert(DecodeQr(page));
  EXPECT_EQ(printed, stored);
  Page label = b.Get("/console/sheet/" + std::to_string(riddles[1].id) + ".png");
  ASSERT_EQ(label.status, 200);
  EXPECT_EQ(DecodeQr(label.body), riddles[1].qrData);
#endif
  const std::string sheet = b.Get("/console/sheet").body;
  // The sheet lists a check digit for each code; it is worked out here with the same function from
  // the stored data.
  EXPECT_NE(sheet.find("<td>" + std::to_string(CheckDigit(riddles[1].qrData)) + "</td>"), std::string::npos);

  // A riddle removed, after a confirmation, and logged.
  EXPECT_EQ(b.Confirmed("/console/riddles/" + std::to_string(riddles[2].id) + "/remove", {}).status, 303);
  EXPECT_EQ(service.store->Riddles().size(), all.size() - 1);
  const std::string audit = b.Get("/console/audit").body;
  EXPECT_NE(audit.find("riddle added"), std::string::npos);
  EXPECT_NE(audit.find("riddle removed"), std::string::npos);
}

// The public standings as a player's page fetches them, taken after the snapshot's interval.
Answer PublicBoard(TestServer& s) {
  // Each call moves the clock on by two seconds. Tests that use it must allow for that: times
  // looked for after a call leave out the seconds, or are set anew before.
  s.clock.Advance(std::chrono::seconds(2));
  return s.Get("/zindra2_0_Vivaza/public/admin/leaderboard.json");
}

int BoardLevel(const Json& board, const std::string& team) {
  // Gives -1 for a team that is not on the board, which no real level equals.
  for (auto& t : board["teams"])
    if (t["name"] == team) return t["level"].get<int>();
  return -1;
}

TEST_F(ConsoleFixture, AFrozenLeaderboardStaysFrozenThroughReportsAndThawsAtTheAward) {
  Device red(service, "red");
  ASSERT_EQ(red.SignIn("9000000101").status, 200);
  // Reports a level as done, which puts the team on the next one: a report of 3 shows as level 4,
  // and the report of 4 further down as level 5.
  auto report = [&](const char* level) {
    return red.Post("insertLevelData", {{"Current_level", level}, {"Name", "Red Foxes"}}).status;
  };
  ASSERT_EQ(report("3"), 200);
  EXPECT_EQ(BoardLevel(PublicBoard(service).body, "Red Foxes"), 4);

  Browser helper(port);
  ASSERT_EQ(helper.SignIn("Kiran", helperPass).status, 303);
  EXPECT_EQ(helper.Post("/console/event/leaderboard", {{"mode", "frozen"}, {"confirm", "1"}}).status, 403);
  Browser b = Organiser();
  EXPECT_EQ(b.Post("/console/event/leaderboard", {{"mode", "sideways"}, {"confirm", "1"}}).status, 400);
  EXPECT_EQ(b.Confirmed("/console/event/leaderboard", {{"mode", "frozen"}}).status, 303);
  // The seconds are left open because PublicBoard() has already moved the clock past the half
  // minute.
  EXPECT_NE(b.Get("/console/event").body.find("Frozen since 2022-12-18 12:30:"), std::string::npos);

  Answer frozen = PublicBoard(service);
  ASSERT_EQ(frozen.status, 200);
  EXPECT_EQ(frozen.body["frozen"], true);
  EXPECT_NE(frozen.body["note"].get<std::string>().find("frozen at 2022-12-18 12:30:"), std::string::npos);
  EXPECT_EQ(BoardLevel(frozen.body, "Red Foxes"), 4);
  // The teams play on; the players' board does not move, to the byte.
  service.clock.Advance(std::chrono::minutes(5));
  ASSERT_EQ(report("4"), 200);
  EXPECT_EQ(Level("Red Foxes"), "5") << "the phones follow the real level";
  Answer still = PublicBoard(service);
  // Five minutes and a report lie between the two answers, so equal bytes mean that the stored
  // board is served and neither the level nor a current time leaks in.
  EXPECT_EQ(still.text, frozen.text);
  const std::string page = service.Get("/zindra2_0_Vivaza/public/admin/leaderboardview").text;
  EXPECT_NE(page.find("The leaderboard was frozen at"), std::string::npos) << page;

  EXPECT_EQ(b.Confirmed("/console/event/leaderboard", {{"mode", "hidden"}}).status, 303);
  Answer hidden = PublicBoard(service);
  EXPECT_EQ(hidden.body["hidden"], true);
  EXPECT_TRUE(hidden.body["teams"].empty());
  EXPECT_NE(service.Get("/zindra2_0_Vivaza/public/admin/leaderboardview").text.find("hidden until the award"),
            std::string::npos);

  EXPECT_EQ(b.Confirmed("/console/event/leaderboard", {{"mode", "live"}}).status, 303);
  Answer thawed = PublicBoard(service);
  // The report made during the freeze was counted all along, so going live shows level 5 at once
  // without another report.
  EXPECT_EQ(BoardLevel(thawed.body, "Red Foxes"), 5);
  EXPECT_FALSE(thawed.body.contains("note"));
  EXPECT_EQ(service.Get("/zindra2_0_Vivaza/public/admin/leaderboardview").text.find("The leaderboard was frozen"),
            std::string::npos);

  // An announcement reaches everyone's leaderboard, frozen or not, and goes again.
  EXPECT_EQ(b.Post("/console/event/announcement", {{"announcement", "Prizes at <b>7 pm</b> in the hall"}}).status, 303);
  // The JSON carries the text as typed, for the page's script to place; the page rendered by the
  // server has it escaped.
  EXPECT_EQ(PublicBoard(service).body["announcement"], "Prizes at <b>7 pm</b> in the hall");
  EXPECT_NE(service.Get("/zindra2_0_Vivaza/public/admin/leaderboardview").text.find(
                "Prizes at &lt;b&gt;7 pm&lt;/b&gt; in the hall"),
            std::string::npos);
  EXPECT_EQ(b.Post("/console/event/announcement", {{"announcement", ""}}).status, 303);
  EXPECT_FALSE(PublicBoard(service).body.contains("announcement"));

  const std::string audit = b.Get("/console/audit").body;
  for (const char* line : {"leaderboard frozen", "leaderboard hidden", "leaderboard shown live", "announcement set",
                           "announcement removed"})
    EXPECT_NE(audit.find(line), std::string::npos) << line;
}

// Each export's rows, read back as a spreadsheet would, are the database's rows: a value a
// spreadsheet would take for a formula comes with a leading apostrophe.
TEST_F(ConsoleFixture, EachExportsRowsAreTheDatabasesRows) {
  Device red(service, "red");
  ASSERT_EQ(red.SignIn("9000000101").status, 200);
  ASSERT_EQ(red.Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Red Foxes"}}).status, 200);
  service.clock.Advance(std::chrono::minutes(3));
  ASSERT_EQ(red.Post("insertLevelData", {{"Current_level", "4"}, {"Name", "Red Foxes"}}).status, 200);
  // One entry with a value for each risky first character, =, +, - and @, and a last one with a
  // comma, quotes and a line break. It exercises the export's two rules: the apostrophe and the
  // quoting.
  console->Audit("=cmd|' /C calc'!A0", "+1+1", "-2", "@SUM(A1)", "a, \"quoted\"\nsecond line");

  // File name to the query that must give the same rows. Columns and order have to match the
  // export exactly, so a change to an export needs the same change here.
  const std::map<std::string, std::string> queries = {
      {"teams.csv",
       "SELECT t.id, t.name, t.is_test, t.current_level, t.level_at, m.slot, p.id, p.name, p.phone, p.email "
       "FROM teams t JOIN members m ON m.team_id = t.id JOIN players p ON p.id = m.player_id ORDER BY t.id, m.slot"},
      {"reports.csv", "SELECT l.team_id, t.name, l.level, l.at FROM level_log l JOIN teams t ON t.id = l.team_id "
                      "ORDER BY l.at, l.team_id, l.level"},
      {"audit.csv", "SELECT id, at, organiser, action, subject, before, after FROM audit_log ORDER BY id"}};
  Browser b = Organiser();
  EXPECT_EQ(Browser(port).Get("/console/exports/teams.csv").status, 303) << "signed-in organisers only";
  for (auto& [name, sql] : queries) {
    SCOPED_TRACE(name);
    // Made with a plain client because Page does not keep the content type and disposition. The
    // session goes along as a cookie built by hand.
    auto r = httplib::Client("127.0.0.1", port).Get("/console/exports/" + name,
                                                     {{"Cookie", consoleCookie + "=" + b.Cookie(consoleCookie)}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    EXPECT_EQ(r->get_header_value("Content-Disposition"), "attachment; filename=\"" + name + "\"");
    // The file starts with the three bytes of the UTF-8 byte order mark, which spreadsheets use to
    // recognise the encoding. They are skipped before parsing, or they would become part of the
    // first heading.
    ASSERT_EQ(r->body.rfind("\xEF\xBB\xBF", 0), 0u);
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(ParseCsv(r->body.substr(3), rows));
    std::vector<std::vector<std::string>> expected;
    service.store->Read([&](Db& db) {
      db.Query(sql, {}, [&](const Row& row) {
        std::vector<std::string> cells;
        // The width comes from the export's heading row, so each database row is read to as many
        // columns as the file claims to have.
        for (size_t i = 0; i < rows[0].size(); ++i) {
          std::string v = row.Text(static_cast<int>(i));
          // The expected value is marked by the rule under test: a phone number that starts with a
          // plus gets an apostrophe in front, an empty value stays empty.
          if (!v.empty() && std::string("=+-@").find(v[0]) != std::string::npos) v = "'" + v;
          cells.push_back(v);
        }
        expected.push_back(cells);
      });
    });
    ASSERT_FALSE(expected.empty());
    // The first row is the heading and has no counterpart in the database.
    EXPECT_EQ(std::vector<std::vector<std::string>>(rows.begin() + 1, rows.end()), expected);
  }
  const std::string reports = b.Get("/console/exports/reports.csv").body;
  EXPECT_NE(reports.find(",Red Foxes,4,2022-12-18 12:33:00\r\n"), std::string::npos) << reports;
  const std::string audit = b.Get("/console/exports/audit.csv").body;
  // The four marked values need no quotes; the last one is quoted whole, with each inner quote
  // doubled and the line break kept inside.
  EXPECT_NE(audit.find("'=cmd|' /C calc'!A0,'+1+1,'-2,'@SUM(A1),\"a, \"\"quoted\"\"\nsecond line\"\r\n"),
            std::string::npos)
      << audit;
  EXPECT_EQ(b.Get("/console/exports/secrets.csv").status, 404);
}

// The table row of a team on the live board.
std::string BoardRowOf(const std::string& page, const std::string& team) {
  // Looks for the name as the text of a link, so the name elsewhere on the page does not count.
  // The row's start is sought without its closing bracket, since these rows carry a class.
  const size_t at = page.find(">" + team + "</a>");
  if (at == std::string::npos) return {};
  const size_t start = page.rfind("<tr", at);
  return page.substr(start, page.find("</tr>", at) - start);
}

TEST_F(ConsoleFixture, TheLiveBoardIsSharedAndShowsAReportAtItsNextPoll) {
  // Written straight to the database: it makes one demo team a trial team, to show that the board
  // leaves it out unless asked.
  service.store->Write([](Db& db) { db.Run("UPDATE teams SET is_test = 1 WHERE name = 'Night Hawks'", {}); });
  Browser b = Organiser();
  Browser helper(port);
  ASSERT_EQ(helper.SignIn("Kiran", helperPass).status, 303);
  const Page first = b.Get("/console/board");
  ASSERT_EQ(first.status, 200);
  EXPECT_NE(first.body.find("<noscript><meta http-equiv=\"refresh\" content=\"2\"></noscript>"), std::string::npos)
      << "without scripts the page reloads itself";
  EXPECT_NE(first.body.find("<script src=\"/console/board.js\" defer></script>"), std::string::npos);
  // The time at which the board was built, as printed on the page. Comparing it tells whether two
  // answers came from one build.
  const std::string built = Pick(first.body, "id=\"board-built\">", "0123456789-: ");
  EXPECT_EQ(built, "2022-12-18 12:30:00");
  EXPECT_EQ(Pick(helper.Get("/console/board").body, "id=\"board-built\">", "0123456789-: "), built) << "one board for both";
  EXPECT_EQ(BoardRowOf(first.body, "Night Hawks"), "") << "trial teams only when asked for";
  EXPECT_NE(BoardRowOf(b.Get("/console/board?trial=1").body, "Night Hawks"), "");
  EXPECT_NE(BoardRowOf(first.body, "Green Owls").find("<tr class=\""), std::string::npos);

  // A minute later the clock reads 12:31:00, so the report below has a time of its own. As no time
  // passes after it, its age on the board is 0 s.
  service.clock.Advance(std::chrono::minutes(1));
  Device red(service, "red");
  ASSERT_EQ(red.SignIn("9000000101").status, 200);
  ASSERT_EQ(red.Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Red Foxes"}}).status, 200);
  // The next poll, with no time passed, has the report: levels 1 and 2 done on the phone, 3 at its time.
  const std::string row = BoardRowOf(b.Get("/console/board").body, "Red Foxes");
  EXPECT_NE(row.find("<tr class=\"fresh\">"), std::string::npos) << row;
  EXPECT_NE(row.find("title=\"2022-12-18 12:31:00\">12:31:00</td>"), std::string::npos) << row;
  EXPECT_NE(row.find("<td class=\"now\">0 s</td>"), std::string::npos) << row;
  EXPECT_NE(row.find("level 4 for 0 s"), std::string::npos) << row;

  // Without a report the board is built again only as its times age, and then coloured by them.
  service.clock.Advance(std::chrono::seconds(5));
  // Five seconds on, the page still shows the build of 12:31:00: without a report, a board that
  // young is served again as it is.
  EXPECT_EQ(Pick(b.Get("/console/board").body, "id=\"board-built\">", "0123456789-: "), "2022-12-18 12:31:00");
  service.clock.Advance(std::chrono::minutes(40));
  // After 40 minutes without a report the row changes from fresh to stuck. The 5 seconds from
  // before are also in the age, which is shown in whole minutes.
  const std::string later = BoardRowOf(b.Get("/console/board").body, "Red Foxes");
  EXPECT_NE(later.find("<tr class=\"stuck\">"), std::string::npos) << later;
  EXPECT_NE(later.find("level 4 for 40 min"), std::string::npos) << later;
  EXPECT_EQ(b.Get("/console/board?trial=<script>").status, 200);
}

// A freeze set ahead falls by the event's clock, kept through restarts: from its moment the
// players' board stands as it stood then, while reports still move the levels and the console's board.
TEST_F(ConsoleFixture, AFreezeSetAheadFallsAtItsMomentByTheEventsClockAndThaws) {
  Device red(service, "red");
  ASSERT_EQ(red.SignIn("9000000101").status, 200);
  auto report = [&](const char* level) {
    return red.Post("insertLevelData", {{"Current_level", level}, {"Name", "Red Foxes"}}).status;
  };
  ASSERT_EQ(report("3"), 200);
  // Takes the browser as an argument so that the helper can be tried with it too, and again the
  // browsers made after each restart.
  auto freezeAt = [&](Browser& who, const std::string& at) {
    return who.Post("/console/event/leaderboard/freeze-at", {{"freezeAt", at}}).status;
  };
  Browser helper(port);
  ASSERT_EQ(helper.SignIn("Kiran", helperPass).status, 303);
  EXPECT_EQ(freezeAt(helper, "2022-12-18 12:40"), 403);
  Browser b = Organiser();
  // No time at all, a minute before the present 12:30, an hour that does not exist, an empty
  // field, and a valid time with words behind it. The last shows that the whole text must be a
  // time.
  for (const char* bad : {"soon", "2022-12-18 12:29", "2022-12-18 25:00", "", "2022-12-18 12:40:00 and more"})
    EXPECT_EQ(freezeAt(b, bad), 400) << bad;
  EXPECT_EQ(freezeAt(b, "2022-12-18 12:40"), 303);
  EXPECT_NE(b.Get("/console/event").body.find("Freezes at 2022-12-18 12:40:00 by the event's clock."),
            std::string::npos);

  // Before the moment the board moves.
  service.clock.Set(At("2022-12-18 12:35:00"));
  ASSERT_EQ(report("4"), 200);
  Answer before = PublicBoard(service);
  EXPECT_EQ(BoardLevel(before.body, "Red Foxes"), 5);
  EXPECT_FALSE(before.body.contains("frozen"));

  // Set ahead is kept through a restart; the moment passes with the service down, and the first
  // thing after it, a report, finds the board as it stood.
  auto restart = [&] {
    Stop();
    service.Restart();
    Start();
  };
  restart();
  service.clock.Set(At("2022-12-18 12:41:00"));
  // The first request after the planned moment is a report. The board must be kept as it stood
  // before this report is applied: the team really moves to level 6, while the frozen board keeps
  // 5.
  ASSERT_EQ(report("5"), 200);
  EXPECT_EQ(Level("Red Foxes"), "6") << "the report counts for the team";
  Browser o = Organiser();
  EXPECT_NE(BoardRowOf(o.Get("/console/board").body, "Red Foxes").find("level 6 for"), std::string::npos)
      << "and on the console's board";
  Answer frozen = PublicBoard(service);
  EXPECT_EQ(frozen.body["frozen"], true);
  // The board bears the planned moment, not the 12:41 at which the report brought it about.
  EXPECT_EQ(frozen.body["time"], "2022-12-18 12:40:00");
  EXPECT_NE(frozen.body["note"].get<std::string>().find("frozen at 2022-12-18 12:40:00;"), std::string::npos);
  EXPECT_EQ(BoardLevel(frozen.body, "Red Foxes"), 5);
  const std::string event = o.Get("/console/event").body;
  EXPECT_NE(event.find("Frozen since 2022-12-18 12:40:00"), std::string::npos);
  EXPECT_EQ(event.find("Freezes at"), std::string::npos) << "it fell";
  restart();
  EXPECT_EQ(PublicBoard(service).text, frozen.text) << "kept in the database";

  o = Organiser();
  EXPECT_EQ(o.Confirmed("/console/event/leaderboard", {{"mode", "live"}}).status, 303);
  Answer thawed = PublicBoard(service);
  EXPECT_EQ(BoardLevel(thawed.body, "Red Foxes"), 6);
  EXPECT_FALSE(thawed.body.contains("note"));

  // With no report at all, the board falls when next asked after the moment.
  service.clock.Set(At("2022-12-18 13:00:00"));
  EXPECT_EQ(freezeAt(o, "2022-12-18 13:10:00"), 303);
  service.clock.Set(At("2022-12-18 13:10:00"));
  // PublicBoard() asks two seconds after the moment, with no report in between; the time on the
  // board is still exactly the planned one.
  Answer fell = PublicBoard(service);
  EXPECT_EQ(fell.body["frozen"], true);
  EXPECT_EQ(fell.body["time"], "2022-12-18 13:10:00");
  service.clock.Set(At("2022-12-18 13:20:00"));
  // Made under the second freeze. It does not alter the players' board, but shows up as level 7
  // once the board is live again.
  ASSERT_EQ(report("6"), 200);
  EXPECT_EQ(PublicBoard(service).text, fell.text);
  EXPECT_EQ(o.Confirmed("/console/event/leaderboard", {{"mode", "live"}}).status, 303);

  // A cancelled freeze does not fall.
  EXPECT_EQ(freezeAt(o, "2022-12-18 13:30"), 303);
  EXPECT_EQ(o.Post("/console/event/leaderboard/freeze-at", {{"cancel", "1"}}).status, 303);
  EXPECT_EQ(o.Get("/console/event").body.find("Freezes at"), std::string::npos);
  service.clock.Set(At("2022-12-18 13:31:00"));
  Answer live = PublicBoard(service);
  EXPECT_FALSE(live.body.contains("frozen"));
  EXPECT_EQ(BoardLevel(live.body, "Red Foxes"), 7);

  const std::string audit = o.Get("/console/audit").body;
  for (const char* line : {"<td>leaderboard freeze set</td><td>leaderboard</td><td>none</td><td>freeze at 2022-12-18 12:40:00</td>",
                           "<td>leaderboard freeze cancelled</td><td>leaderboard</td><td>freeze at 2022-12-18 13:30:00</td><td>none</td>"})
    EXPECT_NE(audit.find(line), std::string::npos) << line;
}

// An open board's stream, read on a thread of its own: the events as they come.
class BoardStream {
 public:
  // Opens the stream at once with the browser's cookies. Get() does not return while the stream is
  // open, so it runs on its own thread. The cookie and the query are copied into the lambda
  // because the arguments are gone when the constructor returns; the browser itself is not used
  // afterwards.
  BoardStream(int port, const Browser& b, const std::string& query) : client("127.0.0.1", port) {
    std::string cookie;
    for (auto& [k, v] : b.jar) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
    reading = std::thread([this, cookie, query] {
      auto r = client.Get("/console/board/events" + query, {{"Cookie", cookie}},
                          [this](const httplib::Response& res) {
                            std::lock_guard lock(mutex);
                            status = res.status;
                            type = res.get_header_value("Content-Type");
                            return true;
                          },
                          [this](const char* data, size_t n) {
                            // A piece may hold part of an event or several. It is only appended
                            // here, and the waiting test is woken to look again; returning true
                            // keeps the stream going.
                            std::lock_guard lock(mutex);
                            got.append(data, n);
                            arrived.notify_all();
                            return true;
                          });
      // Reached when either side has closed the stream or the request failed. Setting ended and
      // waking the waiters lets them give up at once instead of waiting out their 20 seconds.
      std::lock_guard lock(mutex);
      if (!r) error = httplib::to_string(r.error());
      ended = true;
      arrived.notify_all();
    });
  }
  ~BoardStream() {
    // Stopping the client makes the blocked Get() return. Without it the join would wait for as
    // long as the server keeps the stream open.
    client.stop();
    reading.join();
  }
  // The events' data so far, once there are at least `n` (a bounded wait for the push).
  std::vector<Json> Events(size_t n) {
    std::unique_lock lock(mutex);
    // Returns early when the stream has ended or the time is up, so fewer than n events may come
    // back; callers check the size or use at().
    arrived.wait_for(lock, std::chrono::seconds(20), [&] { return ended || Parsed().size() >= n; });
    return Parsed();
  }
  // The first event that `holds` (a bounded wait for the push); null when none came.
  Json Until(const std::function<bool(const Json&)>& holds) {
    std::unique_lock lock(mutex);
    Json found;
    // Searches all events from the first one on, so one that arrived before the call is found too.
    // The comma expression stores the event and then yields true, which ends the wait.
    arrived.wait_for(lock, std::chrono::seconds(20), [&] {
      for (auto& e : Parsed())
        if (holds(e)) return found = e, true;
      return ended;
    });
    return found;
  }
  bool Ended() {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(20), [&] { return ended; });
    return ended;
  }
  // Set when the headers arrive, which is before any data. Reading them after Events(1) has
  // returned an event is therefore in order.
  int status = 0;
  std::string type, error;

 private:
  // The caller must hold the mutex, as the reading thread appends to the same text.
  std::vector<Json> Parsed() const {
    std::vector<Json> out;
    // Events end with a blank line. A last piece without one is left for the next call: after one
    // whole event and half of another, just the first is returned.
    for (size_t at = 0, end; (end = got.find("\n\n", at)) != std::string::npos; at = end + 2) {
      const std::string event = got.substr(at, end - at);
      // Blocks without a data field are skipped. The 6 is the length of the field's name with its
      // colon and space, so the rest of the block is the JSON.
      const size_t data = event.find("data: ");
      if (data != std::string::npos) out.push_back(Json::parse(event.substr(data + 6)));
    }
    return out;
  }
  httplib::Client client;
  std::mutex mutex;
  std::condition_variable arrived;
  // All that was received, never shortened, which is why the counts given to Events() run from the
  // start of the stream.
  std::string got;
  bool ended = false;
  std::thread reading;
};

TEST_F(ConsoleFixture, TheBoardIsPushedToOpenPagesAsItChangesOneBuildForAll) {
  Browser b = Organiser(), other = Organiser();
  Browser helper(port);
  ASSERT_EQ(helper.SignIn("Kiran", helperPass).status, 303);
  EXPECT_EQ(Browser(port).Get("/console/board/events").status, 303) << "a stream only for the signed in";
  // A plain client without a session, used to see headers that Page drops. Redirects are not
  // followed, so the policy is checked on the answer a signed-out visitor gets.
  httplib::Client plain("127.0.0.1", port);
  auto page = plain.Get("/console/board");
  ASSERT_TRUE(page);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'; connect-src 'self'"),
            std::string::npos);
  auto script = plain.Get("/console/board.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_NE(script->body.find("new EventSource('/console/board/events'"), std::string::npos);

  // Two organisers' sessions watch the whole board and the helper watches the flagged one. All are
  // open before anything changes, so what they receive later was pushed to them.
  BoardStream all(port, b, ""), same(port, other, ""), flagged(port, helper, "?flagged=1");
  auto first = all.Events(1);
  ASSERT_EQ(first.size(), 1u) << "a page gets the board as soon as it opens its stream " << all.status << all.type << all.error;
  EXPECT_EQ(all.status, 200);
  EXPECT_EQ(all.type, "text/event-stream; charset=utf-8");
  EXPECT_NE(first[0]["rows"].get<std::string>().find("Green Owls"), std::string::npos);
  EXPECT_EQ(flagged.Events(1).at(0)["count"], 0) << "no team flagged yet";

  service.clock.Advance(std::chrono::minutes(1));
  Device red(service, "red");
  ASSERT_EQ(red.SignIn("9000000101").status, 200);
  ASSERT_EQ(red.Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Red Foxes"}}).status, 200);
  // Pushed, with no page asking and no clock moved.
  const Json pushed = all.Until([](const Json& e) {
    return e["rows"].get<std::string>().find("title=\"2022-12-18 12:31:00\">12:31:00</td>") != std::string::npos;
  });
  ASSERT_FALSE(pushed.is_null());
  EXPECT_GT(pushed["build"].get<long long>(), first[0]["build"].get<long long>());
  // Waits for the other viewer's event with the same build number, then compares the whole object:
  // one build must look the same to both.
  EXPECT_EQ(same.Until([&](const Json& e) { return e["build"] == pushed["build"]; }), pushed)
      << "every viewer of a filter gets the board of the one build";
  const Json polled = Json::parse(b.Get("/console/board/rows").body);
  // A newer build may have been made between the push and this poll. The two are compared only
  // when they come from the same one, otherwise the test would fail by chance.
  if (polled["build"] == pushed["build"]) {
    EXPECT_EQ(polled, pushed) << "the poll's answer is the pushed one";
  }

  // A mark shows on the flagged board; only the marked team is on it.
  service.store->MarkTeam("Red Foxes", true);
  const Json marked = flagged.Until([](const Json& e) { return e["count"] == 1; });
  ASSERT_FALSE(marked.is_null());
  const std::string rows = marked["rows"].get<std::string>();
  EXPECT_NE(rows.find("Red Foxes</a> <span class=\"tag flag\">marked</span>"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("Green Owls"), std::string::npos) << rows;
  EXPECT_EQ(BoardRowOf(b.Get("/console/board?flagged=1").body, "Green Owls"), "");

  // Signing out ends the session's streams; the others go on.
  b.Post("/console/signout", {});
  // This stream was opened with the cookie of the session just signed out, and must be closed by
  // the server. The other organiser's stays open and holds the mark.
  EXPECT_TRUE(all.Ended());
  EXPECT_FALSE(same.Until([](const Json& e) {
                      return e["rows"].get<std::string>().find("marked</span>") != std::string::npos;
                    }).is_null())
      << "the mark reached the other organiser's board too";
}

TEST_F(ConsoleFixture, WhatLooksWrongListsFastReportsAndMarkedTeamsWithTheirHistoryAndTheUndo) {
  Browser b = Organiser();
  Browser helper(port);
  ASSERT_EQ(helper.SignIn("Kiran", helperPass).status, 303);
  EXPECT_NE(b.Get("/console/review").body.find("Nothing looks wrong."), std::string::npos);
  // Level 3 a minute after the start of play looks too fast once the line is an hour.
  ASSERT_EQ(b.Post("/console/review/under", {{"under", "3600"}}).status, 303);
  EXPECT_EQ(helper.Post("/console/review/under", {{"under", "1"}}).status, 403);
  EXPECT_EQ(b.Post("/console/review/under", {{"under", "-4"}}).status, 400);
  service.clock.Advance(std::chrono::minutes(1));
  Device red(service, "red");
  ASSERT_EQ(red.SignIn("9000000101").status, 200);
  ASSERT_EQ(red.Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Red Foxes"}}).status, 200);
  const long long redId = console->Teams("Red Foxes").at(0).id, owlsId = console->Teams("Green Owls").at(0).id;

  std::string page = b.Get("/console/review").body;
  EXPECT_NE(page.find("Red Foxes</a> <span class=\"hint\">now at level 4</span>"), std::string::npos) << page;
  EXPECT_NE(page.find("<td>3</td><td>2022-12-18 12:31:00</td><td>31 min <span class=\"tag flag\">too fast</span>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<span class=\"step\">level 3 at 2022-12-18 12:31:00</span>"), std::string::npos)
      << "the team's history beside it";
  // The button posts the level that was reported, 3, which takes the team back from 4 to the level
  // it had before the report. The token in the form is the browser's current one, because loading
  // this page has just stored it.
  EXPECT_NE(page.find("action=\"/console/teams/" + std::to_string(redId) +
                      "/level\"><input type=\"hidden\" name=\"csrf\" value=\"" + b.csrf +
                      "\"><input type=\"hidden\" name=\"level\" value=\"3\"><button>Set back to level 3"),
            std::string::npos)
      << page;
  // The board tags the team, and its flagged filter shows it.
  EXPECT_NE(BoardRowOf(b.Get("/console/board?flagged=1").body, "Red Foxes").find("1 fast report"), std::string::npos);

  // The undo: the level set back (asked, done, logged); the report no longer stands.
  ASSERT_EQ(helper.Confirmed("/console/teams/" + std::to_string(redId) + "/level", {{"level", "3"}}).status, 303);
  EXPECT_EQ(Level("Red Foxes"), "3");
  EXPECT_NE(b.Get("/console/review").body.find("Nothing looks wrong."), std::string::npos);

  // A mark: only organisers set it; every report of a marked team is listed, and it is logged.
  const std::string mark = "/console/teams/" + std::to_string(owlsId) + "/mark";
  EXPECT_EQ(helper.Post(mark, {{"marked", "1"}}).status, 403);
  // A mark lists the team without any fast report, and needs no confirmation. The same address
  // with 0 takes it off again.
  EXPECT_EQ(b.Post(mark, {{"marked", "1"}}).status, 303);
  page = b.Get("/console/review").body;
  EXPECT_NE(page.find("Green Owls</a> <span class=\"tag flag\">marked</span>"), std::string::npos) << page;
  EXPECT_NE(page.find("name=\"marked\" value=\"0\"><button>Unmark the team"), std::string::npos);
  EXPECT_NE(b.Get("/console/teams/" + std::to_string(owlsId)).body.find("Unmark the team"), std::string::npos);
  EXPECT_EQ(b.Post(mark, {{"marked", "0"}}).status, 303);
  EXPECT_NE(b.Get("/console/review").body.find("Nothing looks wrong."), std::string::npos);
  std::vector<std::string> actions;
  // Each entry is flattened to action, subject, before and after in one line, so that a whole
  // change can be looked for at once.
  for (auto& l : console->AuditLog(10)) actions.push_back(l.action + ": " + l.subject + " " + l.before + " > " + l.after);
  for (const std::string line : {"suspicious under set: reports 180 s > 3600 s", "level set: Red Foxes level 4 > level 3",
                                 "team mark: Green Owls not marked > marked", "team mark: Green Owls marked > not marked"})
    EXPECT_NE(std::find(actions.begin(), actions.end(), line), actions.end()) << line;
}

TEST_F(ConsoleFixture, TheResultsPageDrawsTheSeededEventsPlots) {
  // A seeded event: Green Owls finished first, Blue Whales second, Red Foxes still on level 5.
  service.store->Write([](Db& db) {
    // Writes a report straight into the log with a time of its choosing. The team's id is looked
    // up by name, and a name that does not exist would insert nothing. A row already there for the
    // team and level is replaced.
    auto report = [&](const char* team, int level, const std::string& at) {
      db.Run("INSERT OR REPLACE INTO level_log(team_id, level, at) SELECT id, ?, ? FROM teams WHERE name = ?",
             {static_cast<long long>(level), at, std::string(team)});
    };
    // Four levels an hour. The Green Owls report at 12:10, 12:22, 12:34, 12:46 and on from 13:10
    // to 13:46 for level 10; the Blue Whales from 13:15 in steps of 11 minutes, with level 10 at
    // 14:48. The minutes never fall below 10, so they always have two digits.
    for (int l = 3; l <= 10; ++l) {
      report("Green Owls", l, "2022-12-18 1" + std::to_string(2 + (l - 3) / 4) + ":" + std::to_string(10 + (l - 3) % 4 * 12) + ":00");
      report("Blue Whales", l, "2022-12-18 1" + std::to_string(3 + (l - 3) / 4) + ":" + std::to_string(15 + (l - 3) % 4 * 11) + ":00");
    }
    report("Red Foxes", 3, "2022-12-18 12:40:00");
    report("Red Foxes", 4, "2022-12-18 13:05:00");
    // The reports were written past the service, so the teams' levels must be set to match: 11
    // means that level 10 is done, and 5 follows a report of 4.
    db.Run("UPDATE teams SET current_level = 11 WHERE name IN ('Green Owls', 'Blue Whales')", {});
    db.Run("UPDATE teams SET current_level = 5 WHERE name = 'Red Foxes'", {});
  });
  // After the last report, and the time up to which the plots are drawn; their texts name 15:00.
  service.clock.Set(At("2022-12-18 15:00:00"));
  Browser b = Organiser();
  const Page page = b.Get("/console/results");
  ASSERT_EQ(page.status, 200);
  const std::string& body = page.body;
  EXPECT_EQ(body.find(" style="), std::string::npos) << "presentation attributes only: the policy allows no inline style";
  for (const char* id : {"plot-playing", "plot-levels", "plot-finish"})
    EXPECT_NE(body.find("class=\"plot\" id=\"" + std::string(id) + "\""), std::string::npos) << id;
  EXPECT_NE(body.find("<desc id=\"plot-playing-about\">4 teams started; 2 finished by 15:00.</desc>"), std::string::npos);
  EXPECT_NE(body.find(">2 still playing at 15:00</text>"), std::string::npos);
  // Two steps down, at 13:46 and 14:48.
  const size_t path = body.find("<path d=\"M");
  ASSERT_NE(path, std::string::npos);
  // Takes the path up to its closing quote; the 9 skips the opening part of the tag, whose own
  // quote would otherwise be found first.
  const std::string d = body.substr(path, body.find('"', path + 9) - path);
  // Each V in the path is a vertical line, the drop by one when a team finishes. Two teams
  // finished, so there are two.
  EXPECT_EQ(std::count(d.begin(), d.end(), 'V'), 2) << d;
  // The finish order: Green Owls first, at 13:46, 1 h 46 min after the start.
  const size_t owls = body.find(">Green Owls</text>"), whales = body.find(">Blue Whales</text>");
  ASSERT_NE(owls, std::string::npos);
  ASSERT_NE(whales, std::string::npos);
  EXPECT_LT(owls, whales);
  EXPECT_NE(body.find(">13:46 (1 h 46 min)</text>"), std::string::npos) << body.substr(owls, 600);
  // Eight levels of two teams and two of the third, levels 1-3 timed from the start.
  EXPECT_NE(body.find("Minutes each team took for each level, 18 reports"), std::string::npos);
  // The label is looked for from this plot on, so the same text elsewhere on the page cannot
  // satisfy the check.
  const size_t levels = body.find("id=\"plot-levels\"");
  EXPECT_NE(body.find(">1\u20133</text>", levels), std::string::npos);
  EXPECT_EQ(Browser(port).Get("/console/results").status, 303) << "signed in only";
}

TEST_F(ConsoleFixture, AMessageToOneTeamReachesThatTeamsPlayersOnlyAndIsLogged) {
  Browser b = Organiser();
  Browser helper(port);
  ASSERT_EQ(helper.SignIn("Kiran", helperPass).status, 303);
  const long long redId = console->Teams("Red Foxes").at(0).id;
  const std::string path = "/console/teams/" + std::to_string(redId) + "/message";
  EXPECT_EQ(helper.Post(path, {{"message", "Hi"}}).status, 403) << "organisers only";
  // A message is a single line; a line break in it is refused and nothing is stored.
  EXPECT_EQ(b.Post(path, {{"message", "two\nlines"}}).status, 400);
  ASSERT_EQ(b.Post(path, {{"message", "Come to the <b>clock tower</b> desk"}}).status, 303);
  EXPECT_NE(b.Get("/console/teams/" + std::to_string(redId)).body.find("value=\"Come to the &lt;b&gt;clock tower"),
            std::string::npos);

  const std::string mine = "/zindra2_0_Vivaza/public/admin/teammessage.json";
  Device red(service, "red"), owl(service, "owl");
  ASSERT_EQ(red.SignIn("9000000101").status, 200);
  ASSERT_EQ(owl.SignIn("9000000107").status, 200);
  Answer forRed = red.Get(mine);
  EXPECT_EQ(forRed.status, 200);
  EXPECT_EQ(forRed.body["team"], "Red Foxes");
  EXPECT_EQ(forRed.body["message"], "Come to the <b>clock tower</b> desk");
  Answer forOwls = owl.Get(mine);
  EXPECT_EQ(forOwls.body["team"], "Green Owls");
  EXPECT_EQ(forOwls.body["message"], "") << "another team's message stays with it";
  EXPECT_EQ(service.Get(mine).status, 401) << "without a player's session";
  // The shared board says only that messages moved, so open pages ask for their own.
  EXPECT_EQ(PublicBoard(service).body["teamMessages"], 1);
  EXPECT_EQ(PublicBoard(service).body.dump().find("clock tower"), std::string::npos);
  const std::string page = service.Get("/zindra2_0_Vivaza/public/admin/leaderboardview").text;
  EXPECT_NE(page.find("<p id=\"lb-team\" class=\"banner team\" role=\"status\" hidden></p>"), std::string::npos);

  ASSERT_EQ(b.Post(path, {{"message", ""}}).status, 303);
  EXPECT_EQ(red.Get(mine).body["message"], "");
  EXPECT_EQ(PublicBoard(service).body["teamMessages"], 2);
  // The newest entry comes first, so the removal is at 0 and the setting at 1. The check of the
  // size keeps the indexes below from running past the end.
  auto log = console->AuditLog(5, "Red Foxes");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].action, "team message removed");
  EXPECT_EQ(log[0].before, "Come to the <b>clock tower</b> desk");
  EXPECT_EQ(log[1].action, "team message set");
  EXPECT_EQ(log[1].after, "Come to the <b>clock tower</b> desk");
}

TEST(ConsoleParts, CsvCellsAreQuotedAndNeverFormulas) {
  // Just the first character decides on the apostrophe, so a=b stays as it is. The apostrophe goes
  // in before the quoting: =a,b first becomes '=a,b and is then quoted for its comma.
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{{"plain", "plain"},
                                                                        {"", ""},
                                                                        {"a,b", "\"a,b\""},
                                                                        {"say \"hi\"", "\"say \"\"hi\"\"\""},
                                                                        {"two\nlines", "\"two\nlines\""},
                                                                        {"=1+1", "'=1+1"},
                                                                        {"+919000000101", "'+919000000101"},
                                                                        {"-3", "'-3"},
                                                                        {"@x", "'@x"},
                                                                        {"\tx", "'\tx"},
                                                                        {"=a,b", "\"'=a,b\""},
                                                                        {"a=b", "a=b"}})
    EXPECT_EQ(CsvCell(in), out) << in;
  // The empty last cell still gets its comma in front, and the line ends in CR LF.
  EXPECT_EQ(CsvLine({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

TEST(ConsoleParts, CheckDigitsAndCsvFieldsAndOptions) {
  EXPECT_EQ(CheckDigit("R19_TWR4K9QZ"), CheckDigit("r19_twr4k9qz")) << "case does not matter";
  EXPECT_NE(CheckDigit("R19_TWR4K9QZ"), CheckDigit("R19_TWR4K9QY")) << "one character changed";
  // The same characters in another order must give another digit, so their positions have to
  // count; a plain sum would not notice a swap.
  EXPECT_NE(CheckDigit("R19_AB"), CheckDigit("R19_BA")) << "two swapped";

  std::vector<std::vector<std::string>> rows;
  // Covers a doubled quote inside a quoted field, a line break inside quotes, and rows ending in
  // CR LF and in LF alone. The line break at the very end does not start a third row.
  ASSERT_TRUE(ParseCsv("a,\"b,\"\"c\"\"\"\r\n\"multi\nline\",x\n", rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"a", "b,\"c\""}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"multi\nline", "x"}));
  rows.clear();
  // A quote that is never closed makes the whole text invalid, instead of swallowing the rest as
  // one cell.
  EXPECT_FALSE(ParseCsv("a,\"open\n", rows));

  ConsoleOptions o;
  EXPECT_EQ(ConsoleOptionsProblem(o), "");
  // The steps build on each other: another address than loopback is a problem, allowing it moves
  // the problem to TLS, and naming a certificate and key settles it. The two names only have to be
  // set; the test makes no such files.
  o.host = "0.0.0.0";
  EXPECT_NE(ConsoleOptionsProblem(o), "") << "off loopback only when asked";
  o.publicAddress = true;
  EXPECT_NE(ConsoleOptionsProblem(o).find("TLS"), std::string::npos);
  o.certFile = "c.pem", o.keyFile = "k.pem";
  EXPECT_EQ(ConsoleOptionsProblem(o), "");
  // The whole host name is compared, not its beginning, and the port is left out of it. A longer
  // name that merely starts with the loopback address is therefore refused, and so is an empty
  // header.
  for (auto [host, loopback] : std::vector<std::pair<const char*, bool>>{
           {"127.0.0.1:8081", true}, {"localhost:1", true}, {"[::1]:8081", true}, {"127.0.0.1.evil.example", false},
           {"evil.example", false}, {"", false}})
    EXPECT_EQ(LoopbackHostHeader(host), loopback) << host;
}

TEST(ConsoleParts, AddOrganiserTakesThePasswordFromStandardInput) {
  TestServer s({}, TestServer::FastStore(), false);
  // Runs a command with the given text as its standard input and gives the exit status with both
  // outputs joined, so that a failure can print them.
  auto run = [&](std::vector<std::string> args, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    int status = RunAdminCommand(*s.store, args, in, out, err);
    return std::make_pair(status, out.str() + err.str());
  };
  // Status 1 is a command understood but refused; the unknown role in the next line is a wrong use
  // of the command and gives 2.
  EXPECT_EQ(run({"add-organiser", "Meera"}, "short\n").first, 1) << "too short a password";
  EXPECT_EQ(run({"add-organiser", "Meera", "--role", "boss"}, "long-enough-pass\n").first, 2);
  auto made = run({"add-organiser", "Kiran", "--role", "helper"}, "long-enough-pass\n");
  EXPECT_EQ(made.first, 0) << made.second;
  ConsoleStore c(*s.store);
  // One account after three commands: the two that failed wrote nothing.
  ASSERT_EQ(c.Organisers().size(), 1u);
  EXPECT_EQ(c.Organisers()[0].role, Role::helper);
  EXPECT_TRUE(c.CheckOrganiser("Kiran", "long-enough-pass"));
  EXPECT_FALSE(c.CheckOrganiser("Kiran", "long-enough-pasS"));
  // Reads the column itself, to see what is really kept. It must not contain the password, and it
  // starts with the name of the method, PBKDF2 with SHA-256.
  const std::string stored = s.store->Read([](Db& db) {
    std::string all;
    db.Query("SELECT pass_hash FROM organisers", {}, [&](const Row& r) { all += r.Text(0); });
    return all;
  });
  EXPECT_EQ(stored.find("long-enough-pass"), std::string::npos);
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u);
}

}  // namespace
}  // namespace server::test
