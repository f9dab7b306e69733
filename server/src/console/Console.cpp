/*
 * Serves the organisers' web console: each request becomes a page, a picture, a download, a live
 * stream or a checked change to the store. Handle sets the common headers, finds the session and
 * vets posts, then Route picks the handler by path and method. Handlers read the form, call
 * ConsoleStore under the organiser's name, and answer through Page, Message, Confirm or Done.
 * Changes that need a second look take two posts: a confirmation, or a draft kept in memory until
 * it is saved. Flashes and drafts are shared between requests under one mutex and keyed to the
 * session's hash. ServePasswordLink stands apart and serves players without any console session.
 */
#include "console/Console.h"

#include "console/Artwork.h"
#include "console/Exports.h"
#include "console/Import.h"
#include "console/Results.h"
#include "console/Templates.h"
#include "http/HttpService.h"
#include "store/Text.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace server {

using Json = nlohmann::ordered_json;

namespace {

// Keeps its closing slash: Handle cuts off exactly this prefix to get a route, and links are made
// by appending to it, so "/console/" plus "teams/12" needs no separator.
const std::string base = "/console/";
// The bounds on riddle previews and checked imports held in memory: 32 for all organisers
// together, each good for 1800 s, half an hour. KeepDraft enforces both.
constexpr size_t maxDrafts = 32;
constexpr double draftSeconds = 1800;
// In bytes. Handle holds every field to it except the picture and the two import fields, which may
// be large; ServePasswordLink uses it as the limit for its whole form.
constexpr size_t maxTextField = 4096;
// Room for a picture upload and the form around it; the picture's own limit is checked apart.
constexpr size_t maxBody = maxPictureBytes + 256 * 1024;

// The cast to unsigned char matters: tolower is undefined for a negative char, which a byte above
// 127 is where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The host part of a Host header: "[::1]:8081" -> "::1", "localhost:8081" -> "localhost".
std::string HostOnly(const std::string& host) {
  // A bracketed IPv6 address has colons of its own, so it must be cut at the bracket before the
  // port is looked for. Without a closing bracket the result is empty, which no loopback test
  // accepts.
  if (!host.empty() && host.front() == '[') {
    size_t end = host.find(']');
    return end == std::string::npos ? std::string() : host.substr(1, end - 1);
  }
  return host.substr(0, host.find(':'));
}

// The comparison takes the same time wherever the first difference lies, so the answer's timing
// tells nothing of the secret. Two empty strings do not match: a form without its token must not
// pass because the expected value is empty too.
bool SameSecret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The token a signed-in organiser's forms carry: bound to the session, unknowable without it.
std::string CsrfOf(const std::string& sessionToken) { return TokenHash("console form\n" + sessionToken); }
// Before a session the sign-in form carries a token bound to a cookie of its own.
std::string SignInCsrfOf(const std::string& formSecret) { return TokenHash("sign-in form\n" + formSecret); }

// A missing field and an empty one look the same to the callers, which is why the handlers check
// for empty text and not for presence. It uses find so that reading never adds a key to the form.
std::string Field(const Form& f, const std::string& name) {
  auto it = f.find(name);
  return it == f.end() ? std::string() : it->second;
}

// An input described for the "field" partial.
Json Input(const std::string& id, const std::string& label, const std::string& value, const std::string& error = {},
           const std::string& hint = {}, const std::string& type = "text", int max = 0) {
  // The result is wrapped as {"f": {...}}, so callers add further properties through ["f"], as
  // SignIn does with "autocomplete". Error, hint and max are left out altogether when unset, so a
  // key's presence means there is something to show.
  Json f = {{"id", id}, {"label", label}, {"value", value}, {"type", type}, {"autocomplete", "off"}};
  if (!error.empty()) f["error"] = error;
  if (!hint.empty()) f["hint"] = hint;
  if (max > 0) f["max"] = max;
  return Json{{"f", f}};
}

// 16 random bytes become 32 hex digits, high half first: the byte 0x3A gives "3a". A failed random
// source throws, so no draft is ever kept under a predictable id; inside a request Handle turns
// that into a 500.
std::string NewDraftId() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) out += {hex[b >> 4], hex[b & 15]};
  return out;
}

// An answer code read aloud and typed without doubt: no 0/O, 1/I/L, 5/S or 2/Z pairs.
std::string GenerateAnswer() {
  static const std::string alphabet = "ABCDEFGHJKMNPQRTUVWXY346789";
  std::string out;
  while (out.size() < 8) {
    unsigned char b = 0;
    if (RAND_bytes(&b, 1) != 1) throw std::runtime_error("no random bytes");
    // Takes only bytes that spread evenly over the alphabet. It has 27 characters, 256 % 27 is 13,
    // so bytes from 243 up are drawn again and each character answers to exactly 9 byte values.
    // Without the test the first 13 characters would come up more often than the rest. Changing
    // the alphabet needs no change here.
    if (b < 256 - 256 % alphabet.size()) out.push_back(alphabet[b % alphabet.size()]);
  }
  return out;
}

// Ids in paths are positive: "0", a negative number and text ParseInt does not read all give
// nothing, and the route then ends in a 404 instead of a look-up in the store.
std::optional<long long> PathId(const std::string& text) {
  auto v = ParseInt(text);
  if (!v || *v <= 0) return std::nullopt;
  return v;
}

// Status 303 makes the browser fetch the target with GET, so reloading the page after a saved form
// does not send the form again.
void Redirect(HttpResponse& res, const std::string& to) {
  res.status = 303;
  res.Set("Location", to);
  res.contentType = "text/plain; charset=utf-8";
  res.body = "See " + to + "\n";
}

// A page without navigation, organiser or session. It can therefore answer before sign-in and for
// refused requests, where Page would have no organiser to name. The back link is left out when
// none is given.
void Message(HttpResponse& res, int status, const std::string& title, const std::string& text,
             const std::string& back = {}) {
  res.status = status;
  res.contentType = "text/html; charset=utf-8";
  Json c = {{"title", title}, {"message", text}, {"css", base + "console.css"}};
  if (!back.empty()) c["back"] = back;
  res.body = RenderTemplate("message", c);
}

// Runs in parallel with navLabels: entry i of both makes one navigation item, so an entry must be
// added, moved or removed in both at the same place. The first string is the key a handler passes
// to Page to mark the current item, the second the path after the base.
const char* navItems[][2] = {{"home", ""},           {"board", "board"}, {"review", "review"}, {"results", "results"},
                             {"event", "event"},     {"riddles", "riddles"}, {"sheet", "sheet"}, {"teams", "teams"},
                             {"import", "import"},   {"audit", "audit"},     {"organisers", "organisers"}};
const char* navLabels[] = {"Overview", "Live board", "What looks wrong", "Results", "Event",     "Riddles",
                           "Sheet",    "Teams",      "Import",           "Audit log", "Organisers"};

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool LoopbackHostHeader(const std::string& host) {
  const std::string h = Lower(HostOnly(host));
  if (h == "localhost" || h == "::1") return true;
  if (h.rfind("127.", 0) != 0) return false;
  return h.find_first_not_of("0123456789.") == std::string::npos;
}

bool SameOriginPost(const HttpRequest& req, bool tls) {
  const std::string origin = req.Header("Origin"), host = req.Header("Host");
  if (!origin.empty()) return !host.empty() && origin == (tls ? "https://" : "http://") + host;
  return req.Header("Sec-Fetch-Site") == "same-origin";
}

// Returns the text to show for a refused set of options, or an empty string when they may be used.
// Either a certificate or a key missing counts as no TLS.
std::string ConsoleOptionsProblem(const ConsoleOptions& o) {
  const bool tls = !o.certFile.empty() && !o.keyFile.empty();
  if (!IsLoopbackHost(o.host) && !o.publicAddress)
    return "the console listens on loopback (127.0.0.1) unless --console-public is given";
  if (o.publicAddress && !tls) return "--console-public needs --cert and --key: off loopback the console is served over TLS only";
  return {};
}

// What the handlers know about one request, built in Handle and gone when it returns. http is only
// a reference, so work that outlives the request must copy what it needs, as BoardData does with
// owner. Whenever who is set, token and owner are set too. Flashes, drafts and board streams are
// keyed by owner, the hash, so the session's secret is not spread through them.
struct ConsoleServer::Request {
  const HttpRequest& http;
  std::string path;  // after /console/
  Form form;
  std::optional<Organiser> who;
  std::string token, owner;  // the session's secret and its hash
  bool post = false;
  bool CanEdit() const { return who && who->role == Role::organiser; }
};

// o is moved into options, so the limiters read their settings from options; that member must stay
// declared before them in the class, since members are built in declaration order. An address gets
// four times the failures of a name, because several organisers may share one address.
ConsoleServer::ConsoleServer(ConsoleStore& s, ConsoleOptions o)
    : store(s),
      clock(s.EventClock()),
      options(std::move(o)),
      byName(options.signInFailures, options.signInWindow),
      byAddress(options.signInFailures * 4, options.signInWindow) {
  TransportOptions t;
  t.host = options.host;
  t.port = options.port;
  t.certFile = options.certFile;
  t.keyFile = options.keyFile;
  // The few organisers need few connections.
  t.maxBody = maxBody;
  // Every open board stream holds a connection for as long as the page is open, so the viewers
  // come on top of the ordinary allowance, both in total and for one address. With 100 viewers
  // that is 612 connections and 164 from one address. A negative setting counts as none.
  t.maxConnections = 512 + std::max(0, options.maxViewers);
  t.maxPerAddress = 64 + std::max(0, options.maxViewers);
  t.maxStreams = std::max(0, options.maxViewers);
  t.workers = 2;
  t.slowWorkers = 2;
  transport = std::make_unique<HttpTransport>(
      t, [this](const HttpRequest& req, int refusal) { return Handle(req, refusal); },
      [](const HttpRequest& req) { return req.method == "POST" && req.path == "/console/signin"; });
  // From here on a change in the store can call into this object, on whatever thread made the
  // change. Wake hands the work to the feed, and the board is built there, not in the caller's
  // change.
  store.store.OnChange([this] { boardFeed.Wake(); });
}

