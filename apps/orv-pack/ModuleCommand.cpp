/*
 * Turns a folder of Lua and proto sources into one content bundle, and creates the key pair used
 * to sign it. A build runs in one direction: collect and sort the files, turn each into image
 * entries, write the image and its symbols, read the image back, and write the bundle last. The
 * helpers work on strings in memory and report trouble by throwing ContentError, so a bad source
 * ends the build before the output folder is touched.
 */
#include "ModuleCommand.h"

#include "hotfix/ModuleImage.h"
#include "hotfix/ModuleMessages.h"
#include "hotfix/ModuleSignature.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentWriter.h"

#include <lua.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

namespace OrvPack {

namespace {

namespace fs = std::filesystem;
using Engine::ContentError;

// Upper limit for a single input, 16 * 1048576 = 16777216 bytes; a file of exactly that size still
// passes.
constexpr size_t kMaxSourceFile = 16u << 20;

// Measures the file first and then reads exactly that many bytes. If fewer arrive, the read sets
// the stream's fail state and the function throws, so a short result is not returned. An empty
// file gives an empty string. The signing key is read through here too, under the same limit.
std::string ReadFile(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) throw ContentError(path.string() + ": " + ec.message());
  if (size > kMaxSourceFile) throw ContentError(path.string() + ": larger than " + std::to_string(kMaxSourceFile) + " bytes");
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (!in) throw ContentError(path.string() + ": cannot read");
  return bytes;
}

// The lua_Writer for lua_dump, which may hand over the chunk in several pieces; each is appended
// to the string behind out. Returning 0 tells Lua to go on, any other value would stop the dump.
int Collect(lua_State*, const void* data, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return 0;
}

// Compiles Lua source to a binary chunk that keeps its line information.
std::string Compile(const std::string& source, const std::string& chunkName, const std::string& where) {
  // The deleter closes the state on the throwing paths as well; the error text is copied into the
  // exception before that happens.
  std::unique_ptr<lua_State, void (*)(lua_State*)> L(luaL_newstate(), lua_close);
  if (!L) throw ContentError("cannot create a Lua state");
  // The leading "@" marks the chunk name as a file name, so Lua reports positions as
  // "OrvHotfix/Init.lua:12:". Mode "t" accepts source text only, so a file that is already a
  // binary chunk is refused.
  if (luaL_loadbufferx(L.get(), source.data(), source.size(), ("@" + chunkName).c_str(), "t") != LUA_OK) {
    throw ContentError(where + ": " + lua_tostring(L.get(), -1));
  }
  std::string chunk;
  // The last argument is Lua's strip flag; 0 keeps the debug information.
  if (lua_dump(L.get(), Collect, &chunk, 0) != 0) throw ContentError(where + ": cannot write the binary chunk");
  return chunk;
}

// The attribute lines at the top of a Lua file: comment lines "--@Event("LoadingBegin")",
// "--@Message(20001)" and "--@MessageHandler" before the first line of code.
std::string Attributes(const std::string& source, const std::string& where) {
  static const std::regex event(R"re(^--@Event\(\s*"([^"\s]+)"\s*\)\s*$)re");
  // At most five digits match, so std::stoi below cannot overflow: 99999 gets as far as the range
  // check, while 100000 ends as an unknown attribute.
  static const std::regex message(R"(^--@Message\(\s*([0-9]{1,5})\s*\)\s*$)");
  static const std::regex handler(R"(^--@MessageHandler(\(\s*\))?\s*$)");
  std::istringstream lines(source);
  std::string line;
  std::string out;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // getline leaves the carriage return of a CRLF file on the line; without this a blank line
    // would look like code and end the scan.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // The first line that does not begin with "--" ends the header, and an indented comment counts
    // as such a line. Plain comments and empty lines in between are skipped.
    if (line.rfind("--", 0) != 0) break;
    if (line.rfind("--@", 0) != 0) continue;
    std::smatch match;
    if (std::regex_match(line, match, event)) {
      out += "Event " + match[1].str() + "\n";
    } else if (std::regex_match(line, match, message)) {
      const int opcode = std::stoi(match[1].str());
      if (opcode < 1 || opcode > 65535) throw ContentError(where + ":" + std::to_string(number) + ": an opcode is 1 to 65535");
      out += "Message " + std::to_string(opcode) + "\n";
    } else if (std::regex_match(line, handler)) {
      out += "MessageHandler\n";
    } else {
      // A misspelled attribute stops the build here instead of passing as an ordinary comment.
      throw ContentError(where + ":" + std::to_string(number) +
                         ": unknown attribute (expected --@Event(\"id\"), --@Message(opcode) or --@MessageHandler)");
    }
  }
  return out;
}

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

int BuildModule(const ModuleOptions& options) {
  std::error_code ec;
  const fs::path root = fs::canonical(options.source, ec);
  if (ec || !fs::is_directory(root)) throw ContentError(options.source + ": not a folder");

  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Must come before the regular-file test, which follows links and would accept a link to a
    // file.
    if (it->is_symlink()) throw ContentError(it->path().string() + ": symbolic links are not taken into a module");
    if (!it->is_regular_file()) continue;
    const std::string extension = Lower(it->path().extension().string());
    if (extension == ".lua" || extension == ".proto") files.push_back(it->path());
  }
  // An error while walking leaves the loop just as the end of the folder does, so it is told apart
  // here; otherwise a partly read tree would be packed.
  if (ec) throw ContentError(options.source + ": " + ec.message());
  // Directory iteration has no defined order; sorting gives the entries the same order for the
  // same tree.
  std::sort(files.begin(), files.end());

