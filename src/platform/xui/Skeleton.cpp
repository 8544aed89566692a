/*
 * Parses skeleton JSON with Boost.JSON, checks it as it goes, and hands out a shared const
 * Skeleton. The byte overload forwards to the text one, which reads the scalar members first, then
 * bones, then animations. Number and Text convert single values, and every rejection goes through
 * Fail, so a caller gets either a complete skeleton or an exception, never a half-filled object.
 */
#include "platform/xui/Skeleton.h"

#include "platform/xui/XuiTypes.h"

#include <boost/json.hpp>

#include <cmath>
#include <map>

namespace XUI {

namespace {

// Joins the source, a JSON path and the reason, for example "$.bones[3].name: expected a string"
// after `where`. Being noreturn, it lets callers carry on below a failed check without an else
// branch.
[[noreturn]] void Fail(const std::string& where, const std::string& path, const std::string& why) {
  throw PackageError(where + ": " + path + ": " + why);
}

// Accepts integer and floating JSON numbers alike by going through double. The range check comes
// before the cast because converting a double beyond float's range is undefined behaviour; 1e39 is
// refused here.
float Number(const boost::json::value& v, const std::string& where, const std::string& path) {
  if (!v.is_number()) Fail(where, path, "expected a number");
  const double d = v.to_number<double>();
  if (!std::isfinite(d) || std::fabs(d) > 3.4e38) Fail(where, path, "the number does not fit a 32-bit float");
  return static_cast<float>(d);
}

const std::string Text(const boost::json::value& v, const std::string& where, const std::string& path) {
  if (!v.is_string()) Fail(where, path, "expected a string");
  return std::string(v.as_string());
}

}  // namespace

std::shared_ptr<const Skeleton> Skeleton::Read(std::span<const uint8_t> bytes, const std::string& where) {
  // Views the bytes as characters without copying them. The buffer need only live through the
  // call, since the names are copied into strings.
  return Read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), where);
}

std::shared_ptr<const Skeleton> Skeleton::Read(std::string_view json, const std::string& where) {
  boost::json::parse_options options;
  // Limits nesting, so that very deep input ends as a parse error in `ec`. The members read below
  // sit at most three levels down.
  options.max_depth = 64;
  boost::system::error_code ec;
  const boost::json::value doc = boost::json::parse(json, ec, {}, options);
  if (ec) Fail(where, "$", "not JSON: " + ec.message());
  if (!doc.is_object()) Fail(where, "$", "expected an object");
  const auto& root = doc.as_object();
  auto skeleton = std::make_shared<Skeleton>();
  for (const auto& member : root) {
    const std::string key(member.key());
    // Unknown keys are refused at the top level only; extra keys inside a bone or an animation are
    // ignored.
    if (key != "name" && key != "width" && key != "height" && key != "bones" && key != "animations") {
      Fail(where, "$." + key, "unknown key (name, width, height, bones, animations)");
    }
  }
  if (const auto* v = root.if_contains("name")) skeleton->name_ = Text(*v, where, "$.name");
  // A negative size is accepted and becomes 0, so -5 reads as 0; a missing one keeps the default
  // 0.
  if (const auto* v = root.if_contains("width")) skeleton->width_ = std::max(0.0f, Number(*v, where, "$.width"));
  if (const auto* v = root.if_contains("height")) skeleton->height_ = std::max(0.0f, Number(*v, where, "$.height"));

  // Maps each bone name read so far to its position in bones_. It serves both the parent lookup
  // and the duplicate check.
  std::map<std::string, int, std::less<>> boneIndex;
  if (const auto* v = root.if_contains("bones")) {
    if (!v->is_array()) Fail(where, "$.bones", "expected an array");
    const auto& list = v->as_array();
    if (list.size() > kMaxBones) Fail(where, "$.bones", "more than " + std::to_string(kMaxBones) + " bones");
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string path = "$.bones[" + std::to_string(i) + "]";
      if (!list[i].is_object()) Fail(where, path, "expected an object");
      const auto& item = list[i].as_object();
      if (!item.contains("name")) Fail(where, path, "missing \"name\"");
      Bone bone;
      bone.name = Text(item.at("name"), where, path + ".name");
      if (const auto* parent = item.if_contains("parent")) {
        const std::string parentName = Text(*parent, where, path + ".parent");
        // The bone's own name is not in the map yet, so a bone cannot be its own parent, and a
        // parent index is always below the child's. Cycles are therefore impossible, and one
        // forward pass over bones_ meets parents first.
        const auto it = boneIndex.find(parentName);
        if (it == boneIndex.end()) Fail(where, path + ".parent", "no earlier bone is named \"" + parentName + "\"");
        bone.parent = it->second;
      }
      // `i` equals the bone's final index because each round either throws or appends exactly one
      // bone.
      if (!boneIndex.emplace(bone.name, static_cast<int>(i)).second) {
        Fail(where, path + ".name", "another bone is named \"" + bone.name + "\"");
      }
      skeleton->bones_.push_back(std::move(bone));
    }
  }
  if (const auto* v = root.if_contains("animations")) {
    if (!v->is_array()) Fail(where, "$.animations", "expected an array");
    const auto& list = v->as_array();
    if (list.size() > kMaxAnimations) Fail(where, "$.animations", "more than " + std::to_string(kMaxAnimations) + " animations");
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string path = "$.animations[" + std::to_string(i) + "]";
      if (!list[i].is_object()) Fail(where, path, "expected an object");
      const auto& item = list[i].as_object();
      if (!item.contains("name") || !item.contains("duration")) Fail(where, path, "an animation needs \"name\" and \"duration\"");
      Animation animation;
      animation.name = Text(item.at("name"), where, path + ".name");
      animation.duration = Number(item.at("duration"), where, path + ".duration");
      // Tested after the narrowing to float: a duration such as 1e-60 is positive as a double but
      // becomes 0 here and is refused.
      if (!(animation.duration > 0.0f)) Fail(where, path + ".duration", "the duration must be above 0 seconds");
      if (skeleton->FindAnimation(animation.name) != nullptr) {
        Fail(where, path + ".name", "another animation is named \"" + animation.name + "\"");
      }
      skeleton->animations_.push_back(std::move(animation));
    }
  }
  return skeleton;
}

// Names are unique after Read, so the first match is the only one. The pointer refers into
// animations_ and is valid only while the skeleton lives.
const Skeleton::Animation* Skeleton::FindAnimation(std::string_view name) const {
  for (const auto& animation : animations_) {
    if (animation.name == name) return &animation;
  }
  return nullptr;
}

}  // namespace XUI
