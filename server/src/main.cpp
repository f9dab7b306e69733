// huntserver: the event service, and the organiser's commands on its database.
#include "commands/Admin.h"
#include "commands/Demo.h"
#include "console/Console.h"
#include "http/HttpService.h"
#include "store/Text.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Printed as it stands by --help. The defaults in parentheses are plain text, not taken from the
// option structs, so a changed default must be changed here too.
const char* usageText = R"(usage:
  huntserver [options]                         serve the event
  huntserver [--db FILE] COMMAND ...           organiser's commands:
    add-player PHONE NAME [EMAIL]              account; password read from stdin
    add-organiser NAME [--role helper]         console account; password read from stdin
    add-team NAME PHONE1 NAME1 PHONE2 NAME2 [PHONE NAME ...]   2 to 5 players
    add-riddle LEVEL ANSWER QUESTION [PICTURE.png]            levels 4 to 10
    set-clock "2022-12-18 12:30:00" | set-clock real
    set-level TEAM LEVEL
    remove-team TEAM                           the team goes, its numbers are free
    release-player PHONE                       out of their team (a captain's team goes too)
    unconfirmed                                teams none of whose players has signed in
    release-unconfirmed                        removes those teams
    max-teams [N | off]                        the most event teams that may register
    export-qr LEVEL FILE                       the level's QR code as PNG
    list                                       riddles and teams
    backup FILE                                a consistent copy of the database, also
                                               while the service runs
    restore FILE                               the database's content from a backup
                                               (stop the service first)
options:
  --host ADDR            listen address (127.0.0.1)
  --port N               port (8080; 0 picks a free one)
  --db FILE              SQLite database (huntserver.db)
  --cert FILE --key FILE serve HTTPS
  --clock "YYYY-MM-DD HH:MM:SS"  event clock starts there and runs on
  --demo                 seed demo accounts, teams and riddles into an empty database
  --demo-password TEXT   password of the demo accounts (hunt2022)
  --rate-limit N         requests per client address group and endpoint per window, where
                         there is no session: sign-in, registration, build check, time (3000; 0
                         turns every request limit off)
  --session-rate-limit N signed-in calls per session and endpoint per window (300)
  --team-rate-limit N    signed-in calls of one team's sessions per window, all endpoints (1500;
                         0 off)
  --signed-rate-limit N  signed-in calls of one address group per window, all sessions (30000)
  --rate-window SECONDS  (60)
  --registrations-per-address N  team registrations (trial ones too) from one address group
                         per hour, whatever the other limits (30; 0 off)
  --checks-per-address N registration checks from one address group per hour (200; 0 off)
  --login-failures N     failed sign-ins per phone number per 15 minutes (10; 0 off)
  --login-failures-per-address N  failed sign-ins from one address group per 15 minutes,
                         whatever the numbers (100; 0 off)
  --kdf-iterations N     PBKDF2 iterations for new passwords, and for stored ones with fewer
                         at their next sign-in (100000)
  --min-solve S          least seconds from a team's previous level to its next report,
                         for levels without a stored min-solve setting (30; with --demo 0,
                         as the demo is played at a desk)
  --public-url ORIGIN    origin used in absolute addresses (default: the request's Host)
  --build-version N      build the service announces (3)
  --organiser TEXT       contact shown on the password reset page
  --threads N            handler threads (one per core; sign-ins have their own)
  --max-connections N    open connections in all (10000)
  --max-per-address N    open connections of one client address group (1000)
  --ipv4-prefix BITS     IPv4 addresses sharing their first BITS count as one client (32; 8 to 32);
                         IPv6 addresses count by their /64
  --login-queue N        sign-ins waiting for their key derivation, in all (1024)
  --login-queue-per-address N   of them, from one address group (64); beyond: 503 at once
  --header-timeout S     seconds for a new connection's request headers (10)
  --idle-timeout S       seconds a kept-alive connection waits for its next request (20)
  --log                  access log on stderr (no form contents)
  --web-root DIR         the built web client, served under /play/ (default: the
                         source tree's build-web/ when it holds one)
  --allow-origin ORIGIN  a page origin (https://host:port) whose scripts may call the
                         API with credentials; repeatable (none)
  --console-port N       serve the organiser's console at /console/ on this port (off;
                         0 picks a free one and prints "console port N")
  --console-host ADDR    the console's address (127.0.0.1)
  --console-public       let the console listen off loopback (needs --cert and --key)
  --console-viewers N    live boards open at once, each pushed as it changes (200)
  --snapshot-every MIN   back the database up every MIN minutes while serving (off)
  --snapshot-dir DIR     where the snapshots go (the folder "snapshots" beside the database)
  --snapshot-keep N      snapshots kept, the newest (48; 0 keeps all)
)";

// An origin as browsers send it: scheme, host and optional port, nothing after.
std::string OriginArg(std::string origin) {
  if (!origin.empty() && origin.back() == '/') origin.pop_back();
  size_t scheme = origin.find("://");
  // The prefix test comes first: without "://" scheme is npos, and the tests after it would mean
  // nothing. They ask for at least one character of host and refuse a path, a query, a user name
  // or a space.
  bool ok = (origin.rfind("http://", 0) == 0 || origin.rfind("https://", 0) == 0) &&
            origin.size() > scheme + 3 && origin.find_first_of("/?#@ ", scheme + 3) == std::string::npos;
  if (!ok) throw std::runtime_error("--allow-origin needs an origin like https://host:port, not " + origin);
  return origin;
}

// The web client built in this source tree, when there is one.
std::string DefaultWebRoot() {
#ifdef HUNTSERVER_WEB_BUILD_DIR
  // The webfront folder is tried before the build folder itself; either page file marks a folder
  // as holding a client.
  for (const char* sub : {"webfront", ""}) {
    std::filesystem::path dir = std::filesystem::path(HUNTSERVER_WEB_BUILD_DIR) / sub;
    // With an error code, a folder that cannot be read counts as holding no client instead of
    // ending the program.
    std::error_code ec;
    if (std::filesystem::exists(dir / "huntclient.js", ec) || std::filesystem::exists(dir / "index.html", ec))
      return dir.string();
  }
#endif
  // Empty means no web client is announced or served by default, also when the build names no
  // folder.
  return {};
}

// Open connections need descriptors: take what the system allows, and keep some for the database.
void RaiseDescriptorLimit(server::ServerOptions& server) {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  // The soft limit may be raised to the hard one without special rights.
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  // Read back, because setrlimit may have been refused; the sum below must use the limit really in
  // force.
  getrlimit(RLIMIT_NOFILE, &lim);
  // Sixty-four descriptors are kept back for everything but connections. With 10000 connections
  // wanted and a limit of 1024, 960 are allowed; the count is not lowered below 16.
  if (lim.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(server.maxConnections) + 64 > lim.rlim_cur)
    server.maxConnections = std::max(16, static_cast<int>(lim.rlim_cur) - 64);
}

}  // namespace

