#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace OrvModel {

// Small file-system utilities for content folders.
class FileHelper {
 public:
  // Appends every file of dir to files, then does the same for each subdirectory, depth first.
  static void GetAllFiles(std::vector<std::string>& files, const std::string& dir);
  // Deletes every subdirectory of dir with its content, then every file of dir; dir remains.
  static void CleanDirectory(const std::string& dir);
  // Copies srcDir's files and subdirectories into tgtDir (created when missing), overwriting.
  // Fails with "父目录不能拷贝到子目录！" when the target lies inside the source.
  static void CopyDirectory(const std::string& srcDir, const std::string& tgtDir);
  // Replaces the file at path with the bytes so that a crash at any moment leaves either the old
  // file or the complete new one: writes TemporaryPath(path) with WriteAllBytesFlushed, renames it
  // over the target. An Exception naming the path on failure (the temporary file is removed).
  // With syncFolder false the folder is not flushed: a caller writing many files flushes each
  // folder once with SyncFolder before it records them as complete.
  static void WriteAllBytesAtomic(const std::string& path, std::span<const uint8_t> bytes, bool syncFolder = true);
  // Creates or truncates the file, writes the bytes and flushes them (and the size) to disk before
  // returning. An Exception naming the path on failure, the file then removed. Any thread.
  static void WriteAllBytesFlushed(const std::string& path, std::span<const uint8_t> bytes);
  // Creates or truncates the file and writes the bytes, and has the system start writing them to
  // disk without waiting; FlushFile later makes them durable. An Exception naming the path on
  // failure, the file then removed. Any thread.
  static void WriteAllBytesStartFlush(const std::string& path, std::span<const uint8_t> bytes);
  // Flushes a written file's data and size to disk. An Exception naming the path on failure, the
  // file then removed. Any thread.
  static void FlushFile(const std::string& path);
  // Renames source over target (one atomic step); on failure removes source and throws an
  // Exception naming the target.
  static void ReplaceFile(const std::string& source, const std::string& target);
  // Where WriteAllBytesAtomic writes before the rename: the path + ".orvtmp".
  static std::string TemporaryPath(const std::string& path);
  // Flushes a folder's entries (renames into it) to disk.
  static void SyncFolder(const std::string& folder);
};

}  // namespace OrvModel