// The callback holds this, so it is taken out of the store first; a change made while the server
// shuts down then no longer reaches a board feed that is being destroyed.
ConsoleServer::~ConsoleServer() {
  store.store.OnChange(nullptr);
  Stop();
}
int ConsoleServer::Bind() { return transport->Bind(); }
void ConsoleServer::Listen() { transport->Listen(); }
void ConsoleServer::Stop() { transport->Stop(); }
bool ConsoleServer::IsTls() const { return transport->IsTls(); }

// The one place that sets the cookies' attributes, so setting and clearing always use the same
// name and path: a browser replaces a cookie only when both agree. A maxAge of 0 deletes it.
// Secure is added only under TLS, since over plain loopback HTTP a browser may refuse to keep such
// a cookie.
std::string ConsoleServer::Cookie(const std::string& name, const std::string& value, int maxAge) const {
  std::string c = name + "=" + value + "; Path=/console; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(maxAge);
  if (IsTls()) c += "; Secure";
  return c;
}

// The entry point the transport calls for each request. The order is deliberate: headers first so
// that every answer carries them, then the refusals that need no session, then files needed before
// sign-in, and only then the cookie, the form and the route. A non-zero refusal is the status for
// a request the transport turned down, and nothing of that request is read.
HttpResponse ConsoleServer::Handle(const HttpRequest& req, int refusal) {
  HttpResponse res;
  // Nothing here is cached, framed by another site, or sniffed into another type; links from
  // the console say nothing of where they came from.
  res.Set("Cache-Control", "no-store");
  res.Set("X-Content-Type-Options", "nosniff");
  res.Set("X-Frame-Options", "DENY");
  // "same-origin": the console's own posts keep their Origin (with "no-referrer" a browser sends
  // "Origin: null"), other sites learn nothing of its addresses.
  res.Set("Referrer-Policy", "same-origin");
  res.Set("Content-Security-Policy",
          "default-src 'none'; style-src 'self'; img-src 'self'; script-src 'self'; connect-src 'self'; "
          "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
  if (refusal) {
    Message(res, refusal, "Refused",
            refusal == 413 ? "The upload is too large (pictures up to 3 MB)." : "The request could not be read.");
    return res;
  }
  if (!options.publicAddress && !LoopbackHostHeader(req.Header("Host"))) {
    Message(res, 421, "Wrong address", "The console answers only at its loopback address.");
    return res;
  }
  if (req.path == "/" || req.path == "/console") {
    Redirect(res, base);
    return res;
  }
  if (req.path.rfind(base, 0) != 0) {
    Message(res, 404, "Not found", "There is no such page.", base);
    return res;
  }
  // The values go in by position and must follow the order of Request's fields; form, who, token
  // and owner start empty and are filled below. "/console/teams/12" gives the path "teams/12", and
  // the bare "/console/" gives an empty path, which is Home.
  Request r{req, req.path.substr(base.size()), {}, {}, {}, {}, req.method == "POST"};
  // The style sheet and the script are served before the session is looked up, since the sign-in
  // page needs its styles while nobody is signed in. With no-cache the browser may keep a copy but
  // must ask before using it.
  if (r.path == "console.css") {
    res.contentType = "text/css; charset=utf-8";
    res.Set("Cache-Control", "no-cache");
    res.body = ConsoleCss();
    return res;
  }
  if (r.path == "board.js") {
    res.contentType = "text/javascript; charset=utf-8";
    res.Set("Cache-Control", "no-cache");
    res.body = BoardScript();
    return res;
  }
  if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
    Message(res, 405, "Not allowed", "This method is not used here.");
    res.Set("Allow", "GET, HEAD, POST");
    return res;
  }
  // Anything a handler or the store throws ends here as a plain 500 page, without the exception's
  // text. Handlers that can explain a failure, such as ImportSave, catch it themselves before it
  // gets this far.
  try {
    r.token = CookieValue(req.Header("Cookie"), consoleCookie);
    // The session is looked up on every request, so a role that was changed or a session that was
    // ended takes effect at the organiser's next page.
    if (!r.token.empty()) r.who = store.SessionOrganiser(r.token);
    if (r.who) r.owner = TokenHash(r.token);
    if (r.post) {
      // A post is accepted only from the console's own pages, with the form's token.
      if (!SameOriginPost(req, IsTls())) {
        Message(res, 403, "Refused", "This form was not sent from the console's own page.", base);
        return res;
      }
      if (ReadForm(req, maxBody, r.form) != FormRead::ok) {
        Message(res, 400, "Refused", "The form could not be read.", base);
        return res;
      }
      // Runs before the form's token is compared and before any handler sees a field, so handlers
      // can rely on ordinary fields having at most 4096 bytes. The three exceptions are bounded by
      // maxBody for the whole form.
      for (auto& [k, v] : r.form)
        if (k != "picture" && k != "csvfile" && k != "lines" && v.size() > maxTextField) {
          Message(res, 400, "Refused", "A field of the form is too long.", base);
          return res;
        }
      // Three cases: the welcome form needs no token of this kind, a signed-in organiser's form
      // must match the session, and without a session only the sign-in form can pass, matched
      // against the secret in its cookie. Any other post without a session gets 403 here.
      const std::string sent = Field(r.form, "csrf");
      // The first-password form carries the link's secret, which only its holder knows.
      const bool ok = r.path == "welcome" ? true
                      : r.who            ? SameSecret(sent, CsrfOf(r.token))
                                         : r.path == "signin" &&
                                  SameSecret(sent, SignInCsrfOf(CookieValue(req.Header("Cookie"), consoleFormCookie)));
      if (!ok) {
        Message(res, 403, "Refused", "The form has expired or was not the console's own. Open the page again.",
                r.who ? base : base + "signin");
        return res;
      }
    }
    Route(r, res);
  } catch (const std::exception&) {
    Message(res, 500, "Something went wrong", "The change was not made.", base);
  }
  // Handlers answer HEAD just as they answer GET, and the body is dropped once at the end, so none
  // of them needs a case of its own.
  if (req.method == "HEAD") res.body.clear();
  return res;
}

// Tests run from top to bottom, and the order carries the access rules: sign-in and welcome work
// without a session, everything below the next test may use r.who, and everything below the helper
// test may change data on a post. A new route that writes belongs below both. Paths that match
// nothing, or match with the wrong method, fall through to the 404 at the end.
void ConsoleServer::Route(Request& r, HttpResponse& res) {
  const std::string& p = r.path;
  if (p == "signin") return SignIn(r, res);
  if (p == "welcome") return Welcome(r, res);
  if (!r.who) {
    if (r.post) return Message(res, 403, "Signed out", "Sign in first.", base + "signin");
    return Redirect(res, base + "signin");
  }
  if (p == "signout" && r.post) {
    store.EndSession(r.token);
    // Open board streams are not requests and would not notice that the session is gone, so they
    // are closed by the owner's hash.
    boardFeed.EndOwner(r.owner);
    store.Audit(r.who->name, "signed out", "console", "", "");
    res.headers.emplace_back("Set-Cookie", Cookie(consoleCookie, "", 0));
    return Redirect(res, base + "signin");
  }
  // Changes a helper may make: a team's level and a player's lock-out.
  auto helperMay = [&] {
    // Recognises "teams/12/level" and "players/7/lockout" by how they begin and end. The size
    // tests come before the compare because p.size() - 6 would wrap around for a shorter path. The
    // id in the middle is not looked at here; split does that further down.
    return (p.rfind("teams/", 0) == 0 && p.size() > 6 && p.compare(p.size() - 6, 6, "/level") == 0) ||
           (p.rfind("players/", 0) == 0 && p.size() > 8 && p.compare(p.size() - 8, 8, "/lockout") == 0);
  };
  // Refuses every other post by a helper in one place, so the handlers need no role checks of
  // their own. Reading stays open to helpers.
  if (r.post && !r.CanEdit() && !helperMay())
    return Message(res, 403, "Not for helpers", "A helper sees everything but changes only levels and lock-outs.",
                   base);

  // Splits a path into its id and the rest: "teams/12/level" with prefix "teams/" gives 12 and
  // "level", "teams/12" gives 12 and an empty string. Without a positive number after the prefix
  // it gives nothing and the route goes on to the next test.
  auto split = [&](const std::string& prefix) -> std::optional<std::pair<long long, std::string>> {
    if (p.rfind(prefix, 0) != 0) return std::nullopt;
    std::string rest = p.substr(prefix.size());
    size_t slash = rest.find('/');
    auto id = PathId(rest.substr(0, slash));
    if (!id) return std::nullopt;
    return std::make_pair(*id, slash == std::string::npos ? std::string() : rest.substr(slash + 1));
  };
  if (p.empty()) return Home(r, res);
  if (p == "event") return EventPage(r, res);
  if (p == "event/leaderboard" && r.post) return RevealAction(r, res);
  if (p == "event/leaderboard/freeze-at" && r.post) return FreezeAtAction(r, res);
  if (p == "event/announcement" && r.post) return AnnounceAction(r, res);
  if (p == "event/limits" && r.post) return LimitsAction(r, res);
  if (p == "board" && !r.post) return BoardPage(r, res);
  if ((p == "board/rows" || p == "board/events") && !r.post) return BoardData(r, res, p == "board/events");
  if (p == "review" && !r.post) return ReviewPage(r, res);
  if (p == "results" && !r.post) return ResultsPage(r, res);
  if (p == "review/under" && r.post) return ReviewUnder(r, res);
  if (p == "riddles") return Riddles(r, res);
  if (p == "riddles/save" && r.post) return RiddleSave(r, res);
  if (p == "sheet" || p == "sheet.pdf") return Sheet(r, res, p);
  if (p == "teams" && !r.post) return Teams(r, res);
  if (p == "import") return Import(r, res);
  if (p == "import/save" && r.post) return ImportSave(r, res);
  if (p == "audit" && !r.post) return AuditPage(r, res);
  if (p.rfind("exports/", 0) == 0 && !r.post && ServeExport(store, p.substr(8), res)) return;
  if (p == "organisers") return Organisers(r, res);
  // The 11 is "drafts/" (7) plus ".png" (4): a longer path has at least one character of id
  // between them. The draft is looked up without taking it, because the preview page loads its
  // picture before the organiser decides to save.
  if (p.rfind("drafts/", 0) == 0 && !r.post && p.size() > 11 && p.compare(p.size() - 4, 4, ".png") == 0) {
    auto d = FindDraft(p.substr(7, p.size() - 11), r.owner, false);
    if (!d || d->card.empty()) return Message(res, 404, "Not found", "This preview is gone.", base + "riddles");
    res.contentType = "image/png";
    res.body.assign(d->card.begin(), d->card.end());
    return;
  }
  if (p.rfind("sheet/", 0) == 0 && !r.post && p.size() > 10 && p.compare(p.size() - 4, 4, ".png") == 0)
    return Sheet(r, res, p);
  if (auto s = split("riddles/")) {
    if (s->second == "card.png" && !r.post) {
      auto png = store.store.RiddlePicture(s->first);
      if (!png) return Message(res, 404, "Not found", "No such riddle.", base + "riddles");
      res.contentType = "image/png";
      res.body.assign(png->begin(), png->end());
      return;
    }
    if (s->second == "remove" && r.post) return RiddleRemove(r, res, s->first);
  }
  if (auto s = split("organisers/"); s && r.post && (s->second == "role" || s->second == "remove"))
    return OrganiserAction(r, res, s->first, s->second);
  if (auto s = split("teams/")) {
    if (s->second.empty() && !r.post) return TeamPage(r, res, s->first);
    if (r.post && (s->second == "level" || s->second == "remove")) return TeamAction(r, res, s->first, s->second);
    if (r.post && s->second == "mark") return MarkAction(r, res, s->first);
    if (r.post && s->second == "message") return TeamMessageAction(r, res, s->first);
  }
  if (auto s = split("players/");
      s && r.post && (s->second == "release" || s->second == "lockout" || s->second == "link"))
    return PlayerAction(r, res, s->first, s->second);
  Message(res, 404, "Not found", "There is no such page.", base);
}

