/*
 * Keeps one process-wide record of facts about the host, which some setters check or normalise
 * before storing, and decides what becomes of URLs the application wants opened. OpenURL first
 * asks RefusalReason, which relies on SchemeOf and the allowed set, then may start an external
 * program, and records the request whichever way it ends. Nothing here locks, and several getters
 * return references into the shared record, so a later setter or Reset changes what such a
 * reference shows.
 */
#include "platform/engine/host/Host.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace Engine {

namespace {

const std::set<std::string> kDefaultSchemes = {"http", "https", "mailto"};

struct State {
  RuntimePlatform platform = RuntimePlatform::Other;
  int screenWidth = 1280;
  int screenHeight = 720;
  std::string contentFolder;
  std::string dataFolder;
  std::string productName = "Orv";
  // A copy, so schemes added at run time leave the defaults intact for Reset.
  std::set<std::string> schemes = kDefaultSchemes;
  bool systemOpener = false;
  std::string openerProgram = "xdg-open";
  std::vector<Host::UrlRequest> urlRequests;
  bool quitRequested = false;
};

State& Shared() {
  static State state;
  return state;
}

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 0x7F become where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Stops at one character, so the root folder "/" survives, while "/data//" becomes "/data".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The scheme of an absolute URL (RFC 3986: a letter, then letters, digits, "+", "-", "."),
// lower-cased; empty when the text has none.
std::string SchemeOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return {};
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = url[i];
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return Lower(url.substr(0, colon));
}

bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Why the URL may not be opened; empty when it may.
std::string RefusalReason(const std::string& url) {
  if (HasControlCharacter(url)) return "the URL holds control characters";
  std::string scheme = SchemeOf(url);
  if (scheme.empty()) return "not an absolute URL";
  if (!Shared().schemes.contains(scheme)) return "scheme \"" + scheme + "\" is not allowed";
  // The 1 is the colon: "mailto:" has 7 characters, 6 + 1, and is refused.
  if (url.size() == scheme.size() + 1) return "nothing after the scheme";
  return {};
}

// Starts the opener with the URL as its only argument (no shell is involved, so nothing in the
// URL is interpreted). A detached thread reaps the child so that no zombie stays behind.
std::string StartOpener(const std::string& program, const std::string& url) {
  // posix_spawnp wants pointers to mutable characters, so the constant strings are copied. The
  // copies need to live only until the call returns.
  std::string argv0 = program;
  std::string argv1 = url;
  char* argv[] = {argv0.data(), argv1.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  // The spawn call returns the error number itself, so rc is what strerror gets, not errno.
  if (rc != 0) return "cannot start " + program + ": " + std::strerror(rc);
  // The pid is captured by value because the thread outlives this function. The exit status is
  // dropped: an empty result means that the opener was started, not that it showed the URL.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return {};
}

}  // namespace

RuntimePlatform Host::platform() { return Shared().platform; }

void Host::SetPlatform(RuntimePlatform platform) { Shared().platform = platform; }

bool Host::IsMobilePlatform() {
  return Shared().platform == RuntimePlatform::Android || Shared().platform == RuntimePlatform::IPhonePlayer;
}

bool Host::IsEditor() {
  auto p = Shared().platform;
  return p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::OSXEditor || p == RuntimePlatform::LinuxEditor;
}

void Host::SetScreen(int width, int height) {
  // Both values are checked before either is stored, so a rejected size leaves the previous one
  // whole.
  if (width <= 0 || height <= 0) {
    throw std::invalid_argument("screen size must be positive, got " + std::to_string(width) + " x " +
                                std::to_string(height));
  }
  Shared().screenWidth = width;
  Shared().screenHeight = height;
}

int Host::screenWidth() { return Shared().screenWidth; }

int Host::screenHeight() { return Shared().screenHeight; }

void Host::SetContentFolder(std::string path) { Shared().contentFolder = WithoutTrailingSlash(std::move(path)); }

const std::string& Host::streamingAssetsPath() { return Shared().contentFolder; }

void Host::SetDataFolder(std::string path) { Shared().dataFolder = WithoutTrailingSlash(std::move(path)); }

const std::string& Host::persistentDataPath() { return Shared().dataFolder; }

void Host::SetProductName(std::string name) {
  // The explicit length 3 keeps the NUL in the set; built from the literal alone, the string would
  // end before it and hold only the two slashes.
  const std::string separators("/\\\0", 3);
  bool bad = name.empty() || name == "." || name == ".." || name.find_first_of(separators) != std::string::npos;
  if (bad) throw std::invalid_argument("product name \"" + name + "\" cannot serve as a folder name");
  Shared().productName = std::move(name);
}

const std::string& Host::productName() { return Shared().productName; }

Host::UrlOutcome Host::OpenURL(const std::string& url) {
  auto& state = Shared();
  std::string reason = RefusalReason(url);
  if (!reason.empty()) {
    state.urlRequests.push_back({url, UrlOutcome::Refused, std::move(reason)});
    return UrlOutcome::Refused;
  }
  if (state.systemOpener && !IsMobilePlatform()) {
    std::string failure = StartOpener(state.openerProgram, url);
    if (!failure.empty()) {
      state.urlRequests.push_back({url, UrlOutcome::Failed, std::move(failure)});
      return UrlOutcome::Failed;
    }
  }
  // Also reached when the opener is off or the platform is mobile: the request then counts as
  // opened although no program was started.
  state.urlRequests.push_back({url, UrlOutcome::Opened, {}});
  return UrlOutcome::Opened;
}

void Host::AllowUrlScheme(std::string scheme) {
  scheme = Lower(std::move(scheme));
  // A valid name comes back unchanged when a colon and a dummy rest are added. "market:x" yields
  // "market" and passes; "a:b" yields "a", which differs, and throws. Lower-casing first is needed
  // for this comparison and for the lookup in RefusalReason.
  if (SchemeOf(scheme + ":x") != scheme) throw std::invalid_argument("\"" + scheme + "\" is not a URL scheme");
  Shared().schemes.insert(std::move(scheme));
}

void Host::SetSystemOpener(bool on) { Shared().systemOpener = on; }

void Host::SetOpenerProgram(std::string program) {
  if (program.empty()) throw std::invalid_argument("the opener program needs a name");
  Shared().openerProgram = std::move(program);
}

const std::vector<Host::UrlRequest>& Host::urlRequests() { return Shared().urlRequests; }

std::vector<std::string> Host::OpenedURLs() {
  std::vector<std::string> opened;
  for (const auto& request : Shared().urlRequests) {
    // Leaves out requests that passed the URL checks but whose opener could not be started.
    if (request.outcome == UrlOutcome::Opened) opened.push_back(request.url);
  }
  return opened;
}

void Host::Quit() { Shared().quitRequested = true; }

bool Host::quitRequested() { return Shared().quitRequested; }

// Assigning a fresh State also drops the recorded requests, the added schemes and the quit
// request.
void Host::Reset() { Shared() = State(); }

}  // namespace Engine
