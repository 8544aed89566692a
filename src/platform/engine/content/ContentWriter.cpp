/*
 * Collects assets in memory, then writes them as one zip bundle or as a folder of loose files;
 * static helpers build the manifest payload and the listing of a content folder. The three public
 * add methods go through Add, which keeps the index and the entry list in step. Both write methods
 * parse their own index text before touching the disk, and finished files reach their place
 * through a temporary name. WriteVersionFile hashes what is on disk at that moment, so it has to
 * run after the other content is written.
 */
#include "platform/engine/content/ContentWriter.h"

#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentJson.h"

#include <boost/json.hpp>
#include <openssl/evp.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_map>

namespace Engine {

namespace {

namespace fs = std::filesystem;

// Relative to the content folder; the same name is skipped while listing and written at the end.
constexpr std::string_view kVersionFile = "Version.txt";

// A fixed modification time (2020-01-01) for every entry, so rebuilding unchanged content gives
// the same archive and the same MD5, and the updater does not fetch it again.
constexpr time_t kEntryTime = 1577836800;

// Folds only A to Z, so "Hero.PNG" becomes "hero.png", while the bytes of non-ASCII UTF-8 letters
// pass unchanged and keep their case.
std::string FoldCase(std::string_view name) {
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return folded;
}

// The double nearest to the float's shortest decimal form, so that 0.2f is written 0.2 and not
// 0.20000000298023224.
double ShortestDouble(float value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  // Starts as the plain widening, which from_chars leaves in place if it cannot parse the text.
  double result = value;
  std::from_chars(text, end, result);
  return result;
}

// The temporary file lies in the target's own folder, so the rename stays within one file system.
// A leftover of an interrupted run has the same name and is truncated by the next write.
std::string TempName(const fs::path& target) { return target.string() + ".tmp"; }

// Replaces an existing target. When the rename fails, the temporary file is removed before the
// error is thrown, and the old target stays.
void RenameIntoPlace(const fs::path& temp, const fs::path& target) {
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw ContentError(target.string() + ": cannot move the written file into place");
  }
}

void WriteFileAtomic(const fs::path& target, std::string_view bytes) {
  std::error_code ec;
  // A bare file name has no parent to create. An existing folder is not an error for
  // create_directories.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (ec) throw ContentError(target.string() + ": cannot create the folder: " + ec.message());
  const fs::path temp = TempName(target);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed by hand before the check, because buffered bytes may reach the disk only now and a
    // full disk would otherwise go unnoticed. The file must also be closed before it is renamed.
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      throw ContentError(target.string() + ": cannot write the file");
    }
  }
  RenameIntoPlace(temp, target);
}

// Fails with "a.bndl -> b.bndl -> a.bndl" for the first cycle found, depth first.
void CheckAcyclic(const std::vector<BundleManifestEntry>& bundles) {
  // The keys are views into `bundles` and the values point at its elements, so the list must not
  // change during the walk.
  std::unordered_map<std::string_view, const BundleManifestEntry*> byName;
  for (const auto& entry : bundles) byName.emplace(entry.name, &entry);
  // None is the value operator[] creates for a name not reached yet. OnPath marks the bundles
  // between the current root and the top of the stack; Done marks those whose dependencies were
  // all followed without meeting a cycle.
  enum class Mark { None, OnPath, Done };
  std::unordered_map<std::string_view, Mark> marks;
  std::vector<std::string_view> path;
  // Iterative walk: a deep chain of bundles must not overflow the stack.
  struct Frame {
    const BundleManifestEntry* entry;
    // Position of the next dependency to follow, kept so that the walk resumes here after a deeper
    // bundle is finished.
    size_t next;
  };
  for (const auto& root : bundles) {
    if (marks[root.name] != Mark::None) continue;
    std::vector<Frame> stack{{&root, 0}};
    marks[root.name] = Mark::OnPath;
    path.assign(1, root.name);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      // All dependencies are handled. The stack and `path` shrink together, so `path` always names
      // the bundles on the stack.
      if (frame.next == frame.entry->dependencies.size()) {
        marks[frame.entry->name] = Mark::Done;
        stack.pop_back();
        path.pop_back();
        continue;
      }
      // Refers to the string in the bundle list and not to the frame, so it outlives the push_back
      // below, which may move the frames.
      const std::string& dep = frame.entry->dependencies[frame.next++];
      Mark& mark = marks[dep];
      if (mark == Mark::OnPath) {
        std::string text;
        // Starts at the repeated bundle and leaves out the way to it: with the path a, b, c and c
        // depending on b, the text is "b -> c -> b".
        auto from = std::find(path.begin(), path.end(), std::string_view(dep));
        for (auto it = from; it != path.end(); ++it) text += std::string(*it) + " -> ";
        throw ContentError("manifest: dependency cycle: " + text + dep);
      }
      // A bundle shared by several others is walked once, which keeps the work proportional to the
      // number of dependencies.
      if (mark == Mark::Done) continue;
      mark = Mark::OnPath;
      path.push_back(dep);
      // at() finds the name because ManifestPayload has already refused dependencies that are not
      // in the list.
      stack.push_back({byName.at(dep), 0});
    }
  }
}

}  // namespace

