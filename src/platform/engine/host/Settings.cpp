#include "platform/engine/host/Settings.h"

#include "platform/engine/host/Console.h"

#include <boost/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <variant>
#include <vector>

namespace Engine {

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

using Value = std::variant<int, float, std::string>;

// A settings file is a handful of values; anything much larger is not one.
constexpr std::uintmax_t kMaxFileSize = 4 * 1024 * 1024;

struct State {
  bool open = false;
  std::string folder;
  std::map<std::string, Value> values;
  bool dirty = false;  // memory differs from the file (a write failed or was not possible)
  std::string lastError;
};

State& Shared() {
  static State state;
  return state;
}

std::string FilePath() { return Shared().folder + "/" + Settings::FileName; }

void Report(std::string problem) {
  Console::Write(Severity::Warning, "stored settings: " + problem);
  auto& error = Shared().lastError;
  if (!error.empty()) error += "; ";
  error += problem;
}

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string Serialize(const std::map<std::string, Value>& values) {
  json::object object;
  for (const auto& [key, value] : values) {
    if (const int* i = std::get_if<int>(&value)) {
      object[key] = static_cast<std::int64_t>(*i);
    } else if (const float* f = std::get_if<float>(&value)) {
      // Written as a double: JSON then always shows a fraction or exponent, which marks the
      // value as a float when read back, and every float survives the round trip exactly.
      object[key] = static_cast<double>(*f);
    } else {
      object[key] = std::get<std::string>(value);
    }
  }
  return json::serialize(object);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the file through a temporary file in the same folder: after a crash or a failure either
// the old file or the complete new one is in place. Returns the problem, empty on success.
std::string WriteAtomically(const std::string& folder, const std::string& bytes) {
  std::string target = folder + "/" + Settings::FileName;
  std::string temporary = target + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return ErrnoText("cannot create", temporary);
  bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  std::string problem = written ? "" : ErrnoText("cannot write", temporary);
  if (::close(fd) != 0 && problem.empty()) problem = ErrnoText("cannot write", temporary);
  if (problem.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) {
    problem = ErrnoText("cannot replace", target);
  }
  if (!problem.empty()) {
    ::unlink(temporary.c_str());
    return problem;
  }
  // Make the rename itself durable; a folder that cannot be synced still holds the new file.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

// Writes memory to the file, or reports why not.
bool Persist() {
  auto& state = Shared();
  state.lastError.clear();
  if (!state.open) {
    state.dirty = true;
    Report("no settings folder is open; the value is kept in memory only");
    return false;
  }
  std::string problem = WriteAtomically(state.folder, Serialize(state.values));
  if (!problem.empty()) {
    state.dirty = true;
    Report(problem);
    return false;
  }
  state.dirty = false;
  return true;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF), the only text a JSON file holds. Hand-written: Boost.JSON checks UTF-8 only inside its
// parser.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      if (byte == 0xE0) low = 0xA0;
      if (byte == 0xED) high = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      if (byte == 0xF0) low = 0x90;
      if (byte == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// A key or text the file could not hold would make the whole file unreadable at the next start.
void CheckText(const std::string& key, const std::string* text) {
  if (!IsUtf8(key)) throw std::invalid_argument("a setting key must be UTF-8 text");
  if (text != nullptr && !IsUtf8(*text)) {
    throw std::invalid_argument("setting \"" + key + "\" cannot store text that is not UTF-8");
  }
}

void Store(const std::string& key, Value value) {
  CheckText(key, std::get_if<std::string>(&value));
  auto& state = Shared();
  auto it = state.values.find(key);
  if (it != state.values.end() && it->second == value && !state.dirty) {
    state.lastError.clear();
    return;
  }
  state.values[key] = std::move(value);
  Persist();
}

// One member of the file as a value; false (with the reason) when it is not one.
bool ReadMember(const json::value& member, Value& out, std::string& reason) {
  switch (member.kind()) {
    case json::kind::int64: {
      std::int64_t i = member.get_int64();
      if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
        reason = "integer out of the 32-bit range";
        return false;
      }
      out = static_cast<int>(i);
      return true;
    }
    case json::kind::uint64:
      reason = "integer out of the 32-bit range";
      return false;
    case json::kind::double_: {
      double d = member.get_double();
      if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
        reason = "number out of the float range";
        return false;
      }
      out = static_cast<float>(d);
      return true;
    }
    case json::kind::string:
      out = std::string(member.get_string());
      return true;
    default:
      reason = "expected a number or a string";
      return false;
  }
}

// Keeps a copy of a damaged file, so that the next write does not destroy what it held.
void KeepAside(const std::string& path) {
  std::error_code ec;
  fs::copy_file(path, path + ".corrupt", fs::copy_options::overwrite_existing, ec);
  if (ec) Report("cannot keep a copy of the damaged file: " + ec.message());
}

// The file's text; false (reported) when it cannot be read.
bool ReadFile(const std::string& path, std::string& text) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) {
    Report("cannot read " + path + ": " + ec.message());
    return false;
  }
  if (size > kMaxFileSize) {
    Report(path + " is " + std::to_string(size) + " bytes, more than a settings file can be");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (!in.good() && !in.eof()) {
    Report("cannot read " + path);
    return false;
  }
  text = buffer.str();
  return true;
}

void Load(const std::string& path) {
  auto& values = Shared().values;
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  std::string text;
  if (!ReadFile(path, text)) return;
  json::parse_options options;
  options.max_depth = 8;
  json::value parsed = json::parse(text, ec, {}, options);
  if (ec) {
    Report(path + " is not valid JSON (" + ec.message() + "); starting with no settings");
    KeepAside(path);
    return;
  }
  if (!parsed.is_object()) {
    Report(path + " does not hold a JSON object; starting with no settings");
    KeepAside(path);
    return;
  }
  bool skipped = false;
  for (const auto& member : parsed.get_object()) {
    Value value;
    std::string reason;
    if (!ReadMember(member.value(), value, reason)) {
      Report("setting \"" + std::string(member.key()) + "\" skipped: " + reason);
      skipped = true;
      continue;
    }
    values[std::string(member.key())] = std::move(value);
  }
  if (skipped) KeepAside(path);
}

}  // namespace

