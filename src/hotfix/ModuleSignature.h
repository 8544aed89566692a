#pragma once

#include <string>
#include <string_view>

namespace OrvModel {

// Ed25519 signatures of module images (OpenSSL 3). Keys: the private key as PEM text (PKCS#8),
// the public key as the base64 text of its 32 raw bytes (the form kept in the configuration).
class ModuleSignature {
 public:
  struct KeyPair {
    std::string privateKeyPem;
    std::string publicKeyBase64;
  };

  // A new random key pair.
  static KeyPair Generate();
  // The public key (base64) of a private key (PEM); throws ModuleImageError on a bad key.
  static std::string PublicKeyOf(const std::string& privateKeyPem);
  // The 64-byte signature of `message`; throws ModuleImageError on a bad key.
  static std::string Sign(const std::string& privateKeyPem, std::string_view message);
  // Whether `signature` is a valid signature of `message` under the public key. A malformed key
  // throws ModuleImageError (a configuration fault, not a bad module).
  static bool Verify(std::string_view publicKeyBase64, std::string_view message, std::string_view signature);
};

}  // namespace OrvModel
