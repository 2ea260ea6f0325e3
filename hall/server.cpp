// zelmo-hall: the options, the storage, the listening socket, the user it serves as, and the
// stop on a signal.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <thread>

#include "hall/server.h"

#ifndef ZELMO_VERSION
// Has to be a string literal, since serveMain joins it to the program's name at compile time.
#define ZELMO_VERSION "1.2"
#endif

namespace hall {

namespace {

// The whole text must be the number: "80x" stops short of the end, and from_chars does not take
// "+80". Both bounds are allowed values.
std::optional<int> number(std::string_view text, int least, int most) {
  int n = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || err != std::errc() || end != text.data() + text.size() || n < least ||
      n > most) {
    return std::nullopt;
  }
  return n;
}

// Gives up root for the named user, for good. Nothing after this can take it back.
std::optional<std::string> becomeUser(const std::string& name) {
  const passwd* user = ::getpwnam(name.c_str());
  if (user == nullptr) return "no user '" + name + "'";
  // The groups go first, while the process still has the right to change them; after setuid it
  // would not. setgroups(0) drops the supplementary groups the process was started with, which
  // setgid alone would leave.
  if (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0) {
    return "cannot become user '" + name + "'";
  }
  // Taking root back must fail. It succeeds when the named user is itself user 0, so --user root
  // ends here.
  if (::setuid(0) == 0) return "could not give up root";
  return std::nullopt;
}

}  // namespace

const char* const kServerUsage =
    "Usage: zelmo-hall [OPTION]...\n"
    "\n"
    "The zelmo hall of fame: it takes a game's recording, replays it as zelmo --verify\n"
    "does, and enters its won games in the tables of their level; anyone can watch them.\n"
    "\n"
    "Options:\n"
    "  --db DB               the hall's database: a SQLite file (the default, hall.sqlite,\n"
    "                        made when missing) or postgresql://USER@HOST/DATABASE\n"
    "  --listen ADDRESS:PORT where to serve (default 127.0.0.1:8080)\n"
    "  --web DIR             the browser edition's built page, served under /play/\n"
    "  --user NAME           the user to serve as when started as root\n"
    "  --backup FILE         copy the SQLite database into FILE, made anew, and end; the\n"
    "                        hall may go on serving meanwhile (PostgreSQL: pg_dump)\n"
    "  --threads N           pages answered at once, those that read the database\n"
    "                        (default 4); every connection is held by the event loop\n"
    "  --verifying N         recordings verified at once (default: the processors)\n"
    "  --waiting N           recordings waiting for verification before the hall answers\n"
    "                        503 (default 4 for each one verified)\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "It serves until SIGINT or SIGTERM, then finishes the requests it has and stops.\n";

std::optional<std::string> parseServerOptions(const std::vector<std::string>& args,
                                              ServerOptions& o) {
  const int cpus = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  o.limits.verifying = cpus;
  o.limits.waiting = 4 * cpus;
  // Kept apart until all arguments are read, because the default hangs on the final --verifying,
  // wherever that stands: --verifying 3 alone gives 12 waiting.
  std::optional<int> waiting;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "--help" || name == "-h" || name == "--version") {
      if (value) return "option '" + name + "' takes no value";
      (name == "--version" ? o.version : o.help) = true;
      continue;
    }
    // Checked before a value is looked for, so an unknown last option is named as unknown and not
    // as lacking a value.
    if (name != "--db" && name != "--listen" && name != "--web" && name != "--user" &&
        name != "--threads" && name != "--verifying" && name != "--waiting" &&
        name != "--backup") {
      return "unknown option '" + name + "'";
    }
    if (!value) {
      if (i + 1 == args.size()) return "option '" + name + "' needs a value";
      // The next argument is taken whatever it looks like: "--db --web" names a database called
      // "--web".
      value = args[++i];
    }
    if (value->empty()) return "option '" + name + "' needs a value";
    if (name == "--db") {
      o.db = *value;
    } else if (name == "--listen") {
      // The last colon parts off the port, so an IPv6 address keeps its own: "[::1]:8080" gives
      // port 8080 and, with the brackets taken off below, host "::1". An empty address is refused,
      // and port 0 is let through.
      const auto colon = value->rfind(':');
      const auto port = colon == std::string::npos ? std::nullopt
                                                   : number(value->substr(colon + 1), 0, 65535);
      if (!port || colon == 0) return "bad address '" + *value + "' for --listen (ADDRESS:PORT)";
      o.host = value->substr(0, colon);
      if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']') {
        o.host = o.host.substr(1, o.host.size() - 2);
      }
      o.port = *port;
    } else if (name == "--web") {
      o.web = *value;
    } else if (name == "--user") {
      o.user = *value;
    } else if (name == "--backup") {
      o.backup = *value;
    } else {
      const auto n = number(*value, 1, 4096);
      if (!n) return "bad number '" + *value + "' for " + name + " (1 to 4096)";
      if (name == "--threads") o.threads = *n;
      if (name == "--verifying") o.limits.verifying = *n;
      if (name == "--waiting") waiting = *n;
    }
  }
  o.limits.waiting = waiting ? *waiting : 4 * o.limits.verifying;
  return std::nullopt;
}

