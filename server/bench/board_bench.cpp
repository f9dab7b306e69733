// Open live boards and the push: a city's teams on a real SQLite file, the service and the
// console on loopback, N boards open as Server-Sent Events streams, captains reporting over
// HTTP. For each report: the time until the first board and until every board has a board
// built after it. Then a stretch of reports at a steady rate, with the public leaderboard
// asked for beside them, for the same times and the leaderboard's p50/p99.
//
//   build/server/huntboard_bench [--boards=1000] [--teams=1500] [--reports=10] [--rate=20] [--seconds=10]
//   (a city's 4,500 players' reports: --rate=75 --seconds=60)
//
// Loopback only; bounded in count and time.
#include "console/Console.h"
#include "console/ConsoleStore.h"
#include "http/HttpService.h"
#include "SeededEvent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace server;
using bench::Percentile;
using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

void SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    sent += static_cast<size_t>(n);
  }
}

// One request on a kept-alive connection; the reply's status (its body is read and dropped).
int Ask(int fd, const std::string& request) {
  SendAll(fd, request);
  std::string got;
  char buf[65536];
  size_t headEnd = std::string::npos, length = 0;
  while (true) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return -1;
    got.append(buf, static_cast<size_t>(n));
    if (headEnd == std::string::npos && (headEnd = got.find("\r\n\r\n")) != std::string::npos) {
      size_t at = got.find("Content-Length: ");
      length = at < headEnd ? std::stoul(got.substr(at + 16)) : 0;
    }
    if (headEnd != std::string::npos && got.size() >= headEnd + 4 + length) break;
  }
  return std::atoi(got.c_str() + 9);
}