// ---------------------------------------------------------------- frame and helpers

void ConsoleServer::Page(Request& r, HttpResponse& res, const std::string& name, const std::string& title,
                         const std::string& nav, Json c, int status) {
  // Fills in what every signed-in page shares, then renders the template called name. It
  // dereferences r.who, so it may be called only below Route's sign-in test. The shared keys are
  // written after the handler's own, so a handler's value under "title", "csrf", "who", "role",
  // "canEdit" or "nav" would be overwritten.
  const EventSettings event = store.Event();
  c["title"] = title;
  c["eventName"] = event.name;
  c["csrf"] = CsrfOf(r.token);
  c["who"] = r.who->name;
  c["role"] = RoleName(r.who->role);
  c["canEdit"] = r.CanEdit();
  Json items = Json::array();
  for (size_t i = 0; i < std::size(navItems); ++i)
    items.push_back({{"href", base + navItems[i][1]}, {"label", navLabels[i]}, {"current", nav == navItems[i][0]}});
  c["nav"] = items;
  // Taking the flash removes it, so the message shows on the first page drawn after the change and
  // not again on a reload.
  if (std::string flash = TakeFlash(r.owner); !flash.empty()) c["flash"] = flash;
  res.status = status;
  res.contentType = "text/html; charset=utf-8";
  res.body = RenderPage(name, c);
}

// Asks before a change by posting back to the same address. The handler runs a second time from
// the top, with all its checks, and acts only if the form's confirm field is "1". Whatever it
// needs again, such as the chosen level or role, must be passed in hidden, for nothing is
// remembered between the two posts.
void ConsoleServer::Confirm(Request& r, HttpResponse& res, const std::string& title, const std::string& question,
                            const std::vector<std::string>& details, const std::string& button,
                            const std::string& back, bool danger, const Json& hidden) {
  Json c = {{"question", question},       {"details", details}, {"hasDetails", !details.empty()},
            {"action", r.http.path},       {"button", button},   {"back", back},
            {"kind", danger ? "danger" : "main"}, {"hidden", hidden}};
  Page(r, res, "confirm", title, "", c);
}

// Ends a successful change: the message waits under the session's hash and the browser is sent to
// a page that shows it. A second message before that page is drawn replaces the first.
void ConsoleServer::Done(Request& r, HttpResponse& res, const std::string& flash, const std::string& to) {
  {
    std::lock_guard lock(mutex);
    // Messages whose page was never opened would pile up, since nothing else removes them. Past
    // 256 they are all dropped, which costs at most a few notices and no data.
    if (flashes.size() > 256) flashes.clear();
    flashes[r.owner] = flash;
  }
  Redirect(res, to);
}

std::string ConsoleServer::TakeFlash(const std::string& owner) {
  std::lock_guard lock(mutex);
  auto it = flashes.find(owner);
  if (it == flashes.end()) return {};
  std::string f = std::move(it->second);
  flashes.erase(it);
  return f;
}

// Stores a draft under a fresh random id and returns the id for the form. The caller sets owner
// beforehand; the expiry is set here, by the monotonic clock, so changing the event's clock or the
// system time does not lengthen or shorten it.
std::string ConsoleServer::KeepDraft(Draft draft) {
  const double now = clock.Monotonic();
  draft.expires = now + draftSeconds;
  std::string id = NewDraftId();
  std::lock_guard lock(mutex);
  // Expired drafts go first, so a live one is pushed out only when there are 32 live ones. The
  // loop then leaves at most 31, and the new draft makes 32. Since all drafts live equally long,
  // the one that expires soonest is also the oldest.
  for (auto it = drafts.begin(); it != drafts.end();)
    it = it->second.expires <= now ? drafts.erase(it) : std::next(it);
  // A handful of organisers keep a handful of drafts: past that, the oldest goes.
  while (drafts.size() >= maxDrafts)
    drafts.erase(std::min_element(drafts.begin(), drafts.end(), [](auto& a, auto& b) {
      return a.second.expires < b.second.expires;
    }));
  drafts.emplace(id, std::move(draft));
  return id;
}

// An unknown id, another session's draft and an expired one all give the same empty answer. With
// take set, the draft is removed under the same lock that found it, so of two saves sent at once
// only one gets it and nothing is added twice. The caller receives a copy and may use it without
// the lock.
std::optional<ConsoleServer::Draft> ConsoleServer::FindDraft(const std::string& id, const std::string& owner,
                                                             bool take) {
  std::lock_guard lock(mutex);
  auto it = drafts.find(id);
  if (it == drafts.end() || it->second.owner != owner || it->second.expires <= clock.Monotonic())
    return std::nullopt;
  Draft d = it->second;
  if (take) drafts.erase(it);
  return d;
}

// ---------------------------------------------------------------- sign-in

void ConsoleServer::SignIn(Request& r, HttpResponse& res) {
  if (r.who && !r.post) return Redirect(res, base);
  std::string formSecret = CookieValue(r.http.Header("Cookie"), consoleFormCookie);
  // Draws the form for the first visit and for each failed attempt, keeping the name but never the
  // password. It captures formSecret by reference: when the cookie is missing or not 64 characters
  // long, a new secret is made, set as a cookie for 12 hours, and used for the token in this very
  // form, so the two match at the next post.
  auto show = [&](int status, const std::string& problem, const std::string& name) {
    if (formSecret.size() != 64) {
      formSecret = NewSessionToken();
      res.headers.emplace_back("Set-Cookie", Cookie(consoleFormCookie, formSecret, 3600 * 12));
    }
    Json fields = Json::array();
    Json nameField = Input("name", "Name", name, "", "", "text", 40);
    nameField["f"]["autocomplete"] = "username";
    nameField["f"]["required"] = true;
    Json pass = Input("password", "Password", "", "", "", "password", 256);
    pass["f"]["autocomplete"] = "current-password";
    pass["f"]["required"] = true;
    fields.push_back(nameField);
    fields.push_back(pass);
    Json c = {{"csrf", SignInCsrfOf(formSecret)}, {"fields", fields}};
    if (!problem.empty()) c["problem"] = problem;
    res.status = status;
    res.contentType = "text/html; charset=utf-8";
    res.body = RenderTemplate("signin", c);
  };
  if (!r.post) return show(200, "", "");

  const std::string name = Field(r.form, "name"), password = Field(r.form, "password");
  auto clean = CleanLine(name);
  if (!clean || clean->empty() || password.empty())
    return show(400, "Give your name and password.", clean.value_or(""));
  const std::string nameKey = "name:" + NameKey(*clean), addressKey = "address:" + r.http.remote;
  const double now = clock.Monotonic();
  const std::string tooMany = "Too many wrong passwords. Try again in 15 minutes.";
  // Counts the attempt against the name and the address before the password is looked at, so a
  // blocked one costs no password check. Each Begin that succeeds must be followed by one End or
  // Cancel with the same key: if the address is refused, the name's attempt is taken back, because
  // no password was tried.
  if (!byName.Begin(nameKey, now)) return show(429, tooMany, *clean);
  if (!byAddress.Begin(addressKey, now)) {
    byName.Cancel(nameKey);
    return show(429, tooMany, *clean);
  }
  std::optional<Organiser> who;
  // A failure in the store says nothing about the password, so neither counter may keep the
  // attempt. The exception goes on to Handle.
  try {
    who = store.CheckOrganiser(*clean, password);
  } catch (...) {
    byName.Cancel(nameKey);
    byAddress.Cancel(addressKey);
    throw;
  }
  byName.End(nameKey, who.has_value());
  byAddress.End(addressKey, who.has_value());
  if (!who) return show(401, "Wrong name or password.", *clean);
  // A session that was open in this browser ends with the new one.
  if (!r.token.empty()) store.EndSession(r.token);
  const std::string token = store.StartSession(*who, options.sessionHours);
  store.Audit(who->name, "signed in", "console", "", "from " + r.http.remote);
  res.headers.emplace_back("Set-Cookie", Cookie(consoleCookie, token, options.sessionHours * 3600));
  res.headers.emplace_back("Set-Cookie", Cookie(consoleFormCookie, "", 0));
  Redirect(res, base);
}

// ---------------------------------------------------------------- overview, audit, organisers

