#pragma once
// One phone talking to the test server: it keeps the session cookie the
// service sets and sends it back with every post, as the client's cookie jar does.
#include "ServerFixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace server::test {

class Device {
 public:
  explicit Device(TestServer& server, std::string id = "device-1") : s(server), deviceId(std::move(id)) {}

  // Signs in (a demo account by default); the reply's cookie is kept.
  Answer SignIn(const std::string& phone, const std::string& password = demoPassword,
                const std::string& endpoint = "loginUnity") {
    return Post(endpoint, {{"Phone", phone}, {"Password", password}, {"DeviceID", deviceId}});
  }

  Answer Post(const std::string& endpoint, const httplib::Params& form, httplib::Headers headers = {}) {
    AddCookies(headers);
    auto r = s.Client().Post((apiPath + endpoint).c_str(), headers, form);
    Answer a = Read(r);
    if (!r) return a;
    setCookie = r->get_header_value("Set-Cookie");
    Keep(sessionCookie, cookie);
    Keep(registrationCookie, registered);
    return a;
  }

  // A GET under the service's root, with the cookies as a phone sends them.
  Answer Get(const std::string& path) {
    httplib::Headers headers;
    AddCookies(headers);
    return Read(s.Client().Get(path.c_str(), headers));
  }

  std::string cookie;      // the session cookie's value; empty: none
  std::string registered;  // the cookie given with a team's registration; empty: none
  std::string setCookie;   // the last reply's Set-Cookie header

 private:
  void AddCookies(httplib::Headers& headers) const {
    std::string jar;
    for (auto [name, value] : {std::pair{&sessionCookie, &cookie}, std::pair{&registrationCookie, &registered}})
      if (!value->empty()) jar += (jar.empty() ? "" : "; ") + *name + "=" + *value;
    if (!jar.empty()) headers.emplace("Cookie", jar);
  }

  void Keep(const std::string& name, std::string& value) {
    if (setCookie.rfind(name + "=", 0) != 0) return;
    const size_t start = name.size() + 1;
    value = setCookie.substr(start, setCookie.find(';') - start);
    if (setCookie.find("Max-Age=0;") != std::string::npos) value.clear();
  }

  TestServer& s;
  std::string deviceId;
};

// Sign-ins sent all at once, each on a connection of its own; a connection the
// listener had no room for is tried again. Their statuses, in the forms' order.
inline std::vector<int> SignInsAtOnce(TestServer& s, const std::vector<httplib::Params>& forms) {
  const int n = static_cast<int>(forms.size());
  std::atomic<int> ready{0};
  std::vector<int> statuses(forms.size(), -1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < forms.size(); ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < n) std::this_thread::yield();
      for (int tries = 0; statuses[i] < 0 && tries < 20; ++tries)
        statuses[i] = s.Post("loginUnity", forms[i]).status;
    });
  for (auto& t : threads) t.join();
  return statuses;
}

}  // namespace server::test