// Works in three stages. The arguments are read and checked first, and any fault there exits with
// 2. Then the database is opened, and an organiser's command, if given, runs on it and ends the
// program with its own exit code. Otherwise the event service starts, with the console and
// snapshots when asked for, and runs until it is stopped; a failure in these later stages exits
// with 1.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  server::ServerOptions server;
  server::StoreOptions storeOptions;
  std::string dbPath = "huntserver.db", clockText, demoPassword = "hunt2022";
  bool demo = false, console = false;
  // Empty until --min-solve is given, so that an explicit 0 can be told from no option at all.
  std::optional<long long> minSolve;
  server::ConsoleOptions consoleOptions;
  std::vector<std::string> command;
  long long snapshotMinutes = 0, snapshotKeep = 48;
  std::string snapshotDir;

  // Moves i on to the value, so the loop's own step then lands on the next option. A missing,
  // unreadable or negative value throws and ends in exit code 2.
  auto intArg = [&](size_t& i, const std::string& flag) -> long long {
    if (i + 1 >= args.size()) throw std::runtime_error(flag + " needs a value");
    auto v = server::ParseInt(args[++i]);
    if (!v || *v < 0) throw std::runtime_error(flag + " needs a whole number");
    return *v;
  };
  auto textArg = [&](size_t& i, const std::string& flag) -> std::string {
    // Only a missing value is refused: the next argument is taken as it is, even if it begins with
    // dashes.
    if (i + 1 >= args.size()) throw std::runtime_error(flag + " needs a value");
    return args[++i];
  };
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Once a command has been seen, all the rest belongs to it. Options must therefore stand
      // before the command, and a name or question after it may look like an option.
      if (!command.empty())
        command.push_back(a);
      else if (server::IsAdminCommand(a))
        command.push_back(a);
      else if (a == "--help" || a == "-h") {
        // Leaves at once: arguments after --help are not checked and the database is not opened.
        std::cout << usageText;
        return 0;
      } else if (a == "--host")
        server.host = textArg(i, a);
      else if (a == "--port")
        server.port = static_cast<int>(intArg(i, a));
      else if (a == "--db")
        dbPath = textArg(i, a);
      else if (a == "--cert")
        server.certFile = textArg(i, a);
      else if (a == "--key")
        server.keyFile = textArg(i, a);
      else if (a == "--clock")
        clockText = textArg(i, a);
      else if (a == "--demo")
        demo = true;
      else if (a == "--demo-password")
        demoPassword = textArg(i, a);
      else if (a == "--rate-limit")
        server.rateLimit = static_cast<int>(intArg(i, a));
      else if (a == "--session-rate-limit")
        server.sessionRateLimit = static_cast<int>(intArg(i, a));
      else if (a == "--team-rate-limit")
        server.teamRateLimit = static_cast<int>(intArg(i, a));
      else if (a == "--signed-rate-limit")
        server.signedRateLimit = static_cast<int>(intArg(i, a));
      else if (a == "--registrations-per-address")
        server.registrationLimit = static_cast<int>(intArg(i, a));
      else if (a == "--checks-per-address")
        server.registrationCheckLimit = static_cast<int>(intArg(i, a));
      else if (a == "--rate-window")
        server.rateWindow = static_cast<double>(intArg(i, a));
      else if (a == "--login-failures")
        storeOptions.loginFailuresPerPhone = static_cast<int>(intArg(i, a));
      else if (a == "--login-failures-per-address")
        storeOptions.loginFailuresPerAddress = static_cast<int>(intArg(i, a));
      else if (a == "--min-solve")
        minSolve = intArg(i, a);
      else if (a == "--kdf-iterations")
        storeOptions.kdfIterations = static_cast<int>(intArg(i, a));
      else if (a == "--public-url")
        server.publicUrl = textArg(i, a);
      else if (a == "--build-version")
        server.buildVersion = static_cast<int>(intArg(i, a));
      else if (a == "--organiser")
        server.organiserContact = textArg(i, a);
      else if (a == "--threads")
        server.threads = static_cast<int>(intArg(i, a));
      else if (a == "--max-connections")
        server.maxConnections = static_cast<int>(intArg(i, a));
      else if (a == "--max-per-address")
        server.maxPerAddress = static_cast<int>(intArg(i, a));
      else if (a == "--ipv4-prefix") {
        server.ipv4Prefix = static_cast<int>(intArg(i, a));
        // Checked here rather than after the loop, as no other option bears on it.
        if (server.ipv4Prefix < 8 || server.ipv4Prefix > 32) throw std::runtime_error("--ipv4-prefix is 8 to 32");
      } else if (a == "--login-queue")
        server.loginQueue = static_cast<int>(intArg(i, a));
      else if (a == "--login-queue-per-address")
        server.loginQueuePerAddress = static_cast<int>(intArg(i, a));
      else if (a == "--header-timeout")
        server.headerTimeout = static_cast<double>(intArg(i, a));
      else if (a == "--idle-timeout")
        server.idleTimeout = static_cast<double>(intArg(i, a));
      else if (a == "--log")
        server.accessLog = true;
      else if (a == "--web-root") {
        server.webRoot = textArg(i, a);
        // A wrong folder stops the start, while an absent default one is passed over quietly.
        if (!std::filesystem::is_directory(server.webRoot))
          throw std::runtime_error("--web-root " + server.webRoot + " is not a folder");
      } else if (a == "--console-port") {
        consoleOptions.port = static_cast<int>(intArg(i, a));
        // A flag of its own, because port 0 is a valid choice. The other console options do not
        // switch the console on.
        console = true;
      } else if (a == "--console-host")
        consoleOptions.host = textArg(i, a);
      else if (a == "--console-public")
        consoleOptions.publicAddress = true;
      else if (a == "--console-viewers")
        consoleOptions.maxViewers = static_cast<int>(intArg(i, a));
      else if (a == "--allow-origin")
        server.allowOrigins.push_back(OriginArg(textArg(i, a)));
      else if (a == "--snapshot-every")
        snapshotMinutes = intArg(i, a);
      else if (a == "--snapshot-dir")
        snapshotDir = textArg(i, a);
      else if (a == "--snapshot-keep")
        snapshotKeep = intArg(i, a);
      else
        throw std::runtime_error("unknown option " + a + " (see --help)");
    }
    // Looked for only when --web-root was not given.
    if (server.webRoot.empty()) server.webRoot = DefaultWebRoot();
    // The two differ in emptiness only when exactly one was given.
    if (server.certFile.empty() != server.keyFile.empty())
      throw std::runtime_error("--cert and --key go together");
    // Tested after the loop, so it covers the built-in default as well as the option's value.
    if (storeOptions.kdfIterations < 1000) throw std::runtime_error("--kdf-iterations must be at least 1000");
    // The demo is played at a desk, its codes on one sheet: no least time unless asked for.
    storeOptions.minSolveSeconds = minSolve ? *minSolve : demo ? 0 : storeOptions.minSolveSeconds;
    // The console serves with the same certificate and key as the event service.
    consoleOptions.certFile = server.certFile;
    consoleOptions.keyFile = server.keyFile;
    // Asked before anything is opened, so a bad combination of options counts as a command-line
    // fault. Without --console-port the console's options are not examined.
    if (console) {
      if (auto problem = server::ConsoleOptionsProblem(consoleOptions); !problem.empty())
        throw std::runtime_error(problem);
    }
    // For /data/hunt.db this gives /data/snapshots; for the default huntserver.db, which has no
    // parent path, it gives snapshots in the working folder.
    if (snapshotDir.empty())
      snapshotDir = (std::filesystem::path(dbPath).parent_path() / "snapshots").string();
  } catch (const std::exception& e) {
    std::cerr << "huntserver: " << e.what() << "\n";
    // Exit code 2 marks a fault in the arguments; 1 below marks a failure while starting or
    // serving.
    return 2;
  }

  try {
    // The clocks are declared before the store and the server that keep using them, so they are
    // destroyed after both.
    server::ZoneClock zone;
    std::unique_ptr<server::Clock> demoClock;
    {
      // A store for this block only, on the real clock: the event clock may depend on a setting in
      // the database, so the database has to be read before that clock exists. It is gone before
      // liveStore opens the same file.
      server::HuntStore store(dbPath, zone, storeOptions);
      // Options that concern serving, such as --demo or --port, have no effect when there is a
      // command.
      if (!command.empty()) return server::RunAdminCommand(store, command, std::cin, std::cout, std::cerr);
      // The option beats the stored clock_start; with neither, the text stays empty and the real
      // clock is used.
      if (clockText.empty()) clockText = store.Setting("clock_start").value_or("");
    }
    if (!clockText.empty()) {
      auto start = server::ParseEventTime(clockText);
      // A stored clock_start passes through the same parsing, so an unreadable one stops the start
      // as well.
      if (!start) throw std::runtime_error("--clock must look like 2022-12-18 12:30:00");
      demoClock = std::make_unique<server::DemoClock>(*start);
    }
    // A reference to whichever clock was chosen, so the store and the server share the same one.
    const server::Clock& eventClock = demoClock ? *demoClock : zone;
    server::HuntStore liveStore(dbPath, eventClock, storeOptions);
    if (demo) {
      // Starting again with --demo leaves the accounts and progress of the earlier run alone.
      if (liveStore.IsEmpty()) {
        server::SeedDemo(liveStore, demoPassword);
        std::cerr << "huntserver: demo data seeded\n";
      } else {
        std::cerr << "huntserver: database not empty, demo data not seeded\n";
      }
    }
    // Blocked before any thread starts, so every thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // SIGUSR1 is not for users: the end of main sends it to wake the stopper thread.
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed would otherwise end the process; now the write
    // returns an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Must come before the server is built, because it may lower maxConnections in the options
    // handed over.
    RaiseDescriptorLimit(server);
    // Declared before http, so it outlives the server whose page handler refers to it.
    std::unique_ptr<server::ConsoleStore> consoleStore;
    if (console) {
      consoleStore = std::make_unique<server::ConsoleStore>(liveStore);
      // Captures the pointer by reference, which holds because consoleStore lives in main's own
      // block and is not reset while the server runs. Without the console no such handler is set.
      server.pages = [&consoleStore](const server::HttpRequest& req, server::HttpResponse& res) {
        return server::ServePasswordLink(*consoleStore, req, res);
      };
    }
    // Shared with the console, where organisers change them while the service serves.
    server.limits = std::make_shared<server::LiveLimits>();
    server::HuntServer http(liveStore, eventClock, server);
    // Binding is separate from Listen so that the port, chosen by the system for --port 0, is
    // known for the messages and the console's links before serving begins.
    int port = http.Bind();
    if (port < 0)
      throw std::runtime_error("cannot listen on " + server.host + ":" + std::to_string(server.port));
    std::cerr << "huntserver: serving " << (http.IsTls() ? "https" : "http") << "://" << server.host << ":"
              << port << " (db " << dbPath << ", clock "
              << (demoClock ? "demo from " + clockText : std::string("Asia/Kolkata")) << ")\n";
    if (!server.webRoot.empty())
      std::cerr << "huntserver: web client from " << server.webRoot << " at /play/\n";
    std::cerr << "huntserver: "
              << server::SignInCapacity(server::DerivationSeconds(storeOptions.kdfIterations),
                                        storeOptions.kdfIterations, http.SignInThreads())
              << "\n";
    std::unique_ptr<server::ConsoleServer> consoleServer;
    std::thread consoleThread;
    if (console) {
      // Shows a limit of 0 as the word the usage text has for it.
      auto onOff = [](int n) { return n > 0 ? std::to_string(n) : std::string("off"); };
      // Texts describing this run, built once. The descriptor limit has been applied by now, so
      // the connection count shown is the one in force, which may be lower than the one asked for.
      consoleOptions.facts = {
          {"Build version", std::to_string(server.buildVersion),
           "The build the app must be; an older app is sent to the update page (--build-version)."},
          {"Sign-in limit", onOff(storeOptions.loginFailuresPerPhone) + " per 15 minutes",
           "Wrong passwords checked for one number before it waits (--login-failures)."},
          {"Public address", server.publicUrl.empty() ? "from each request" : server.publicUrl,
           "The origin riddle pictures and the live page are given at (--public-url)."},
          {"Clock", demoClock ? "demo from " + clockText : std::string("real time, Asia/Kolkata"),
           "The clock this run of the service keeps; a new clock set here takes effect at the next start."},
          {"Connections", std::to_string(server.maxConnections) + " in all, " + std::to_string(server.maxPerAddress) +
                              " per address",
           "Open connections the service holds (--max-connections, --max-per-address)."}};
      consoleOptions.limits = server.limits;
      consoleOptions.startLimits = server::StartLimits(server);
      consoleOptions.linkOrigin = !server.publicUrl.empty() ? server.publicUrl
                                  : (http.IsTls() ? "https://" : "http://") + server.host + ":" + std::to_string(port);
      consoleServer = std::make_unique<server::ConsoleServer>(*consoleStore, consoleOptions);
      int cport = consoleServer->Bind();
      // The event service's port is already bound here, but it does not serve yet: a console that
      // cannot start stops the whole start.
      if (cport < 0)
        throw std::runtime_error("console cannot listen on " + consoleOptions.host + ":" +
                                 std::to_string(consoleOptions.port));
      std::cerr << "huntserver: organiser's console at " << (consoleServer->IsTls() ? "https" : "http") << "://"
                << consoleOptions.host << ":" << cport << "/console/\n";
      // Meant for a program that started the service, hence standard output and the flush of endl;
      // messages for people go to standard error.
      std::cout << "console port " << cport << std::endl;
      // Listen blocks, and the main thread is needed for the event service's own Listen.
      consoleThread = std::thread([&] { consoleServer->Listen(); });
    }
    // Declared after liveStore, so on the way out it is destroyed before the store it copies from.
    std::unique_ptr<server::PeriodicSnapshots> snapshots;
    // 0, the default, means no snapshots at all.
    if (snapshotMinutes > 0) {
      snapshots = std::make_unique<server::PeriodicSnapshots>(liveStore, snapshotDir,
                                                            std::chrono::minutes(snapshotMinutes),
                                                            static_cast<int>(snapshotKeep), std::cerr);
      std::cerr << "huntserver: a snapshot every " << snapshotMinutes << " min in " << snapshotDir << "\n";
    }
    // Printed once the socket is bound, so a reader of this line has the real port even with
    // --port 0.
    std::cout << "port " << port << std::endl;
    // SIGINT and SIGTERM are taken by one thread that stops the server outside any signal handler.
    std::thread stopper([&http, signals] {
      int sig = 0;
      // sigwait takes a pending signal only if it is blocked, which the mask set above ensures in
      // every thread.
      sigwait(&signals, &sig);
      // Stops the service for SIGINT and SIGTERM. SIGUSR1 means Listen has already returned and
      // the thread need only end.
      if (sig != SIGUSR1) http.Stop();
    });
    // Blocks here for as long as the service runs.
    http.Listen();
    if (consoleServer) {
      // Stop comes before join, as the console's thread ends only when its Listen returns.
      consoleServer->Stop();
      consoleThread.join();
    }
    // Frees the stopper from sigwait when Listen ended without a signal. If the thread has
    // finished already, its handle is still valid, because it has not been joined yet.
    pthread_kill(stopper.native_handle(), SIGUSR1);
    stopper.join();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "huntserver: " << e.what() << "\n";
    // Reached for a database, clock or port that cannot be used, after the message has been
    // written.
    return 1;
  }
}