// The open boards: one epoll loop reading every stream, noting when each first holds a board
// built on at least a given count of the store's changes.
class Boards {
 public:
  Boards(int port, int count, const std::string& cookie) {
    epoll = epoll_create1(EPOLL_CLOEXEC);
    const std::string ask = "GET /console/board/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nAccept: text/event-stream\r\nCookie: " + cookie + "\r\n\r\n";
    for (int i = 0; i < count; ++i) {
      Viewer v;
      v.fd = Connect(port);
      SendAll(v.fd, ask);
      viewers.push_back(v);
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.u32 = static_cast<uint32_t>(i);
      epoll_ctl(epoll, EPOLL_CTL_ADD, v.fd, &e);
    }
    reader = std::thread([this] { Read(); });
  }
  ~Boards() {
    stop = true;
    reader.join();
    for (auto& v : viewers) ::close(v.fd);
    ::close(epoll);
  }
  // Waits (up to `limit`) until every board holds at least `changes`; the times after `from`
  // at which the first and the last got there (negative: some never did).
  std::pair<double, double> Until(long long changes, Steady::time_point from, std::chrono::seconds limit) {
    const auto end = Steady::now() + limit;
    while (Steady::now() < end) {
      {
        std::lock_guard lock(mutex);
        Steady::time_point first = Steady::time_point::max(), last = Steady::time_point::min();
        bool all = true;
        for (auto& v : viewers) {
          auto it = std::find_if(v.seen.begin(), v.seen.end(), [&](auto& s) { return s.first >= changes; });
          if (it == v.seen.end()) {
            all = false;
            break;
          }
          first = std::min(first, it->second);
          last = std::max(last, it->second);
        }
        if (all) return {Ms(first - from), Ms(last - from)};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {-1, -1};
  }
  long long Closed() {
    std::lock_guard lock(mutex);
    return std::count_if(viewers.begin(), viewers.end(), [](auto& v) { return v.closed; });
  }
  double MegabytesRead() const { return static_cast<double>(bytes.load()) / 1e6; }

 private:
  struct Viewer {
    int fd = -1;
    // Reading the chunked reply: its headers, a chunk's size line, the head of the chunk (where
    // the board's counts are), then the rest of the chunk skipped by count.
    enum class Part { headers, size, head, skip } part = Part::headers;
    std::string line;
    size_t left = 0;  // bytes of the chunk (with its closing CRLF) still to come
    std::vector<std::pair<long long, Steady::time_point>> seen;  // changes held, when
    bool closed = false;
  };
  // One piece's head: "retry: 2000\ndata: {"build":N,"changes":M,..."
  void Note(Viewer& v, const std::string& head, Steady::time_point now) {
    const std::string marker = "\"changes\":";
    const size_t at = head.find(marker);
    if (at == std::string::npos) return;  // a heartbeat
    const long long changes = std::atoll(head.c_str() + at + marker.size());
    std::lock_guard lock(mutex);
    if (v.seen.empty() || v.seen.back().first != changes) v.seen.emplace_back(changes, now);
  }
  void Take(Viewer& v, const char* data, size_t n, Steady::time_point now) {
    constexpr size_t headBytes = 64;
    for (size_t i = 0; i < n;) {
      switch (v.part) {
        case Viewer::Part::headers:
          v.line += data[i++];
          if (v.line.size() >= 4 && v.line.compare(v.line.size() - 4, 4, "\r\n\r\n") == 0) {
            v.part = Viewer::Part::size;
            v.line.clear();
          }
          break;
        case Viewer::Part::size:
          v.line += data[i++];
          if (v.line.size() >= 2 && v.line.compare(v.line.size() - 2, 2, "\r\n") == 0) {
            v.left = std::strtoul(v.line.c_str(), nullptr, 16) + 2;
            v.line.clear();
            v.part = Viewer::Part::head;
          }
          break;
        case Viewer::Part::head: {
          const size_t take = std::min({n - i, v.left, headBytes - v.line.size()});
          v.line.append(data + i, take);
          i += take;
          v.left -= take;
          if (v.line.size() >= headBytes || v.left == 0) {
            Note(v, v.line, now);
            v.line.clear();
            v.part = v.left == 0 ? Viewer::Part::size : Viewer::Part::skip;
          }
          break;
        }
        case Viewer::Part::skip: {
          const size_t take = std::min(n - i, v.left);
          i += take;
          v.left -= take;
          if (v.left == 0) v.part = Viewer::Part::size;
          break;
        }
      }
    }
  }
  void Read() {
    std::vector<char> buf(1 << 20);
    epoll_event events[256];
    while (!stop) {
      int n = epoll_wait(epoll, events, 256, 50);
      const auto now = Steady::now();
      for (int i = 0; i < n; ++i) {
        Viewer& v = viewers[events[i].data.u32];
        ssize_t got = ::recv(v.fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN)) {
          std::lock_guard lock(mutex);
          v.closed = true;
          epoll_ctl(epoll, EPOLL_CTL_DEL, v.fd, nullptr);
          continue;
        }
        if (got < 0) continue;
        bytes += static_cast<size_t>(got);
        Take(v, buf.data(), static_cast<size_t>(got), now);
      }
    }
  }
  int epoll = -1;
  std::vector<Viewer> viewers;
  std::mutex mutex;
  std::atomic<bool> stop{false};
  std::atomic<size_t> bytes{0};
  std::thread reader;
};

// The team's report of `level` (each team starts at level 3 and may report on from there).
std::string Report(const bench::SeededEvent& e, size_t team, int port, int level = 3) {
  const std::string body =
      "Current_level=" + std::to_string(level) + "&Name=" + std::string("Team+") + std::to_string(100000 + team);
  return "POST /zindra2_0_Vivaza/public/api/insertLevelData HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: application/x-www-form-urlencoded\r\nCookie: hunt_session=" + e.tokens[team] +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int Flag(int argc, char** argv, const char* name, int fallback) {
  const std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return std::atoi(argv[i] + prefix.size());
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int boards = Flag(argc, argv, "boards", 1000), teams = Flag(argc, argv, "teams", 1500),
            reports = Flag(argc, argv, "reports", 10), rate = Flag(argc, argv, "rate", 20),
            seconds = Flag(argc, argv, "seconds", 10);
  std::signal(SIGPIPE, SIG_IGN);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  bench::SeededEvent event(teams, 3);
  DemoClock clock(*ParseEventTime("2022-12-18 12:30:00"));
  StoreOptions so;
  so.minSolveSeconds = 0;
  HuntStore store(event.db, clock, so);
  ConsoleStore console(store);
  console.AddOrganiser("Bench", Role::organiser, "bench-password-1");
  const std::string session = console.StartSession(*console.CheckOrganiser("Bench", "bench-password-1"), 12);

  ServerOptions service;
  service.port = 0;
  service.rateLimit = 0;
  HuntServer http(store, clock, service);
  const int port = http.Bind();
  std::thread serving([&] { http.Listen(); });
  ConsoleOptions co;
  co.port = 0;
  co.maxViewers = boards;
  ConsoleServer consoleServer(console, co);
  const int cport = consoleServer.Bind();
  std::thread consoling([&] { consoleServer.Listen(); });
  if (port < 0 || cport < 0) throw std::runtime_error("cannot listen");

  std::printf("%d teams (%d players), %d boards open\n", teams, teams * 3, boards);
  const auto opening = Steady::now();
  Boards open(cport, boards, "hunt_console=" + session);
  auto opened = open.Until(0, opening, std::chrono::seconds(60));
  std::printf("boards opened, each with the board: %.0f ms (first), %.0f ms (last)\n", opened.first, opened.second);

  // One report at a time, each after the boards have settled.
  int reporter = Connect(port);
  std::vector<double> firsts, lasts;
  for (int r = 0; r < reports && r < teams; ++r) {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const auto at = Steady::now();
    if (Ask(reporter, Report(event, static_cast<size_t>(r), port)) != 200) throw std::runtime_error("report refused");
    const long long changes = store.Changes();
    auto [first, last] = open.Until(changes, at, std::chrono::seconds(20));
    firsts.push_back(first);
    lasts.push_back(last);
    std::printf("report %d: first board %.1f ms, all %d boards %.1f ms\n", r + 1, first, boards, last);
  }
  std::printf("one report: all boards have it, median %.1f ms, worst %.1f ms (first board median %.1f ms)\n",
              Percentile(lasts, 0.5), Percentile(lasts, 1.0), Percentile(firsts, 0.5));

  // Reports at a steady rate with the public leaderboard asked for beside them.
  std::atomic<bool> running{true};
  std::vector<double> boardAsks;
  std::thread asking([&] {
    int fd = Connect(port);
    const std::string ask = "GET /zindra2_0_Vivaza/public/admin/leaderboard.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    while (running) {
      const auto t = Steady::now();
      int status = Ask(fd, ask);
      if (status == -1) {  // its 1,000 requests done: a new connection
        ::close(fd);
        fd = Connect(port);
        continue;
      }
      if (status != 200) break;
      boardAsks.push_back(Ms(Steady::now() - t));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
  });
  std::vector<double> steady, reportTimes;
  // Teams after the single reports' take turns, a level further each round (4,500 reports of 1,500
  // teams: levels 3 to 5).
  const int total = rate * seconds, round = std::max(1, teams - reports);
  const auto begin = Steady::now();
  std::vector<std::pair<long long, Steady::time_point>> sent;
  for (int i = 0; i < total; ++i) {
    std::this_thread::sleep_until(begin + std::chrono::microseconds(1000000LL * i / std::max(1, rate)));
    const auto t = Steady::now();
    const std::string ask = Report(event, static_cast<size_t>(reports + i % round), port, 3 + i / round);
    int status = Ask(reporter, ask);
    if (status == -1) {  // the service ends a connection after 1,000 requests
      ::close(reporter);
      reporter = Connect(port);
      status = Ask(reporter, ask);
    }
    if (status != 200)
      throw std::runtime_error("report " + std::to_string(i) + " refused: " + std::to_string(status));
    reportTimes.push_back(Ms(Steady::now() - t));
    sent.emplace_back(store.Changes(), t);
  }
  for (auto& [changes, t] : sent) steady.push_back(open.Until(changes, t, std::chrono::seconds(20)).second);
  running = false;
  asking.join();
  std::printf("%d reports in %d s: all boards have each, p50 %.0f ms, p99 %.0f ms, worst %.0f ms\n", total, seconds,
              Percentile(steady, 0.5), Percentile(steady, 0.99), Percentile(steady, 1.0));
  std::printf("beside them: report p50 %.1f ms, p99 %.1f ms; leaderboard.json p50 %.1f ms, p99 %.1f ms (%zu asks)\n",
              Percentile(reportTimes, 0.5), Percentile(reportTimes, 0.99), Percentile(boardAsks, 0.5),
              Percentile(boardAsks, 0.99), boardAsks.size());
  std::printf("read by the boards: %.0f MB; boards closed: %lld\n", open.MegabytesRead(), open.Closed());
  ::close(reporter);
  consoleServer.Stop();
  http.Stop();
  consoling.join();
  serving.join();
}
