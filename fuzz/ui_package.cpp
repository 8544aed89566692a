// Fuzzes the UI toolkit's readers of package files: the bytes as a package description (and, when
// it reads, every item instantiated), and as skeleton data.

#include "platform/xui/Package.h"
#include "platform/xui/Skeleton.h"
#include "platform/xui/UIObject.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto package = XUI::Package::ReadDescription(text, "fuzz");
    for (const auto& item : package->items()) {
      if (auto object = package->CreateObject(item.id)) object->Dispose();
    }
  } catch (const XUI::PackageError&) {
  }
  try {
    XUI::Skeleton::Read(text, "fuzz");
  } catch (const XUI::PackageError&) {
  }
  return 0;
}
