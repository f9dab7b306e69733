// The service's sockets: limits per address and in all, oversized headers, HTTP/1.1 details a
// client relies on, the Host header, and the rate limiter's bounded table.
#include "ServerFixture.h"
#include "commands/Admin.h"
#include "http/HttpTransport.h"
#include "support/Child.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <poll.h>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace server::test {
namespace {

// A blocking loopback connection from a chosen source address; reads give up after 10 s.
class Raw {
 public:
  Raw(int port, const char* from = "127.0.0.1") {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, from, &src.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(static_cast<uint16_t>(port));
    dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) == 0;
  }
  ~Raw() { ::close(fd); }
  // The destructor closes the descriptor, so a copy would close it twice.
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  // A send may take only part of the data, hence the loop. MSG_NOSIGNAL matters because the server
  // may already have closed the connection, and the SIGPIPE would end the whole test program. An
  // error just returns; the test then judges by what it reads.
  void Send(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Reads until `until` has arrived (empty: until the peer closes).
  std::string Read(const std::string& until = {}) {
    char buf[65536];
    // `got` keeps everything received since the connection opened and is never cleared, so a
    // result holds earlier replies too, and a marker that has already arrived returns without
    // reading.
    while (until.empty() || got.find(until) == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      // Only an orderly close gives 0. A timeout or a reset gives -1, which ends the loop but
      // leaves `closedByPeer` false, so tests can tell the two apart.
      if (n == 0) closedByPeer = true;
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // True once the peer has closed the connection without sending anything.
  bool ClosedSilently() { return Read().empty(); }

  int Fd() const { return fd; }

  bool connected = false;
  bool closedByPeer = false;

 private:
  int fd = -1;
  std::string got;
};

// The blank line that ends the head follows `extra` directly, so each header passed in it must
// bring its own line ending. The body must already be URL-encoded; its size is sent as it stands.
std::string FormPost(const std::string& endpoint, const std::string& body, const std::string& extra = {}) {
  return "POST " + apiPath + endpoint + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extra + "\r\n" + body;
}

std::string Get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

bool Served(Raw& r) {
  r.Send(Get("/home"));
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test; the same form is used for replies throughout.
  return r.Read("</html>").rfind("HTTP/1.1 200", 0) == 0;
}

TEST(Sockets, WhenConnectionsRunShortTheAddressHoldingMostGivesWayIdleOnesFirst) {
  ServerOptions o;
  o.maxPerAddress = 4;
  o.maxConnections = 5;
  o.rateLimit = 0;
  TestServer s(o);
  Raw idle(s.port, "127.0.0.2");
  ASSERT_TRUE(Served(idle)) << "now a kept-alive connection waiting for its next request";
  std::vector<std::unique_ptr<Raw>> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(std::make_unique<Raw>(s.port, "127.0.0.2"));
  Raw other(s.port, "127.0.0.3");

  Raw newcomer(s.port, "127.0.0.4");
  idle.Read();
  EXPECT_TRUE(idle.closedByPeer) << "the table is full: the idle connection of the address holding most goes";
  EXPECT_TRUE(Served(newcomer));

  Raw again(s.port, "127.0.0.2");
  silent[0]->Read();
  EXPECT_TRUE(silent[0]->closedByPeer) << "no address holds more: its own oldest gives way";
  EXPECT_TRUE(Served(again));
  EXPECT_TRUE(Served(other)) << "the lighter address kept its connection";
  EXPECT_TRUE(Served(newcomer));
}

TEST(Sockets, TheLastPlacesAreKeptForAddressesWithFewConnections) {
  ServerOptions o;
  o.maxConnections = 64;  // the last 4 are kept
  o.rateLimit = 0;
  TestServer s(o);
  std::vector<std::unique_ptr<Raw>> heavy;
  // With 64 places and 4 kept, one address can fill 60. The 61st connection therefore pushes out
  // that address's own oldest, `heavy[0]`.
  for (int i = 0; i < 61; ++i) heavy.push_back(std::make_unique<Raw>(s.port, "127.0.0.2"));
  heavy[0]->Read();
  EXPECT_TRUE(heavy[0]->closedByPeer) << "a heavy address cannot take the kept places";
  std::vector<std::unique_ptr<Raw>> light;
  // The heavy address is back at 60, so the first four light ones take places 61 to 64. The fifth
  // finds all 64 taken, and `heavy[1]`, by then the oldest of the heavy ones, goes.
  for (const char* from : {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
    light.push_back(std::make_unique<Raw>(s.port, from));
    EXPECT_TRUE(Served(*light.back())) << from;
  }
  heavy[1]->Read();
  EXPECT_TRUE(heavy[1]->closedByPeer) << "the table is full: the heavy address gives way to the fifth";
  EXPECT_TRUE(Served(*heavy.back()));
}

// Two listeners in one reuse-port group on a loopback port, the second told apart by the program.
class SteeredPair {
 public:
  // Leaves `ready` true only when both sockets listen and the kernel has accepted the program;
  // callers must check it before using the pair.
  SteeredPair(int family, const std::vector<std::string>& groups) {
    // The first round binds port 0 and learns the kernel's choice through getsockname; the second
    // binds that same port and so joins the group. Both sockets need SO_REUSEPORT before bind, or
    // the second bind fails. The order also gives each socket its index in the group, which is the
    // number the program answers with.
    for (int i = 0; i < 2; ++i) {
      fds[i] = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      int one = 1;
      ::setsockopt(fds[i], SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
      sockaddr_storage at{};
      socklen_t length;
      if (family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&at);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *a;
      } else {
        auto* a = reinterpret_cast<sockaddr_in6*>(&at);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *a;
      }
      // Returning here leaves `ready` false, which the IPv6 cases take as a host without an IPv6
      // loopback.
      if (::bind(fds[i], reinterpret_cast<sockaddr*>(&at), length) != 0 || ::listen(fds[i], 16) != 0) return;
      ::getsockname(fds[i], reinterpret_cast<sockaddr*>(&at), &length);
      port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&at)->sin_port
                                     : reinterpret_cast<sockaddr_in6*>(&at)->sin6_port);
    }
    auto program = SteeringProgram(groups);
    sock_fprog fprog{static_cast<unsigned short>(program.size()), reinterpret_cast<sock_filter*>(program.data())};
    // An empty program means SteeringProgram refused the groups. Attaching to one socket is
    // enough, since the kernel applies the program to the whole reuse-port group.
    ready = !program.empty() &&
            ::setsockopt(fds[0], SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &fprog, sizeof fprog) == 0;
  }
  ~SteeredPair() {
    // After an early return a descriptor may still be -1; closing that only fails with an error
    // nobody reads.
    for (int fd : fds) ::close(fd);
  }
  // The listener (0 or 1) the next connection was queued on, or -1.
  int Landed() {
    // Only one connection may be pending at a time, since the answer is read from which listener
    // is ready. Accepting and closing it empties the queue for the next call.
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (::poll(p, 2, 10000) <= 0) return -1;
    int on = p[0].revents & POLLIN ? 0 : 1;
    ::close(::accept4(fds[on], nullptr, nullptr, SOCK_CLOEXEC));
    return on;
  }
  int fds[2] = {-1, -1};
  int port = 0;
  bool ready = false;
};

TEST(Steering, TheKernelQueuesTheGroupsHoldingManyOnTheSecondListener) {
  // One single address, one /24 and one IPv6 group: the list may mix families, and the IPv4
  // listener still has to get a program the kernel takes.
  SteeredPair v4(AF_INET, {"127.0.0.2", "127.0.4.0/24", "2001:db8:1:2::/64"});
  ASSERT_TRUE(v4.ready);
  struct Case {
    const char* from;
    int listener;
  } cases[] = {
      {"127.0.0.2", 1}, {"127.0.0.3", 0}, {"127.0.4.77", 1}, {"127.0.4.1", 1}, {"127.0.5.4", 0}, {"127.0.0.1", 0},
  };
  for (const auto& c : cases) {
    Raw r(v4.port, c.from);
    ASSERT_TRUE(r.connected) << c.from;
    EXPECT_EQ(v4.Landed(), c.listener) << c.from;
  }

  // No groups still has to give a program that isn't empty, because empty stands for refused
  // groups and would leave `ready` false.
  SteeredPair none(AF_INET, {});
  ASSERT_TRUE(none.ready) << "no group yet: everything to the first";
  Raw r(none.port, "127.0.0.2");
  EXPECT_EQ(none.Landed(), 0);

  // The same connection from ::1 is tried twice: once with its /64 in the list, beside an IPv4
  // address, and once with only a foreign /64.
  for (bool named : {true, false}) {
    SteeredPair v6(AF_INET6, named ? std::vector<std::string>{"192.0.2.1", "::/64"}
                                   : std::vector<std::string>{"2001:db8::/64"});
    if (!v6.ready) GTEST_SKIP() << "no IPv6 loopback here";
    // `Raw` speaks only IPv4, so this connection is made by hand.
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_addr = in6addr_loopback;
    to.sin6_port = htons(static_cast<uint16_t>(v6.port));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    EXPECT_EQ(v6.Landed(), named ? 1 : 0) << "::1 is in ::/64";
    ::close(fd);
  }

  // One entry that can't be used voids the whole program, even beside a good one. The four are no
  // address at all, an IPv4 prefix above 32, an IPv6 prefix other than /64, and a prefix that
  // isn't a number.
  for (const char* bad : {"not an address", "127.0.0.0/33", "2001:db8::/48", "10.0.0.0/x"})
    EXPECT_TRUE(SteeringProgram({"127.0.0.2", bad}).empty()) << bad;
  std::vector<std::string> many;
  // The decimal digits of `i` are read as hexadecimal in the address, which still makes 2000
  // different groups, far more than a program with a test for each would need to fill up.
  for (int i = 0; i < 2000; ++i) many.push_back("2001:db8:" + std::to_string(i % 9000) + "::/64");
  EXPECT_LE(SteeringProgram(many).size(), std::size_t{BPF_MAXINSNS}) << "the kernel's bound on a program";
}

TEST(Sockets, APortTakenIsRefusedAndOursRefusesAPlainBind) {
  TestServer s;
  // This socket sets no reuse option, as a program unaware of the service would, so its bind must
  // fail although the service's own sockets can share the port.
  int plain = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(static_cast<uint16_t>(s.port));
  EXPECT_NE(::bind(plain, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << "a second service on our port";
  ::close(plain);

  plain = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel pick a free port, and getsockname then writes the real number back into
  // `at` for the transport to try.
  at.sin_port = 0;
  ASSERT_EQ(::bind(plain, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(plain, 4), 0);
  socklen_t length = sizeof at;
  ::getsockname(plain, reinterpret_cast<sockaddr*>(&at), &length);
  TransportOptions o;
  o.port = ntohs(at.sin_port);
  HttpTransport taken(o, [](const HttpRequest&, int) { return HttpResponse{}; }, {});
  // Bind answers with the port on success and -1 on failure, so a taken port is reported before
  // Listen is ever called.
  EXPECT_EQ(taken.Bind(), -1) << "a port another program listens on";
  ::close(plain);
}

TEST(AddressGroup, Ipv6ByItsSlash64AndIpv4ByTheChosenPrefix) {
  struct Case {
    const char* address;
    int ipv4Prefix;
    const char* group;
  } cases[] = {
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", 32, "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", 32, "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", 32, "2001:db8:1:3::/64"},
      {"::1", 32, "::/64"},
      {"192.0.2.7", 32, "192.0.2.7"},
      {"192.0.2.7", 24, "192.0.2.0/24"},
      {"192.0.2.200", 24, "192.0.2.0/24"},
      {"::ffff:192.0.2.7", 32, "192.0.2.7"},
      {"::ffff:192.0.2.7", 16, "192.0.0.0/16"},
      {"10.9.8.7", 0, "0.0.0.0/0"},
      {"not an address", 24, "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressGroup(c.address, c.ipv4Prefix), c.group) << c.address;
}

// A queue of one thread held by a gate job while jobs line up, then let run them all; `ran` is
// the order they ran in.
struct HeldQueue {
  struct Push {
    // `group` chooses the line, `name` is what `ran` and `refused` record, and an empty `trust`
    // makes the job a stranger's.
    std::string group, name, trust;
    bool spent = true;  // false: its client had left
  };
  // One thread only, so that the order in `ran` is the order the queue chose.
  explicit HeldQueue(std::size_t total = 64, std::size_t perGroup = 16) : q(1, total, perGroup) {}
  std::mutex m;
  std::condition_variable cv;
  bool started = false, open = false;
  std::vector<std::string> ran, refused;
  // Declared last and therefore destroyed first, while the mutex, the condition variable and the
  // lists that its jobs refer to still exist.
  FairQueue q;

  // Occupies the queue's only thread and returns once the gate job is really running. Without that
  // wait, a job pushed next could be lined up against the gate instead of behind it.
  void Hold() {
    ran.clear();
    started = open = false;
    ASSERT_TRUE(q.Push("gate", {[&] {
                                  std::unique_lock l(m);
                                  started = true;
                                  cv.notify_all();
                                  cv.wait(l, [&] { return open; });
                                  return true;
                                },
                                [] {}}));
    std::unique_lock l(m);
    cv.wait(l, [&] { return started; });
  }
  // Returns the queue's own answer. The job takes a copy of `p`, since it runs after the caller's
  // object may be gone, and returns `spent`: false tells the queue that the job used up no turn.
  bool Add(const Push& p) {
    return q.Push(p.group, {[&, p] {
                              std::lock_guard l(m);
                              ran.push_back(p.name);
                              cv.notify_all();
                              return p.spent;
                            },
                            [&, p] { refused.push_back(p.name); }, p.trust});
  }
  // `count` must be the number of jobs taken since `Hold`, including those whose client had left,
  // as they record their names too. The wait has no time limit, so too high a count would hang.
  void Release(std::size_t count) {
    std::unique_lock l(m);
    open = true;
    cv.notify_all();
    cv.wait(l, [&] { return ran.size() == count; });
  }
  // For lists that fit the queue whole: a refused push ends the helper at the assertion, before
  // the gate is opened.
  void RunAll(const std::vector<Push>& pushes) {
    Hold();
    for (const auto& p : pushes) ASSERT_TRUE(Add(p)) << p.name;
    Release(pushes.size());
  }
};

TEST(FairQueue, AddressesTakeTurnsAndAFullQueueAnswersAtOnce) {
  {
    // Six jobs in all and three per group, small enough for both limits to be reached by hand.
    HeldQueue h(6, 3);
    h.Hold();
    struct {
      HeldQueue::Push push;
      bool taken;
    } pushes[] = {
        {{"a", "a1"}, true}, {{"a", "a2"}, true}, {{"a", "a3"}, true}, {{"a", "a4"}, false},  // a line is full
        {{"b", "b1"}, true}, {{"b", "b2"}, true}, {{"c", "c1"}, true},                        // six wait
        {{"b", "b3"}, false},                                                                 // the queue is full
        {{"d", "d1"}, true}, {{"d", "d2"}, true}, {{"d", "d3"}, false},  // still room for a light address
        {{"a", "ta1", "t1"}, true},   // a group's trusted jobs have a line of their own
        {{"a", "ta2", "t1"}, false},  // its trust taken: a stranger, and a's line is full
        {{"a", "ta3", "t2"}, true},  {{"a", "ta4", "t3"}, false},  // the full queue's room for a light line
    };
    // The order of the table matters, as each answer depends on the jobs already waiting. b3 is
    // refused though b has only two waiting, because the queue is full; d1 and d2 are still taken
    // beyond the six.
    for (const auto& p : pushes) EXPECT_EQ(h.Add(p.push), p.taken) << p.push.name;
    // Ten of the fifteen pushes were taken; a4, b3, d3, ta2 and ta4 were not.
    h.Release(10);
    EXPECT_TRUE(h.refused.empty()) << "refusals are the pushes' answers";
    EXPECT_EQ(h.ran, (std::vector<std::string>{"ta1", "ta3", "b1", "c1", "d1", "a1", "b2", "d2", "a2", "a3"}))
        << "trusted jobs first; then the light lines, three turns in a row at most while a's line of three,"
           " grown since it took its place, waits; a's line, down to two, is light again";
  }

  std::vector<std::string> refused;
  // With no threads nothing is ever run, so the jobs wait until the queue closes.
  FairQueue idle(0, 4, 4);
  // Builds a job that fails the test if it runs and notes its name if it is refused.
  auto never = [&](const std::string& name, const std::string& trust) {
    return FairQueue::Job{[] {
                            ADD_FAILURE() << "never run";
                            return true;
                          },
                          [&, name] { refused.push_back(name); }, trust};
  };
  EXPECT_TRUE(idle.Push("a", never("closed", "")));
  EXPECT_TRUE(idle.Push("a", never("closed, trusted", "t")));
  idle.Close();
  // The trusted job is refused first although it was pushed second. The list is read straight
  // after Close, so the refusals must have been made by the time it returns.
  EXPECT_EQ(refused, (std::vector<std::string>{"closed, trusted", "closed"}))
      << "waiting jobs are refused when it closes";
  // A closed queue turns new jobs away through the return value.
  EXPECT_FALSE(idle.Push("a", {[] { return true; }, [] {}}));
}

// Groups whose last sign-in was refused wait in a back lane; the lines of clients that left take
// no turn; a success brings a group back to the front.
TEST(FairQueue, GroupsWhoseSignInsAreRefusedWaitBehindTheOthers) {
  HeldQueue h;
  auto& q = h.q;
  // The second argument says whether the sign-in was refused, and the latest outcome decides:
  // flood and venue end up refused, typo does not.
  q.Outcome("flood", true);
  q.Outcome("typo", true);
  q.Outcome("typo", false);  // a success clears it
  q.Outcome("venue", true);
  q.Outcome("venue", false);
  q.Outcome("venue", true);
  h.RunAll({{"flood", "f1"},
            {"flood", "f2"},
            {"flood", "f3"},
            {"player", "p1"},
            {"player", "p2"},
            {"player", "p3"},
            {"player", "p4"},
            {"player", "p5"},
            {"typo", "t1"},
            {"left", "l1", "", false},
            {"left", "l2", "", false},
            {"venue", "v1"}});
  // The light lines t1, l1 and l2 come first, but l1 and l2 cost no turn, so t1, p1 and p2 make
  // the three front turns before f1. Then p3, p4 and p5 make three more before v1, because the
  // back lane takes turns by group too. f2 and f3 are what is left.
  EXPECT_EQ(h.ran, (std::vector<std::string>{"t1", "l1", "l2", "p1", "p2", "f1", "p3", "p4", "p5", "v1", "f2", "f3"}))
      << "the refused groups get one turn in four while others wait, none for a line whose client left";

  // Only so many groups are remembered: past that, all are forgotten and served in turn again.
  for (size_t i = 0; i < FairQueue::maxRefusedGroups; ++i) q.Outcome("guess " + std::to_string(i), true);
  // Flood pushed first and is served first, alternating with the player, which could not happen if
  // its refusal were still remembered.
  h.RunAll({{"flood", "f4"}, {"player", "p6"}, {"flood", "f5"}});
  EXPECT_EQ(h.ran, (std::vector<std::string>{"f4", "p6", "f5"}));
}

// Phones each alone at an address go ahead of a venue's long line, which still gets one turn in
// four however many phones come; a flood's first turns are such a long line too.
TEST(FairQueue, AVenuesLongLineGetsOneTurnInFourWhilePhonesComeAhead) {
  HeldQueue h;
  std::vector<HeldQueue::Push> pushes;
  for (int i = 1; i <= 6; ++i) pushes.push_back({"venue", "v" + std::to_string(i)});
  for (int i = 1; i <= 9; ++i) pushes.push_back({"phone " + std::to_string(i), "x" + std::to_string(i)});
  // The venue queued before every phone, yet v1 comes fourth. Nine phones make room for three
  // venue turns between them, v1 to v3; v4 to v6 run one after another only because nobody else is
  // waiting.
  h.RunAll(pushes);
  EXPECT_EQ(h.ran, (std::vector<std::string>{"x1", "x2", "x3", "v1", "x4", "x5", "x6", "v2", "x7", "x8", "x9", "v3",
                                             "v4", "v5", "v6"}));
}

// Jobs that carry a trust (a phone known to its number) go ahead of strangers that nothing has
// refused yet, in turns per group; one per trust at a time; strangers get one turn in four.
TEST(FairQueue, KnownPhonesGoAheadOfStrangersOnePerTrustAtATime) {
  HeldQueue h;
  h.RunAll({{"flood", "s1"},
            {"flood", "s2"},
            {"flood", "s3"},
            {"venue", "v1"},
            {"home", "p1", "102 phone"},
            {"home", "p2", "102 phone"},  // the same phone again, while its first waits: a stranger
            {"left", "l1", "121 y", false},
            {"cafe", "k1", "101 a"},
            {"cafe", "k2", "107 b"},
            {"cafe", "k3", "110 c"},
            {"shop", "t1", "120 x"},
            {"shop", "t2", "201 z"}});
  // The turns p1, k1 and t1 are three trusted ones, with l1 free of charge between them, so the
  // stranger v1 is due. After k2, t2 and k3 comes p2, which counts as a stranger because p1 held
  // its trust when it was pushed. Flood's line of three is the long one and goes last.
  EXPECT_EQ(h.ran,
            (std::vector<std::string>{"p1", "l1", "k1", "t1", "v1", "k2", "t2", "k3", "p2", "s1", "s2", "s3"}))
      << "three trusted turns, then a stranger's (a light one first); a trusted client that left takes no turn";

  // A trust is given back when its job has run, also by a client that left.
  h.RunAll({{"flood", "s4"}, {"home", "p3", "102 phone"}, {"left", "l2", "121 y"}, {"flood", "s5"}});
  // Both trusts were used in the run before. Were either still held, p3 or l2 would count as a
  // stranger and lose its place ahead of s4.
  EXPECT_EQ(h.ran, (std::vector<std::string>{"p3", "l2", "s4", "s5"}));

  // A trusted job whose group was refused last still goes first; a stranger of it waits behind.
  h.q.Outcome("home", true);
  h.RunAll({{"flood", "s6"}, {"home", "p4"}, {"home", "p5", "102 phone"}, {"flood", "s7"}});
  // The refusal moves only home's stranger line to the back: p4 waits for both flood jobs, while
  // p5 leads on the strength of its trust.
  EXPECT_EQ(h.ran, (std::vector<std::string>{"p5", "s6", "s7", "p4"}));
}

// Through the sockets: the precheck names a request's trust, and the one sign-in thread serves
// the known phone before the strangers that queued ahead of it.
TEST(FairQueue, AServerServesAKnownPhoneBeforeStrangersQueuedAhead) {
  std::mutex m;
  std::condition_variable cv;
  bool held = false, open = false;
  int prechecked = 0;
  std::vector<std::string> ran;
  TransportOptions o;
  o.port = 0;
  o.workers = 1;  // prechecks and pushes in the order sent, the fence after them all
  o.slowWorkers = 1;
  HttpTransport::SlowPath slow;
  // Chooses which requests go through the sign-in queue: all but the fence, which the ordinary
  // worker answers itself.
  slow.test = [](const HttpRequest& req) { return req.path != "/fence"; };
  // Returning no response lets the request go on to the queue. The trust is whatever X-Known
  // holds, and only the known phone sends that header.
  slow.precheck = [&](const HttpRequest& req, std::string& trust) -> std::optional<HttpResponse> {
    trust = req.Header("X-Known");
    std::lock_guard l(m);
    ++prechecked;
    cv.notify_all();
    return std::nullopt;
  };
  // The gate request blocks inside the handler and so holds the single slow worker, while the
  // others pile up behind it. Only the queued requests are recorded in `ran`.
  HttpTransport t(
      o,
      [&](const HttpRequest& req, int) {
        std::unique_lock l(m);
        if (req.path == "/gate") {
          held = true;
          cv.notify_all();
          cv.wait(l, [&] { return open; });
        } else if (req.path != "/fence") {
          ran.push_back(req.path);
        }
        HttpResponse res;
        res.contentType = "text/plain";
        res.body = "done " + req.path;
        return res;
      },
      std::move(slow));
  const int port = t.Bind();
  ASSERT_GT(port, 0);
  // Listen blocks until Stop, so it needs a thread of its own.
  std::thread serving([&] { t.Listen(); });
  auto waitFor = [&](auto done) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(10), done);
  };
  // The two strangers and the known phone come from different addresses, so each has its own line
  // and only the trust can put one ahead.
  Raw gate(port), first(port, "127.0.3.1"), second(port, "127.0.3.2"), known(port, "127.0.0.5"), fence(port);
  gate.Send(Get("/gate"));
  ASSERT_TRUE(waitFor([&] { return held; }));
  first.Send(Get("/first"));
  // The gate's own precheck was the first, so 2 means that /first has been seen. Waiting before
  // each further send fixes the order in which the three queue up.
  ASSERT_TRUE(waitFor([&] { return prechecked == 2; }));
  second.Send(Get("/second"));
  ASSERT_TRUE(waitFor([&] { return prechecked == 3; }));
  known.Send("GET /known HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Known: 9000000102 phone\r\n\r\n");
  ASSERT_TRUE(waitFor([&] { return prechecked == 4; }));
  // The count rises inside the precheck, before the request is pushed, so it doesn't prove that
  // /known is in line. The one worker can answer the fence only after it has finished with /known,
  // so this reply does.
  fence.Send(Get("/fence"));
  EXPECT_NE(fence.Read("done /fence").find("done /fence"), std::string::npos);
  {
    std::lock_guard l(m);
    open = true;
    cv.notify_all();
  }
  // All four replies are awaited before `ran` is looked at, so no handler is still adding to it.
  for (auto* r : {&gate, &first, &second, &known}) EXPECT_NE(r->Read("done /").find("HTTP/1.1 200"), std::string::npos);
  {
    std::lock_guard l(m);
    EXPECT_EQ(ran, (std::vector<std::string>{"/known", "/first", "/second"}));
  }
  // Stop makes Listen return. The join has to follow, since destroying a thread that is still
  // joinable ends the program.
  t.Stop();
  serving.join();
}

// A sign-in as a phone sends it, on a connection of its own from `from`.
std::unique_ptr<Raw> SignIn(int port, const char* from, const std::string& phone = "%2B919000000101") {
  // Returned by pointer, as a `Raw` can be neither copied nor moved. The reply is left unread, so
  // the caller can keep a sign-in waiting.
  auto r = std::make_unique<Raw>(port, from);
  // Asking for the connection to be closed is what lets `Answer` read until the end of the stream.
  r->Send(FormPost("loginUnity", "Phone=" + phone + "&Password=" + demoPassword + "&DeviceID=d",
                   "Connection: close\r\n"));
  return r;
}

// Also used for successful answers. The status stays 0 if no HTTP/1.1 reply came, and `retryAfter`
// stays empty without that header.
struct Refusal {
  int status = 0;
  std::string retryAfter;
  Json body;
};

// Reads until the peer closes, so it suits only requests that asked for that; on a kept-alive
// connection it would sit out the read timeout.
Refusal Answer(Raw& r) {
  std::string reply = r.Read();
  Refusal a;
  // The status code starts after the nine characters of "HTTP/1.1 ".
  if (reply.rfind("HTTP/1.1 ", 0) == 0) a.status = std::atoi(reply.c_str() + 9);
  // The name searched for is 15 characters long with its leading line break and trailing space, so
  // the value runs from there to the next line break.
  if (auto at = reply.find("\r\nRetry-After: "); at != std::string::npos)
    a.retryAfter = reply.substr(at + 15, reply.find("\r\n", at + 15) - at - 15);
  // Parsing without exceptions turns a body that isn't JSON into a discarded value instead of
  // ending the test.
  if (auto at = reply.find("\r\n\r\n"); at != std::string::npos)
    a.body = Json::parse(reply.substr(at + 4), nullptr, false);
  return a;
}

// With one place in line per address: two sign-ins from `from`, one of which takes the place
// while the other is answered busy at once. The one waiting in line.
std::unique_ptr<Raw> TakePlace(int port, const char* from, const std::string& phone) {
  // Needs every sign-in thread to be held already, or both could be served. Either of the two may
  // arrive first, so the code looks at which one was answered rather than assuming an order.
  auto a = SignIn(port, from, phone), b = SignIn(port, from, phone);
  pollfd both[] = {{a->Fd(), POLLIN, 0}, {b->Fd(), POLLIN, 0}};
  EXPECT_EQ(::poll(both, 2, 10000), 1) << "one answered, one waits";
  EXPECT_EQ(Answer(both[0].revents ? *a : *b).status, 503);
  // The one that poll found silent is the one in line; the answered one is closed on return.
  return both[0].revents ? std::move(b) : std::move(a);
}

// While every key derivation is taken and the sign-in queue is full, a venue whose phones keep
// retrying their busy answers stays under its address's limit, since a busy answer counts a
// quarter; an address that keeps asking regardless is refused once its quarters fill the limit.
TEST(BusySignIns, AVenueRetryingIsNotRefusedWhileAnAddressThatKeepsAskingIs) {
  std::mutex m;
  std::condition_variable cv;
  bool held = true;
  unsigned running = 0;
  ServerOptions o;
  o.rateLimit = 8;
  o.loginQueue = 1;
  o.loginQueuePerAddress = 1;
  // Runs on the thread serving the request. It parks each sign-in there until `held` is cleared,
  // then returns false, which leaves the request to the service's normal handling.
  o.pages = [&](const HttpRequest& req, HttpResponse&) {
    if (req.path != apiPath + "loginUnity") return false;
    std::unique_lock lock(m);
    ++running;
    cv.notify_all();
    cv.wait(lock, [&] { return !held; });
    return false;
  };
  TestServer s(o);
  // May run twice, once in the test and once from the guard below; the second time changes
  // nothing.
  auto release = [&] {
    std::lock_guard lock(m);
    held = false;
    cv.notify_all();
  };
  // Let go however the test ends, before the service stops.
  std::unique_ptr<void, std::function<void(void*)>> releasing(&held, [&](void*) { release(); });
  // Every derivation thread holds a sign-in of an address of its own.
  std::vector<std::unique_ptr<Raw>> others;
  for (unsigned i = 0; i < s.SignInThreads(); ++i)
    others.push_back(SignIn(s.port, ("127.0.1." + std::to_string(i + 1)).c_str()));
  {
    std::unique_lock lock(m);
    // Until every sign-in thread is parked, a sign-in sent by `TakePlace` could be run at once
    // instead of taking the place in line.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return running == s.SignInThreads(); }));
  }
  // Counted so far: a whole one for the phone in line, a quarter for the busy one.
  auto venueInLine = TakePlace(s.port, "127.0.0.2", "%2B919000000101");

  // The venue's phones retry 20 times: 1.25 and 20 quarters stay within 8.
  std::set<std::string> waits;
  // The sum ends at 1 + 0.25 + 20 × 0.25 = 6.25. Had each busy answer counted whole, the limit of
  // 8 would have been passed well before the twentieth.
  for (int i = 0; i < 20; ++i) {
    auto retry = SignIn(s.port, "127.0.0.2");
    Refusal a = Answer(*retry);
    ASSERT_EQ(a.status, 503) << "retry " << i;
    EXPECT_EQ(a.body["message"], "The service is busy. Try again in a moment.");
    const int wait = std::atoi(a.retryAfter.c_str());
    EXPECT_GE(wait, busyWaitLeast);
    EXPECT_LE(wait, busyWaitMost);
    EXPECT_EQ(a.body["retry_after"], wait) << "the body says the header's wait";
    waits.insert(a.retryAfter);
  }
  // Phones told the same wait would all come back at the same moment, so over 20 answers at least
  // two different waits are expected.
  EXPECT_GT(waits.size(), 1u) << "the waits are spread";

  // Another address asks 40 times more: 24 quarters bring its 1.25 to 7.25, and from then on
  // every sign-in would pass 8, so it is refused for its rate.
  auto askerInLine = TakePlace(s.port, "127.0.0.3", "%2B919000000102");
  std::vector<int> statuses;
  for (int i = 0; i < 40; ++i) {
    auto r = SignIn(s.port, "127.0.0.3", "%2B919000000102");
    statuses.push_back(Answer(*r).status);
  }
  // A sign-in must fit as a whole one before its busy answer lowers it to a quarter. The 24th
  // starts at 7 and reaches exactly 8, which is allowed; the 25th starts at 7.25 and would reach
  // 8.25. So there are 24 busy answers, then 16 refusals.
  std::vector<int> expected(24, 503);
  expected.resize(40, 429);
  EXPECT_EQ(statuses, expected);
  // A further retry after the other address was refused shows that the counts are kept apart: the
  // venue goes from 6.25 to 6.5.
  auto venueAgain = SignIn(s.port, "127.0.0.2");
  EXPECT_EQ(Answer(*venueAgain).status, 503) << "the venue is still only told to wait";

  // The waiting sign-ins can finish only now, so their answers must be read after this.
  release();
  EXPECT_EQ(Answer(*venueInLine).status, 200) << "the venue's phone in line signs in";
  EXPECT_EQ(Answer(*askerInLine).status, 200);
  for (auto& r : others) EXPECT_EQ(Answer(*r).status, 200);
}

// Key derivations run ten steps of nice below the handlers, so a burst of sign-ins takes only the
// cores the other calls leave.
TEST(SignIns, KeyDerivationsRunBelowTheHandlers) {
  std::mutex m;
  // Nice values run from -20 to 19, so -100 left in either one shows that its request never
  // reached the hook.
  int signIn = -100, handler = -100;
  ServerOptions o;
  o.pages = [&](const HttpRequest& req, HttpResponse&) {
    // On Linux the nice value belongs to the thread, so asking with the thread's id reads the
    // thread that serves this request rather than the process's main one.
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    std::lock_guard lock(m);
    (req.path == apiPath + "loginUnity" ? signIn : handler) = nice;
    return false;
  };
  TestServer s(o);
  EXPECT_EQ(s.Post("loginUnity", {{"Phone", "+919000000101"}, {"Password", demoPassword}, {"DeviceID", "d"}}).status,
            200);
  EXPECT_EQ(s.Get("/home").status, 200);
  std::lock_guard lock(m);
  EXPECT_EQ(handler, getpriority(PRIO_PROCESS, 0)) << "handlers as the service";
  // 19 is the highest nice value, and the kernel caps there: a service at 0 gives 10, one at 12
  // gives 19 and not 22.
  EXPECT_EQ(signIn, std::min(19, handler + 10));
}

// A reply that stays open: bounded in number, each piece a chunk in order, a newcomer short of
// room ends the oldest, and the server's stop ends them all without waiting.
TEST(Streams, RepliesThatStayOpenAreBoundedGiveWayAndEndWithTheServer) {
  std::mutex mutex;
  std::condition_variable opened;
  std::vector<std::shared_ptr<ReplyStream>> streams;
  TransportOptions o;
  o.port = 0;
  o.maxStreams = 2;
  o.maxConnections = 4;
  o.maxPerAddress = 4;
  // Pieces are handed over as shared, constant strings.
  auto piece = [](const std::string& text) { return std::make_shared<const std::string>(text); };
  HttpTransport t(
      o,
      [&](const HttpRequest& req, int) {
        HttpResponse res;
        res.contentType = "text/plain";
        res.body = "plain";
        if (req.path == "/events") {
          res.contentType = "text/event-stream";
          // Called with the stream once the reply is to stay open. Keeping the shared pointer lets
          // the test send more later and ask whether the stream has ended.
          res.stream = [&](std::shared_ptr<ReplyStream> s) {
            s->Send(piece("data: hello\n\n"));
            std::lock_guard lock(mutex);
            streams.push_back(std::move(s));
            opened.notify_all();
          };
        }
        return res;
      },
      {});
  const int port = t.Bind();
  ASSERT_GT(port, 0);
  std::thread serving([&] { t.Listen(); });
  // The greeting is sent before the stream is stored, so a client that has read it doesn't prove
  // that `streams` holds the entry. This waits for the entry itself.
  auto opens = [&](size_t n) {
    std::unique_lock lock(mutex);
    return opened.wait_for(lock, std::chrono::seconds(10), [&] { return streams.size() >= n; });
  };

  Raw a(port, "127.0.0.2"), b(port, "127.0.0.2"), c(port, "127.0.0.2");
  a.Send(Get("/events"));
  // Waits for the line break after the piece too, since that closes the chunk and the checks below
  // look for it.
  const std::string head = a.Read("data: hello\n\n\r\n");
  EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
  EXPECT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos) << head;
  // Chunk sizes are hexadecimal: "data: hello" and two line feeds are 13 bytes, hence d.
  EXPECT_NE(head.find("\r\n\r\nd\r\ndata: hello\n\n\r\n"), std::string::npos) << "one chunk a piece: " << head;
  b.Send(Get("/events"));
  EXPECT_NE(b.Read("hello").find("hello"), std::string::npos);
  ASSERT_TRUE(opens(2));
  // A third stream over a limit of two. The refusal must be an ordinary, complete reply, because
  // the same connection is used again below.
  c.Send(Get("/events"));
  EXPECT_EQ(c.Read("\r\n\r\n").rfind("HTTP/1.1 503", 0), 0u) << "two streams at most";
  EXPECT_NE(c.Read("moment.\n").find("Too many open streams"), std::string::npos);
  c.Send(Get("/x"));
  EXPECT_NE(c.Read("plain").find("plain"), std::string::npos) << "the connection still serves other requests";

  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(streams[0]->Send(piece("data: two\n\n")));
    // In chunked encoding a chunk of length zero ends the body, so an empty piece must not be
    // written as one.
    EXPECT_TRUE(streams[0]->Send(piece("")));  // nothing to send: the stream goes on
  }
  // This piece is 11 bytes long, so its chunk size is b.
  EXPECT_NE(a.Read("data: two\n\n\r\n").find("\r\nb\r\ndata: two\n\n\r\n"), std::string::npos) << a.Read("two");

  // Three places taken (two streams, one kept-alive): the fourth comes in, the fifth ends the oldest.
  Raw d(port, "127.0.0.2");
  Raw e(port, "127.0.0.2");
  a.Read();
  EXPECT_TRUE(a.closedByPeer) << "the oldest stream gave its place";
  e.Send(Get("/x"));
  EXPECT_NE(e.Read("plain").find("plain"), std::string::npos);
  {
    // Its stream was closed before its socket.
    std::lock_guard lock(mutex);
    // Send reports the end through its result, so whoever holds a stream can drop it; the younger
    // stream is untouched.
    EXPECT_FALSE(streams[0]->Send(piece("data: late\n\n"))) << "a stream that ended says so";
    EXPECT_TRUE(streams[1]->IsOpen());
  }

  // `b` is still open at this point. Its stream has to be ended by Stop itself, or the join would
  // wait on a reply that never finishes.
  t.Stop();
  serving.join();
  b.Read();
  EXPECT_TRUE(b.closedByPeer) << "the stop ends the streams at once";
}

TEST(Sockets, AnOversizedHeaderGets431AndTheConnectionEnds) {
  ServerOptions o;
  o.rateLimit = 0;
  TestServer s(o);
  // One head is too long in a header, the other in the request line. Neither contains the blank
  // line that ends a head, so the server must refuse on size alone, without waiting for the rest.
  for (std::string head : {"GET /home HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(256 * 1024, 'a'),
                           "GET /" + std::string(64 * 1024, 'p') + " HTTP/1.1\r\n"}) {
    Raw r(s.port);
    r.Send(head);
    std::string reply = r.Read();
    EXPECT_EQ(reply.rfind("HTTP/1.1 431", 0), 0u) << reply.substr(0, 80);
    EXPECT_NE(reply.find("Connection: close"), std::string::npos);
  }
  EXPECT_EQ(s.Get("/home").status, 200);
}

TEST(Sockets, MalformedRequestsGet400) {
  TestServer s;
  // In turn: no valid request line, an unknown protocol version, two conflicting ways of giving
  // the body's length, and a header line without a colon. With both a length and chunked encoding,
  // two readers could disagree on where the next request starts.
  for (const char* junk :
       {"GARBAGE\r\n\r\n", "GET /home HTTP/9\r\n\r\n",
        "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
        "GET /home HTTP/1.1\r\nBad Header\r\n\r\n"}) {
    Raw r(s.port);
    r.Send(junk);
    std::string reply = r.Read();
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << junk << " -> " << reply.substr(0, 80);
  }
}

TEST(Http11, ContinuePipeliningChunkedAndHead) {
  TestServer s;
  {
    Raw r(s.port);
    std::string body = "TeamName=Red+Foxes";
    // Only the head is sent. A client that expects 100 holds its body back until told to go on, so
    // the server must answer before the body arrives.
    r.Send("POST " + apiPath + "getTeamcurrentlevelUnity HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(r.Read("\r\n\r\n").rfind("HTTP/1.1 100 Continue", 0), 0u);
    r.Send(body);
    EXPECT_NE(r.Read("\"}}").find(R"({"current_level":{"Current_level":"1"}})"), std::string::npos);
  }
  {
    Raw r(s.port);
    // Both requests leave in one write, so the second is already waiting while the first is being
    // answered. Reading on to the second team's level collects both replies.
    r.Send(FormPost("getTeamcurrentlevelUnity", "TeamName=Red+Foxes") +
           FormPost("getTeamcurrentlevelUnity", "TeamName=Blue+Whales"));
    std::string both = r.Read("\"4\"}}");
    size_t first = both.find("\"1\"}}"), second = both.find("\"4\"}}");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second) << "answers in the order asked";
  }
  {
    Raw r(s.port);
    // The form is split between its name and its value, nine bytes each, and the chunk of size 0
    // ends it. The server has to join the pieces before parsing.
    r.Send("POST " + apiPath +
           "getTeamcurrentlevelUnity HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
           "9\r\nTeamName=\r\n9\r\nRed+Foxes\r\n0\r\n\r\n");
    EXPECT_NE(r.Read("\"}}").find(R"("Current_level":"1")"), std::string::npos);
  }
  {
    Raw r(s.port);
    // The reply still states the length a GET would have, so only the close shows that no body
    // follows.
    r.Send("HEAD /home HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    std::string reply = r.Read();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_NE(reply.find("Content-Length: "), std::string::npos);
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), "") << "no body after HEAD";
  }
  {
    Raw r(s.port);
    // No Host header is needed in HTTP/1.0, and nothing asks for a close, so the read ends
    // promptly only if the server closes by itself.
    r.Send("GET /home HTTP/1.0\r\n\r\n");
    std::string reply = r.Read();
    EXPECT_EQ(reply.rfind("HTTP/1.0 200", 0), 0u) << "an HTTP/1.0 request is answered and closed";
  }
}

TEST(HostHeader, AddressesUseOnlyAPlainHostAndPort) {
  TestServer s;
  // The address the service itself listens on, expected wherever the Host header can't be used.
  const std::string bound = "http://127.0.0.1:" + std::to_string(s.port);
  struct Case {
    std::string host, origin;
  } cases[] = {
      {"hunt.example", "http://hunt.example"},
      {"hunt.example:8443", "http://hunt.example:8443"},
      {"Hunt-1.example.org.", "http://Hunt-1.example.org."},
      {"192.168.1.20:8080", "http://192.168.1.20:8080"},
      {"[::1]:8080", "http://[::1]:8080"},
      {"[fe80::1]", "http://[fe80::1]"},
      {"hunt.example/evil", bound},
      {"hunt.example:8080/x", bound},
      {"hunt.example:0", bound},
      {"hunt.example:65536", bound},
      {"hunt.example:", bound},
      {"hunt.example:80:80", bound},
      {"user@hunt.example", bound},
      {"-hunt.example", bound},
      {"hunt..example", bound},
      {"hunt_example", bound},
      {"[::1", bound},
      {"[zz::1]:80", bound},
      {"[::1]x", bound},
      {"1.2.3.999", bound},
      {"x\"/><script>", bound},
      {"", bound},
  };
  for (auto& c : cases) {
    Raw r(s.port);
    std::string body = "Phone=%2B919000000101&Password=" + demoPassword + "&DeviceID=d";
    // An empty entry leaves the header out altogether instead of sending it empty.
    std::string host = c.host.empty() ? "" : "Host: " + c.host + "\r\n";
    r.Send("POST " + apiPath + "loginUnity HTTP/1.1\r\n" + host +
           "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body);
    std::string reply = r.Read();
    size_t at = reply.find("\r\n\r\n");
    ASSERT_NE(at, std::string::npos) << c.host;
    Json j = Json::parse(reply.substr(at + 4), nullptr, false);
    // The sign-in reply contains a link built from the request's host, which makes the chosen
    // origin visible. Ports must lie within 1 to 65535, so both 0 and 65536 fall back to the bound
    // address, as do a path, a user name or a broken address.
    EXPECT_EQ(j["live"]["live_url"], c.origin + "/live") << "Host: " << c.host;
  }
}

TEST(HostHeader, PublicUrlWinsOverAnyHost) {
  ServerOptions o;
  o.publicUrl = "https://hunt.example.org";
  TestServer s(o);
  auto c = s.Client();
  // The Host header is set by hand and would be acceptable on its own, so only the configured
  // address can explain the link.
  auto r = c.Post((apiPath + "loginUnity").c_str(), {{"Host", "other.example:81"}},
                  httplib::Params{{"Phone", "+919000000101"}, {"Password", demoPassword}, {"DeviceID", "d"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(Json::parse(r->body)["live"]["live_url"], "https://hunt.example.org/live");
}

TEST(RateLimit, PathsNobodyServesShareOneCount) {
  ServerOptions o;
  o.rateLimit = 3;
  TestServer s(o);
  // Three different paths use up the limit of 3 together, and a fourth new one is refused. Counted
  // by path, a client could get a fresh allowance with each name it made up.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Get("/unknown/" + std::to_string(i)).status, 404);
  EXPECT_EQ(s.Get("/unknown/other").status, 429) << "unknown paths count as one route";
  // The first three are not refused although the unknown paths have used up theirs, so the
  // pictures have a count of their own.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(s.Get("/zindra2_0_Vivaza/public/riddles/" + std::to_string(90 + i) + ".png").status, 404);
  EXPECT_EQ(s.Get("/zindra2_0_Vivaza/public/riddles/99.png").status, 429)
      << "riddle pictures count as one route";
  EXPECT_EQ(s.Get("/home").status, 200) << "a served route keeps its own count";
}

TEST(RateLimiter, TheTableStaysBoundedAndKeepsCounting) {
  RateLimiter limiter(64);
  // The times run from 0 to just under 10 s, inside one 60 s window, so no key has expired and the
  // table can stay at 64 only by dropping live ones.
  for (int i = 0; i < 10000; ++i) limiter.Hit("key" + std::to_string(i), 5, 60, i * 0.001);
  EXPECT_LE(limiter.Size(), 64u);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.Hit("hot", 5, 60, 20));
  EXPECT_FALSE(limiter.Hit("hot", 5, 60, 20));
  // The refused sixth hit is counted too, so a client that keeps asking stays over the limit.
  EXPECT_EQ(limiter.Count("hot", 60, 20), 6) << "the newest keys stay when older ones make room";
  // At 81 s the window that began at 20 s has been over for a second.
  EXPECT_TRUE(limiter.Hit("hot", 5, 60, 81)) << "a new window";
  EXPECT_LE(limiter.Size(), 64u);
}

}  // namespace
}  // namespace server::test

namespace server::test {
namespace {

// Teams at level 1, each with a signed-in captain reporting levels 3 to 10 as fast as replies
// come; SIGTERM midway, three times over. Every report whose reply came is in the database, and none other.
TEST(Binary, SigtermUnderLoadAnswersEveryCommittedReport) {
  TempDir dir;
  const std::string db = (dir.Path() / "stop.db").string();
  constexpr int teams = 96, clients = 48;
  // The sum goes beyond 32 bits, hence the long long constant. A different number for each team
  // keeps the sign-ins apart.
  auto captain = [](int t) { return std::to_string(9100000000LL + t); };
  auto team = [](int t) { return "Stop Team " + std::to_string(t); };
  {
    // The block closes this store before the server opens the same database. The server is started
    // with the same clock time.
    ManualClock clock{At("2022-12-18 12:30:00")};
    HuntStore store(db, clock, TestServer::FastStore());
    for (int t = 0; t < teams; ++t) {
      std::istringstream pass("stop-pass-" + std::to_string(t) + "\n");
      std::ostringstream out, err;
      ASSERT_EQ(RunAdminCommand(store, {"add-player", captain(t), "Captain " + std::to_string(t)}, pass, out, err), 0)
          << err.str();
      ASSERT_EQ(RunAdminCommand(store,
                                {"add-team", team(t), captain(t), "Captain " + std::to_string(t),
                                 std::to_string(9200000000LL + t), "Mate " + std::to_string(t)},
                                pass, out, err),
                0)
          << err.str();
    }
  }
  std::mutex m;
  std::condition_variable cv;
  // Runs on over all three rounds, as does `acked`; only `unanswered` starts afresh with each
  // server.
  int acks = 0;
  std::vector<int> acked(teams, 1);  // the level each team's last answered report moved it to
  std::vector<std::string> odd, unanswered;
  for (int round = 0; round < 3; ++round) {
    unanswered.clear();
    // Port 0 lets the system choose, and the server's first line of output says which port it got.
    testing_support::Child server({HUNTSERVER_BIN, "--port", "0", "--db", db, "--clock", "2022-12-18 12:30:00",
                                   "--rate-limit", "0", "--min-solve", "0"},  // reports back to back
                                  true);
    std::string line = server.ReadLine();
    ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
    const int port = std::stoi(line.substr(5));

    std::vector<std::thread> threads;
    int ended = 0;
    for (int k = 0; k < clients; ++k)
      threads.emplace_back([&, k] {
        // Counts the client as ended on whichever path it returns, so the wait below can't hang
        // when clients give up early. As the thread's first local it is destroyed last, after any
        // lock taken further in has been released; otherwise its destructor would block on the
        // mutex its own thread holds.
        struct End {
          std::mutex& m;
          std::condition_variable& cv;
          int& ended;
          ~End() {
            std::lock_guard l(m);
            ++ended;
            cv.notify_all();
          }
        } end{m, cv, ended};
        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(true);
        std::vector<std::pair<int, std::string>> mine;  // team and its captain's cookie
        // Client k takes teams k and k + 48, so no team has two clients and its reports go out
        // strictly one after another.
        for (int t = k; t < teams; t += clients) {
          auto r = c.Post((apiPath + "loginUnity").c_str(),
                          httplib::Params{{"Phone", captain(t)}, {"Password", "stop-pass-" + std::to_string(t)},
                                          {"DeviceID", "stop"}});
          if (!r || r->status != 200) return;
          std::string cookie = r->get_header_value("Set-Cookie");
          // Only the name and value are sent back; the cookie's attributes start at the first
          // semicolon.
          mine.emplace_back(t, cookie.substr(0, cookie.find(';')));
        }
        std::vector<int> next;
        // The first round starts at level 3, since max(3, 1) is 3. Later rounds go on from the
        // level the last answered report reached, which also checks that a restart resumes where
        // the stop left off.
        for (auto& [t, cookie] : mine) next.push_back(std::max(3, acked[t]));
        for (bool going = true; going;) {
          going = false;
          for (size_t i = 0; i < mine.size(); ++i) {
            if (next[i] > 10) continue;
            auto r = c.Post((apiPath + "insertLevelData").c_str(), httplib::Headers{{"Cookie", mine[i].second}},
                            httplib::Params{{"Current_level", std::to_string(next[i])}, {"Name", team(mine[i].first)}});
            // `acked` stays as it was, so the check after the stop fails if this report was
            // committed all the same.
            if (!r) {  // stopped: whatever got no reply must not have counted
              std::lock_guard l(m);
              unanswered.push_back(team(mine[i].first) + " level " + std::to_string(next[i]) + ": " +
                                   httplib::to_string(r.error()));
              return;
            }
            std::lock_guard l(m);
            if (r->status != 200) {
              odd.push_back(std::to_string(r->status) + " " + r->body);
              return;
            }
            // An answered report of level 3 moves the team to 4, so one step gives both the next
            // level to report and the level the database must show.
            acked[mine[i].first] = ++next[i];
            ++acks;
            cv.notify_all();
            going = true;
          }
        }
      });
    {
      std::unique_lock l(m);
      // The three stops come at 150, 300 and 450 answered reports. The second condition covers a
      // round in which all clients end before that.
      cv.wait(l, [&] { return acks >= 150 * (round + 1) || ended == clients; });
    }
    // The stop must come before the join, as the clients are still reporting and end when their
    // replies cease.
    EXPECT_EQ(server.Stop(), 0);
    for (auto& t : threads) t.join();
    // The message is built only if the check fails, so `front()` isn't called on an empty list.
    EXPECT_TRUE(odd.empty()) << odd.front();
    // Each of the 96 teams has eight levels to report, 768 in all. Reaching that would mean the
    // last stop had interrupted nothing.
    EXPECT_LT(acks, teams * 8) << "stopped while reports were still coming";
    ManualClock clock{At("2022-12-18 12:30:00")};
    HuntStore store(db, clock, TestServer::FastStore());
    for (int t = 0; t < teams; ++t) {
      Reply r = store.TeamLevel({Caller{}, TeamRefOf(team(t))});
      // Equality catches both errors: a lower level means an answered report was lost, a higher
      // one that a report without a reply was counted. The unanswered reports are printed to tell
      // which.
      EXPECT_EQ(r.body["current_level"]["Current_level"], std::to_string(acked[t])) << team(t) << ", stop " << round << "\n" << testing::PrintToString(unanswered);
    }
  }
}

}  // namespace
}  // namespace server::test
