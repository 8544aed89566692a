/*
 * Checks the module image format, its signature and the symbols data by building modules in
 * memory, damaging them and looking at the resulting error text. The signature tests load an image
 * into a new domain as a downloaded module, which means passing a key pointer, while a null
 * pointer marks a module as trusted. The structure and symbols tests call the readers directly on
 * bytes from the matching writers. One key pair and one small module are shared by the whole
 * suite, so tests copy them before changing anything.
 */
#include "hotfix/HotfixTestSupport.h"
#include "hotfix/ModuleImageError.h"

#include <gtest/gtest.h>

namespace {

using namespace OrvModel;
using OrvTest::Bytes;
using OrvTest::FailureOf;
using OrvTest::TestModule;

class ModuleImageTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so images signed in different tests verify with
  // the same public key.
  static void SetUpTestSuite() { keys = ModuleSignature::Generate(); }

  // Loads `image` into a fresh domain as a downloaded module checked with `key`.
  static std::string LoadDownloaded(const std::string& image, const std::string& key) {
    // Returns "" when the module loads. The domain lives only inside the lambda, so no call sees
    // what an earlier one loaded.
    return FailureOf([&] {
      auto domain = AppDomain::Create();
      const std::string symbols = module.Symbols();
      // The pointer is non-null even when the key text is empty. That keeps "no key configured" a
      // refused download instead of turning it into a trusted load.
      domain->LoadAssembly(Bytes(image), Bytes(symbols), "code.bndl/Hotfix.dll", &key);
    });
  }

  static inline ModuleSignature::KeyPair keys;
  static inline TestModule module = TestModule::WithStart("Log.Info('hi')");
};

TEST_F(ModuleImageTest, WrittenImagesReadBackEntryForEntry) {
  TestModule m = module;
  // Attributes are keyed by the dotted module path, not by the file name, or Image() would not
  // find them.
  m.attributes["OrvHotfix.Init"] = "Event LoadingBegin\n";
  m.protos["Shop.proto"] = "syntax = \"proto2\"; package OrvHotfix; message A { required int32 X = 1; }";
  const std::string image = m.Image(keys.privateKeyPem);
  const ModuleImage read = ModuleImage::Read(Bytes(image), "test");
  // One chunk, its attributes directly after it, then the proto, in the order Image() adds them.
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.entries[0].name, "OrvHotfix.Init");
  EXPECT_EQ(read.entries[1].kind, ModuleImage::EntryKind::Attributes);
  EXPECT_EQ(read.entries[2].name, "Shop.proto");
  EXPECT_EQ(read.signature.size(), ModuleImage::SignatureSize);
  EXPECT_TRUE(ModuleSignature::Verify(keys.publicKeyBase64, read.signedBytes, read.signature));
}

TEST_F(ModuleImageTest, SignedDownloadedModuleLoadsWithItsKey) {
  EXPECT_EQ(LoadDownloaded(module.Image(keys.privateKeyPem), keys.publicKeyBase64), "");
}

TEST_F(ModuleImageTest, TamperedOrUnsignedDownloadedModulesAreRefused) {
  const std::string signedImage = module.Image(keys.privateKeyPem);
  const std::string unsignedImage = module.Image();
  // Signed with the right key but over a different body, so its signature is genuine and still
  // must not fit `signedImage`.
  const std::string other = TestModule::WithStart("Log.Info('other')").Image(keys.privateKeyPem);
  const auto wrongKey = ModuleSignature::Generate();
  // Flips the lowest bit of one byte in a copy, so the byte is sure to differ and `signedImage`
  // stays intact for the other cases.
  const auto flip = [&](size_t at) {
    std::string bytes = signedImage;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string image;
    std::string key;
    const char* reason;
  };
  // Offsets are counted from the header or from the end, where the signature sits. Size minus
  // SignatureSize minus 3 is thus the third-last byte before the signature. Cutting one byte
  // leaves an incomplete signature, while cutting all of it leaves an unsigned image.
  const std::vector<Case> cases = {
      {"unsigned", unsignedImage, keys.publicKeyBase64, "not signed"},
      {"a flipped magic byte", flip(0), keys.publicKeyBase64, "not a gameplay module image"},
      {"a flipped version byte", flip(8), keys.publicKeyBase64, "version"},
      {"a flipped byte in the first entry", flip(ModuleImage::HeaderSize + 10), keys.publicKeyBase64, ""},
      {"a flipped byte in the last chunk", flip(signedImage.size() - ModuleImage::SignatureSize - 3), keys.publicKeyBase64,
       "does not verify"},
      {"a flipped signature byte", flip(signedImage.size() - 1), keys.publicKeyBase64, "does not verify"},
      {"the signature cut off by one byte", signedImage.substr(0, signedImage.size() - 1), keys.publicKeyBase64, "signature"},
      {"the signature cut off", signedImage.substr(0, signedImage.size() - ModuleImage::SignatureSize), keys.publicKeyBase64,
       "not signed"},
      {"cut inside the body", signedImage.substr(0, 40), keys.publicKeyBase64, "truncated"},
      {"a byte appended", signedImage + "x", keys.publicKeyBase64, "not a signature"},
      {"the wrong key", signedImage, wrongKey.publicKeyBase64, "does not verify"},
      {"no key configured", signedImage, "", "CodePublicKey"},
      {"the signature of other content",
       signedImage.substr(0, signedImage.size() - ModuleImage::SignatureSize) + other.substr(other.size() - ModuleImage::SignatureSize),
       keys.publicKeyBase64, "does not verify"},
  };
  for (const auto& c : cases) {
    const std::string failure = LoadDownloaded(c.image, c.key);
    EXPECT_NE(failure, "") << c.what;
    // An empty reason is found in any text, so the first-entry case only requires some failure
    // that names the module.
    EXPECT_NE(failure.find(c.reason), std::string::npos) << c.what << ": " << failure;
    EXPECT_NE(failure.find("code.bndl/Hotfix.dll"), std::string::npos) << c.what << ": " << failure;
  }
}