void ConsoleServer::Home(Request& r, HttpResponse& res) {
  // Draws the facts anew from the store at each visit. The service clock is shown next to the
  // event window because the event may run on a set clock, and the two can then be compared at a
  // glance.
  Json facts = Json::array();
  const EventSettings e = store.Event();
  facts.push_back({{"label", "Event"}, {"value", e.name}});
  facts.push_back({{"label", "Registration"}, {"value", e.regStart + " to " + e.regEnd}});
  facts.push_back({{"label", "Event window"}, {"value", e.start + " to " + e.end}});
  facts.push_back({{"label", "Service clock now"}, {"value", FormatEventTime(clock.EventNow())}});
  facts.push_back({{"label", "Riddles"}, {"value", std::to_string(store.store.Riddles().size())}});
  facts.push_back({{"label", "Teams"}, {"value", std::to_string(store.Teams("").size())}});
  Page(r, res, "home", "Overview", "home", {{"facts", facts}});
}

void ConsoleServer::AuditPage(Request& r, HttpResponse& res) {
  Json lines = Json::array();
  // Only the 500 lines asked for are shown, and count is the number of lines on the page, not of
  // all lines ever written.
  for (auto& l : store.AuditLog(500))
    lines.push_back({{"at", l.at}, {"who", l.who}, {"action", l.action}, {"subject", l.subject},
                     {"before", l.before}, {"after", l.after}});
  Page(r, res, "audit", "Audit log", "audit", {{"count", lines.size()}, {"lines", lines}});
}

// Lists the organisers and, on a post, invites one. A good invitation returns early with the
// link's page; a bad field or a taken name falls through to the list with status 400, where the
// form is drawn again with what was typed.
void ConsoleServer::Organisers(Request& r, HttpResponse& res) {
  std::string name, role = "helper", nameError, roleError;
  int status = 200;
  if (r.post) {
    name = Field(r.form, "name");
    role = Field(r.form, "role");
    auto clean = CleanLine(name);
    if (!clean || clean->empty() || CodePoints(*clean) > 40)
      nameError = "1 to 40 characters of plain text on one line.";
    auto parsed = ParseRole(role);
    if (!parsed) roleError = "Choose organiser or helper.";
    if (nameError.empty() && roleError.empty()) {
      try {
        const std::string token = store.InviteOrganiser(r.who->name, *clean, *parsed, options.linkHours);
        // The link is the console's own address, as this organiser reached it.
        const std::string link = std::string(IsTls() ? "https://" : "http://") + r.http.Header("Host") + base +
                                 "welcome?t=" + token;
        // Answers the post with a page instead of going through Done, because the link holds the
        // token just made and this is where the organiser gets to copy it.
        return Page(r, res, "organiserLink", "A first-password link for " + *clean, "organisers",
                    {{"name", *clean}, {"role", RoleName(*parsed)}, {"hours", options.linkHours}, {"link", link}});
      } catch (const ConsoleStore::NameTaken& e) {
        nameError = e.what();
      }
    }
    name = clean.value_or(ValidUtf8(name));
    status = 400;
  }
  Json list = Json::array();
  // For each person the list also carries the opposite role, for the button that changes it,
  // whether it is the viewer, and whether they still have to set a first password.
  for (auto& o : store.Organisers())
    list.push_back({{"id", o.id},
                    {"name", o.name},
                    {"role", RoleName(o.role)},
                    {"other", RoleName(o.role == Role::organiser ? Role::helper : Role::organiser)},
                    {"you", o.id == r.who->id},
                    {"waiting", !o.hasPassword}});
  Json fields = Json::array({Input("name", "Name", name, nameError, "How they sign in.", "text", 40)});
  fields[0]["f"]["required"] = true;
  Json c = {{"organisers", list}, {"fields", fields}, {"roleOrganiser", role == "organiser"}};
  if (!roleError.empty()) c["roleError"] = roleError;
  Page(r, res, "organisers", "Organisers", "organisers", c, status);
}

// Changes a role or removes an organiser, each after a confirmation. From here on an empty role
// stands for removal. Naming the role they already have ends early with a notice, so below that
// point a role of helper always means a step down from organiser.
void ConsoleServer::OrganiserAction(Request& r, HttpResponse& res, long long id, const std::string& action) {
  const std::string back = base + "organisers";
  auto o = store.FindOrganiser(id);
  if (!o) return Message(res, 404, "Not found", "No such organiser or helper.", back);
  const bool confirmed = Field(r.form, "confirm") == "1", self = o->id == r.who->id;
  std::optional<Role> role;
  if (action == "role") {
    role = ParseRole(Field(r.form, "role"));
    if (!role) return Message(res, 400, "Not a role", "Choose organiser or helper.", back);
    if (*role == o->role) return Done(r, res, o->name + " is " + RoleName(*role) + " already.", back);
  }
  // True for a removal and for a step down to helper. It decides what the confirmation says and
  // where the browser goes afterwards; a promotion leaves the sessions alone.
  const bool endsSessions = !role || *role == Role::helper;
  if (!confirmed) {
    std::vector<std::string> details;
    if (!role)
      details.push_back("They can no longer sign in; their lines in the audit log stay.");
    else if (*role == Role::helper)
      details.push_back("A helper sees everything and changes only a team's level and a player's lock-out.");
    else
      details.push_back("An organiser changes everything, from their next page on.");
    if (endsSessions) details.push_back(self ? "This is you: your session ends, here and in every other browser."
                                             : "Their open console sessions end at once.");
    if (!role && !o->hasPassword) details.push_back("Their first-password link stops working.");
    if (role)
      return Confirm(r, res, "Change a role", "Make " + o->name + " " + RoleName(*role) + "?", details,
                     "Make them " + RoleName(*role), back, *role == Role::helper,
                     Json::array({{{"name", "role"}, {"value", RoleName(*role)}}}));
    return Confirm(r, res, "Remove an organiser", "Remove " + o->name + " (" + RoleName(o->role) + ")?", details,
                   "Remove " + o->name, back, true);
  }
  // The store may refuse the change, for instance because something changed after the question was
  // asked; its reason is shown with a 409 and nothing else is done.
  try {
    if (role)
      store.SetOrganiserRole(r.who->name, id, *role);
    else
      store.RemoveOrganiser(r.who->name, id);
  } catch (const std::runtime_error& e) {
    return Message(res, 409, "Not changed", e.what(), back);
  }
  // Someone who removed or demoted themselves has no session left to show a flash in. The cookie
  // is cleared and they go to the sign-in page instead of through Done.
  if (self && endsSessions) {
    res.headers.emplace_back("Set-Cookie", Cookie(consoleCookie, "", 0));
    return Redirect(res, base + "signin");
  }
  Done(r, res, role ? o->name + " is " + RoleName(*role) + " now." : o->name + " is removed.", back);
}

// Sets a first password by link, without a session: the token in the link is the only proof, so it
// is checked on both the GET and the post. The template shows the form only while "form" is set,
// which is why a success erases it and sets "signin".
void ConsoleServer::Welcome(Request& r, HttpResponse& res) {
  res.contentType = "text/html; charset=utf-8";
  bool given = false;
  const std::string token = r.post ? Field(r.form, "t") : QueryParam(r.http, "t", &given);
  Json c = {{"title", "Your console password"}, {"token", token}};
  auto who = store.LinkOrganiser(token);
  if (!who) {
    res.status = 410;
    c["message"] = "This link has been used or has expired. Ask an organiser for a new one.";
    res.body = RenderTemplate("welcome", c);
    return;
  }
  c["title"] = "A console password for " + who->name;
  c["form"] = true;
  res.status = 200;
  if (r.post) {
    const std::string password = Field(r.form, "password");
    std::string problem;
    if (password.size() < 10 || password.size() > 256 || !IsValidUtf8(password))
      problem = "The password must be 10 to 256 characters.";
    else if (password != Field(r.form, "again"))
      problem = "The two passwords differ.";
    // The link was good a moment ago, but it may have been used or have expired since.
    // UseOrganiserLink has the last word, and a false with no problem in the form itself is
    // reported as a link that is no longer good.
    if (problem.empty() && store.UseOrganiserLink(token, password)) {
      c.erase("form");
      c["title"] = "Your password is set";
      c["message"] = "Sign in to the console as " + who->name + " (" + RoleName(who->role) + ").";
      c["signin"] = true;
    } else {
      res.status = 400;
      c["problem"] = problem.empty() ? "This link is no longer good." : problem;
    }
  }
  res.body = RenderTemplate("welcome", c);
}

// ---------------------------------------------------------------- the event

// The request limits' form as sent, with why each field was refused.
struct ConsoleServer::LimitsForm {
  std::string values[requestLimitCount];
  std::map<int, std::string> errors;
};

namespace {

// The form's field names by index. The same index picks the member in requestLimitFields and the
// label, explanation and flag in EventPage, so all of these lists must keep one order.
const char* limitIds[requestLimitCount] = {"perAddress", "perSession", "perTeam", "signedPerAddress", "window"};

}  // namespace

// Sets all the limits or none: the fields are checked together, and one bad value sends the whole
// form back through EventPage without touching the limits in force. The "start" button skips the
// fields and returns to the values the service was started with; an empty optional tells the store
// so.
void ConsoleServer::LimitsAction(Request& r, HttpResponse& res) {
  if (!options.limits) return Message(res, 404, "Not found", "There is no such page.", base);
  if (Field(r.form, "start") == "1") {
    store.SetRequestLimits(r.who->name, std::nullopt, options.startLimits, *options.limits);
    return Done(r, res, "The request limits are those the service was started with.", base + "event#limits");
  }
  LimitsForm form;
  RequestLimits next;
  for (int i = 0; i < requestLimitCount; ++i) {
    form.values[i] = Trim(Field(r.form, limitIds[i]));
    const bool window = i == requestWindowField;
    // A window of 0 seconds would make no sense, so it starts at 1, while 0 is a valid limit and
    // turns that count off. For the window "3600" is accepted and "3601" refused. The upper bounds
    // also keep the cast to int below within range.
    const long long least = window ? 1 : 0, most = window ? 3600 : 10000000;
    auto v = ParseInt(form.values[i]);
    if (!v || *v < least || *v > most)
      form.errors[i] = "A whole number from " + std::to_string(least) + " to " + std::to_string(most) + ".";
    else
      next.*requestLimitFields[i] = static_cast<int>(*v);
  }
  if (!form.errors.empty()) return EventPage(r, res, &form);
  store.SetRequestLimits(r.who->name, next, options.startLimits, *options.limits);
  Done(r, res, "The request limits are in force from the next request.", base + "event#limits");
}

