// The hall server: its routes over the service, and the program around them (options, the
// storage, the signals that stop it). The program's entry gives it the verifier.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hall/http.h"
#include "hall/service.h"

namespace hall {

// The browser edition's built page, read once at start: its files by name. No request names a
// file: a request names one of these or nothing.
struct WebFiles {
  struct File {
    std::string type;
    std::string bytes;
    std::string gzip;    // the bytes compressed with gzip: the build's FILE.gz, or made here
                         // for a type worth compressing
    std::string brotli;  // the bytes compressed with brotli: the build's FILE.br, if any
  };
  std::map<std::string, File> files;
};

// The regular files directly in DIR; FILE.gz and FILE.br beside a FILE are its compressed
// copies, no files of their own.
WebFiles loadWebFiles(const std::string& dir);

// Every route of the hall, over the service and the browser edition's files.
class Routes : public Handler {
 public:
  Routes(Service& service, const WebFiles& web, std::size_t maxBody);
  Work work(std::string_view method, std::string_view path) const override;
  Response answer(const Request& request) const override;
  Response refusal(int status) const override;

 private:
  Response route(const Request& request) const;

  Service& service_;
  const WebFiles& web_;
  std::size_t maxBody_;
};

// zelmo-hall's options.
struct ServerOptions {
  std::string db = "hall.sqlite";
  std::string host = "127.0.0.1";
  int port = 8080;
  std::optional<std::string> web;   // the browser edition's built page
  std::optional<std::string> user;  // the user to serve as, when started as root
  std::optional<std::string> backup;  // a file to copy the database into, instead of serving
  int threads = 4;  // page workers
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