// The image is properly signed, so the key is the only thing wrong, and the message must say so.
TEST_F(ModuleImageTest, MalformedKeyIsAConfigurationError) {
  const std::string failure = LoadDownloaded(module.Image(keys.privateKeyPem), "not-base64");
  EXPECT_NE(failure.find("public key"), std::string::npos) << failure;
}

TEST_F(ModuleImageTest, TrustedModuleLoadsUnsignedAndSignedAlike) {
  // With a null key pointer, a signature makes no difference to whether the module loads.
  for (const std::string& image : {module.Image(), module.Image(keys.privateKeyPem)}) {
    auto domain = AppDomain::Create();
    const std::string symbols = module.Symbols();
    EXPECT_NO_THROW(domain->LoadAssembly(Bytes(image), Bytes(symbols), "app", nullptr));
    ASSERT_NE(domain->FindType("OrvHotfix.Init"), nullptr);
  }
}

TEST_F(ModuleImageTest, ReaderRefusesMalformedStructure) {
  // The writer accepts duplicate and malformed names, so it can produce the input here; refusing
  // them is the reader's job.
  std::vector<ModuleImage::Entry> duplicate = {{ModuleImage::EntryKind::Chunk, "A", "x"}, {ModuleImage::EntryKind::Chunk, "A", "y"}};
  EXPECT_NE(FailureOf([&] { ModuleImage::Read(Bytes(ModuleImage::Write(duplicate)), "t"); }).find("twice"), std::string::npos);
  // Names are identifiers joined by dots. These have an empty part, a leading digit, a slash or a
  // space.
  for (const char* name : {"..", "a..b", ".a", "a.", "1a", "a/b", "a b"}) {
    std::vector<ModuleImage::Entry> bad = {{ModuleImage::EntryKind::Chunk, name, "x"}};
    EXPECT_NE(FailureOf([&] { ModuleImage::Read(Bytes(ModuleImage::Write(bad)), "t"); }).find("malformed name"),
              std::string::npos)
        << name;
  }
  // An entry count far beyond the bytes present.
  std::string huge = ModuleImage::Write({});
  huge[16] = '\xFF';
  huge[17] = '\xFF';
  EXPECT_NE(FailureOf([&] { ModuleImage::Read(Bytes(huge), "t"); }), "");
  // Only the eight opening bytes are present, so the data ends before the rest of the header.
  EXPECT_NE(FailureOf([&] { ModuleImage::Read(Bytes(std::string("ORVHOTFX")), "t"); }).find("truncated"), std::string::npos);
}

TEST_F(ModuleImageTest, SymbolsGiveSourceLines) {
  ModuleSymbols symbols;
  symbols.sources["OrvHotfix/Init.lua"] = "a = 1\r\nb = 2\nc = 3";
  const std::string bytes = symbols.Write();
  const ModuleSymbols read = ModuleSymbols::Read(Bytes(bytes), "pdb");
  EXPECT_EQ(read.Line("OrvHotfix/Init.lua", 1), "a = 1");
  EXPECT_EQ(read.Line("OrvHotfix/Init.lua", 3), "c = 3");
  EXPECT_EQ(read.Line("OrvHotfix/Init.lua", 4), "");
  EXPECT_EQ(read.Line("Other.lua", 1), "");
  EXPECT_NE(FailureOf([&] { ModuleSymbols::Read(Bytes(bytes.substr(0, bytes.size() - 2)), "pdb"); }).find("truncated"),
            std::string::npos);
}

}  // namespace