// Shows the event's settings and saves them on a post. LimitsAction calls it too, with its refused
// form; that request is also a post, so without the test on limitsForm the limits would be read as
// event settings and every event field would be reported as wrong.
void ConsoleServer::EventPage(Request& r, HttpResponse& res, const LimitsForm* limitsForm) {
  EventSettings e = store.Event();
  std::map<std::string, std::string> errors;
  std::string clockMode = e.clock.empty() ? "real" : "set";
  bool trialOn = store.store.TrialPlay();
  if (r.post && !limitsForm) {
    // The two readers below return the cleaned value, or record an error under the field's id and
    // give back the text as typed. The form can then be drawn again with the organiser's own words
    // next to the error.
    auto line = [&](const char* id, size_t max, bool required) {
      auto v = CleanLine(Field(r.form, id));
      if (!v || CodePoints(*v) > max || (required && v->empty())) {
        errors[id] = std::string(required ? "1" : "0") + " to " + std::to_string(max) +
                     " characters of plain text on one line.";
        return Field(r.form, id);
      }
      return *v;
    };
    auto time = [&](const char* id) {
      const std::string v = Trim(Field(r.form, id));
      auto t = ParseEventTime(v);
      if (!t) {
        errors[id] = "A time like 2022-12-18 12:30:00.";
        return v;
      }
      return FormatEventTime(*t);
    };
    EventSettings n;
    n.name = line("name", 60, true);
    n.regStart = time("regStart");
    n.regEnd = time("regEnd");
    n.start = time("start");
    n.end = time("end");
    n.contact = line("contact", 120, false);
    n.maxTeams = Trim(Field(r.form, "maxTeams"));
    // Empty text means no limit and is stored as empty. A number is written back in the form it
    // was read, so the store holds plain digits.
    if (auto m = ParseInt(n.maxTeams); !n.maxTeams.empty() && (!m || *m < 1 || *m > 100000))
      errors["maxTeams"] = "A whole number from 1 to 100000, or empty for no limit.";
    else if (m)
      n.maxTeams = std::to_string(*m);
    // Compares times as text. Both have passed through FormatEventTime, whose form, like
    // 2022-12-18 12:30:00, sorts in time order. If either field failed it holds raw input, so the
    // comparison is skipped and only the first error is shown.
    if (!errors.count("regStart") && !errors.count("regEnd") && n.regStart >= n.regEnd)
      errors["regEnd"] = "The registration must end after it starts.";
    if (!errors.count("start") && !errors.count("end") && n.start >= n.end)
      errors["end"] = "The event must end after it starts.";
    clockMode = Field(r.form, "clockMode");
    if (clockMode == "set") {
      auto t = ParseEventTime(Trim(Field(r.form, "clock")));
      if (!t)
        errors["clock"] = "A time like 2022-12-18 12:30:00, or choose real time.";
      else
        n.clock = FormatEventTime(*t);
    } else if (clockMode != "real") {
      errors["clock"] = "Choose real time or a start time.";
    }
    const std::string trial = Field(r.form, "trialPlay");
    if (trial != "on" && trial != "off") errors["trialPlay"] = "Choose on or off.";
    if (errors.empty()) {
      store.SetEvent(r.who->name, n);
      // Trial play lives outside EventSettings and is written, and noted in the audit log, only
      // when it really changes; saving the form twice adds one line, not two. Turning it on also
      // sees to it that the practice riddles are there.
      if ((trial == "on") != trialOn) {
        store.store.SetTrialPlay(trial == "on");
        if (trial == "on") store.store.EnsurePracticeRiddles();
        store.Audit(r.who->name, "event trial play set", "event", trialOn ? "on" : "off", trial);
      }
      return Done(r, res, "The event is saved.", base + "event");
    }
    // An empty clock means real time, so a start time that could not be read is put back as typed.
    // Otherwise the form would show an empty field beside the error.
    if (n.clock.empty() && clockMode == "set") n.clock = Field(r.form, "clock");
    e = n;
    if (trial == "on" || trial == "off") trialOn = trial == "on";
  }
  auto err = [&](const char* id) { return errors.count(id) ? errors[id] : std::string(); };
  Json fields = Json::array();
  fields.push_back(Input("name", "Name", e.name, err("name"), "Shown on the leaderboard and the live page.", "text", 60));
  fields.push_back(Input("regStart", "Registration opens", e.regStart, err("regStart"),
                         "Teams register and captains change players only after this time.", "text", 19));
  fields.push_back(Input("regEnd", "Registration closes", e.regEnd, err("regEnd"),
                         "After this time no team registers and no roster changes.", "text", 19));
  fields.push_back(Input("start", "Event starts", e.start, err("start"),
                         "Captains enter the hunt and report levels only after this time.", "text", 19));
  fields.push_back(Input("end", "Event ends", e.end, err("end"),
                         "Level reports are refused from this time; sessions last until it.", "text", 19));
  fields.push_back(Input("contact", "Contact on the reset page", e.contact, err("contact"),
                         "Whom a player who forgot their password is told to ask.", "text", 120));
  fields.push_back(Input("maxTeams", "Team limit", e.maxTeams, err("maxTeams"),
                         "Registration refuses new teams once this many are registered (trial teams aside; "
                         "organisers' imports are not held). Empty: no limit.",
                         "text", 6));
  Json c = {{"fields", fields},
            {"clockReal", clockMode != "set"},
            {"clockValue", e.clock},
            {"clockText", e.clock.empty() ? "real time" : "starts at " + e.clock},
            {"clockNow", FormatEventTime(clock.EventNow())},
            {"fixed", Json::array()}};
  if (errors.count("clock")) c["clockError"] = errors["clock"];
  c["trialOn"] = trialOn;
  if (errors.count("trialPlay")) c["trialError"] = errors["trialPlay"];
  for (auto& f : options.facts) c["fixed"].push_back({{"label", f.label}, {"value", f.value}, {"what", f.what}});
  // The limits are shown only when the service gave the console access to them. After a refused
  // form the typed values appear; otherwise the ones in force now. Each hint also names the
  // starting value, which is what the reset returns to.
  if (options.limits) {
    const RequestLimits now = options.limits->Get(), start = options.startLimits;
    static const char* labels[requestLimitCount] = {"Requests per address", "Requests per session",
                                                    "Requests per team", "Signed-in requests per address",
                                                    "Window (seconds)"};
    static const char* whats[requestLimitCount] = {
        "Requests one address may make to one endpoint in the window without a session (sign-in, registration, "
        "the time, the build check). 0: every request limit off.",
        "Requests one signed-in phone may make to one endpoint in the window. 0: none.",
        "All the signed-in requests of one team's phones together, every endpoint. 0: none.",
        "All the signed-in requests of one address together (a room of phones behind one address). 0: none.",
        "How long the counts above run before they start again: 1 to 3600 seconds."};
    static const char* flags[requestLimitCount] = {"--rate-limit", "--session-rate-limit", "--team-rate-limit",
                                                   "--signed-rate-limit", "--rate-window"};
    Json limitFields = Json::array();
    for (int i = 0; i < requestLimitCount; ++i) {
      const std::string value = limitsForm ? limitsForm->values[i] : std::to_string(now.*requestLimitFields[i]);
      const std::string error = limitsForm && limitsForm->errors.count(i) ? limitsForm->errors.at(i) : "";
      limitFields.push_back(Input(limitIds[i], labels[i], value, error,
                             std::string(whats[i]) + " Started with " + std::to_string(start.*requestLimitFields[i]) +
                                 " (" + flags[i] + ").",
                             "text", 8));
      limitFields.back()["f"]["inputmode"] = "numeric";
    }
    c["limits"] = {{"limitFields", limitFields}, {"kept", store.RequestLimitsKept()}};
  }
  const auto reveal = store.LeaderboardReveal();
  c["announcement"] = store.store.Setting(HuntStore::announcementSetting).value_or("");
  c["reveal"] = {{"live", reveal.mode == "live"}, {"frozen", reveal.mode == "frozen"},
                 {"hidden", reveal.mode == "hidden"}, {"at", reveal.at}, {"freezeAt", reveal.freezeAt}};
  Page(r, res, "event", "The event", "event", c, errors.empty() && !limitsForm ? 200 : 400);
}

namespace {
// Only the value "1" switches a filter on; a missing parameter or any other value leaves it off.
BoardFilter FilterOf(const HttpRequest& req) {
  bool found = false;
  return {QueryParam(req, "trial", &found) == "1", QueryParam(req, "flagged", &found) == "1"};
}
}  // namespace

void ConsoleServer::BoardPage(Request& r, HttpResponse& res) {
  // Every viewer shares one board, built after a change. Its script takes each new board as it
  // is pushed (board/events), or asks every 2 s (board/rows); without scripts the page reloads.
  constexpr int pollSeconds = 2;
  // Held through the shared pointer for the whole method, so the rows, the build number and the
  // time all come from one board even if a newer one is built meanwhile.
  const auto board = liveBoard.Current();
  const BoardFilter filter = FilterOf(r.http);
  std::string rows = LiveBoard::Rows(*board, filter);
  Json levels = Json::array();
  for (int l = 1; l <= HuntStore::lastLevel; ++l) levels.push_back(l);
  // The order inside the braces matters: "count" looks at rows before "rows" moves the string
  // away. A braced list is evaluated from left to right, so swapping the two entries would make
  // every board look empty.
  Page(r, res, "board", "Live board", "board",
       {{"builtAt", board->builtAt}, {"build", board->build}, {"withTrial", filter.trial},
        {"onlyFlagged", filter.flagged}, {"levels", levels}, {"count", !rows.empty()}, {"rows", std::move(rows)},
        {"refresh", pollSeconds}, {"script", base + "board.js"}});
}

