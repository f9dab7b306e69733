#pragma once
// The organiser's console as an end-to-end test drives it: an organiser made on the command
// line, then the console's pages over HTTP with the cookies, form token and Origin a browser
// would send.
#include <map>
#include <string>

#include <httplib.h>

#include "support/Child.h"
#include "support/E2E.h"

namespace testing_support {

inline const std::string kOrganiserPass = "organiser-pass-1";

// huntserver add-organiser on the service's database, the password on standard input.
inline int AddOrganiser(const E2EServer& server, const std::string& name) {
  Child add({HUNT_SERVER_BIN, "--db", server.dir() + "/hunt.db", "add-organiser", name}, true);
  add.WriteLine(kOrganiserPass);
  add.CloseInput();
  return add.Wait();
}

// The console's answers a test reads: status, cookies kept, the form's token, the last page.
struct ConsoleSession {
  explicit ConsoleSession(int p) : port(p), origin("http://127.0.0.1:" + std::to_string(p)) {}
  int Send(const std::string& path, const httplib::Params* form) {
    httplib::Client http("127.0.0.1", port);
    httplib::Headers h;
    std::string cookie;
    for (auto& [k, v] : jar) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
    if (!cookie.empty()) h.emplace("Cookie", cookie);
    httplib::Params f = form ? *form : httplib::Params{};
    if (form) {
      h.emplace("Origin", origin);
      f.emplace("csrf", csrf);
    }
    httplib::Result r = form ? http.Post(path, h, f) : http.Get(path, h);
    if (!r) return -1;
    for (auto [it, end] = r->headers.equal_range("Set-Cookie"); it != end; ++it) {
      const std::string& line = it->second;
      const size_t eq = line.find('='), semi = line.find(';');
      jar[line.substr(0, eq)] = line.substr(eq + 1, semi - eq - 1);
    }
    body = r->body;
    const std::string marker = "name=\"csrf\" value=\"";
    if (size_t at = r->body.find(marker); at != std::string::npos) csrf = r->body.substr(at + marker.size(), 64);
    return r->status;
  }
  // Signs in; true when the console took the name and password.
  bool SignIn(const std::string& name, const std::string& password = kOrganiserPass) {
    if (Send("/console/signin", nullptr) != 200) return false;
    const httplib::Params form = {{"name", name}, {"password", password}};
    return Send("/console/signin", &form) == 303 && Send("/console/", nullptr) == 200;
  }
  // A change the console asks to confirm, confirmed: the status of the confirmed post.
  int Confirmed(const std::string& path) {
    const httplib::Params confirm = {{"confirm", "1"}};
    return Send(path, &confirm);
  }
  int port;
  std::string origin, csrf, body;
  std::map<std::string, std::string> jar;
};

}  // namespace testing_support
