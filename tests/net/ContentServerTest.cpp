// The content server: what it serves, and that slow clients do not hold up the others.

#include "ContentServer.h"

#include <boost/asio.hpp>
#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Lays out a content folder in a temporary directory, starts the server on a free loopback port
// and checks its answers. Requests come from an HTTP client, from raw sockets that stall half way,
// or as direct calls to Resolve with no network at all. The fixture plants a file beside the
// content folder whose text must not turn up in a refused reply. Tests that need a running server
// call Serve, which binds before it starts and returns the port.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A content folder with a file outside it, and links that lead inside and out.
class ContentServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random suffix keeps runs at the same time from sharing a folder, which TearDown deletes
    // whole.
    base = fs::temp_directory_path() / ("orv-content-test-" + std::to_string(std::random_device{}()));
    root = base / "content";
    WriteFile(root / "Version.txt", "{\"Version\":1}");
    bundle.resize(300'000);
    // 7 has no common factor with 256, so the pattern passes through all byte values, zero and
    // line breaks included. Byte 37, for example, is 259 mod 256 = 3. A body cut at a zero byte or
    // altered as text would not compare equal.
    for (std::size_t i = 0; i < bundle.size(); ++i) bundle[i] = static_cast<char>(i * 7);
    WriteFile(root / "sub" / "ui.bndl", bundle);
    WriteFile(base / "secret.txt", "root:x:0:0");
    fs::create_symlink(base / "secret.txt", root / "escape.txt");
    fs::create_symlink(base, root / "outside");
    // A relative target is resolved from the link's own folder, so this leads to root/Version.txt.
    fs::create_symlink("Version.txt", root / "alias.txt");
  }
  void TearDown() override {
    // The server goes before the folder it serves from; for tests that did not call Serve this
    // resets a null pointer.
    server.reset();
    fs::remove_all(base);
  }
  int Serve(int workers = 32, int timeoutSeconds = 5) {
    server = std::make_unique<OrvDemo::ContentServer>(OrvDemo::ContentServerOptions{root, workers, timeoutSeconds});
    // Port 0 lets the system choose a free port, which Bind returns.
    const int port = server->Bind("127.0.0.1", 0);
    server->Start();
    return port;
  }

  fs::path base;
  fs::path root;
  std::string bundle;
  std::unique_ptr<OrvDemo::ContentServer> server;
};

TEST_F(ContentServerTest, OnlyRegularFilesThatResolveInsideTheFolderAreServed) {
  const int port = Serve();
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(2);
  client.set_read_timeout(5);
  struct Case {
    const char* path;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"/Version.txt", 200, "{\"Version\":1}"},
      {"/sub/ui.bndl", 200, bundle},
      {"/alias.txt", 200, "{\"Version\":1}"},  // a link that stays inside
      {"/escape.txt", 404, ""},                 // a link to a file outside
      {"/outside/secret.txt", 404, ""},         // through a linked folder outside
      {"/../secret.txt", 404, ""},
      {"/sub/../../secret.txt", 404, ""},
      {"/%2e%2e/secret.txt", 404, ""},
      {"/sub", 404, ""},
      {"/", 404, ""},
      {"/missing.bndl", 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto response = client.Get(c.path);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(response->body, c.body);
    } else {
      // The body of a 404 is not compared with the empty string in the table; it just must not
      // contain the text of the outside file.
      EXPECT_EQ(response->body.find("root:x"), std::string::npos);
    }
  }
}

TEST_F(ContentServerTest, ClientsSendingHalfHeadersDoNotHoldUpOthersAndAreClosedAfterTheTimeOut) {
  // Even if each of the 16 stalled clients held a worker, 16 of the 32 would be left. The
  // three-second time-out ends well within the eight seconds allowed below.
  const int port = Serve(32, 3);
  boost::asio::io_context io;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> slow;
  for (int i = 0; i < 16; ++i) {
    auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io);
    socket->connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)});
    // The text stops inside the Host header, without the blank line that ends the headers, so the
    // request stays incomplete.
    boost::asio::write(*socket, boost::asio::buffer(std::string("GET /Version.txt HTTP/1.1\r\nHost: loc")));
    slow.push_back(std::move(socket));
  }
  // Gives the server time to take up the stalled connections before the timed request.
  std::this_thread::sleep_for(50ms);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(5);
  const auto start = std::chrono::steady_clock::now();
  auto response = client.Get("/Version.txt");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  // Waiting for a stalled client to time out would take about three seconds, so one second tells
  // the two cases apart.
  EXPECT_LT(took, 1s) << "another client waited behind the slow ones";
  // The slow ones are closed once they stay silent past the time-out.
  for (auto& socket : slow) {
    // The socket must block here: a non-blocking read with no data also sets an error, which the
    // check below would take for a closed connection. Reading byte by byte discards any reply
    // until end of file or a reset is reported.
    socket->non_blocking(false);
    char byte;
    boost::system::error_code error;
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    std::size_t n = 0;
    do {
      n = socket->read_some(boost::asio::buffer(&byte, 1), error);
    } while (!error && n > 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(error) << "still open";
  }
}

TEST_F(ContentServerTest, AFolderThatIsNotOneIsRefused) {
  EXPECT_THROW(OrvDemo::ContentServer(OrvDemo::ContentServerOptions{base / "nothing", 4, 5}), std::runtime_error);
  EXPECT_THROW(OrvDemo::ContentServer(OrvDemo::ContentServerOptions{root / "Version.txt", 4, 5}), std::runtime_error);
}

TEST_F(ContentServerTest, APrefixServesTheFolderOnlyBelowIt) {
  OrvDemo::ContentServerOptions options{root, 4, 5};
  options.Prefix = "/Android1.0/StreamingAssets/";
  // Resolve is called without Bind or Start, so the paths reach it exactly as written, with no
  // client or HTTP parser in between. The path with ".." is refused although it would lead back to
  // a served file.
  const OrvDemo::ContentServer server(options);
  const struct {
    const char* path;
    bool served;
  } cases[] = {
      {"/Android1.0/StreamingAssets/Version.txt", true},
      {"/Android1.0/StreamingAssets/sub/ui.bndl", true},
      {"/Version.txt", false},
      {"/Android1.0/StreamingAssets/", false},
      {"/Android1.0/StreamingAssetsVersion.txt", false},
      {"/Android1.0/StreamingAssets/../StreamingAssets/Version.txt", false},
      {"/Android1.0/StreamingAssets/escape.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(server.Resolve(c.path).has_value(), c.served) << c.path;
  // In turn: empty, no leading slash, no trailing slash, and two with an empty segment. The
  // constructor refuses them.
  for (const char* prefix : {"", "Android/", "/Android", "//", "/a//b/"}) {
    options.Prefix = prefix;
    EXPECT_THROW(OrvDemo::ContentServer{options}, std::runtime_error) << prefix;
  }
}

}  // namespace