// The same filter and the same rows in two forms: one JSON answer for a page that asks, or a
// stream that stays open. The JSON is made once per board and filter, and only copied here.
void ConsoleServer::BoardData(Request& r, HttpResponse& res, bool stream) {
  const BoardFilter filter = FilterOf(r.http);
  if (!stream) {
    res.contentType = "application/json; charset=utf-8";
    res.body = *liveBoard.Current()->Data(filter);
    return;
  }
  res.contentType = "text/event-stream; charset=utf-8";
  res.Set("X-Accel-Buffering", "no");  // a proxy in front passes each event on at once
  // Runs once the stream is open, when the Request may be gone, so it copies the filter and the
  // owner's hash instead of capturing r. The owner is what lets a sign-out end this stream through
  // EndOwner.
  res.stream = [this, filter, owner = r.owner](std::shared_ptr<ReplyStream> s) {
    boardFeed.Add(std::move(s), filter, owner);
  };
}

void ConsoleServer::ReviewPage(Request& r, HttpResponse& res) {
  // Each team once, in the order its first doubtful report came; marked teams with none after.
  const long long under = store.SuspiciousUnder();
  std::map<std::string, long long> ids;
  // Doubtful reports carry the team's name and not its id, so they are joined by name. A report
  // whose team is no longer listed is passed over.
  for (auto& t : store.Teams("")) ids[t.name] = t.id;
  std::vector<long long> order;
  std::map<long long, Json> reports;
  for (auto& s : store.store.SuspiciousSolves(under)) {
    auto id = ids.find(s.team);
    if (id == ids.end()) continue;
    // The test must come before the push_back, which creates the team's entry. It puts a team into
    // order only at its first report: reports of A, B and A again give the order A, B, with two
    // reports under A.
    if (!reports.count(id->second)) order.push_back(id->second);
    reports[id->second].push_back({{"level", s.level},
                                   {"at", s.at},
                                   {"took", SpanText(s.seconds)},
                                   {"fast", s.seconds < under}});
  }
  // Adds the marked teams that have no doubtful report, with an empty list. Those that have one
  // are in the order already and would otherwise appear twice.
  const auto marked = store.MarkedTeams();
  for (long long id : marked)
    if (!reports.count(id)) order.push_back(id), reports[id] = Json::array();
  Json teams = Json::array();
  for (long long id : order) {
    auto d = store.Team(id);
    if (!d) continue;
    Json history = Json::array();
    for (auto& [level, at] : d->levels) history.push_back({{"level", level}, {"at", at}});
    teams.push_back({{"id", id},
                     {"name", d->team.name},
                     {"marked", std::find(marked.begin(), marked.end(), id) != marked.end()},
                     {"level", d->team.level},
                     {"reports", reports[id]},
                     {"hasReports", !reports[id].empty()},
                     {"history", history}});
  }
  Json field = Input("under", "Too fast: under (seconds)", std::to_string(under), "",
                     "A report this soon after the team's level before (level 3: after the event's start).", "number");
  field["f"]["min"] = 0;
  Page(r, res, "review", "What looks wrong", "review",
       {{"under", under}, {"teams", teams}, {"fields", Json::array({field})}});
}

// Loads the data once and draws all three pictures from it, so they agree with each other and with
// the counts on the page.
void ConsoleServer::ResultsPage(Request& r, HttpResponse& res) {
  // The pictures are drawn by the console (its own escaped SVG) and put in as they are.
  const ResultsData d = LoadResults(store);
  Page(r, res, "results", "Results", "results",
       {{"teams", d.teams},
        {"finished", d.finishes.size()},
        {"playing", StillPlayingSvg(d)},
        {"levels", LevelTimesSvg(d)},
        {"finish", FinishOrderSvg(d)}});
}

// The threshold is shared by all organisers, not kept per viewer. A whole day is the most it may
// be: 86400 s.
void ConsoleServer::ReviewUnder(Request& r, HttpResponse& res) {
  auto seconds = ParseInt(Trim(Field(r.form, "under")));
  if (!seconds || *seconds < 0 || *seconds > 24 * 3600)
    return Message(res, 400, "Not a time", "A whole number of seconds from 0 to 86400.", base + "review");
  store.SetSuspiciousUnder(r.who->name, *seconds);
  Done(r, res, "Reports under " + std::to_string(*seconds) + " s look too fast.", base + "review");
}

// Sets or clears the mark to the state the form names instead of flipping it, so a form sent twice
// does no harm. The form only chooses between two fixed return pages and never supplies an
// address.
void ConsoleServer::MarkAction(Request& r, HttpResponse& res, long long id) {
  auto d = store.Team(id);
  if (!d) return Message(res, 404, "Not found", "No such team.", base + "teams");
  const bool mark = Field(r.form, "marked") == "1";
  store.MarkTeam(r.who->name, id, mark);
  Done(r, res,
       d->team.name + (mark ? " is marked: its reports are on the list of what looks wrong." : " is no longer marked."),
       Field(r.form, "back") == "team" ? base + "teams/" + std::to_string(id) : base + "review");
}

// An empty text is valid and takes the message away; only text that is not one plain line, or has
// more than 200 code points, is refused. AnnounceAction follows the same rule for all teams.
void ConsoleServer::TeamMessageAction(Request& r, HttpResponse& res, long long id) {
  auto d = store.Team(id);
  if (!d) return Message(res, 404, "Not found", "No such team.", base + "teams");
  const std::string back = base + "teams/" + std::to_string(id);
  auto text = CleanLine(Field(r.form, "message"));
  if (!text || CodePoints(*text) > 200)
    return Message(res, 400, "Not a message", "Up to 200 characters of plain text on one line.", back);
  store.SetTeamMessage(r.who->name, id, *text);
  Done(r, res, text->empty() ? "No message for " + d->team.name + "." : "The message is on " + d->team.name + "'s leaderboard.",
       back);
}

void ConsoleServer::AnnounceAction(Request& r, HttpResponse& res) {
  auto text = CleanLine(Field(r.form, "announcement"));
  if (!text || CodePoints(*text) > 200)
    return Message(res, 400, "Not an announcement", "Up to 200 characters of plain text on one line.", base + "event");
  store.SetAnnouncement(r.who->name, *text);
  Done(r, res, text->empty() ? "No announcement on the leaderboard." : "The announcement is on the leaderboard.",
       base + "event");
}

void ConsoleServer::RevealAction(Request& r, HttpResponse& res) {
  const std::string mode = Field(r.form, "mode");
  // The confirmation's title, question and explanation for each mode. It is also the list of
  // permitted modes: what is not a key here is refused and never reaches the store. The title
  // doubles as the button's label.
  static const std::map<std::string, std::array<std::string, 3>> asks = {
      {"frozen",
       {"Freeze the leaderboard", "Freeze the public leaderboard now?",
        "Players keep seeing the standings of this moment, with a note, while the teams play on."}},
      {"hidden",
       {"Hide the leaderboard", "Hide the public leaderboard?",
        "Players see no standings, only a note, until it is shown again."}},
      {"live",
       {"Show the live leaderboard", "Show the live standings on the public leaderboard?",
        "Every report since the freeze appears at once: the reveal."}}};
  auto ask = asks.find(mode);
  if (ask == asks.end()) return Message(res, 400, "Not a choice", "Choose freeze, hide or live.", base + "event");
  // Only going live is shown as an ordinary step; freezing and hiding take something away from the
  // players and are marked as dangerous.
  if (Field(r.form, "confirm") != "1")
    return Confirm(r, res, ask->second[0], ask->second[1], {ask->second[2]}, ask->second[0], base + "event",
                   mode != "live", Json::array({{{"name", "mode"}, {"value", mode}}}));
  store.SetLeaderboardReveal(r.who->name, mode);
  Done(r, res,
       mode == "live" ? "The leaderboard shows the live standings."
                      : std::string("The leaderboard is ") + mode + ".",
       base + "event");
}

// Sets a freeze ahead or, with "cancel", clears it by storing an empty time. The checks run before
// anything is written, so a refused time leaves an earlier one in place.
void ConsoleServer::FreezeAtAction(Request& r, HttpResponse& res) {
  if (Field(r.form, "cancel") == "1") {
    store.SetScheduledFreeze(r.who->name, "");
    return Done(r, res, "No freeze is set ahead.", base + "event");
  }
  std::string text = Trim(Field(r.form, "freezeAt"));
  // "2022-12-18 16:00" has 16 characters and becomes "2022-12-18 16:00:00", the form
  // ParseEventTime is given elsewhere. Text of any other length goes to the parser as it is.
  if (text.size() == 16) text += ":00";  // a time to the minute
  const auto at = ParseEventTime(text);
  if (!at) return Message(res, 400, "Not a time", "A time like 2022-12-18 16:00, by the event's clock.", base + "event");
  // The event's clock, real or set: the one the freeze falls by.
  if (*at <= clock.EventNow())
    return Message(res, 400, "Not ahead",
                   "That time has passed by the event's clock (" + FormatEventTime(clock.EventNow()) +
                       "): freeze it now instead.",
                   base + "event");
  store.SetScheduledFreeze(r.who->name, FormatEventTime(*at));
  Done(r, res, "The leaderboard freezes at " + FormatEventTime(*at) + ".", base + "event");
}

// ---------------------------------------------------------------- riddles and the sheet

