#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace XUI {

// Skeleton data of an animated object, read from its JSON file: a name, a size, bones (each
// after its parent) and named animations with their lengths. Only timing is kept: the headless
// toolkit draws no meshes. Immutable once read; shared by every object that plays it.
class Skeleton {
 public:
  struct Bone {
    std::string name;
    int parent = -1;  // index of the parent bone; -1 for a root bone
  };
  struct Animation {
    std::string name;
    float duration = 0.0f;  // seconds, above 0
  };

  // Reads skeleton JSON; throws PackageError naming `where` and the element at fault.
  static std::shared_ptr<const Skeleton> Read(std::string_view json, const std::string& where);
  static std::shared_ptr<const Skeleton> Read(std::span<const uint8_t> bytes, const std::string& where);

  const std::string& name() const { return name_; }
  float width() const { return width_; }
  float height() const { return height_; }
  const std::vector<Bone>& bones() const { return bones_; }
  const std::vector<Animation>& animations() const { return animations_; }
  // The animation of that name, or null.
  const Animation* FindAnimation(std::string_view name) const;

  // Bounds on what a skeleton file may hold.
  static constexpr size_t kMaxBones = 10000;
  static constexpr size_t kMaxAnimations = 10000;

 private:
  std::string name_;
  float width_ = 0.0f;
  float height_ = 0.0f;
  std::vector<Bone> bones_;
  std::vector<Animation> animations_;
};

}  // namespace XUI
