/*
 * Checks which URLs Host agrees to open, how it hands them to the system opener, and how it stores
 * and validates facts about the platform, screen, folders and product name. Host keeps all this in
 * static state, so the fixtures reset it around every test. Most tests leave the system opener off
 * and read the recorded requests instead. SystemOpenerTest switches it on with a small script in
 * place of the real program, and the script's output file shows what was really passed.
 */
#include "platform/engine/host/Host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Engine::Host;
using Engine::RuntimePlatform;
using Outcome = Engine::Host::UrlOutcome;

// Resetting on both sides keeps a test independent of what ran earlier and leaves nothing for
// tests outside this fixture.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { Host::Reset(); }
  void TearDown() override { Host::Reset(); }
};

// A URL full of shell syntax: a shell would run the substitutions and split at the blanks.
const std::string kShellyUrl = "https://example.com/a b?x=1&y=$(touch pwned);rm -rf ~ `id` | cat > out 'q' \"dq\"";

TEST_F(HostTest, AcceptedUrlsAreRecordedVerbatimWithoutTheSystemOpener) {
  EXPECT_EQ(Host::OpenURL(kShellyUrl), Outcome::Opened);
  EXPECT_EQ(Host::OpenURL("mailto:team@example.com"), Outcome::Opened);
  ASSERT_EQ(Host::OpenedURLs(), (std::vector<std::string>{kShellyUrl, "mailto:team@example.com"}));
  EXPECT_EQ(Host::urlRequests().front().reason, "");
}

TEST_F(HostTest, OnlyAllowedSchemesAreOpened) {
  struct Case {
    std::string url;
    Outcome expected;
  };
  // Schemes compare without regard to letter case, and an allowed scheme with nothing after it is
  // still refused. "-oProxyCommand=evil" has no scheme, and a program could read it as an option.
  // The length 25 in the last case is 20 bytes of URL, the NUL and "tail"; without it the string
  // would end at the NUL and be a valid URL.
  const std::vector<Case> cases = {
      {"http://example.com", Outcome::Opened},
      {"HTTPS://EXAMPLE.COM/Path", Outcome::Opened},
      {"mailto:a@b.c", Outcome::Opened},
      {"javascript:alert(1)", Outcome::Refused},
      {"file:///etc/passwd", Outcome::Refused},
      {"market://details?id=com.example", Outcome::Refused},
      {"", Outcome::Refused},
      {"example.com/no-scheme", Outcome::Refused},
      {"-oProxyCommand=evil", Outcome::Refused},
      {"1http://example.com", Outcome::Refused},
      {"https:", Outcome::Refused},
      {"https://example.com/\nsecond line", Outcome::Refused},
      {std::string("https://example.com/\0tail", 25), Outcome::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Host::OpenURL(c.url), c.expected);
    const auto& last = Host::urlRequests().back();
    EXPECT_EQ(last.url, c.url);
    EXPECT_EQ(last.outcome, c.expected);
    // A reason is present exactly when the URL was not opened.
    EXPECT_EQ(last.reason.empty(), c.expected == Outcome::Opened);
  }
  EXPECT_EQ(Host::urlRequests().size(), cases.size()) << "refusals are recorded too";

  // The scheme is given with a capital letter and still admits the lowercase URL that was refused
  // in the table above.
  Host::AllowUrlScheme("Market");
  EXPECT_EQ(Host::OpenURL("market://details?id=com.example"), Outcome::Opened);
  EXPECT_THROW(Host::AllowUrlScheme("bad scheme"), std::invalid_argument);
}