int serveMain(int argc, char** argv, Verifier verifier) {
  ServerOptions options;
  if (const auto error = parseServerOptions({argv + 1, argv + argc}, options)) {
    std::fprintf(stderr, "zelmo-hall: %s (try zelmo-hall --help)\n", error->c_str());
    return 2;
  }
  // Reached only when every argument could be read, so a bad option beside --help is still an
  // error.
  if (options.help) {
    std::fputs(kServerUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::puts("zelmo-hall " ZELMO_VERSION);
    return 0;
  }
  // A copy of the database, made while other processes serve it; no port, no server.
  if (options.backup) {
    try {
      backupDatabase(options.db, *options.backup);
    } catch (const StorageFailure& e) {
      std::fprintf(stderr, "zelmo-hall: %s\n", e.detail().c_str());
      return 1;
    }
    std::printf("zelmo-hall: copied %s to %s\n", options.db.c_str(), options.backup->c_str());
    return 0;
  }

  // SIGINT and SIGTERM are waited for by this thread, which then stops the server; every
  // thread made after this has them blocked.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  // sigwait needs them blocked: otherwise a signal would take its default action and end the
  // process with no orderly stop.
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  // A write to a connection that the client has closed then fails with EPIPE instead of killing
  // the process.
  std::signal(SIGPIPE, SIG_IGN);

  // Port 0: any free port, named in the line that says where the hall serves.
  int listener = -1;
  // Done before root is given up below, since binding a port under 1024 commonly needs that right.
  if (const auto error = listenOn(options.host, options.port, listener)) {
    std::fprintf(stderr, "zelmo-hall: cannot listen on %s:%d: %s\n", options.host.c_str(),
                 options.port, error->c_str());
    return 1;
  }
  if (::geteuid() == 0) {
    if (!options.user) {
      std::fputs("zelmo-hall: will not serve as root: give --user NAME\n", stderr);
      return 1;
    }
    if (const auto error = becomeUser(*options.user)) {
      std::fprintf(stderr, "zelmo-hall: %s\n", error->c_str());
      return 1;
    }
  }
  std::unique_ptr<Storage> storage;
  WebFiles web;
  try {
    // By now root has been given up, so a database file made here belongs to the user the hall
    // serves as, and that user must be able to read the --web files.
    storage = openStorage(options.db);
    storage->migrate();
    if (options.web) web = loadWebFiles(*options.web);
  } catch (const StorageFailure& e) {
    std::fprintf(stderr, "zelmo-hall: %s: %s\n", options.db.c_str(), e.detail().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelmo-hall: %s\n", e.what());
    return 1;
  }
  // The order of these locals matters: the service works on *storage, the routes on the service
  // and web, and the server's log function on log. They are destroyed in reverse, so the server
  // goes before anything it uses.
  Service service(*storage, std::move(verifier), options.limits,
                  [] { return std::chrono::system_clock::now(); });
  Routes routes(service, web, options.limits.maxBody);
  // The pages have --threads workers. The submissions have one for each verification at once
  // (--verifying, the processors), and two more that enter the verified ones in the database
  // meanwhile; --waiting of them wait for a worker, and one more is answered 503 at once.
  HttpLimits limits;
  limits.maxBody = options.limits.maxBody;
  limits.pageWorkers = options.threads;
  // With --verifying 4 and no --waiting this makes 6 workers, and 16 submissions may wait.
  limits.submissionWorkers = options.limits.verifying + 2;
  limits.submissionsWaiting = static_cast<std::size_t>(options.limits.waiting);
  StderrLog log;
  HttpServer server(routes, limits, [&log](std::string line) { log(std::move(line)); });
  if (const auto error = server.start(listener)) {
    std::fprintf(stderr, "zelmo-hall: %s\n", error->c_str());
    return 1;
  }
  std::printf("zelmo-hall: serving %s on http://%s:%d/\n", options.db.c_str(),
              options.host.c_str(), options.port);
  // A stdout that is a pipe or a file is buffered in full, and this thread now sleeps in sigwait,
  // so without the flush the line could stay unseen until the end.
  std::fflush(stdout);
  int number = 0;
  sigwait(&stopping, &number);
  // Runs while the storage and the service are still alive, as the requests being finished need
  // them.
  server.stop();
  std::puts("zelmo-hall: stopped");
  return 0;
}

}  // namespace hall
