#pragma once

#include <string>

namespace Engine {

// Stored settings: a small set of keyed int, float and string values that survives restarts
// (the runtime keeps "GlobalVolume" here). Main thread only.
//
// The values live in one file, "settings.json" in the folder given to Open: a JSON object whose
// members are the keys; a JSON integer is an int, a JSON number with a fraction or exponent a
// float, a JSON string a string. Every Set that changes a value writes the file at once, so
// nothing depends on a clean shutdown; the write is atomic (a temporary file in the same folder,
// flushed to disk, then renamed over the old one), so a crash or a failed write leaves either the
// old file or the new one, never a mix.
//
// Reading is forgiving: a file that cannot be read or parsed, or whose top level is not an
// object, counts as empty; a member of another JSON type (or an integer beyond 32 bits) is
// skipped. Each such problem is reported through LastError() and as a warning on the console;
// a damaged file is first kept aside as "settings.json.corrupt" so the next write does not
// destroy the only copy.
//
// Types: a value keeps the type of its last Set. GetFloat of an int value converts it (3 reads as
// 3.0f); GetInt of a float value and GetString of a number return the default, as do GetFloat and
// GetInt of a string: nothing is truncated or parsed behind the caller's back.
class Settings {
 public:
  // Name of the settings file inside the folder.
  static constexpr const char* FileName = "settings.json";

  // Uses the settings file in `folder` (created when missing), replacing the values in memory by
  // the file's. Returns false when something was reported (see LastError); the settings are then
  // usable and start from what could be read.
  static bool Open(const std::string& folder);
  // Forgets the folder and every value in memory (the file stays). Idempotent. While no folder is
  // open, Sets only keep values in memory (each reports that through LastError) and the next Open
  // replaces them by the file's.
  static void Close();
  // Whether Open was called (and Close not since).
  static bool IsOpen();

  // The value under `key`, or `defaultValue` when absent or of another type (see above).
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");

  // Stores a value under `key` (replacing one of any type) and writes the file when it changed.
  // A failed write keeps the value in memory and is reported through LastError. SetFloat of an
  // infinite or NaN value throws std::invalid_argument naming the key (JSON cannot hold it), and
  // so does a key or a SetString text that is not well-formed UTF-8.
  static void SetFloat(const std::string& key, float value);
  static void SetInt(const std::string& key, int value);
  static void SetString(const std::string& key, const std::string& value);

  // Whether a value of any type is stored under `key`.
  static bool HasKey(const std::string& key);
  // Removes the value under `key` and writes the file; does nothing for an absent key.
  static void DeleteKey(const std::string& key);
  // Removes every value and writes the file.
  static void DeleteAll();
  // Writes the file now (Sets already do); true on success. False, with LastError set, when
  // not opened or when the write failed: the old file is then untouched.
  static bool Save();

  // The problem reported by the last Open, Set, DeleteKey or Save; empty when it went well.
  static const std::string& LastError();
};

}  // namespace Engine
