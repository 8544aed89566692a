/*
 * Walks, empties and copies folders through std::filesystem, and writes files through POSIX
 * descriptors so that their contents can be forced to disk. A durable replacement passes through
 * four steps: write a temporary file, flush it, rename it over the target, flush the folder.
 * WriteAllBytesAtomic runs them in one call; the separate methods let a caller flush many files
 * before renaming them. Failed descriptor writes, flushes and renames remove the file being
 * prepared and throw with the system's error text.
 */
#include "content/FileHelper.h"

#include "core/Exception.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace OrvModel {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

[[noreturn]] void ThrowErrno(const std::string& what, const std::string& path) {
  throw Exception(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

void FileHelper::GetAllFiles(std::vector<std::string>& files, const std::string& dir) {
  // Recursion waits until the listing is finished, so a folder's own files precede those of its
  // subfolders and no directory handle stays open while descending.
  std::vector<fs::path> subdirectories;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_directory()) {
      subdirectories.push_back(entry.path());
    } else {
      files.push_back(entry.path().string());
    }
  }
  for (const auto& subdirectory : subdirectories) GetAllFiles(files, subdirectory.string());
}

void FileHelper::CleanDirectory(const std::string& dir) {
  // Entries are gathered first because removing them during iteration may or may not affect what
  // the iterator returns. A link to a folder counts as a file, so only the link goes and its
  // target keeps its contents.
  std::vector<fs::path> subdirectories;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    (entry.is_directory() && !entry.is_symlink() ? subdirectories : files).push_back(entry.path());
  }
  for (const auto& subdirectory : subdirectories) fs::remove_all(subdirectory);
  for (const auto& file : files) fs::remove(file);
}

void FileHelper::CopyDirectory(const std::string& srcDir, const std::string& tgtDir) {
  const fs::path source = fs::absolute(srcDir).lexically_normal();
  const fs::path target = fs::absolute(tgtDir).lexically_normal();
  if (Lower(target.string()).starts_with(Lower(source.string()))) {
    throw Exception("父目录不能拷贝到子目录！");
  }
  // A missing source is no error, and the target folder is then not created.
  if (!fs::exists(source)) return;
  fs::create_directories(target);
  std::vector<fs::path> subdirectories;
  for (const auto& entry : fs::directory_iterator(source)) {
    if (entry.is_directory()) {
      subdirectories.push_back(entry.path());
      continue;
    }
    // Copies merge into the target: files of the same name are overwritten, others there stay.
    fs::copy_file(entry.path(), target / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  for (const auto& subdirectory : subdirectories) {
    CopyDirectory(subdirectory.string(), (target / subdirectory.filename()).string());
  }
}

namespace {

// Creates or truncates the file and writes the bytes; the open descriptor, or an Exception (the
// file then removed).
int WriteAll(const std::string& path, std::span<const uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ThrowErrno("cannot create", path);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // An interrupted call wrote nothing, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close and unlink may change errno, which ThrowErrno reads for its message.
      const int saved = errno;
      ::close(fd);
      ::unlink(path.c_str());
      errno = saved;
      ThrowErrno("cannot write", path);
    }
    // A write may take fewer bytes than offered: if 4 of 10 are taken, the next call starts at
    // offset 4 with 6 left. Empty input skips the loop and leaves an empty file.
    written += static_cast<std::size_t>(n);
  }
  return fd;
}

// Flushes the data and the size (what a later read needs; time stamps may stay behind), closes the
// descriptor; on failure removes the file and throws.
void FlushAndClose(int fd, const std::string& path) {
  // The descriptor is closed even when the flush failed, so it never leaks; the flush error is
  // kept first and wins over a close error.
  const bool synced = ::fdatasync(fd) == 0;
  const int syncError = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    const int saved = synced ? errno : syncError;
    ::unlink(path.c_str());
    errno = saved;
    ThrowErrno("cannot flush", path);
  }
}

}  // namespace

void FileHelper::WriteAllBytesFlushed(const std::string& path, std::span<const uint8_t> bytes) {
  FlushAndClose(WriteAll(path, bytes), path);
}

void FileHelper::WriteAllBytesStartFlush(const std::string& path, std::span<const uint8_t> bytes) {
  const int fd = WriteAll(path, bytes);
#ifdef __linux__
  // Starts writing the pages out without waiting, so that the later FlushFile finds little to do.
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(path.c_str());
    errno = saved;
    ThrowErrno("cannot write", path);
  }
}

void FileHelper::FlushFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno("cannot open", path);
  // Flushing acts on the file, not on the descriptor that wrote it, so reopening reaches the
  // earlier data. A failed flush deletes the file at this path.
  FlushAndClose(fd, path);
}

void FileHelper::ReplaceFile(const std::string& source, const std::string& target) {
  // rename swaps the name in one step, so readers see the old or the new file. On failure the
  // target is untouched but the source is gone.
  if (::rename(source.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(source.c_str());
    errno = saved;
    ThrowErrno("cannot replace", target);
  }
}

void FileHelper::WriteAllBytesAtomic(const std::string& path, std::span<const uint8_t> bytes, bool syncFolder) {
  const fs::path target(path);
  const std::string temporary = TemporaryPath(path);
  // The contents must be on disk before the rename, or a power loss could leave the target name on
  // an incomplete file.
  WriteAllBytesFlushed(temporary, bytes);
  ReplaceFile(temporary, path);
  // Flush the folder too, so that the rename itself survives a power loss.
  if (syncFolder) SyncFolder(target.has_parent_path() ? target.parent_path().string() : ".");
}

// Stays in the target's folder, since rename cannot cross file systems: "a/b.bin" gives
// "a/b.bin.orvtmp". The name is fixed per target, so a leftover is truncated by the next write.
std::string FileHelper::TemporaryPath(const std::string& path) { return path + ".orvtmp"; }

void FileHelper::SyncFolder(const std::string& folder) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace OrvModel