bool Settings::Open(const std::string& folder) {
  auto& state = Shared();
  state = State();
  state.folder = folder;
  state.open = true;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) Report("cannot create the settings folder " + folder + ": " + ec.message());
  Load(FilePath());
  return state.lastError.empty();
}

void Settings::Close() { Shared() = State(); }

bool Settings::IsOpen() { return Shared().open; }

float Settings::GetFloat(const std::string& key, float defaultValue) {
  auto& values = Shared().values;
  auto it = values.find(key);
  if (it == values.end()) return defaultValue;
  if (const float* f = std::get_if<float>(&it->second)) return *f;
  if (const int* i = std::get_if<int>(&it->second)) return static_cast<float>(*i);
  return defaultValue;
}

int Settings::GetInt(const std::string& key, int defaultValue) {
  auto& values = Shared().values;
  auto it = values.find(key);
  if (it == values.end()) return defaultValue;
  if (const int* i = std::get_if<int>(&it->second)) return *i;
  return defaultValue;
}

std::string Settings::GetString(const std::string& key, const std::string& defaultValue) {
  auto& values = Shared().values;
  auto it = values.find(key);
  if (it == values.end()) return defaultValue;
  if (const std::string* s = std::get_if<std::string>(&it->second)) return *s;
  return defaultValue;
}

void Settings::SetFloat(const std::string& key, float value) {
  if (!std::isfinite(value)) throw std::invalid_argument("setting \"" + key + "\" cannot store a non-finite float");
  Store(key, value);
}

void Settings::SetInt(const std::string& key, int value) { Store(key, value); }

void Settings::SetString(const std::string& key, const std::string& value) { Store(key, value); }

bool Settings::HasKey(const std::string& key) { return Shared().values.contains(key); }

void Settings::DeleteKey(const std::string& key) {
  auto& state = Shared();
  if (state.values.erase(key) == 0 && !state.dirty) {
    state.lastError.clear();
    return;
  }
  Persist();
}

void Settings::DeleteAll() {
  Shared().values.clear();
  Persist();
}

bool Settings::Save() { return Persist(); }

const std::string& Settings::LastError() { return Shared().lastError; }

}  // namespace Engine
