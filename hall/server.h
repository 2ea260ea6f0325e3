// The hall server: its routes over the service, and the program around them (options, the
// storage, the signals that stop it). The program's entry gives it the verifier.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hall/service.h"

namespace httplib {
class Server;
}

namespace hall {

// The browser edition's built page, read once at start: its files by name. No request names a
// file: a request names one of these or nothing.
struct WebFiles {
  struct File {
    std::string type;
    std::string bytes;
  };
  std::map<std::string, File> files;
};

// The regular files directly in DIR.
WebFiles loadWebFiles(const std::string& dir);

// Registers every route of the hall on the server, and its limits.
void addRoutes(httplib::Server& server, Service& service, const WebFiles& web,
               std::size_t maxBody);

// zelmo-hall's options.
struct ServerOptions {
  std::string db = "hall.sqlite";
  std::string host = "127.0.0.1";
  int port = 8080;
  std::optional<std::string> web;   // the browser edition's built page
  std::optional<std::string> user;  // the user to serve as, when started as root
  int threads = 16;
  ServiceLimits limits;
  bool help = false;
  bool version = false;
};

// Reads zelmo-hall's arguments; an error line, or nothing.
std::optional<std::string> parseServerOptions(const std::vector<std::string>& args,
                                              ServerOptions& options);

extern const char* const kServerUsage;

// The whole program: serves until SIGINT or SIGTERM, then finishes the requests it has.
int serveMain(int argc, char** argv, Verifier verifier);

}  // namespace hall