std::string ContentWriter::Label() const { return index_.name.empty() ? std::string("content") : index_.name; }

// Both checks come before the lists are touched, so a refused asset adds neither an entry nor an
// index line.
void ContentWriter::Add(AssetDescription asset, std::string payload, std::optional<EntryCompression> compression) {
  if (auto why = ContentIndex::CheckAssetName(asset.name); !why.empty()) {
    throw ContentError(Label() + ": asset " + ContentJson::Quote(asset.name) + ": " + why);
  }
  // Folded, because built-in resources are files and some file systems ignore letter case.
  if (!foldedNames_.insert(FoldCase(asset.name)).second) {
    throw ContentError(Label() + ": asset " + ContentJson::Quote(asset.name) + ": another asset has the same name (letter case ignored)");
  }
  asset.entry = "assets/" + asset.name;
  // Copies the path while `asset` still holds it; the next line moves the asset away.
  entries_.push_back({asset.entry, std::move(payload), compression.value_or(defaultCompression_)});
  index_.assets.push_back(std::move(asset));
}

void ContentWriter::AddAsset(std::string name, AssetType type, std::string payload,
                             std::optional<EntryCompression> compression) {
  AssetDescription asset;
  asset.name = std::move(name);
  asset.type = type;
  Add(std::move(asset), std::move(payload), compression);
}

void ContentWriter::AddAudioClip(std::string name, const AudioClipInfo& info, std::string data,
                                 std::optional<EntryCompression> compression) {
  boost::json::object meta;
  meta["length"] = ShortestDouble(info.length);
  meta["channels"] = info.channels;
  meta["frequency"] = info.frequency;
  // Built before `name` is moved into the asset below.
  const std::string dataEntry = "data/" + name;
  // The key is left out for a clip without data, so the metadata never names an entry that was not
  // added.
  if (!data.empty()) meta["data"] = dataEntry;
  AssetDescription asset;
  asset.name = std::move(name);
  asset.type = AssetType::AudioClip;
  Add(std::move(asset), boost::json::serialize(meta), compression);
  // Comes after Add, so a refused name adds no data either. This entry is not an asset of its own:
  // only the clip's metadata leads to it.
  if (!data.empty()) entries_.push_back({dataEntry, std::move(data), compression.value_or(defaultCompression_)});
}

void ContentWriter::AddSkeletonData(std::string name, std::string bytes, std::string atlasName,
                                    std::optional<EntryCompression> compression) {
  AssetDescription asset;
  asset.name = std::move(name);
  asset.type = AssetType::SkeletonData;
  asset.atlas = std::move(atlasName);
  Add(std::move(asset), std::move(bytes), compression);
}

void ContentWriter::WriteBundle(const std::string& path) const {
  // A copy, since this method is const and the fallback name must not stick to the writer. For
  // "out/ui.bndl" the fallback is "ui.bndl".
  ContentIndex index = index_;
  if (index.name.empty()) index.name = fs::path(path).filename().string();
  const std::string indexJson = index.ToJson();
  // Reading the index back checks what the writer cannot see by itself (valid UTF-8 names).
  ContentIndex::Parse(indexJson, path + ": bundle.json", true);

  const std::string temp = TempName(path);
  int code = 0;
  zip_t* zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) {
    // Without an open archive there is no handle to ask, so the message is made from the error
    // code.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ContentError(path + ": cannot create the bundle: " + text);
  }
  // Never returns. The message is copied first, because its text belongs to the archive that
  // zip_discard frees; discarding also drops all pending entries without writing them.
  auto fail = [&](const std::string& entry) {
    const std::string text = zip_strerror(zip);
    zip_discard(zip);
    std::error_code ec;
    fs::remove(temp, ec);
    throw ContentError(path + ": entry " + ContentJson::Quote(entry) + ": cannot write: " + text);
  };
  auto add = [&](const std::string& entry, const std::string& bytes, EntryCompression compression) {
    // The buffers belong to this writer and outlive zip_close, so libzip need not copy them.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    if (!source) fail(entry);
    const zip_int64_t at = zip_file_add(zip, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (at < 0) {
      // The archive takes over the source only when the add succeeds, so after a failure it has to
      // be freed here.
      zip_source_free(source);
      fail(entry);
    }
    const auto index = static_cast<zip_uint64_t>(at);
    const zip_int32_t method = compression == EntryCompression::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    // Level 0 leaves the compression level to libzip's default.
    if (zip_set_file_compression(zip, index, method, 0) != 0 || zip_file_set_mtime(zip, index, kEntryTime, 0) != 0) {
      fail(entry);
    }
  };
  add(std::string(ContentIndex::kBundleIndexEntry), indexJson, EntryCompression::Deflate);
  for (const auto& entry : entries_) add(entry.path, entry.bytes, entry.compression);
  // The buffers are read and the archive is written here, so `indexJson` and `entries_` must still
  // be unchanged. After a failed close the archive is still open, and `fail` discards it.
  if (zip_close(zip) != 0) fail("(archive)");
  RenameIntoPlace(temp, path);
}

