#pragma once

#include <string>

namespace OrvPack {

// `orv-pack module SRC --out DIR [--sign KEYFILE]`: compiles every Lua file of SRC to a binary
// chunk (with line information), takes every ".proto" file, reads the type attributes at the top
// of each Lua file, and writes DIR/code.bndl: "Hotfix.dll" (the module image, signed when a key
// is given), "Hotfix.pdb" (the sources) and the template "Code" whose ReferenceCollector names
// both. Returns the exit code; throws on errors (the message names the file and the line).
struct ModuleOptions {
  std::string source;
  std::string out;
  std::string keyFile;
};
int BuildModule(const ModuleOptions& options);

// `orv-pack keygen --out KEYFILE [--force]`: writes a new Ed25519 private key (PEM, readable by
// the owner only) to KEYFILE and its public key (base64, the form of the configuration's
// CodePublicKey) to KEYFILE.pub.
struct KeygenOptions {
  std::string out;
  bool force = false;
};
int GenerateKey(const KeygenOptions& options);

}  // namespace OrvPack
