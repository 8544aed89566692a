#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace OrvDemo {

// Settings of the content server.
struct ContentServerOptions {
  // The folder served: every regular file under it, by its path relative to it.
  std::filesystem::path Folder;
  // Connections served at once (one worker thread each); further ones wait their turn.
  int Workers = 32;
  // Seconds a connection may stay silent while a request is read (also while idle between
  // requests, and while a reply is written) before it is closed.
  int TimeoutSeconds = 5;
  // Logs each file served, at information level (one line each, from the worker threads).
  bool LogRequests = false;
  // The address path under which the folder is served: it starts and ends with "/" ("/" serves
  // it at the root). Requests outside it are 404.
  std::string Prefix = "/";
};

// Serves a content folder over HTTP for the updater, on worker threads of its own (it touches no
// framework state). Only GET and HEAD of regular files that resolve inside the folder are
// served; a path that leaves the folder, through ".." or a symbolic link, a directory or anything
// else is 404. Slow clients are bounded by the time-out, and occupy one worker each.
class ContentServer {
 public:
  // Fails with std::runtime_error when the folder is not a directory or the prefix does not start
  // and end with "/".
  explicit ContentServer(ContentServerOptions options);
  // Stops serving and joins the threads.
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // Binds to host:port (0 picks a free port) and returns the port; fails with
  // std::runtime_error "cannot listen for HTTP on HOST:PORT".
  int Bind(const std::string& host, int port);
  // Starts serving on a thread of its own. Call after Bind.
  void Start();
  // Stops serving and joins the thread. Idempotent.
  void Stop();

  // The file a request path names, or none when it does not start with the prefix or is not a
  // regular file inside the folder.
  std::optional<std::filesystem::path> Resolve(const std::string& requestPath) const;

 private:
  ContentServerOptions options_;
  std::filesystem::path root_;  // the folder, canonical
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

}  // namespace OrvDemo
