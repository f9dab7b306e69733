#pragma once
// The organiser's console: server-rendered pages on a listening socket of their own
// (loopback unless the organiser serves it publicly, and then only over TLS).
#include "console/Board.h"
#include "console/ConsoleStore.h"
#include "http/HttpTransport.h"
#include "store/Password.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace server {

inline const std::string consoleCookie = "hunt_console";
inline const std::string consoleFormCookie = "hunt_console_form";

// A setting fixed when the service starts, shown with what it does.
struct Fact {
  std::string label, value, what;
};

struct ConsoleOptions {
  std::string host = "127.0.0.1";
  int port = 8081;                // 0: any free port
  bool publicAddress = false;     // may listen off loopback (TLS required)
  std::string certFile, keyFile;  // both set: TLS
  int sessionHours = 12;
  int signInFailures = 5;  // wrong passwords per organiser name per window; per address: 4 times that
  double signInWindow = 900;  // seconds
  std::vector<Fact> facts;    // the service's settings fixed at its start
  std::string linkOrigin;     // the service's address, where players open password links
  int linkHours = 48;         // a password link's life
  // The service's request limits in force, which organisers change here; none: not shown.
  std::shared_ptr<LiveLimits> limits;
  RequestLimits startLimits;  // as the service was started
  int maxViewers = 200;       // live boards open at once (each holds a connection)
};

// Why these options cannot serve the console, or empty.
std::string ConsoleOptionsProblem(const ConsoleOptions& options);
bool IsLoopbackHost(const std::string& host);
// A state-changing request from the console's own page: its Origin is the console's
// (scheme and Host), or, without an Origin, Sec-Fetch-Site says same-origin.
bool SameOriginPost(const HttpRequest& req, bool tls);
// The Host header names a loopback address (the console on loopback answers no other name,
// so a page whose name was pointed at this machine cannot talk to it).
bool LoopbackHostHeader(const std::string& host);

inline const std::string passwordLinkPath = "/ZindraPassReset/new";
// The page a player opens from a one-time password link, served by the service: true when
// the request was for it.
bool ServePasswordLink(ConsoleStore& store, const HttpRequest& req, HttpResponse& res);

class ConsoleServer {
 public:
  ConsoleServer(ConsoleStore& store, ConsoleOptions options);
  ~ConsoleServer();
  int Bind();
  void Listen();
  void Stop();
  bool IsTls() const;
  HttpResponse Handle(const HttpRequest& req, int refusal);

  struct Request;

 private:
  struct Draft {
    std::string owner;  // the session's token hash
    double expires = 0;
    int level = 0;
    std::string question, hint, answer;
    bool generated = false;
    Blob card;
    std::vector<ImportTeam> teams;
  };
  void Route(Request& r, HttpResponse& res);
  void SignIn(Request& r, HttpResponse& res);
  void Home(Request& r, HttpResponse& res);
  struct LimitsForm;
  void EventPage(Request& r, HttpResponse& res, const LimitsForm* limits = nullptr);
  void LimitsAction(Request& r, HttpResponse& res);
  void RevealAction(Request& r, HttpResponse& res);
  void FreezeAtAction(Request& r, HttpResponse& res);
  void AnnounceAction(Request& r, HttpResponse& res);
  void BoardPage(Request& r, HttpResponse& res);
  void BoardData(Request& r, HttpResponse& res, bool stream);
  void ReviewPage(Request& r, HttpResponse& res);
  void ResultsPage(Request& r, HttpResponse& res);
  void ReviewUnder(Request& r, HttpResponse& res);
  void MarkAction(Request& r, HttpResponse& res, long long id);
  void TeamMessageAction(Request& r, HttpResponse& res, long long id);
  void Riddles(Request& r, HttpResponse& res);
  void RiddleSave(Request& r, HttpResponse& res);
  void RiddleRemove(Request& r, HttpResponse& res, long long id);
  void Sheet(Request& r, HttpResponse& res, const std::string& what);
  void Teams(Request& r, HttpResponse& res);
  void TeamPage(Request& r, HttpResponse& res, long long id, const std::string& levelError = {});
  void TeamAction(Request& r, HttpResponse& res, long long id, const std::string& action);
  void PlayerAction(Request& r, HttpResponse& res, long long id, const std::string& action);
  void Import(Request& r, HttpResponse& res);
  void ImportSave(Request& r, HttpResponse& res);
  void AuditPage(Request& r, HttpResponse& res);
  void Organisers(Request& r, HttpResponse& res);
  void OrganiserAction(Request& r, HttpResponse& res, long long id, const std::string& action);
  void Welcome(Request& r, HttpResponse& res);

  void Page(Request& r, HttpResponse& res, const std::string& name, const std::string& title,
            const std::string& nav, nlohmann::ordered_json context, int status = 200);
  void Confirm(Request& r, HttpResponse& res, const std::string& title, const std::string& question,
               const std::vector<std::string>& details, const std::string& button, const std::string& back,
               bool danger, const nlohmann::ordered_json& hidden = nlohmann::ordered_json::array());
  void Done(Request& r, HttpResponse& res, const std::string& flash, const std::string& to);
  std::string TakeFlash(const std::string& owner);
  std::string KeepDraft(Draft draft);
  std::optional<Draft> FindDraft(const std::string& id, const std::string& owner, bool take);
  std::string Cookie(const std::string& name, const std::string& value, int maxAge) const;

  ConsoleStore& store;
  const Clock& clock;
  ConsoleOptions options;
  std::unique_ptr<HttpTransport> transport;
  AttemptLimiter byName, byAddress;
  std::mutex mutex;  // drafts and flashes
  std::map<std::string, Draft> drafts;
  std::map<std::string, std::string> flashes;
  LiveBoard liveBoard{store};
  BoardFeed boardFeed{liveBoard};
};

}  // namespace server
