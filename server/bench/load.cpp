// huntload: huntserver under hostile load on loopback, and what a normal client sees meanwhile.
//
//   huntload BIN [--cpus 0,1] [--seconds 8] [--big-conns 4] [--samples 300] [--only NAME]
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
#include <map>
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

// A database seeded beforehand (server/bench/city.sh), copied for the case; empty: the demo alone.
std::string seedDb;

Server StartServer(const std::string& bin, const std::vector<int>& cpus,
                   const std::vector<std::string>& extra) {
  Server s;
  char tmpl[] = "/tmp/huntload-XXXXXX";
  s.dir = mkdtemp(tmpl);
  if (!seedDb.empty()) std::filesystem::copy_file(seedDb, s.dir / "load.db");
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

// One request on a fresh connection, as a phone's first request; -1 on failure or after
// `timeoutMs`. The whole reply goes to `reply` when asked for.
double OneRequest(int port, int* status, const char* from = "127.0.0.1",
                  const std::string& request = ReadRequest(false), std::string* reply = nullptr,
                  int timeoutMs = 2000) {
  auto start = Clock::now();
  auto deadline = start + std::chrono::milliseconds(timeoutMs);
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
  if (reply) *reply = got;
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

// Descriptors the holders leave to the rest of huntload (the normal client's connections): past
// this many held, they open no more, so a normal client's failure is the server's, not ours.
long maxHeld = 0;
long held = 0;  // by all holders; they all run on one thread

// Connections from one address that stay open; each tick, a closed one is opened again and
// `Tick` may send something on the open ones.
struct Holder {
  const char* from;
  int port;
  size_t want;
  std::vector<int> fds;
  std::vector<int> step;
  long reopened = 0;
  int Reopen() {
    if (held >= maxHeld) return -1;
    int fd = Open(from, port);
    if (fd >= 0) ++held;
    return fd;
  }
  void Fill() {
    while (fds.size() < want) {
      int fd = Reopen();
      if (fd < 0) break;
      fds.push_back(fd);
      step.push_back(0);
    }
  }
  template <class F>
  void Tick(F&& onOpen) {
    for (size_t i = 0; i < fds.size(); ++i) {
      char buf[4096];
      ssize_t n = fds[i] < 0 ? -1 : recv(fds[i], buf, sizeof buf, MSG_DONTWAIT);
      bool closed = fds[i] < 0 || n == 0 || (n < 0 && errno != EAGAIN && errno != ENOTCONN);
      if (!closed && !onOpen(fds[i], step[i]++)) closed = true;
      if (closed) {
        if (fds[i] >= 0) {
          close(fds[i]);
          --held;
        }
        fds[i] = Reopen();
        step[i] = 0;
        ++reopened;
      }
    }
  }
  ~Holder() {
    for (int fd : fds)
      if (fd >= 0) {
        close(fd);
        --held;
      }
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
  Report("crowd", "100 addresses x 250 conns (keep-alive, idle, slow), " + std::to_string(held) + " held at the end, reopened " + std::to_string(reopened),
         probe);
}

// 40 addresses (127.0.3.x) x 32 connections sending wrong passwords for many numbers, while a
// real player signs in every 200 ms from 127.0.0.1, `samples` times, on the phone it signed in
// with once before the flood (as after a 401 on event day); beside it, from 127.0.0.4, another
// player signs in every 200 ms on a phone new each time (a first sign-in). A sign-in counts as
// made during the flood's key derivations when a wrong password was answered 401 within the
// half second before it ended; after that the flood is answered only by the limits.
void Flood(int port, int samples) {
  auto login = [](const std::string& phone, const std::string& password, const std::string& device = "flood") {
    std::string body = "Phone=%2B91" + phone + "&Password=" + password + "&DeviceID=" + device;
    return "POST /zindra2_0_Vivaza/public/api/loginUnity HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  std::atomic<bool> stop{false};
  std::atomic<long> sent{0}, wrong{0}, limited{0}, busy{0}, timedOut{0};
  std::atomic<long long> lastWrong{0};  // when a 401 last came, in microseconds of the steady clock
  auto micros = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
  };
  std::vector<std::string> from;
  for (int a = 1; a <= 40; ++a) from.push_back("127.0.3." + std::to_string(a));
  {
    int status = 0;
    if (OneRequest(port, &status, "127.0.0.1", login("9000000102", "hunt2022", "phone-102")) < 0 || status != 200)
      std::fprintf(stderr, "huntload: the player's first sign-in failed (%d)\n", status);
  }
  const auto start = Clock::now();
  std::vector<std::thread> attackers;
  for (int a = 0; a < 40; ++a)
    for (int c = 0; c < 32; ++c)
      attackers.emplace_back([&, a, c] {
        for (int i = 0; !stop; ++i) {
          int status = 0;
          std::string phone = "90000001" + std::to_string(10 + (i + c) % 90);
          double ms = OneRequest(port, &status, from[static_cast<size_t>(a)].c_str(), login(phone, "wrong" + std::to_string(i)));
          ++sent;
          if (ms < 0) {
            ++timedOut;
          } else if (status == 401) {
            ++wrong;
            lastWrong = micros();
          } else if (status == 429) {
            ++limited;
          } else {
            ++busy;
          }
        }
      });
  auto count = [](std::initializer_list<Stats*> into, double ms, int status) {
    for (Stats* s : into) {
      if (ms < 0) {
        ++s->fails;
      } else {
        s->ms.push_back(ms);
        if (status != 200) ++s->refused;
      }
    }
  };
  auto early = [&](Clock::time_point at) { return at - start < std::chrono::seconds(2); };
  Stats player, first, during, after, fresh, freshFirst;
  std::thread newcomer([&] {
    for (int i = 0; !stop; ++i) {
      auto begun = Clock::now();
      int status = 0;
      double ms = OneRequest(port, &status, "127.0.0.4", login("9000000101", "hunt2022", "new-" + std::to_string(i)));
      Stats none;
      count({&fresh, early(begun) ? &freshFirst : &none}, ms, status);
      std::this_thread::sleep_until(begun + std::chrono::milliseconds(200));
    }
  });
  while (!stop) {
    auto begun = Clock::now();
    int status = 0;
    double ms = OneRequest(port, &status, "127.0.0.1", login("9000000102", "hunt2022", "phone-102"));
    Stats none;
    count({&player, micros() - lastWrong.load() < 500000 ? &during : &after, early(begun) ? &first : &none}, ms,
          status);
    if (player.ms.size() + static_cast<size_t>(player.fails) >= static_cast<size_t>(samples)) stop = true;
    std::this_thread::sleep_until(begun + std::chrono::milliseconds(200));
  }
  newcomer.join();
  for (auto& t : attackers) t.join();
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-14s | %-60s | real player's sign-in: %s\n", "sign-in flood",
              ("40 addresses x 32 conns of wrong passwords: " + std::to_string(sent) + " sent in " +
               std::to_string(static_cast<int>(took)) + " s")
                  .c_str(),
              player.Text().c_str());
  std::printf("%-14s | flood's replies: %ld x 401 (derived), %ld x 429, %ld other (503), %ld no reply in 2 s\n", "",
              wrong.load(), limited.load(), busy.load(), timedOut.load());
  std::printf("%-14s | player in the flood's first 2 s:       %s\n", "", first.Text().c_str());
  std::printf("%-14s | player during the flood's derivations: %s\n", "", during.Text().c_str());
  std::printf("%-14s | player after them (limits alone):      %s\n", "", after.Text().c_str());
  std::printf("%-14s | first sign-in on a new phone:          %s\n", "", fresh.Text().c_str());
  std::printf("%-14s | ... in the flood's first 2 s:          %s\n", "", freshFirst.Text().c_str());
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

// The city's event. Team i (T0..) has three players, phones +9197i, +9196i, +9195i (8 digits),
// all with the password "bench-pass" (city.sh seeds them). The first `venues` x `venuePhones`
// players sit behind a few addresses (127.0.5.x, the event's Wi-Fi or a carrier's NAT), every
// other one has an address of its own (127.1.x.y).
struct CityOptions {
  int players = 600;
  int venues = 2;
  int venuePhones = 150;
  int seconds = 20;      // the run
  int signInSeconds = 0; // the sign-ins spread evenly over this first part; 0: the first 60 %
  int readSeconds = 5;   // each side of the read beside nginx
  int readConns = 256;
  std::string nginx;     // nginx's binary; empty: the read beside it is left out
  bool busyEvery2s = false;  // a busy sign-in is tried again every 2 s, as the app did before
};

std::string Post(const std::string& endpoint, const std::string& body, const std::string& cookie = {}) {
  return "POST /zindra2_0_Vivaza/public/api/" + endpoint +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Connection: close\r\n" +
         (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

std::string Header(const std::string& reply, const std::string& name) {
  std::string lower = reply.substr(0, reply.find("\r\n\r\n"));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t at = lower.find("\r\n" + name + ":");
  if (at == std::string::npos) return {};
  size_t from = reply.find_first_not_of(' ', at + 3 + name.size());
  return reply.substr(from, reply.find("\r\n", from) - from);
}

enum Endpoint { signIn, teamLevel, board, report, endpoints };
const char* endpointNames[endpoints] = {"loginUnity (sign-in)", "getTeamcurrentlevelUnity", "leaderboard.json",
                                        "insertLevelData (captain)"};

struct PhoneStats {
  Stats by[endpoints];
  Stats settled[endpoints];  // the calls made once the sign-ins' part of the run is over
  std::vector<int> codes[endpoints];
  std::map<int, std::string> said;  // a refusal's body by status, one of each
  int signedIn = 0;
  double signedInAt = -1;  // seconds into the run
};

// The part of the run in which the phones sign in, and 10 s more for their last tries.
double SignInPart(const CityOptions& o) { return (o.signInSeconds > 0 ? o.signInSeconds : o.seconds * 0.6) + 10; }

void Phone(int port, int player, const std::string& from, Clock::time_point t0, const CityOptions& o,
           PhoneStats& out) {
  std::mt19937 rng(static_cast<unsigned>(player) * 7919u + 1);
  auto at = [&](double s) { return t0 + std::chrono::microseconds(static_cast<long long>(s * 1e6)); };
  const auto end = at(o.seconds);
  const int team = player / 3;
  const bool captain = player % 3 == 0;
  char phone[16];
  std::snprintf(phone, sizeof phone, "9%d%08d", 7 - player % 3, team);
  const std::string teamName = "T" + std::to_string(team);
  auto call = [&](Endpoint e, const std::string& req, std::string* reply) {
    int status = 0;
    const bool settled = Clock::now() >= at(SignInPart(o));
    double ms = OneRequest(port, &status, from.c_str(), req, reply, 10000);
    if (ms < 0) {
      ++out.by[e].fails;
      if (settled) ++out.settled[e].fails;
      return 0;
    }
    out.by[e].ms.push_back(ms);
    if (settled) out.settled[e].ms.push_back(ms);
    if (status != 200 && status != 304) {
      ++out.by[e].refused;
      out.codes[e].push_back(status);
      if (reply && !out.said.count(status)) out.said[status] = reply->substr(reply->find("\r\n\r\n") + 4, 120);
    }
    return status;
  };
  std::uniform_real_distribution<double> burst(0, o.signInSeconds > 0 ? o.signInSeconds : o.seconds * 0.6),
      jitter(0, 1);
  std::this_thread::sleep_until(at(burst(rng)));
  std::string cookie, reply;
  int busyInARow = 0;
  while (cookie.empty() && Clock::now() < end) {
    int status = call(signIn, Post("loginUnity", std::string("Phone=%2B91") + phone +
                                                    "&Password=bench-pass&DeviceID=city" + phone),
                      &reply);
    if (status == 200) cookie = Header(reply, "set-cookie").substr(0, Header(reply, "set-cookie").find(';'));
    if (!cookie.empty()) break;
    if (status != 503 || o.busyEvery2s) {
      // A player who taps again.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      continue;
    }
    // As the app waits on a busy answer: the wait it was told, and a random part more, a longer
    // part after each busy answer in a row.
    int wait = std::clamp(std::atoi(Header(reply, "retry-after").c_str()), 1, 60);
    busyInARow = std::min(busyInARow + 1, 3);
    std::uniform_real_distribution<double> spread(0, wait * (1 << (busyInARow - 1)));
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(60.0, wait + spread(rng))));
  }
  if (cookie.empty()) return;
  ++out.signedIn;
  out.signedInAt = Ms(Clock::now() - t0) / 1000;
  // Once signed in: the leaderboard refreshes every 5 s, the team's level is read every 10 s and
  // the captain reports a level about every 15 s.
  auto now = Clock::now();
  auto nextBoard = now, nextLevel = now + std::chrono::milliseconds(static_cast<int>(jitter(rng) * 10000));
  auto nextReport = now + std::chrono::milliseconds(static_cast<int>(jitter(rng) * 15000));
  std::string etag;
  int level = 3;
  while (true) {
    auto next = std::min({nextBoard, nextLevel, captain ? nextReport : end});
    if (next >= end) break;
    std::this_thread::sleep_until(next);
    if (next == nextBoard) {
      std::string req = "GET /zindra2_0_Vivaza/public/admin/leaderboard.json HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                        (etag.empty() ? std::string() : "If-None-Match: " + etag + "\r\n") +
                        "Connection: close\r\n\r\n";
      if (call(board, req, &reply) == 200) etag = Header(reply, "etag");
      nextBoard += std::chrono::seconds(5);
    } else if (next == nextLevel) {
      call(teamLevel, Post("getTeamcurrentlevelUnity", "TeamName=" + teamName, cookie), &reply);
      nextLevel += std::chrono::seconds(10);
    } else {
      if (level <= 10 &&
          call(report, Post("insertLevelData", "Current_level=" + std::to_string(level) + "&Name=" + teamName, cookie),
               &reply) == 200)
        ++level;
      nextReport += std::chrono::seconds(15);
    }
  }
}

// Connections each sending the next read as soon as the last one is answered, for `seconds`.
Stats ClosedLoop(int port, int conns, int seconds, const std::string& req, double* perSecond) {
  std::vector<Stats> each(static_cast<size_t>(conns));
  std::vector<std::thread> ts;
  auto end = Clock::now() + std::chrono::seconds(seconds);
  for (int i = 0; i < conns; ++i)
    ts.emplace_back([&, i] {
      Stats& s = each[static_cast<size_t>(i)];
      // An address each, as phones have: no per-address count is what limits the read.
      std::string from = "127.6." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250), got;
      int fd = -1;
      while (Clock::now() < end) {
        if (fd < 0) {
          fd = Open(from.c_str(), port);
          if (fd < 0) {
            ++s.fails;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
          }
          pollfd w{fd, POLLOUT, 0};
          poll(&w, 1, 2000);
          fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
          timeval tv{2, 0};
          setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
          got.clear();
        }
        auto start = Clock::now();
        bool ok = send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size());
        int status = 0;
        size_t len = 0;
        while (ok && !(len = ReplyLength(got, &status))) {
          char buf[8192];
          ssize_t n = recv(fd, buf, sizeof buf, 0);
          if (n <= 0) ok = false;
          else got.append(buf, static_cast<size_t>(n));
        }
        if (!ok) {
          if (Clock::now() < end) ++s.fails;
          close(fd);
          fd = -1;
          continue;
        }
        got.erase(0, len);
        s.ms.push_back(Ms(Clock::now() - start));
        if (status != 200) ++s.refused;
      }
      if (fd >= 0) close(fd);
    });
  for (auto& t : ts) t.join();
  Stats all;
  for (auto& s : each) {
    all.ms.insert(all.ms.end(), s.ms.begin(), s.ms.end());
    all.fails += s.fails;
    all.refused += s.refused;
  }
  *perSecond = static_cast<double>(all.ms.size()) / seconds;
  return all;
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

void PrintRow(const std::string& name, const Stats& s, const std::string& extra) {
  std::printf("| %-34s | %7zu | %8.1f | %8.1f | %8.1f | %6d | %7d | %s\n", name.c_str(), s.ms.size(), s.Pct(0.5),
              s.Pct(0.99), s.ms.empty() ? 0.0 : *std::max_element(s.ms.begin(), s.ms.end()), s.fails, s.refused,
              extra.c_str());
}

void City(const Server& srv, const std::vector<int>& cpus, const CityOptions& o) {
  std::vector<PhoneStats> stats(static_cast<size_t>(o.players));
  std::vector<std::thread> phones;
  auto t0 = Clock::now() + std::chrono::seconds(1);
  int addresses = 0;
  for (int p = 0; p < o.players; ++p) {
    std::string from;
    if (p < o.venues * o.venuePhones) {
      from = "127.0.5." + std::to_string(1 + p / o.venuePhones);
    } else {
      int k = p - o.venues * o.venuePhones;
      from = "127.1." + std::to_string(k / 250) + "." + std::to_string(1 + k % 250);
      ++addresses;
    }
    phones.emplace_back(Phone, srv.port, p, from, t0, std::cref(o), std::ref(stats[static_cast<size_t>(p)]));
  }
  for (auto& t : phones) t.join();
  PhoneStats all;
  std::vector<int> signedBy(static_cast<size_t>(o.seconds / 10 + 1), 0);  // sign-ins done per 10 s
  for (auto& s : stats) {
    all.signedIn += s.signedIn;
    if (s.signedInAt >= 0)
      ++signedBy[std::min(signedBy.size() - 1, static_cast<size_t>(s.signedInAt / 10))];
    all.said.insert(s.said.begin(), s.said.end());
    for (int e = 0; e < endpoints; ++e) {
      all.by[e].ms.insert(all.by[e].ms.end(), s.by[e].ms.begin(), s.by[e].ms.end());
      all.by[e].fails += s.by[e].fails;
      all.by[e].refused += s.by[e].refused;
      all.settled[e].ms.insert(all.settled[e].ms.end(), s.settled[e].ms.begin(), s.settled[e].ms.end());
      all.settled[e].fails += s.settled[e].fails;
      all.codes[e].insert(all.codes[e].end(), s.codes[e].begin(), s.codes[e].end());
    }
  }
  std::printf("city: %d players (%d teams of 3): %d behind %d addresses of %d phones, %d on addresses of "
              "their own; %d s, sign-ins spread over the first %.0f s; %d signed in\n",
              o.players, o.players / 3, o.venues * o.venuePhones, o.venues, o.venuePhones, addresses, o.seconds,
              o.signInSeconds > 0 ? o.signInSeconds : o.seconds * 0.6, all.signedIn);
  std::printf("| %-34s | %7s | %8s | %8s | %8s | %6s | %7s | %s\n", "endpoint", "replies", "p50 ms", "p99 ms",
              "max ms", "failed", "refused", "refusals");
  std::printf("|%s|\n", std::string(118, '-').c_str());
  for (int e = 0; e < endpoints; ++e) {
    std::vector<int>& c = all.codes[e];
    std::sort(c.begin(), c.end());
    std::string detail;
    for (size_t i = 0; i < c.size();) {
      size_t j = i;
      while (j < c.size() && c[j] == c[i]) ++j;
      detail += std::to_string(j - i) + " x " + std::to_string(c[i]) + " ";
      i = j;
    }
    PrintRow(endpointNames[e], all.by[e], detail);
  }
  const char* shortNames[endpoints] = {"", "team level", "leaderboard.json", "level report"};
  for (int e = teamLevel; e < endpoints; ++e)
    PrintRow(std::string(shortNames[e]) + ", after " + std::to_string(int(SignInPart(o))) + " s", all.settled[e],
             "once the sign-ins are over");
  for (auto& [status, body] : all.said) std::printf("  a %d said: %s\n", status, body.c_str());
  std::printf("  signed in per 10 s:");
  int total = 0;
  for (size_t i = 0; i < signedBy.size(); ++i) {
    total += signedBy[i];
    std::printf(" %zu-%zu s: %d (%d);", i * 10, i * 10 + 10, signedBy[i], total);
  }
  std::printf("\n");
  std::fflush(stdout);

  // The team-level read at full speed, huntserver and then nginx serving its reply from a file.
  const std::string readReq = Post("getTeamcurrentlevelUnity", "TeamName=T1");
  std::string keep = readReq;
  keep.replace(keep.find("Connection: close\r\n"), 19, "");
  double rate = 0;
  Stats hs = ClosedLoop(srv.port, o.readConns, o.readSeconds, keep, &rate);
  char extra[64];
  std::snprintf(extra, sizeof extra, "%.0f req/s", rate);
  PrintRow("team level, huntserver, " + std::to_string(o.readConns) + " conns", hs, extra);
  if (o.nginx.empty()) return;
  std::string reply;
  int status = 0;
  OneRequest(srv.port, &status, "127.0.0.1", readReq, &reply);
  std::filesystem::path dir = srv.dir / "nginx";
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(srv.dir, std::filesystem::perms::all);  // its workers read the file
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  std::ofstream(dir / "teamlevel.json") << reply.substr(reply.find("\r\n\r\n") + 4);
  int port = FreePort();
  int workers = static_cast<int>(std::max<size_t>(1, cpus.size()));
  std::ofstream(dir / "nginx.conf")
      << "daemon off; worker_processes " << workers << "; pid " << (dir / "nginx.pid").string()
      << "; error_log " << (dir / "error.log").string()
      << ";\nevents { worker_connections 8192; }\nhttp { access_log off; keepalive_requests 1000000;\n"
      << "  server { listen 127.0.0.1:" << port << "; root " << dir.string()
      << "; location / { default_type application/json; } } }\n";
  pid_t pid = fork();
  if (pid == 0) {
    if (!cpus.empty()) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int c : cpus) CPU_SET(c, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::string conf = (dir / "nginx.conf").string(), prefix = dir.string() + "/";
    execl(o.nginx.c_str(), o.nginx.c_str(), "-p", prefix.c_str(), "-c", conf.c_str(), "-e",
          (dir / "error.log").string().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string get = "GET /teamlevel.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string probe = get;
    probe.insert(probe.size() - 2, "Connection: close\r\n");
    if (OneRequest(port, &status, "127.0.0.1", probe) >= 0) break;
  }
  Stats ng = ClosedLoop(port, o.readConns, o.readSeconds, get, &rate);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::snprintf(extra, sizeof extra, "%.0f req/s (huntserver %.2fx)", rate,
                rate > 0 ? static_cast<double>(hs.ms.size()) / o.readSeconds / rate : 0.0);
  PrintRow("same JSON, nginx static, " + std::to_string(o.readConns) + " conns", ng, extra);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: huntload BIN [--cpus 0,1] [--seconds 8] [--big-conns 4] [--samples 300] [--only NAME]\n"
                 "       huntload BIN --only city --seed DB [--players 600] [--venues 2] [--venue-phones 150]\n"
                 "                [--city-seconds 20] [--sign-in-seconds 0] [--read-conns 256]\n"
                 "                [--nginx /usr/sbin/nginx] [--busy-every-2s 1]\n");
    return 2;
  }
  std::string bin = argv[1], only;
  std::vector<int> cpus;
  int seconds = 8, bigConns = 4;
  int floodSamples = 300;  // the player's sign-ins in the flood: enough that p99 is not the maximum
  CityOptions city;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--cpus") {
      cpus.clear();  // the last one given holds
      std::stringstream ss(v);
      for (std::string c; std::getline(ss, c, ',');) cpus.push_back(std::atoi(c.c_str()));
    } else if (a == "--seconds") {
      seconds = std::clamp(std::atoi(v.c_str()), 1, 30);
    } else if (a == "--big-conns") {
      bigConns = std::clamp(std::atoi(v.c_str()), 1, 16);
    } else if (a == "--samples") {
      floodSamples = std::clamp(std::atoi(v.c_str()), 10, 1500);
    } else if (a == "--only") {
      only = v;
    } else if (a == "--seed") {
      seedDb = v;
    } else if (a == "--players") {
      city.players = std::clamp(std::atoi(v.c_str()), 3, 6000);
    } else if (a == "--venues") {
      city.venues = std::clamp(std::atoi(v.c_str()), 0, 20);
    } else if (a == "--venue-phones") {
      city.venuePhones = std::clamp(std::atoi(v.c_str()), 1, 1000);
    } else if (a == "--city-seconds") {
      city.seconds = std::clamp(std::atoi(v.c_str()), 5, 120);
    } else if (a == "--sign-in-seconds") {
      city.signInSeconds = std::clamp(std::atoi(v.c_str()), 0, 120);
    } else if (a == "--busy-every-2s") {
      city.busyEvery2s = v == "1";
    } else if (a == "--read-conns") {
      city.readConns = std::clamp(std::atoi(v.c_str()), 1, 2000);
    } else if (a == "--nginx") {
      city.nginx = v;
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
  getrlimit(RLIMIT_NOFILE, &lim);
  maxHeld = static_cast<long>(std::min<rlim_t>(lim.rlim_cur, 1 << 20)) - 512;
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
    Flood(s.port, floodSamples);
    StopServer(s);
  }
  if (only == "city") {
    // Only on its own: it needs the database city.sh seeds. Limits on, as at an event.
    city.venues = std::min(city.venues, city.players / std::max(1, city.venuePhones));
    city.readSeconds = std::min(seconds, 10);
    Server s = StartServer(bin, cpus, {});
    City(s, cpus, city);
    StopServer(s);
  }
  if (only.empty() || only == "paths") {
    Server s = StartServer(bin, cpus, {});
    UniquePaths(s, seconds);
    StopServer(s);
  }
  return 0;
}