  std::vector<OrvModel::ModuleImage::Entry> entries;
  OrvModel::ModuleSymbols symbols;
  bool hasEntry = false;
  for (const auto& file : files) {
    const std::string relative = file.lexically_relative(root).generic_string();
    const std::string source = ReadFile(file);
    if (Lower(file.extension().string()) == ".proto") {
      entries.push_back({OrvModel::ModuleImage::EntryKind::Proto, relative, source});
      continue;
    }
    // Drops the four characters of ".lua" and turns folders into dots: "OrvHotfix/Init.lua"
    // becomes "OrvHotfix.Init".
    std::string modulePath = relative.substr(0, relative.size() - 4);
    std::replace(modulePath.begin(), modulePath.end(), '/', '.');
    if (!OrvModel::ModuleImage::IsModulePath(modulePath)) {
      throw ContentError(file.string() + ": a module file path is made of names of letters, digits and '_'");
    }
    entries.push_back({OrvModel::ModuleImage::EntryKind::Chunk, modulePath, Compile(source, relative, file.string())});
    if (std::string attributes = Attributes(source, file.string()); !attributes.empty()) {
      entries.push_back({OrvModel::ModuleImage::EntryKind::Attributes, modulePath, std::move(attributes)});
    }
    // Keyed by the same relative path that Compile receives as the chunk name, so a position in a
    // Lua error leads to its source text.
    symbols.sources.emplace(relative, source);
    hasEntry = hasEntry || modulePath == "OrvHotfix.Init";
  }
  if (!hasEntry) throw ContentError(options.source + ": no OrvHotfix/Init.lua (the entry type \"OrvHotfix.Init\")");

  // Without a key file the key stays empty, and the closing line then reports the module as
  // unsigned.
  std::string key;
  if (!options.keyFile.empty()) key = ReadFile(options.keyFile);
  const std::string image = OrvModel::ModuleImage::Write(entries, key);
  const std::string pdb = symbols.Write();
  // Read back as the client will, and build the message types once, so errors show here.
  const auto read = OrvModel::ModuleImage::Read(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(image.data()), image.size()), "Hotfix.dll");
  const auto messages = std::make_shared<OrvModel::ModuleMessages>(read);

  Engine::ContentWriter writer("code.bndl");
  writer.AddAsset("Hotfix.dll", Engine::AssetType::Text, image);
  writer.AddAsset("Hotfix.pdb", Engine::AssetType::Text, pdb);
  // Each collector key equals the name of the asset it points to, so the names here must match the
  // two AddAsset calls above.
  writer.AddAsset("Code", Engine::AssetType::Template,
                  R"({"name": "Code", "components": [{"type": "ReferenceCollector", "fields": {"data": [)"
                  R"({"key": "Hotfix.dll", "asset": "Hotfix.dll"}, {"key": "Hotfix.pdb", "asset": "Hotfix.pdb"}]}}]})");
  fs::create_directories(options.out, ec);
  if (ec) throw ContentError(options.out + ": cannot create the folder: " + ec.message());
  const fs::path out = fs::path(options.out) / "code.bndl";
  writer.WriteBundle(out.string());
  std::cout << out.string() << ": " << std::count_if(entries.begin(), entries.end(), [](const auto& e) {
    return e.kind == OrvModel::ModuleImage::EntryKind::Chunk;
  }) << " Lua files, " << (key.empty() ? "unsigned" : "signed") << "\n";
  return 0;
}

int GenerateKey(const KeygenOptions& options) {
  const fs::path privatePath(options.out);
  const fs::path publicPath(options.out + ".pub");
  // Either half of the pair is enough to refuse, so a new private key does not end up beside an
  // older public one unless --force is given.
  if (!options.force && (fs::exists(privatePath) || fs::exists(publicPath))) {
    throw ContentError(options.out + ": exists already (pass --force to replace it)");
  }
  const auto pair = OrvModel::ModuleSignature::Generate();
  {
    // The private key is a secret: created readable by the owner only.
    const mode_t previous = ::umask(077);
    std::ofstream out(privatePath, std::ios::binary | std::ios::trunc);
    ::umask(previous);
    out << pair.privateKeyPem;
    if (!out) throw ContentError(options.out + ": cannot write");
  }
  fs::permissions(privatePath, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  std::ofstream pub(publicPath, std::ios::binary | std::ios::trunc);
  pub << pair.publicKeyBase64 << "\n";
  if (!pub) throw ContentError(publicPath.string() + ": cannot write");
  std::cout << privatePath.string() << ": private key (keep it out of the repository)\n"
            << publicPath.string() << ": public key; put it into the global configuration as\n"
            << "  \"CodePublicKey\": \"" << pair.publicKeyBase64 << "\"\n";
  return 0;
}

}  // namespace OrvPack