void ContentWriter::WriteResourcesFolder(const std::string& dir) const {
  const std::string indexJson = index_.ToJson();
  ContentIndex::Parse(indexJson, dir + "/resources.json", false);
  // Payloads are written as they are; the compression choice matters only for bundles. Each file
  // is replaced on its own, so files written before a failure stay.
  for (const auto& entry : entries_) WriteFileAtomic(fs::path(dir) / entry.path, entry.bytes);
  // The index last: a folder whose index is in place has every file it lists.
  WriteFileAtomic(fs::path(dir) / ContentIndex::kResourcesIndexFile, indexJson);
}

std::string ContentWriter::ManifestPayload(const std::vector<BundleManifestEntry>& bundles) {
  std::unordered_map<std::string_view, size_t> names;
  for (const auto& entry : bundles) {
    if (entry.name.empty()) throw ContentError("manifest: a bundle name is empty");
    if (!names.emplace(entry.name, 0).second) throw ContentError("manifest: bundle " + ContentJson::Quote(entry.name) + " is listed twice");
  }
  // A second pass, once all names are known, so a bundle may depend on one listed after it.
  for (const auto& entry : bundles) {
    for (const auto& dep : entry.dependencies) {
      if (!names.count(dep)) {
        throw ContentError("manifest: bundle " + ContentJson::Quote(entry.name) + " depends on " + ContentJson::Quote(dep) + ", which is not a bundle");
      }
    }
  }
  // Needs the two checks above. A bundle that depends on itself passes them and is reported here
  // as "a -> a".
  CheckAcyclic(bundles);
  boost::json::array list;
  for (const auto& entry : bundles) {
    boost::json::array deps;
    for (const auto& dep : entry.dependencies) deps.emplace_back(dep);
    list.push_back(boost::json::object{{"name", entry.name}, {"dependencies", std::move(deps)}});
  }
  return boost::json::serialize(boost::json::object{{"bundles", std::move(list)}});
}

std::string ContentWriter::FileMD5(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError(path + ": cannot open for hashing");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) throw ContentError(path + ": MD5 is unavailable");
  std::vector<char> buffer(1 << 16);
  // The last read usually comes up short and ends the stream, yet gcount still counts its bytes:
  // 70000 bytes are hashed as 65536 and then 4464.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(in.gcount())) != 1) {
      throw ContentError(path + ": hashing failed");
    }
  }
  // Reaching the end also sets the fail bit, so only bad() tells a real read error apart.
  if (in.bad()) throw ContentError(path + ": cannot read for hashing");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) throw ContentError(path + ": hashing failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so the byte 0x3f gives "3f" and the 16 bytes of an MD5 give 32 digits.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

void ContentWriter::WriteVersionFile(const std::string& contentDir, int32_t version) {
  const fs::path root(contentDir);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw ContentError(contentDir + ": not a folder");
  std::vector<std::pair<std::string, fs::path>> files;
  // An error ends the loop through `ec` and is reported after it, so a partly listed folder never
  // yields a version file.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    // Uses its own error code, because `ec` controls the loop. Folders are passed over here, but
    // the iterator still descends into them.
    if (!it->is_regular_file(fileEc)) continue;
    std::string name = it->path().lexically_relative(root).generic_string();
    // The file cannot hold its own hash. The comparison uses the relative path, so a
    // "sub/Version.txt" is listed like any other file.
    if (name == kVersionFile) continue;
    files.emplace_back(std::move(name), it->path());
  }
  if (ec) throw ContentError(contentDir + ": cannot list the folder: " + ec.message());
  // Directory order is unspecified; sorting makes the output depend on the content alone, as the
  // JSON object keeps insertion order.
  std::sort(files.begin(), files.end());

  boost::json::object dict;
  for (const auto& [name, file] : files) {
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) throw ContentError(file.string() + ": cannot read the size: " + ec.message());
    dict[name] = boost::json::object{
        {"File", name}, {"MD5", FileMD5(file.string())}, {"Size", static_cast<int64_t>(size)}};
  }
  // Readers add every entry's Size to TotalSize after reading, so the file carries 0 here and a
  // freshly read manifest holds the true total.
  boost::json::object manifest;
  manifest["Version"] = version;
  manifest["TotalSize"] = 0;
  manifest["FileInfoDict"] = std::move(dict);
  WriteFileAtomic(root / kVersionFile, boost::json::serialize(manifest));
}

}  // namespace Engine
