#pragma once

#include "core/JsonHelper.h"
#include "core/Object.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace OrvModel {

// One content file of a version manifest.
struct FileVersionInfo {
  // File name relative to the bundle folder ("/"-separated).
  std::string File;
  // Digest text of the file's bytes; compared for equality only.
  std::string MD5;
  // File size in bytes.
  int64_t Size = 0;
};
BOOST_DESCRIBE_STRUCT(FileVersionInfo, (), (File, MD5, Size))

// The version manifest "Version.txt": every content file with its digest and size.
class VersionConfig : public Object {
 public:
  // Manifest version number (carried along).
  int32_t Version = 0;
  // Total size; EndInit adds the sizes of all entries to the value read.
  int64_t TotalSize = 0;
  // One entry per content file, keyed by file name.
  std::map<std::string, FileVersionInfo> FileInfoDict;

  // Largest total size a manifest may declare (2^53 bytes, exact in a double).
  static constexpr int64_t MaxTotalSize = int64_t{1} << 53;

  // Runs the base EndInit, then adds every entry's Size to TotalSize. Throws (naming the entry)
  // when a Size is negative or the total would pass MaxTotalSize; a negative TotalSize read is
  // refused likewise.
  void EndInit() override;

  BOOST_DESCRIBE_CLASS(VersionConfig, (Object), (Version, TotalSize, FileInfoDict), (), ())
  ORV_OBJECT_TO_JSON()
};

}  // namespace OrvModel