void ConsoleServer::Riddles(Request& r, HttpResponse& res) {
  std::map<std::string, std::string> errors;
  std::string question, hint, answer;
  int level = 4;
  if (r.post) {
    auto lv = ParseInt(Field(r.form, "level"));
    if (!lv || *lv < HuntStore::firstServedLevel || *lv > HuntStore::lastLevel)
      errors["level"] = "A level from 4 to 10.";
    else
      level = static_cast<int>(*lv);
    question = Field(r.form, "question");
    auto q = CleanLine(question);
    if (!q || q->empty() || CodePoints(*q) > 300)
      errors["question"] = "1 to 300 characters of plain text.";
    else
      question = *q;
    hint = Field(r.form, "hint");
    auto h = CleanLine(hint);
    if (!h || CodePoints(*h) > 80)
      errors["hint"] = "Up to 80 characters of plain text.";
    else
      hint = *h;
    answer = Trim(Field(r.form, "answer"));
    bool generated = answer.empty();
    // An empty field asks for a generated code, and the flag remembers that. The code then passes
    // the same checks as a typed one, which is put into capitals first: "ab12" becomes "AB12".
    if (generated) answer = GenerateAnswer();
    for (char& ch : answer) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (answer.size() < 4 || answer.size() > 16 ||
        answer.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::string::npos)
      errors["answer"] = "4 to 16 letters A to Z or digits, or empty for a generated code.";
    std::optional<Pixels> picture;
    if (const std::string bytes = Field(r.form, "picture"); !bytes.empty()) {
      UploadCheck check = DecodeUpload(bytes);
      if (!check.pixels)
        errors["picture"] = check.problem;
      else
        picture = std::move(check.pixels);
    }
    if (errors.empty()) {
      Draft d;
      d.owner = r.owner;
      d.level = level;
      d.question = question;
      d.hint = hint;
      d.answer = answer;
      d.generated = generated;
      // The card is drawn now and its bytes are kept in the draft, so the picture the organiser
      // looks at in the preview is byte for byte the one that is saved. Without an upload the
      // renderer gets a null picture.
      d.card = RenderRiddlePicture(level, question, picture ? &*picture : nullptr);
      const std::string id = KeepDraft(std::move(d));
      Json c = {{"draft", id},   {"level", level},         {"question", question},
                {"answer", answer}, {"generated", generated}};
      if (!hint.empty()) c["hint"] = hint;
      return Page(r, res, "riddlePreview", "Check the riddle", "riddles", c);
    }
    // Reached only when another field was wrong. The generated code is dropped, so the field comes
    // back empty and the next attempt makes a new one instead of treating this one as typed.
    if (generated) answer.clear();
  }
  Json levels = Json::array();
  const auto all = store.store.Riddles();
  // Every level from the first served to the last gets a group, including those with no riddle
  // yet, so gaps in the hunt can be seen.
  for (int l = HuntStore::firstServedLevel; l <= HuntStore::lastLevel; ++l) {
    Json list = Json::array();
    for (auto& rd : all)
      if (rd.level == l) {
        Json item = {{"id", rd.id},
                     {"question", rd.question},
                     {"answer", rd.answer},
                     {"qr", rd.qrData},
                     {"check", CheckDigit(rd.qrData)}};
        if (auto h = store.Hint(rd.id); h && !h->empty()) item["hint"] = *h;
        list.push_back(item);
      }
    levels.push_back({{"level", l}, {"riddles", list}});
  }
  Json choices = Json::array();
  for (int l = HuntStore::firstServedLevel; l <= HuntStore::lastLevel; ++l)
    choices.push_back({{"n", l}, {"selected", l == level}});
  auto err = [&](const char* id) { return errors.count(id) ? errors[id] : std::string(); };
  Json fields = Json::array();
  Json q = Input("question", "Question", question, err("question"), "Printed on the card the phone shows.", "text", 300);
  q["f"]["area"] = true;
  q["f"]["rows"] = 3;
  q["f"]["required"] = true;
  fields.push_back(q);
  fields.push_back(Input("hint", "Hint line on the sheet", hint, err("hint"),
                         "Where the code hangs, for the helpers (not shown to teams).", "text", 80));
  fields.push_back(Input("answer", "Answer code", answer, err("answer"),
                         "Leave empty for a generated code; shown once more before saving.", "text", 16));
  Json pic = Input("picture", "Picture (PNG or JPEG, up to 3 MB)", "", err("picture"),
                   "Drawn above the question on the card; without one the card shows the level.", "file");
  pic["f"]["accept"] = "image/png,image/jpeg";
  fields.push_back(pic);
  Json c = {{"levels", levels}, {"levelChoices", choices}, {"fields", fields}};
  if (errors.count("level")) c["levelError"] = errors["level"];
  Page(r, res, "riddles", "Riddles", "riddles", c, errors.empty() ? 200 : 400);
}

// Takes the draft, so a form sent twice gets "Gone" the second time instead of adding the riddle
// twice. The text, code and card come from the draft alone; the form supplies only its id, so
// nothing can differ from what was checked.
void ConsoleServer::RiddleSave(Request& r, HttpResponse& res) {
  auto d = FindDraft(Field(r.form, "draft"), r.owner, true);
  if (!d) return Message(res, 410, "Gone", "This preview has expired; add the riddle again.", base + "riddles");
  const long long id = store.store.AddRiddle(d->level, d->question, d->answer, d->card);
  if (!d->hint.empty()) store.SetHint(id, d->hint);
  store.Audit(r.who->name, "riddle added", "riddle " + std::to_string(id), "",
              "level " + std::to_string(d->level) + ", code " + d->answer + ": " + d->question);
  Done(r, res, "Riddle " + std::to_string(id) + " saved for level " + std::to_string(d->level) + ".",
       base + "riddles");
}

// Looks the riddle up on both the question and the confirmed post, so one removed in the meantime
// gives a 404 instead of a second removal.
void ConsoleServer::RiddleRemove(Request& r, HttpResponse& res, long long id) {
  std::optional<RiddleInfo> riddle;
  for (auto& rd : store.store.Riddles())
    if (rd.id == id) riddle = rd;
  if (!riddle) return Message(res, 404, "Not found", "No such riddle.", base + "riddles");
  if (Field(r.form, "confirm") != "1")
    return Confirm(r, res, "Remove a riddle", "Remove riddle " + std::to_string(id) + " of level " +
                                                  std::to_string(riddle->level) + "?",
                   {riddle->question, "Its printed QR code stops working."}, "Remove the riddle", base + "riddles",
                   true);
  store.RemoveRiddle(r.who->name, id);
  Done(r, res, "Riddle " + std::to_string(id) + " removed.", base + "riddles");
}

// Serves three forms of the same entries, told apart by the path: "sheet" is the page, "sheet.pdf"
// the printable file and "sheet/12.png" one riddle's picture. All are built from the riddles as
// they are now, so they follow each change.
void ConsoleServer::Sheet(Request& r, HttpResponse& res, const std::string& what) {
  const std::string eventName = store.Event().name;
  std::vector<SheetEntry> entries;
  for (auto& rd : store.store.Riddles())
    entries.push_back({rd.level, rd.id, rd.qrData, rd.answer, store.Hint(rd.id).value_or(""), eventName});
  if (what == "sheet.pdf") {
    if (entries.empty()) return Message(res, 404, "No riddles", "There are no riddles to print yet.", base + "riddles");
    auto pdf = SheetPdf(entries);
    res.contentType = "application/pdf";
    res.Set("Content-Disposition", "inline; filename=\"riddle-sheet.pdf\"");
    res.body.assign(pdf.begin(), pdf.end());
    return;
  }
  if (what != "sheet") {
    // Cuts "sheet/" (6) in front and ".png" (4) behind: "sheet/12.png" has 12 characters, so 2 are
    // left, "12". Route lets only paths longer than 10 through, which keeps the subtraction from
    // wrapping around.
    auto id = PathId(what.substr(6, what.size() - 10));
    for (auto& e : entries)
      if (id && e.riddleId == *id) {
        auto png = SheetPng(e);
        res.contentType = "image/png";
        res.body.assign(png.begin(), png.end());
        return;
      }
    return Message(res, 404, "Not found", "No such riddle.", base + "sheet");
  }
  Json list = Json::array();
  for (auto& e : entries)
    list.push_back({{"level", e.level}, {"id", e.riddleId}, {"qr", e.payload}, {"check", CheckDigit(e.payload)},
                    {"hint", e.hint}});
  Page(r, res, "sheet", "Printed sheet", "sheet", {{"riddles", list}});
}

// ---------------------------------------------------------------- teams and players

void ConsoleServer::Teams(Request& r, HttpResponse& res) {
  bool found = false;
  std::string q = QueryParam(r.http, "q", &found);
  // A search that is not valid UTF-8 or is over 200 bytes is treated as no search, and the page
  // then lists all teams instead of failing.
  if (!IsValidUtf8(q) || q.size() > 200) q.clear();
  Json list = Json::array();
  for (auto& t : store.Teams(q))
    list.push_back({{"id", t.id},           {"name", t.name},           {"captain", t.captain},
                    {"players", t.players}, {"level", t.level},         {"lastReport", t.lastReport},
                    {"trial", t.trial}});
  Page(r, res, "teams", "Teams", "teams", {{"q", q}, {"count", list.size()}, {"teams", list}});
}

// Also serves as the error page for a level that was refused: with levelError set, the field shows
// what was typed instead of the team's level, and the status is 400.
void ConsoleServer::TeamPage(Request& r, HttpResponse& res, long long id, const std::string& levelError) {
  auto d = store.Team(id);
  if (!d) return Message(res, 404, "Not found", "No such team.", base + "teams");
  Json members = Json::array();
  for (auto& m : d->members)
    members.push_back({{"id", m.playerId},
                       {"slot", m.slot},
                       {"captain", m.slot == 1},
                       {"invited", m.invited},
                       {"name", m.name},
                       {"phone", m.phone},
                       {"password", m.hasPassword ? "set" : "none yet"},
                       {"signedIn", m.signedIn ? "yes" : "no"},
                       {"sessions", m.sessions},
                       {"lastLogin", m.lastLogin}});
  Json levels = Json::array();
  for (auto& [l, at] : d->levels) levels.push_back({{"level", l}, {"at", at}});
  Json lines = Json::array();
  // The last lines of the audit log picked by the team's name, 100 at most, so the page shows who
  // changed what for this team.
  for (auto& l : store.AuditLog(100, d->team.name))
    lines.push_back({{"at", l.at}, {"who", l.who}, {"action", l.action}, {"subject", l.subject},
                     {"before", l.before}, {"after", l.after}});
  Json levelField = Input("level", "Level (1 to 11; 11: finished)",
                          levelError.empty() ? std::to_string(d->team.level) : Field(r.form, "level"), levelError, "",
                          "number", 0);
  levelField["f"]["min"] = 1;
  levelField["f"]["maxn"] = 11;
  Json c = {{"id", id},
            {"level", d->team.level},
            {"lastReport", d->team.lastReport.empty() ? "none" : d->team.lastReport},
            {"kind", d->team.trial ? "trial team (off the leaderboard)" : "team"},
            {"members", members},
            {"hasInvited", std::any_of(d->members.begin(), d->members.end(), [](auto& m) { return m.invited; })},
            {"levels", levels},
            {"hasLevels", !levels.empty()},
            {"message", store.TeamMessage(id)},
            {"marked", [&] {
               auto m = store.MarkedTeams();
               return std::find(m.begin(), m.end(), id) != m.end();
             }()},
            {"fields", Json::array({levelField})},
            {"lines", lines}};
  Page(r, res, "team", d->team.name, "teams", c, levelError.empty() ? 200 : 400);
}

