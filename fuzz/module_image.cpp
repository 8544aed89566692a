// The gameplay module's image reader and signature check on arbitrary bytes: reading, checking
// against a configured key and reading the symbols must fail cleanly or succeed, never crash; no
// bytes reach Lua without a valid signature.

#include "hotfix/AppDomain.h"
#include "hotfix/ModuleImage.h"
#include "hotfix/ModuleImageError.h"
#include "hotfix/ModuleSignature.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fixed configured key (the public half of an arbitrary private key).
  static const std::string key = "JmBtZ5DCaNG/YhNyu/SnZSbUxxRZOmXbNZABHOguIxM=";
  const std::span<const uint8_t> bytes(data, size);
  try {
    const auto image = OrvModel::ModuleImage::Read(bytes, "fuzz");
    (void)OrvModel::ModuleSignature::Verify(key, image.signedBytes, image.signature);
  } catch (const OrvModel::ModuleImageError&) {
  }
  try {
    (void)OrvModel::ModuleSymbols::Read(bytes, "fuzz");
  } catch (const OrvModel::ModuleImageError&) {
  }
  // The whole downloaded-module path: read, check the signature, refuse.
  try {
    auto domain = OrvModel::AppDomain::Create();
    domain->LoadAssembly(bytes, {}, "fuzz", &key);
  } catch (const OrvModel::ModuleImageError&) {
  }
  return 0;
}
