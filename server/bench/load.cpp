// huntload: huntserver under hostile load on loopback, and what a normal client sees meanwhile.
//
//   huntload BIN [--cpus 0,1] [--seconds 8] [--big-conns 4] [--only NAME]
//
// Starts BIN (a fresh server and database per case) on 127.0.0.1 and runs, each bounded in time:
// slow headers (1,000 connections from 127.0.0.2 sending one header line a second), idle sockets
// (10,000 from 127.0.0.3 that send nothing), 300 MB header lines, 1,000 keep-alive clients (from
// 127.0.1.x), 64 connections signing in at once and unique paths against the rate limiter. Beside each it
// prints the p50/p99 of a normal client on 127.0.0.1 that opens a connection per request. Sends nothing
// beyond loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const std::string readPath = "/zindra2_0_Vivaza/public/api/getTeamcurrentlevelUnity";
const std::string readBody = "TeamName=Red+Foxes";

std::string ReadRequest(bool keepAlive) {
  return "POST " + readPath +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
         "Content-Length: " + std::to_string(readBody.size()) + "\r\n" +
         (keepAlive ? "" : "Connection: close\r\n") + "\r\n" + readBody;
}

struct Server {
  pid_t pid = -1;
  int port = 0;
  std::filesystem::path dir;
};

