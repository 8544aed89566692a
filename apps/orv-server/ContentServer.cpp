/*
 * Publishes one folder over HTTP. The constructor resolves the folder, checks the prefix and
 * installs one GET handler, which passes each request path to Resolve and streams the file it gets
 * back or answers 404. Calls go in the order constructor, Bind, Start, Stop: Bind opens the port,
 * Start runs the listen loop on its own thread and Stop ends it. The handler runs on worker
 * threads and shares only the options and the root, which do not change after construction.
 */
#include "ContentServer.h"

#include "core/Log.h"
#include "platform/engine/content/ContentJson.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace OrvDemo {

namespace fs = std::filesystem;

namespace {

const char* ContentType(const fs::path& file) {
  const std::string extension = file.extension().string();
  if (extension == ".txt") return "text/plain; charset=utf-8";
  if (extension == ".json") return "application/json";
  return "application/octet-stream";
}

}  // namespace

ContentServer::ContentServer(ContentServerOptions options) : options_(std::move(options)) {
  std::error_code error;
  root_ = fs::canonical(options_.Folder, error);
  if (error || !fs::is_directory(root_, error)) {
    throw std::runtime_error("cannot serve " + options_.Folder.string() + ": not a folder");
  }
  const std::string& prefix = options_.Prefix;
  // Resolve cuts the prefix off as plain text. The closing slash makes the cut fall between path
  // segments, so "/content/" does not match "/content2/a".
  if (prefix.empty() || prefix.front() != '/' || prefix.back() != '/' || prefix.find("//") != std::string::npos ||
      prefix.find('\0') != std::string::npos) {
    throw std::runtime_error("the content prefix must start and end with \"/\" and hold no empty segment: " + prefix);
  }
  server_ = std::make_unique<httplib::Server>();
  // Zero or a negative setting becomes one worker, as a pool without threads would serve nothing.
  const int workers = std::max(options_.Workers, 1);
  server_->new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<std::size_t>(workers)); };
  const int timeout = std::max(options_.TimeoutSeconds, 1);
  server_->set_read_timeout(timeout, 0);
  server_->set_write_timeout(timeout, 0);
  server_->set_keep_alive_timeout(timeout);
  // Headers and body go out in separate writes: without this, Nagle's algorithm holds the body
  // of a reply on a kept-alive connection until the client's delayed acknowledgement (about 40 ms).
  server_->set_tcp_nodelay(true);
  // Requests carry no body worth having.
  server_->set_payload_max_length(4096);
  server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    const std::optional<fs::path> file = Resolve(request.path);
    std::error_code sizeError;
    // The file can vanish after Resolve has found it; the size error then leads to the same 404.
    const auto size = file ? fs::file_size(*file, sizeError) : 0;
    if (!file || sizeError) {
      response.status = 404;
      response.set_content("not found\n", "text/plain");
      return;
    }
    // Shared because the body is sent after this handler has returned; the copy in the provider
    // keeps the stream open until then.
    auto stream = std::make_shared<std::ifstream>(*file, std::ios::binary);
    if (!*stream) {
      response.status = 404;
      response.set_content("not found\n", "text/plain");
      return;
    }
    if (options_.LogRequests) {
      OrvModel::Log::Info("orv-server: serving " + Engine::ContentJson::Quote(file->lexically_relative(root_).generic_string()) +
                          " (" + std::to_string(size) + " bytes) to " + request.remote_addr + ":" +
                          std::to_string(request.remote_port));
    }
    // Streamed in pieces: a large bundle is never held whole in memory.
    response.set_content_provider(static_cast<std::size_t>(size), ContentType(*file),
                                  [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    // The library calls again with a higher offset until the full
                                    // size is sent. A file of 150000 bytes goes out as 65536,
                                    // 65536 and 18928.
                                    std::vector<char> piece(std::min<std::size_t>(length, 64 * 1024));
                                    // A read that hit the end of the file leaves error flags
                                    // behind, and seekg would fail while they are set.
                                    stream->clear();
                                    stream->seekg(static_cast<std::streamoff>(offset));
                                    stream->read(piece.data(), static_cast<std::streamsize>(piece.size()));
                                    const auto got = stream->gcount();
                                    // Nothing left to read although bytes are still due means that
                                    // the file became shorter; returning false breaks off the
                                    // reply.
                                    if (got <= 0) return false;
                                    return sink.write(piece.data(), static_cast<std::size_t>(got));
                                  });
  });
}

ContentServer::~ContentServer() { Stop(); }

std::optional<fs::path> ContentServer::Resolve(const std::string& requestPath) const {
  const std::string& prefix = options_.Prefix;
  // A path equal to the prefix names the folder itself and is refused.
  if (requestPath.size() <= prefix.size() || requestPath.compare(0, prefix.size(), prefix) != 0 ||
      requestPath.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  const fs::path relative = fs::path(requestPath.substr(prefix.size())).lexically_normal();
  // Joining an absolute path to the root would replace the root, so "/etc/x" left after the prefix
  // must stop here.
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return std::nullopt;
  std::error_code error;
  // Every symbolic link resolved: what is served is where the path really leads.
  const fs::path resolved = fs::canonical(root_ / relative, error);
  if (error) return std::nullopt;
  // Compares whole path parts, so /srv/content2 does not pass as being inside /srv/content. The
  // second test refuses the root itself.
  const auto [inRoot, inResolved] = std::mismatch(root_.begin(), root_.end(), resolved.begin(), resolved.end());
  if (inRoot != root_.end() || inResolved == resolved.end()) return std::nullopt;
  if (!fs::is_regular_file(resolved, error)) return std::nullopt;
  return resolved;
}

int ContentServer::Bind(const std::string& host, int port) {
  // Cleared so that an old value from some earlier call is not reported as the reason.
  errno = 0;
  const int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    // The library keeps the reason only in errno (from bind or listen).
    std::string reason = errno != 0 ? std::generic_category().message(errno) : std::string("unknown failure");
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    throw std::runtime_error("cannot listen for HTTP on " + host + ":" + std::to_string(port) + ": " + reason);
  }
  return bound;
}

void ContentServer::Start() {
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void ContentServer::Stop() {
  // Makes a second call, or one before Start, do nothing. After that, stop must come before join,
  // since the thread sits in the listen loop until told to end.
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

}  // namespace OrvDemo