// Sets a team's level or removes the team; Route lets no other action in. Each needs a confirmed
// second post.
void ConsoleServer::TeamAction(Request& r, HttpResponse& res, long long id, const std::string& action) {
  auto d = store.Team(id);
  if (!d) return Message(res, 404, "Not found", "No such team.", base + "teams");
  const std::string back = base + "teams/" + std::to_string(id);
  const bool confirmed = Field(r.form, "confirm") == "1";
  if (action == "level") {
    auto level = ParseInt(Trim(Field(r.form, "level")));
    // One above the last level, 11, stands for a team that has finished. The level comes back
    // through a hidden field, so this check runs again on the confirmed post.
    if (!level || *level < 1 || *level > HuntStore::lastLevel + 1)
      return TeamPage(r, res, id, "A whole number from 1 to 11 (11: finished).");
    if (!confirmed)
      return Confirm(r, res, "Set a level",
                     "Set " + d->team.name + " from level " + std::to_string(d->team.level) + " to level " +
                         std::to_string(*level) + "?",
                     {"The team's phones show the new level on their map."}, "Set the level", back, false,
                     Json::array({{{"name", "level"}, {"value", std::to_string(*level)}}}));
    store.SetLevel(r.who->name, id, static_cast<int>(*level));
    return Done(r, res, d->team.name + " is at level " + std::to_string(*level) + ".", back);
  }
  // The members are listed in the question itself, so the organiser sees who loses their team
  // before agreeing.
  std::vector<std::string> roster;
  for (auto& m : d->members)
    roster.push_back(std::to_string(m.slot) + ": " + m.name + " " + m.phone + (m.invited ? " (invited)" : ""));
  if (!confirmed)
    return Confirm(r, res, "Remove a team", "Remove " + d->team.name + " and its level history?", roster,
                   "Remove the team", back, true);
  store.RemoveTeam(r.who->name, id);
  Done(r, res, d->team.name + " removed; its players may join or register another team.", base + "teams");
}

// Clears a lock-out, makes a password link or releases a player from the team. The first two also
// work for a player in no team, so the test for a team comes after them.
void ConsoleServer::PlayerAction(Request& r, HttpResponse& res, long long id, const std::string& action) {
  auto p = store.Player(id);
  if (!p) return Message(res, 404, "Not found", "No such player.", base + "teams");
  const bool confirmed = Field(r.form, "confirm") == "1";
  std::string back = base + "teams";
  // The player's record names the team but has no id for it, so the way back is found by name. A
  // player in no team leads back to the list of teams.
  for (auto& t : store.Teams(""))
    if (t.name == p->team) back = base + "teams/" + std::to_string(t.id);
  if (action == "lockout") {
    if (!confirmed)
      return Confirm(r, res, "Clear a lock-out",
                     "Let " + p->name + " (" + p->phone + ") try their password again at once?",
                     {store.store.LoginLockedOut(p->phone) ? "They are locked out now." : "They are not locked out now."},
                     "Clear the lock-out", back, false);
    const bool was = store.ClearLockout(r.who->name, id);
    return Done(r, res, was ? p->name + " may sign in again." : p->name + " was not locked out.", back);
  }
  if (action == "link") {
    if (!confirmed)
      return Confirm(r, res, "A password link",
                     "Make a one-time link for " + p->name + " (" + p->phone + ") to set a new password?",
                     {"Their present password keeps working until the link is used; then their phones are signed out."},
                     "Make the link", back, false);
    const std::string token = store.PasswordLink(r.who->name, id, options.linkHours);
    // Shown as a page and not through Done, since the link with its token must be on screen to be
    // copied. It starts with linkOrigin, not the console's address, because the player opens it.
    return Page(r, res, "link", "Password link for " + p->name, "teams",
                {{"name", p->name},
                 {"phone", p->phone},
                 {"hours", options.linkHours},
                 {"link", options.linkOrigin + passwordLinkPath + "?t=" + token},
                 {"back", back}});
  }
  if (p->team.empty()) return Message(res, 409, "In no team", p->name + " is in no team.", back);
  if (!confirmed)
    return Confirm(r, res, "Release a player", "Take " + p->name + " (" + p->phone + ") out of " + p->team + "?",
                   {p->slot == 1 ? "They are its captain: the team is removed with them."
                                 : "Their slot stays empty; they may join or register another team."},
                   "Release the player", back, true);
  // p was read before the release, so its slot still tells whether this was the captain. In that
  // case the team's page is gone with the team, and the browser goes to the list.
  const std::string done = store.ReleasePlayer(r.who->name, id);
  Done(r, res, done, p->slot == 1 ? base + "teams" : back);
}

// Checks lines of teams and writes nothing. When every line is right, the teams as read are kept
// in a draft for ImportSave; one bad line refuses them all, with each row and its problem shown. A
// chosen file wins over typed lines.
void ConsoleServer::Import(Request& r, HttpResponse& res) {
  std::string text = Field(r.form, "csvfile");
  if (text.empty()) text = Field(r.form, "lines");
  Json c = {{"fields", Json::array()}};
  int status = 200;
  if (r.post) {
    ImportPlan plan = PlanImport(text, store);
    Json rows = Json::array();
    // The rows may hold any bytes from an uploaded file, so each text goes through ValidUtf8
    // before it is put on the page.
    for (auto& row : plan.rows)
      rows.push_back({{"line", row.line},   {"team", ValidUtf8(row.team)},   {"name", ValidUtf8(row.name)},
                      {"phone", ValidUtf8(row.phone)}, {"email", ValidUtf8(row.email)}, {"error", row.problem}});
    c["checked"] = true;
    c["rows"] = rows;
    c["ok"] = plan.Ok();
    c["teams"] = plan.teams.size();
    c["players"] = plan.players;
    if (!plan.problem.empty())
      c["problem"] = plan.problem;
    c["summary"] = plan.Ok() ? "Every line is right: nothing is written until you import."
                             : std::to_string(plan.bad) + " of " + std::to_string(plan.rows.size()) +
                                   " lines have a problem: nothing is imported.";
    if (plan.Ok()) {
      Draft d;
      d.owner = r.owner;
      d.teams = plan.teams;
      c["draft"] = KeepDraft(std::move(d));
    } else {
      status = 400;
    }
  }
  Json area = Input("lines", "Lines", r.post ? ValidUtf8(Field(r.form, "lines")) : "", "", "Or choose a file below.");
  area["f"]["area"] = true;
  area["f"]["rows"] = 6;
  Json file = Input("csvfile", "CSV file (UTF-8)", "", "", "", "file");
  file["f"]["accept"] = ".csv,text/csv";
  c["fields"] = Json::array({area, file});
  Page(r, res, "import", "Import teams", "import", c, status);
}

// Writes the teams of a checked draft. The draft is used up even when the store refuses the
// import, so the lines must then be checked again, against the teams as they are by that time.
void ConsoleServer::ImportSave(Request& r, HttpResponse& res) {
  auto d = FindDraft(Field(r.form, "draft"), r.owner, true);
  if (!d || d->teams.empty())
    return Message(res, 410, "Gone", "This check has expired; check the lines again.", base + "import");
  try {
    store.Import(r.who->name, d->teams);
  } catch (const std::runtime_error& e) {
    return Message(res, 409, "Nothing imported", std::string(e.what()) + " Nothing was written.", base + "import");
  }
  size_t players = 0;
  for (auto& t : d->teams) players += t.players.size();
  Done(r, res, "Imported " + std::to_string(d->teams.size()) + " teams and " + std::to_string(players) + " players.",
       base + "teams");
}

// Serves the page where a player sets a new password with a link from PlayerAction. False means
// the request is not for this page and res is untouched, so the caller can go on; true means res
// holds the answer. It does not pass through ConsoleServer::Handle and so sets its own headers.
// The link's token takes the place of a session.
bool ServePasswordLink(ConsoleStore& store, const HttpRequest& req, HttpResponse& res) {
  if (req.path != passwordLinkPath || (req.method != "GET" && req.method != "HEAD" && req.method != "POST"))
    return false;
  res.Set("Cache-Control", "no-store");
  // The secret in the address goes to no other site.
  res.Set("Referrer-Policy", "no-referrer");
  res.Set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                                     "frame-ancestors 'none'");
  res.Set("X-Frame-Options", "DENY");
  res.contentType = "text/html; charset=utf-8";
  Form form;
  if (ReadForm(req, maxTextField, form) != FormRead::ok) form.clear();
  const std::string token = Field(form, "t");
  Json c = {{"title", "A new password"}, {"action", passwordLinkPath}, {"token", token}};
  auto player = store.LinkPlayer(token);
  if (!player) {
    res.status = 410;
    c["message"] = "This link has been used or has expired. Ask the organisers for a new one.";
    res.body = RenderTemplate("reset", c);
    return true;
  }
  c["title"] = "A new password for " + player->name;
  c["form"] = true;
  res.status = 200;
  if (req.method == "POST") {
    const std::string password = Field(form, "password");
    std::string problem;
    if (password.size() < 6 || password.size() > 256 || !IsValidUtf8(password))
      problem = "The password must be 6 to 256 characters.";
    else if (password != Field(form, "again"))
      problem = "The two passwords differ.";
    // The password is checked first, so a typing mistake does not use up the link. A false from
    // the store with no such mistake means that the link stopped being good after it was looked up
    // above.
    if (problem.empty() && store.UsePasswordLink(token, password)) {
      c.erase("form");
      c["title"] = "Your password is set";
      c["message"] = "Sign in with the app using your phone number and the new password.";
    } else {
      res.status = 400;
      c["problem"] = problem.empty() ? "This link is no longer good." : problem;
    }
  }
  res.body = RenderTemplate("reset", c);
  if (req.method == "HEAD") res.body.clear();
  return true;
}

}  // namespace server
