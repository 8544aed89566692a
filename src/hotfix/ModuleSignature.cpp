/*
 * Creates Ed25519 keys and signs and verifies bytes with OpenSSL. Private keys travel as PEM text
 * and public keys as base64 of their 32 raw bytes; signatures are 64 raw bytes. Generate writes a
 * new key as PEM and derives the public text from it through PublicKeyOf, which like Sign loads
 * the key with ReadPrivate. Verify needs just the public text. Failures throw ModuleImageError,
 * except that a signature which does not match gives false.
 */
#include "hotfix/ModuleSignature.h"

#include "hotfix/ModuleImageError.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

namespace OrvModel {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kSignatureSize = 64;

// These deleters let unique_ptr release the OpenSSL objects on every path, including the throws.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string Base64(const unsigned char* bytes, size_t size) {
  // Every 3 bytes, or part of them, become 4 characters: a 32-byte key takes 4 * (34 / 3) = 44.
  // EVP_EncodeBlock also writes a closing zero, which falls on the string's own terminator.
  std::string text(4 * ((size + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(size));
  text.resize(static_cast<size_t>(written));
  return text;
}

// Decodes exactly 32 key bytes from base64 (surrounding blanks ignored).
std::vector<unsigned char> DecodeKey(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t')) text.remove_suffix(1);
  // 32 bytes are ten groups of 3 and a rest of 2, so the text has 44 characters and ends in one
  // '='.
  if (text.size() != 44 || text.substr(43) != "=") {
    throw ModuleImageError("the module public key is not the base64 text of 32 bytes");
  }
  // Room for 44 / 4 * 3 = 33 bytes, the full output before the padding byte is cut off.
  std::vector<unsigned char> out(33);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // Characters outside the base64 alphabet make the call return -1.
  if (n != 33) throw ModuleImageError("the module public key is not the base64 text of 32 bytes");
  out.resize(kKeySize);  // EVP_DecodeBlock counts the padding as a zero byte
  return out;
}

Pkey ReadPrivate(const std::string& pem) {
  // The BIO reads straight from `pem` without copying, so the string must stay alive until the key
  // is parsed.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw ModuleImageError("cannot read the signing key");
  Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  // PEM can hold other key types, such as RSA, which are refused here.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    throw ModuleImageError("the signing key is not an Ed25519 private key in PEM form");
  }
  return key;
}

}  // namespace

ModuleSignature::KeyPair ModuleSignature::Generate() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) throw ModuleImageError("cannot generate an Ed25519 key");
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw ModuleImageError("cannot write the Ed25519 key");
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  KeyPair pair;
  // `data` points into the BIO's buffer, so the text is copied while the BIO is alive.
  pair.privateKeyPem.assign(data, static_cast<size_t>(size));
  pair.publicKeyBase64 = PublicKeyOf(pair.privateKeyPem);
  return pair;
}

std::string ModuleSignature::PublicKeyOf(const std::string& privateKeyPem) {
  Pkey key = ReadPrivate(privateKeyPem);
  unsigned char raw[kKeySize];
  size_t size = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1 || size != kKeySize) {
    throw ModuleImageError("cannot read the public half of the signing key");
  }
  return Base64(raw, size);
}

std::string ModuleSignature::Sign(const std::string& privateKeyPem, std::string_view message) {
  Pkey key = ReadPrivate(privateKeyPem);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::string signature(kSignatureSize, '\0');
  size_t size = signature.size();
  // Ed25519 does its own hashing, so no digest is named and the whole message goes in with a
  // single call.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      size != kSignatureSize) {
    throw ModuleImageError("signing the module failed");
  }
  return signature;
}

// An unusable public key throws, while a signature of the wrong length returns false. The key is
// decoded first, so a malformed one is reported even when the signature is empty.
bool ModuleSignature::Verify(std::string_view publicKeyBase64, std::string_view message, std::string_view signature) {
  const auto raw = DecodeKey(publicKeyBase64);
  if (signature.size() != kSignatureSize) return false;
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
  if (!key) throw ModuleImageError("the module public key is not a valid Ed25519 key");
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    throw ModuleImageError("cannot set up the signature check");
  }
  // Only a result of 1 means a match; 0 and error codes alike become false.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace OrvModel