Server StartServer(const std::string& bin, const std::vector<int>& cpus,
                   const std::vector<std::string>& extra) {
  Server s;
  char tmpl[] = "/tmp/huntload-XXXXXX";
  s.dir = mkdtemp(tmpl);
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  s.pid = fork();
  if (s.pid == 0) {
    if (!cpus.empty()) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int c : cpus) CPU_SET(c, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    dup2(out[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    close(out[0]);
    std::vector<std::string> args = {
        bin, "--demo", "--port", "0", "--db", (s.dir / "load.db").string(), "--clock", "2022-12-18 12:30:00"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  while (text.find('\n') == std::string::npos) {
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  if (std::sscanf(text.c_str(), "port %d", &s.port) != 1) {
    std::fprintf(stderr, "huntload: server did not start\n");
    std::exit(1);
  }
  return s;
}

void StopServer(Server& s) {
  kill(s.pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(s.pid, nullptr, WNOHANG) == s.pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (i == 99) {
      kill(s.pid, SIGKILL);
      waitpid(s.pid, nullptr, 0);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(s.dir, ec);
}

long RssKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// A non-blocking TCP connection from `from` to 127.0.0.1:port, connect under way.
int Open(const char* from, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  inet_pton(AF_INET, from, &src.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
    close(fd);
    return -1;
  }
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(static_cast<uint16_t>(port));
  dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

// The length of a complete reply at the start of `data`, or 0 while it is incomplete.
size_t ReplyLength(const std::string& data, int* status) {
  size_t end = data.find("\r\n\r\n");
  if (end == std::string::npos) return 0;
  if (status) *status = std::atoi(data.c_str() + 9);
  size_t length = 0;
  std::string head = data.substr(0, end);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t cl = head.find("\r\ncontent-length:");
  if (cl != std::string::npos) length = std::strtoul(head.c_str() + cl + 17, nullptr, 10);
  return data.size() >= end + 4 + length ? end + 4 + length : 0;
}

// One request on a fresh connection, as a phone's first request; -1 on failure or after 2 s.
double OneRequest(int port, int* status, const char* from = "127.0.0.1",
                  const std::string& request = ReadRequest(false)) {
  auto start = Clock::now();
  auto deadline = start + std::chrono::seconds(2);
  int fd = Open(from, port);
  if (fd < 0) return -1;
  std::string req = request, got;
  size_t sent = 0;
  bool ok = false;
  while (Clock::now() < deadline) {
    pollfd p{fd, static_cast<short>(sent < req.size() ? POLLOUT : POLLIN), 0};
    int left = static_cast<int>(Ms(deadline - Clock::now())) + 1;
    if (poll(&p, 1, left) <= 0) break;
    if (p.revents & (POLLERR | POLLHUP) && !(p.revents & POLLIN)) break;
    if (sent < req.size()) {
      ssize_t n = send(fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN) break;
      if (n > 0) sent += static_cast<size_t>(n);
      continue;
    }
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    if (ReplyLength(got, status)) {
      ok = true;
      break;
    }
  }
  close(fd);
  return ok ? Ms(Clock::now() - start) : -1;
}

struct Stats {
  std::vector<double> ms;
  int fails = 0;
  int refused = 0;  // replies other than 200
  double Pct(double p) const {
    if (ms.empty()) return 0;
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
  }
  std::string Text() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "n=%zu p50 %.1f ms p99 %.1f ms max %.1f ms failed %d non-200 %d",
                  ms.size(), Pct(0.5), Pct(0.99), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()),
                  fails, refused);
    return buf;
  }
};

// The normal client: one request every 20 ms until `stop`.
Stats Probe(int port, const std::atomic<bool>& stop) {
  Stats s;
  while (!stop) {
    auto next = Clock::now() + std::chrono::milliseconds(20);
    int status = 0;
    double ms = OneRequest(port, &status);
    if (ms < 0) {
      ++s.fails;
    } else {
      s.ms.push_back(ms);
      if (status != 200) ++s.refused;
    }
    std::this_thread::sleep_until(next);
  }
  return s;
}

// Connections from one address that stay open; each tick, a closed one is opened again and
// `Tick` may send something on the open ones.
struct Holder {
  const char* from;
  int port;
  size_t want;
  std::vector<int> fds;
  std::vector<int> step;
  long reopened = 0;
  void Fill() {
    while (fds.size() < want) {
      int fd = Open(from, port);
      if (fd < 0) break;
      fds.push_back(fd);
      step.push_back(0);
    }
  }
  template <class F>
  void Tick(F&& onOpen) {
    for (size_t i = 0; i < fds.size(); ++i) {
      char buf[4096];
      ssize_t n = recv(fds[i], buf, sizeof buf, MSG_DONTWAIT);
      bool closed = n == 0 || (n < 0 && errno != EAGAIN && errno != ENOTCONN);
      if (!closed && !onOpen(fds[i], step[i]++)) closed = true;
      if (closed) {
        close(fds[i]);
        fds[i] = Open(from, port);
        step[i] = 0;
        ++reopened;
      }
    }
  }
  ~Holder() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
};

void Report(const char* name, const std::string& attack, const Stats& probe) {
  std::printf("%-14s | %-60s | normal client: %s\n", name, attack.c_str(), probe.Text().c_str());
  std::fflush(stdout);
}

void Baseline(int port, int seconds) {
  std::atomic<bool> stop{false};
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
  });
  Stats s = Probe(port, stop);
  t.join();
  Report("quiet", "nothing else", s);
}

void HoldConnections(int port, int seconds, const char* name, const char* from, size_t count, bool slow) {
  Holder h{from, port, count, {}, {}};
  h.Fill();
  std::atomic<bool> stop{false};
  Stats probe;
  std::thread p([&] { probe = Probe(port, stop); });
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    h.Tick([&](int fd, int step) {
      if (!slow) return true;
      std::string line = step == 0 ? "GET /home HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   : "X-Slow-" + std::to_string(step) + ": 1\r\n";
      ssize_t n = send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      return n > 0 || (n < 0 && (errno == EAGAIN || errno == ENOTCONN));
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  stop = true;
  p.join();
  Report(name,
         std::to_string(count) + (slow ? " slow-header" : " idle") + " conns from " + from + ", reopened " +
             std::to_string(h.reopened),
         probe);
}

void BigHeaders(const Server& srv, int seconds, int conns) {
  long idle = RssKb(srv.pid), peak = idle;
  std::atomic<bool> stop{false};
  Stats probe;
  std::thread p([&] { probe = Probe(srv.port, stop); });
  std::vector<std::string> replies(static_cast<size_t>(conns));
  std::vector<long long> sentMb(static_cast<size_t>(conns));
  std::vector<std::thread> senders;
  auto end = Clock::now() + std::chrono::seconds(seconds);
  for (int i = 0; i < conns; ++i)
    senders.emplace_back([&, i] {
      int fd = Open("127.0.0.4", srv.port);
      pollfd w{fd, POLLOUT, 0};
      poll(&w, 1, 2000);
      std::string head = "GET /home HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: ";
      send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      std::string chunk(64 * 1024, 'a');
      long long sent = 0, total = 300ll * 1024 * 1024;
      while (sent < total && Clock::now() < end) {
        pollfd q{fd, POLLOUT | POLLIN, 0};
        if (poll(&q, 1, 200) <= 0) continue;
        if (q.revents & (POLLIN | POLLERR | POLLHUP)) break;
        ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN) break;
        if (n > 0) sent += n;
      }
      sentMb[static_cast<size_t>(i)] = sent >> 20;
      std::string got;
      char buf[4096];
      while (Clock::now() < end && got.find("\r\n") == std::string::npos) {
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, 200) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
      replies[static_cast<size_t>(i)] = got.empty() ? "(closed, no reply)" : got.substr(0, got.find("\r\n"));
      close(fd);
    });
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak, RssKb(srv.pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  for (auto& t : senders) t.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  done = true;
  sampler.join();
  stop = true;
  p.join();
  std::string detail = std::to_string(conns) + " x 300 MB line: RSS +" +
                       std::to_string((peak - idle) / 1024) + " MB (idle " + std::to_string(idle / 1024) +
                       " MB); sent " + std::to_string(sentMb[0]) + " MB; \"" + replies[0] + "\"";
  Report("300MB header", detail, probe);
}

// Keep-alive clients, each sending the read request every `intervalMs`, from 20 addresses.
void KeepAlive(int port, int seconds, int clients, int intervalMs) {
  struct Client {
    int fd = -1;
    std::string in;
    size_t sent = 0;
    Clock::time_point started, next;
    bool busy = false;
  };
  std::vector<Client> cs(static_cast<size_t>(clients));
  int ep = epoll_create1(EPOLL_CLOEXEC);
  std::mt19937 rng(7);
  const std::string req = ReadRequest(true);
  auto now = Clock::now();
  auto connect = [&](size_t i) {
    char from[32];
    std::snprintf(from, sizeof from, "127.0.1.%zu", 1 + i % 20);
    cs[i].fd = Open(from, port);
    cs[i].in.clear();
    cs[i].busy = false;
    epoll_event e{EPOLLIN | EPOLLOUT | EPOLLET, {.u64 = i}};
    epoll_ctl(ep, EPOLL_CTL_ADD, cs[i].fd, &e);
  };
  for (size_t i = 0; i < cs.size(); ++i) {
    connect(i);
    cs[i].next = now + std::chrono::milliseconds(rng() % static_cast<unsigned>(intervalMs));
  }
  Stats load;
  int timeouts = 0;
  std::atomic<bool> stop{false};
  Stats probe;
  std::thread p([&] { probe = Probe(port, stop); });
  auto end = now + std::chrono::seconds(seconds);
  auto pump = [&](size_t i) {
    Client& c = cs[i];
    if (c.busy && c.sent < req.size()) {
      ssize_t n = send(c.fd, req.data() + c.sent, req.size() - c.sent, MSG_NOSIGNAL);
      if (n > 0) c.sent += static_cast<size_t>(n);
    }
    char buf[8192];
    for (;;) {
      ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        c.in.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || errno != EAGAIN) {
        if (c.busy) ++load.fails;
        close(c.fd);
        connect(i);
        c.next = Clock::now();
        return;
      }
      break;
    }
    int status = 0;
    if (c.busy) {
      if (size_t len = ReplyLength(c.in, &status)) {
        load.ms.push_back(Ms(Clock::now() - c.started));
        if (status != 200) ++load.refused;
        c.in.erase(0, len);
        c.busy = false;
        c.next += std::chrono::milliseconds(intervalMs);
      }
    }
  };
  std::vector<epoll_event> events(1024);
  while (Clock::now() < end) {
    now = Clock::now();
    for (size_t i = 0; i < cs.size(); ++i) {
      Client& c = cs[i];
      if (!c.busy && now >= c.next) {
        c.busy = true;
        c.sent = 0;
        c.started = now;
        pump(i);
      } else if (c.busy && now - c.started > std::chrono::seconds(2)) {
        ++timeouts;
        close(c.fd);
        connect(i);
        c.next = now;
      }
    }
    int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 1);
    for (int k = 0; k < n; ++k) pump(static_cast<size_t>(events[static_cast<size_t>(k)].data.u64));
  }
  stop = true;
  p.join();
  for (auto& c : cs) close(c.fd);
  close(ep);
  char detail[200];
  std::snprintf(detail, sizeof detail, "%d clients/%d ms: %s timeouts %d", clients, intervalMs,
                load.Text().c_str(), timeouts);
  Report("keep-alive", detail, probe);
}

// Sign-ins, each a key derivation of tens of milliseconds, from 64 connections at once.
void Logins(int port, int seconds) {
  const std::string body = "Phone=%2B919000000102&Password=hunt2022&DeviceID=bench";
  const std::string req =
      "POST /zindra2_0_Vivaza/public/api/loginUnity HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  std::atomic<bool> stop{false};
  std::atomic<long> done{0}, failed{0};
  std::vector<std::thread> signers;
  for (int i = 0; i < 64; ++i)
    signers.emplace_back([&] {
      while (!stop) {
        int status = 0;
        if (OneRequest(port, &status, "127.0.0.6", req) < 0 || status != 200)
          ++failed;
        else
          ++done;
      }
    });
  Stats probe;
  std::thread p([&] { probe = Probe(port, stop); });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  p.join();
  for (auto& t : signers) t.join();
  Report("sign-ins",
         "64 conns signing in: " + std::to_string(done) + " done, " + std::to_string(failed) +
             " failed or over 2 s",
         probe);
}

// 100 addresses (127.0.2.x) holding 250 connections each, reopened as soon as they close: a
// third kept alive after one request, a third idle, a third sending a header line a second.
void Crowd(int port, int seconds) {
  std::vector<std::unique_ptr<Holder>> holders;
  std::vector<std::string> names;
  for (int a = 1; a <= 100; ++a) names.push_back("127.0.2." + std::to_string(a));
  for (auto& n : names) {
    holders.push_back(std::make_unique<Holder>(Holder{n.c_str(), port, 250, {}, {}}));
    holders.back()->Fill();
  }
  std::atomic<bool> stop{false};
  Stats probe;
  std::thread p([&] { probe = Probe(port, stop); });
  const std::string keep = "GET /home HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    for (auto& h : holders)
      h->Tick([&](int fd, int step) {
        int kind = fd % 3;
        std::string line;
        if (kind == 0 && step == 0) line = keep;
        if (kind == 2) line = step == 0 ? "GET /home HTTP/1.1\r\nHost: 127.0.0.1\r\n" : "X-Slow: 1\r\n";
        if (line.empty()) return true;
        ssize_t n = send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == ENOTCONN));
      });
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  stop = true;
  p.join();
  long reopened = 0;
  for (auto& h : holders) reopened += h->reopened;
  Report("crowd", "100 addresses x 250 conns (keep-alive, idle, slow), reopened " + std::to_string(reopened),
         probe);
}

// 40 addresses (127.0.3.x) x 32 connections sending wrong passwords for many numbers, while a
// real player signs in every 200 ms from 127.0.0.1.
void Flood(int port, int seconds) {
  auto login = [](const std::string& phone, const std::string& password) {
    std::string body = "Phone=%2B91" + phone + "&Password=" + password + "&DeviceID=bench";
    return "POST /zindra2_0_Vivaza/public/api/loginUnity HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  std::atomic<bool> stop{false};
  std::atomic<long> sent{0}, quick{0};
  std::vector<std::string> from;
  for (int a = 1; a <= 40; ++a) from.push_back("127.0.3." + std::to_string(a));
  std::vector<std::thread> attackers;
  for (int a = 0; a < 40; ++a)
    for (int c = 0; c < 32; ++c)
      attackers.emplace_back([&, a, c] {
        for (int i = 0; !stop; ++i) {
          int status = 0;
          std::string phone = "90000001" + std::to_string(10 + (i + c) % 90);
          double ms = OneRequest(port, &status, from[static_cast<size_t>(a)].c_str(), login(phone, "wrong" + std::to_string(i)));
          ++sent;
          if (ms >= 0 && status != 401) ++quick;
        }
      });
  Stats player;
  while (!stop) {
    auto next = Clock::now() + std::chrono::milliseconds(200);
    int status = 0;
    double ms = OneRequest(port, &status, "127.0.0.1", login("9000000102", "hunt2022"));
    if (ms < 0) {
      ++player.fails;
    } else {
      player.ms.push_back(ms);
      if (status != 200) ++player.refused;
    }
    if (player.ms.size() + static_cast<size_t>(player.fails) >= static_cast<size_t>(seconds) * 5) stop = true;
    std::this_thread::sleep_until(next);
  }
  for (auto& t : attackers) t.join();
  std::printf("%-14s | %-60s | real player's sign-in: %s\n", "sign-in flood",
              ("40 addresses x 32 conns of wrong passwords: " + std::to_string(sent) + " sent, " +
               std::to_string(quick) + " refused before the key derivation")
                  .c_str(),
              player.Text().c_str());
  std::fflush(stdout);
}

// Requests for ever new paths, against the rate limiter's table.
void UniquePaths(const Server& srv, int seconds) {
  long idle = RssKb(srv.pid);
  int fd = -1;
  long count = 0;
  auto end = Clock::now() + std::chrono::seconds(seconds);
  std::string got;
  while (Clock::now() < end) {
    if (fd < 0) {
      fd = Open("127.0.0.5", srv.port);
      pollfd w{fd, POLLOUT, 0};
      poll(&w, 1, 2000);
      int flags = fcntl(fd, F_GETFL);
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      timeval tv{2, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    std::string req =
        "GET /unique/" + std::to_string(count) + std::string(200, 'p') + " HTTP/1.1\r\nHost: x\r\n\r\n";
    if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) <= 0) {
      close(fd);
      fd = -1;
      continue;
    }
    int replies = 0;
    while (replies < 1) {
      char buf[65536];
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      if (size_t len = ReplyLength(got, nullptr)) {
        got.erase(0, len);
        ++replies;
      }
    }
    if (replies < 1) {
      close(fd);
      fd = -1;
      got.clear();
    }
    count += replies;
  }
  if (fd >= 0) close(fd);
  long after = RssKb(srv.pid);
  std::printf("%-14s | %ld unique paths in %d s: RSS %ld MB -> %ld MB\n", "unique paths", count, seconds,
              idle / 1024, after / 1024);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: huntload BIN [--cpus 0,1] [--seconds 8] [--big-conns 4] [--only NAME]\n");
    return 2;
  }
  std::string bin = argv[1], only;
  std::vector<int> cpus;
  int seconds = 8, bigConns = 4;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--cpus") {
      std::stringstream ss(v);
      for (std::string c; std::getline(ss, c, ',');) cpus.push_back(std::atoi(c.c_str()));
    } else if (a == "--seconds") {
      seconds = std::clamp(std::atoi(v.c_str()), 1, 30);
    } else if (a == "--big-conns") {
      bigConns = std::clamp(std::atoi(v.c_str()), 1, 16);
    } else if (a == "--only") {
      only = v;
    }
  }
  if (!cpus.empty()) {
    // The load runs on the other cores, so that it does not take the server's.
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    for (int c : cpus) CPU_CLR(c, &set);
    if (CPU_COUNT(&set) > 0) sched_setaffinity(0, sizeof set, &set);
  }
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  signal(SIGPIPE, SIG_IGN);

  auto run = [&](const std::string& name, std::vector<std::string> extra, auto&& body) {
    if (!only.empty() && only != name) return;
    extra.insert(extra.end(), {"--rate-limit", "0"});
    Server s = StartServer(bin, cpus, extra);
    body(s);
    StopServer(s);
  };
  run("quiet", {}, [&](Server& s) { Baseline(s.port, seconds); });
  run("slow", {},
      [&](Server& s) { HoldConnections(s.port, seconds, "slow headers", "127.0.0.2", 1000, true); });
  run("idle", {},
      [&](Server& s) { HoldConnections(s.port, seconds, "idle sockets", "127.0.0.3", 10000, false); });
  run("big", {}, [&](Server& s) { BigHeaders(s, std::max(seconds, 10), bigConns); });
  run("keepalive", {}, [&](Server& s) { KeepAlive(s.port, seconds, 1000, 200); });
  run("logins", {"--login-failures", "0"}, [&](Server& s) { Logins(s.port, seconds); });
  run("crowd", {}, [&](Server& s) { Crowd(s.port, seconds); });
  if (only.empty() || only == "flood") {
    // With its limits on, as at an event: they are what answers the flood early.
    Server s = StartServer(bin, cpus, {});
    Flood(s.port, seconds);
    StopServer(s);
  }
  if (only.empty() || only == "paths") {
    Server s = StartServer(bin, cpus, {});
    UniquePaths(s, seconds);
    StopServer(s);
  }
  return 0;
}