// Runs the opener for real, with a script standing in for the desktop's program.
class SystemOpenerTest : public HostTest {
 protected:
  void SetUp() override {
    // The base resets Host, so it has to run before the opener settings below or it could undo
    // them.
    HostTest::SetUp();
    char pattern[] = "/tmp/orv-host-XXXXXX";
    // mkdtemp writes the final name into the array, which is why pattern is a writable copy and is
    // read only after the call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Records its argument count and arguments, one per line, then publishes them at once.
    std::ofstream script(dir_ / "opener.sh");
    // The script finds its folder from $0, so the temporary path does not have to be written into
    // its text.
    script << "#!/bin/sh\n"
              "out=\"$(dirname \"$0\")/args.txt\"\n"
              "printf '%s\\n' \"$#\" > \"$out.part\"\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.part\"; done\n"
              "mv \"$out.part\" \"$out\"\n";
    // Flushes the text and releases the file before it is run; Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    fs::permissions(dir_ / "opener.sh", fs::perms::owner_all);
    Host::SetOpenerProgram((dir_ / "opener.sh").string());
    Host::SetSystemOpener(true);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    HostTest::TearDown();
  }
  // The opener's record, or "" if it did not run within the time.
  std::string WaitForArguments(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      // Existence is enough to start reading, because the script renames its finished record to
      // this name.
      if (fs::exists(dir_ / "args.txt")) {
        std::ifstream in(dir_ / "args.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }

  fs::path dir_;
};

TEST_F(SystemOpenerTest, TheOpenerGetsTheUrlAsOneArgumentAndNoShellRunsIt) {
  Host::SetPlatform(RuntimePlatform::LinuxEditor);
  // The substitution holds an absolute path inside dir_, so a shell that expanded it would leave a
  // file where the test looks, whatever its working directory.
  const std::string url = "https://example.com/a b?x=$(touch " + (dir_ / "pwned").string() + ");y=`id`&z=1";
  ASSERT_EQ(Host::OpenURL(url), Outcome::Opened);
  // The leading 1 is the argument count: the blanks in the URL did not split it.
  EXPECT_EQ(WaitForArguments(std::chrono::seconds(10)), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(SystemOpenerTest, RefusedUrlsAndPhonesNeverReachTheOpener) {
  Host::SetPlatform(RuntimePlatform::LinuxEditor);
  EXPECT_EQ(Host::OpenURL("file:///etc/passwd"), Outcome::Refused);
  Host::SetPlatform(RuntimePlatform::Android);
  EXPECT_EQ(Host::OpenURL("https://example.com"), Outcome::Opened);
  // Absence can only be shown by waiting, so a passing run spends the full 300 ms here. Android
  // still reports Opened although no program is started.
  EXPECT_EQ(WaitForArguments(std::chrono::milliseconds(300)), "");
}

TEST_F(SystemOpenerTest, AnOpenerThatCannotStartIsAFailureNotASuccess) {
  Host::SetPlatform(RuntimePlatform::LinuxEditor);
  Host::SetOpenerProgram((dir_ / "no-such-opener").string());
  // The start error has to be known before OpenURL returns. The request is recorded with a reason
  // but stays out of OpenedURLs.
  EXPECT_EQ(Host::OpenURL("https://example.com"), Outcome::Failed);
  EXPECT_NE(Host::urlRequests().back().reason, "");
  EXPECT_TRUE(Host::OpenedURLs().empty());
}

TEST_F(HostTest, HostFactsAreKeptAndValidated) {
  EXPECT_EQ(Host::platform(), RuntimePlatform::Other);
  EXPECT_FALSE(Host::IsMobilePlatform());
  Host::SetPlatform(RuntimePlatform::IPhonePlayer);
  EXPECT_TRUE(Host::IsMobilePlatform());
  EXPECT_FALSE(Host::IsEditor());
  Host::SetPlatform(RuntimePlatform::WindowsEditor);
  EXPECT_TRUE(Host::IsEditor());

  Host::SetScreen(1080, 1920);
  EXPECT_EQ(Host::screenWidth(), 1080);
  EXPECT_EQ(Host::screenHeight(), 1920);
  EXPECT_THROW(Host::SetScreen(0, 100), std::invalid_argument);
  EXPECT_THROW(Host::SetScreen(100, -1), std::invalid_argument);
  // The rejected sizes above must leave the earlier value in place.
  EXPECT_EQ(Host::screenWidth(), 1080);

  // One trailing slash here and two below, and both are stripped.
  Host::SetContentFolder("/opt/game/StreamingAssets/");
  Host::SetDataFolder("/home/u/.local/share//");
  EXPECT_EQ(Host::streamingAssetsPath(), "/opt/game/StreamingAssets");
  EXPECT_EQ(Host::persistentDataPath(), "/home/u/.local/share");

  Host::SetProductName("猫咪家园");
  EXPECT_EQ(Host::productName(), "猫咪家园");
  // These names could not serve as a single folder name. The explicit length again keeps the NUL
  // in the last one.
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)}) {
    EXPECT_THROW(Host::SetProductName(bad), std::invalid_argument) << bad;
  }
  EXPECT_EQ(Host::productName(), "猫咪家园");

  EXPECT_FALSE(Host::quitRequested());
  Host::Quit();
  EXPECT_TRUE(Host::quitRequested());
  Host::Reset();
  EXPECT_FALSE(Host::quitRequested());
  EXPECT_EQ(Host::productName(), "Orv");
}

}  // namespace
