/*
 * Computes MD5 digests with OpenSSL's EVP functions. Each public function creates its own Md5,
 * feeds it through Add and ends with one Hex call, so calls share no state.
 */
#include "content/MD5Helper.h"

#include "core/Exception.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

namespace OrvModel {

namespace {

// One running MD5 computation.
class Md5 {
 public:
  Md5() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr) != 1) {
      throw Exception("MD5 is not available");
    }
  }
  void Add(const void* data, std::size_t size) {
    if (EVP_DigestUpdate(context_.get(), data, size) != 1) throw Exception("MD5 update failed");
  }
  // Finalizes the context, so it must come once, after the last Add.
  std::string Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) throw Exception("MD5 final failed");
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
      // High four bits first, so the byte 0x3A becomes "3a".
      text.push_back(Digits[digest[i] >> 4]);
      text.push_back(Digits[digest[i] & 0x0F]);
    }
    return text;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

}  // namespace

std::string MD5Helper::FileMD5(const std::string& filePath) {
  std::ifstream file(filePath, std::ios::binary);
  if (!file) throw Exception("cannot open file for MD5: " + filePath);
  Md5 md5;
  std::vector<char> buffer(64 * 1024);
  // The read that reaches the end of the file may be short and stops the loop, but gcount still
  // reports its bytes, so they are hashed first. An empty file adds nothing.
  while (file) {
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (file.gcount() > 0) md5.Add(buffer.data(), static_cast<std::size_t>(file.gcount()));
  }
  // Reaching the end sets only eofbit and failbit; badbit means a real read error, where the
  // digest would cover only part of the file.
  if (file.bad()) throw Exception("cannot read file for MD5: " + filePath);
  return md5.Hex();
}

std::string MD5Helper::GetMD5Hash(std::string_view input) {
  Md5 md5;
  md5.Add(input.data(), input.size());
  return md5.Hex();
}

std::string MD5Helper::BytesMD5(std::span<const uint8_t> bytes) {
  Md5 md5;
  md5.Add(bytes.data(), bytes.size());
  return md5.Hex();
}

}  // namespace OrvModel
