#pragma once

#include <string>

namespace OrvModel {

// The folders that hold content bundles on the device.
class PathHelper {
 public:
  // The writable bundle folder: on a phone or tablet the writable data folder + "/" + product
  // name + "/"; on other platforms (desktop, editor) the read-only content folder.
  static std::string AppHotfixResPath();
  // The read-only content folder shipped with the application.
  static std::string AppResPath();
  // The read-only content folder as a URL for web-request reads ("file://" + absolute path).
  static std::string AppResPath4Web();
};

}  // namespace OrvModel
