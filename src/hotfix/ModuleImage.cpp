/*
 * Turns module images and symbol files into bytes and back. Both Read functions pull fields
 * through a Reader that throws on a short input, check counts and lengths against fixed limits,
 * and reject duplicates and leftover bytes. The image reader also splits off the optional
 * signature and keeps the exact bytes it covers, but does not check it against a key. The Write
 * functions emit the same layouts through PutU.
 */
#include "hotfix/ModuleImage.h"

#include "hotfix/ModuleImageError.h"
#include "hotfix/ModuleSignature.h"

#include <algorithm>
#include <set>

namespace OrvModel {

namespace {

// Bounds-checked little-endian reading; every failure names the source and the offset.
class Reader {
 public:
  Reader(std::span<const uint8_t> bytes, std::string_view source) : bytes_(bytes), source_(source) {}

  [[noreturn]] void Fail(const std::string& why) const {
    throw ModuleImageError(std::string(source_) + ": " + why + " (at byte " + std::to_string(pos_) + ")");
  }
  size_t Position() const { return pos_; }
  size_t Left() const { return bytes_.size() - pos_; }
  uint32_t U(size_t width, const char* what) {
    // Comparing with Left() instead of adding to pos_ keeps a huge length from wrapping around.
    if (Left() < width) Fail(std::string("truncated ") + what);
    uint32_t value = 0;
    // The lowest byte comes first: bytes 2C 01 with width 2 give 0x012C, which is 300. Widths
    // above 4 do not fit the result.
    for (size_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += width;
    return value;
  }
  std::string Bytes(size_t size, const char* what) {
    if (Left() < size) Fail(std::string("truncated ") + what);
    std::string out(reinterpret_cast<const char*>(bytes_.data() + pos_), size);
    pos_ += size;
    return out;
  }

 private:
  std::span<const uint8_t> bytes_;
  std::string_view source_;
  size_t pos_ = 0;
};

void PutU(std::string& out, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Accepts file names with folders, such as "a/b-c.proto", but refuses a leading '.' and ".."
// anywhere, so "a/../b.proto" fails.
bool IsProtoName(std::string_view name) {
  if (name.empty() || name.size() > ModuleImage::MaxNameLength || name.front() == '.') return false;
  if (name.find("..") != std::string_view::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return IsIdentifierChar(c) || c == '.' || c == '/' || c == '-'; });
}

}  // namespace

// `start` is true while a new name has no character yet. That rejects a leading dot, a double dot,
// a trailing dot and a digit at the front of a name: "A.B1" passes, while "A..B", "A." and "A.1B"
// fail.
bool ModuleImage::IsModulePath(std::string_view name) {
  if (name.empty() || name.size() > MaxNameLength) return false;
  bool start = true;
  for (char c : name) {
    if (c == '.') {
      if (start) return false;
      start = true;
      continue;
    }
    if (!IsIdentifierChar(c) || (start && c >= '0' && c <= '9')) return false;
    start = false;
  }
  return !start;
}

ModuleImage ModuleImage::Read(std::span<const uint8_t> bytes, std::string_view source) {
  Reader in(bytes, source);
  if (bytes.size() > MaxImageSize) in.Fail("larger than " + std::to_string(MaxImageSize) + " bytes");
  if (in.Bytes(Magic.size(), "header") != Magic) in.Fail("not a gameplay module image");
  if (const uint32_t version = in.U(4, "header"); version != Version) {
    in.Fail("unsupported module image version " + std::to_string(version));
  }
  const uint32_t bodySize = in.U(4, "header");
  // Must come before the subtraction below, which would wrap around for a body longer than the
  // input.
  if (bodySize > in.Left()) in.Fail("truncated body");
  // For a file of 180 bytes with a body of 100, 164 bytes are left after the header and the
  // trailer is 64, a signature. A trailer of 0 means unsigned.
  const size_t trailer = in.Left() - bodySize;
  if (trailer != 0 && trailer != SignatureSize) in.Fail("bytes after the body that are not a signature");

  ModuleImage image;
  image.signedBytes.assign(reinterpret_cast<const char*>(bytes.data()), HeaderSize + bodySize);
  // This second reader starts at byte 0 and skips the header, so that its error offsets count from
  // the start of the image. It ends with the body, so an entry length cannot reach into the
  // signature.
  Reader body(bytes.first(HeaderSize + bodySize), source);
  body.Bytes(HeaderSize, "header");
  const uint32_t count = body.U(4, "entry count");
  if (count > MaxEntries) body.Fail("more than " + std::to_string(MaxEntries) + " entries");
  std::set<std::pair<uint8_t, std::string>> seen;
  for (uint32_t i = 0; i < count; ++i) {
    Entry entry;
    const uint32_t kind = body.U(1, "entry");
    if (kind < 1 || kind > 3) body.Fail("entry " + std::to_string(i) + " has unknown kind " + std::to_string(kind));
    entry.kind = static_cast<EntryKind>(kind);
    const uint32_t nameSize = body.U(2, "entry");
    if (nameSize == 0 || nameSize > MaxNameLength) body.Fail("entry " + std::to_string(i) + " has a bad name length");
    entry.name = body.Bytes(nameSize, "entry name");
    const bool nameOk = entry.kind == EntryKind::Proto ? IsProtoName(entry.name) : IsModulePath(entry.name);
    if (!nameOk) body.Fail("entry " + std::to_string(i) + " has a malformed name");
    const uint32_t dataSize = body.U(4, "entry");
    entry.data = body.Bytes(dataSize, "entry data");
    // Kind and name together must be unique; a chunk and the attributes of its type may share a
    // name.
    if (!seen.emplace(static_cast<uint8_t>(kind), entry.name).second) {
      body.Fail("entry \"" + entry.name + "\" appears twice");
    }
    image.entries.push_back(std::move(entry));
  }
  if (body.Left() != 0) body.Fail("bytes after the last entry");
  // `in` still stands right after the header; skipping the body brings it to the signature.
  in.Bytes(bodySize, "body");
  if (trailer == SignatureSize) image.signature = in.Bytes(SignatureSize, "signature");
  return image;
}

std::string ModuleImage::Write(const std::vector<Entry>& entries, const std::string& privateKeyPem) {
  std::string body;
  PutU(body, static_cast<uint32_t>(entries.size()), 4);
  for (const auto& entry : entries) {
    body.push_back(static_cast<char>(entry.kind));
    PutU(body, static_cast<uint32_t>(entry.name.size()), 2);
    body += entry.name;
    PutU(body, static_cast<uint32_t>(entry.data.size()), 4);
    body += entry.data;
  }
  // The body is built first because the header carries its length.
  std::string out(Magic);
  PutU(out, Version, 4);
  PutU(out, static_cast<uint32_t>(body.size()), 4);
  out += body;
  // Signs everything written so far, header included, which is the same range that Read stores in
  // signedBytes.
  if (!privateKeyPem.empty()) out += ModuleSignature::Sign(privateKeyPem, out);
  // The limit counts the signature too, as it does in Read.
  if (out.size() > MaxImageSize) throw ModuleImageError("the module image would be larger than " + std::to_string(MaxImageSize) + " bytes");
  return out;
}

// Searches in image order. The pointer refers into `entries`, so it is valid only until that
// vector changes or the image goes away.
const ModuleImage::Entry* ModuleImage::Find(EntryKind kind, std::string_view name) const {
  for (const auto& entry : entries) {
    if (entry.kind == kind && entry.name == name) return &entry;
  }
  return nullptr;
}

// Follows the image reader's checks, but one Reader is enough since nothing follows the entries.
// Paths are checked for length and duplicates, not for their characters.
ModuleSymbols ModuleSymbols::Read(std::span<const uint8_t> bytes, std::string_view source) {
  Reader in(bytes, source);
  if (bytes.size() > ModuleImage::MaxImageSize) in.Fail("larger than " + std::to_string(ModuleImage::MaxImageSize) + " bytes");
  if (in.Bytes(Magic.size(), "header") != Magic) in.Fail("not a gameplay module symbol file");
  if (const uint32_t version = in.U(4, "header"); version != Version) {
    in.Fail("unsupported symbol file version " + std::to_string(version));
  }
  const uint32_t count = in.U(4, "entry count");
  if (count > ModuleImage::MaxEntries) in.Fail("more than " + std::to_string(ModuleImage::MaxEntries) + " entries");
  ModuleSymbols symbols;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t pathSize = in.U(2, "entry");
    if (pathSize == 0 || pathSize > ModuleImage::MaxNameLength) in.Fail("entry " + std::to_string(i) + " has a bad path length");
    std::string path = in.Bytes(pathSize, "entry path");
    const uint32_t textSize = in.U(4, "entry");
    std::string text = in.Bytes(textSize, "entry text");
    // The path may have been moved from by now, so the message cannot name it.
    if (!symbols.sources.emplace(std::move(path), std::move(text)).second) in.Fail("a path appears twice");
  }
  if (in.Left() != 0) in.Fail("bytes after the last entry");
  return symbols;
}

std::string ModuleSymbols::Write() const {
  std::string out(Magic);
  PutU(out, Version, 4);
  PutU(out, static_cast<uint32_t>(sources.size()), 4);
  // The map iterates in path order, so equal sources give identical bytes whatever order they were
  // added in.
  for (const auto& [path, text] : sources) {
    PutU(out, static_cast<uint32_t>(path.size()), 2);
    out += path;
    PutU(out, static_cast<uint32_t>(text.size()), 4);
    out += text;
  }
  return out;
}

std::string ModuleSymbols::Line(std::string_view file, int line) const {
  const auto found = sources.find(file);
  if (found == sources.end() || line < 1) return {};
  std::string_view text = found->second;
  for (int i = 1; i < line; ++i) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  text = text.substr(0, text.find('\n'));
  // Files with Windows line ends leave a '\r' before the break.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace OrvModel
