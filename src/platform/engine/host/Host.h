#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// The platform the application runs on, as the host program reports it.
enum class RuntimePlatform {
  Android,       // Android phone or tablet
  IPhonePlayer,  // iPhone or iPad
  WindowsEditor, // desktop editor builds
  OSXEditor,
  LinuxEditor,
  Other,         // any other host (headless runs, servers, tests)
};

// Facts about the application's host that the host program sets at start-up: platform, screen,
// folders, product name. Also the two requests the application makes of its host: open a URL and
// quit. Main thread only.
class Host {
 public:
  // How one OpenURL request ended.
  enum class UrlOutcome {
    Opened,   // accepted (and handed to the system opener when that is on)
    Refused,  // scheme not allowed or the text is not a URL
    Failed,   // accepted, but the system opener could not be started
  };
  struct UrlRequest {
    std::string url;  // exactly as passed
    UrlOutcome outcome;
    std::string reason;  // why it was refused or failed; empty when opened
  };

  // The running platform (Other until set).
  static RuntimePlatform platform();
  static void SetPlatform(RuntimePlatform platform);
  // Android or iPhone: the platforms whose writable folder holds downloaded content.
  static bool IsMobilePlatform();
  // One of the desktop editor platforms.
  static bool IsEditor();

  // Screen size in pixels (1280 x 720 until set). Both must be positive: std::invalid_argument.
  static void SetScreen(int width, int height);
  static int screenWidth();
  static int screenHeight();

  // The read-only content folder shipped with the application ("" until set). A trailing "/" is
  // dropped, so callers join with "/" + name.
  static void SetContentFolder(std::string path);
  static const std::string& streamingAssetsPath();
  // The writable data folder ("" until set), trailing "/" dropped likewise.
  static void SetDataFolder(std::string path);
  static const std::string& persistentDataPath();

  // The product name ("Orv" until set). It is used as a folder name, so it must be non-empty and
  // free of "/", "\" and NUL, and not "." or "..": std::invalid_argument otherwise.
  static void SetProductName(std::string name);
  static const std::string& productName();

  // Asks the host to open a URL. Every request is recorded. Only absolute URLs whose scheme is
  // allowed (http, https, mailto, plus those added with AllowUrlScheme; compared without regard
  // to case) and that hold no control characters are accepted; others are refused. An accepted
  // URL goes to the system opener only when that is on and the platform is not a phone or tablet.
  // Returns the outcome.
  static UrlOutcome OpenURL(const std::string& url);
  // Allows one more scheme ("market"), for hosts whose store pages need it.
  static void AllowUrlScheme(std::string scheme);
  // Whether accepted URLs are handed to the desktop's opener (off by default). The opener gets the
  // URL as its one argument, started directly without a shell.
  static void SetSystemOpener(bool on);
  // The opener program, looked up on PATH ("xdg-open" by default).
  static void SetOpenerProgram(std::string program);
  // Every OpenURL request so far, oldest first.
  static const std::vector<UrlRequest>& urlRequests();
  // The URLs accepted so far, oldest first.
  static std::vector<std::string> OpenedURLs();

  // Asks the application to quit; it reads quitRequested() and ends its loop.
  static void Quit();
  static bool quitRequested();

  // Back to the defaults (tests, and a new application run).
  static void Reset();
};

}  // namespace Engine
