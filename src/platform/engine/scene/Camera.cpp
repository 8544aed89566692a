/*
 * Converts between world and screen through the camera's own space and normalised coordinates that
 * run from -1 to 1 across the screen. Both directions use the owner's pose from PoseOf() and the
 * view size from HalfExtents(), so a change to one must be mirrored in the other. Separately, each
 * camera enters a shared list on construction and leaves it on OnDestroy() or destruction; main(),
 * allCameras() and IsLive() answer from that list.
 */
#include "platform/engine/scene/Camera.h"

#include "platform/engine/host/Host.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

// Never destroyed: cameras still in the scene at exit are destroyed after every static of this
// file, and they leave the list when they go.
std::vector<Camera*>& Registry() {
  static auto* cameras = new std::vector<Camera*>();
  return *cameras;
}

// Harmless when the camera is already gone, which happens when OnDestroy() is followed by the
// destructor. The remaining cameras keep their creation order, on which main() depends.
void Forget(const Camera* camera) {
  auto& cameras = Registry();
  cameras.erase(std::remove(cameras.begin(), cameras.end(), camera), cameras.end());
}

// Smallest field of view and orthographic size used, so that projections never divide by zero.
constexpr float kMinExtent = 1e-5f;

struct Pose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// A camera without a scene object acts as if at the origin with no rotation. The rotation is
// normalised because the conjugate used in WorldToScreenPoint() is the inverse only for a unit
// quaternion.
Pose PoseOf(const Camera& camera) {
  const SceneObject* object = camera.sceneObject();
  if (object == nullptr) return {};
  return {object->Position(), glm::normalize(object->Rotation())};
}

[[noreturn]] void BadField(std::string_view field, std::string_view problem) {
  throw std::runtime_error("Camera field \"" + std::string(field) + "\": " + std::string(problem));
}

// A missing field leaves `out` untouched, which is how defaults survive.
void ReadNumber(const boost::json::object& fields, std::string_view name, float& out) {
  auto it = fields.find(name);
  if (it == fields.end()) return;
  if (!it->value().is_number()) BadField(name, "expected a number");
  const double value = it->value().to_number<double>();
  if (!std::isfinite(value)) BadField(name, "expected a finite number");
  out = static_cast<float>(value);
}

void ReadBool(const boost::json::object& fields, std::string_view name, bool& out) {
  auto it = fields.find(name);
  if (it == fields.end()) return;
  if (!it->value().is_bool()) BadField(name, "expected a boolean");
  out = it->value().get_bool();
}

void ReadCamera(Camera& camera, const boost::json::object& fields, const AssetResolver&) {
  ReadNumber(fields, "fieldOfView", camera.fieldOfView);
  ReadNumber(fields, "orthographicSize", camera.orthographicSize);
  ReadNumber(fields, "nearClipPlane", camera.nearClipPlane);
  ReadNumber(fields, "farClipPlane", camera.farClipPlane);
  ReadBool(fields, "orthographic", camera.orthographic);
  ReadBool(fields, "isMainCamera", camera.isMainCamera);
  ReadBool(fields, "enabled", camera.enabled);
}

}  // namespace

Camera::Camera() { Registry().push_back(this); }

Camera::Camera(const Camera& other)
    : ComponentOf(other),
      fieldOfView(other.fieldOfView),
      orthographic(other.orthographic),
      orthographicSize(other.orthographicSize),
      nearClipPlane(other.nearClipPlane),
      farClipPlane(other.farClipPlane),
      isMainCamera(other.isMainCamera),
      enabled(other.enabled) {
  // The copy constructor does not run Camera(), so a copy has to enter the list itself.
  Registry().push_back(this);
}

Camera::~Camera() { Forget(this); }

void Camera::OnDestroy() { Forget(this); }

Camera* Camera::main() {
  for (Camera* camera : Registry()) {
    if (!camera->isMainCamera || !camera->enabled) continue;
    // A camera is listed from construction, before it is attached, so the owner can still be null
    // here.
    const SceneObject* object = camera->sceneObject();
    if (object != nullptr && object->IsAlive() && object->activeInHierarchy()) return camera;
  }
  return nullptr;
}

// This is the list itself, not a snapshot: creating or destroying a camera while iterating over it
// invalidates the iterators.
const std::vector<Camera*>& Camera::allCameras() { return Registry(); }

// Compares addresses without dereferencing `camera`, so it can be asked about one that has been
// destroyed.
bool Camera::IsLive(const Camera* camera) {
  if (camera == nullptr) return false;
  const auto& cameras = Registry();
  return std::find(cameras.begin(), cameras.end(), camera) != cameras.end();
}

float Camera::aspect() { return static_cast<float>(Host::screenWidth()) / static_cast<float>(Host::screenHeight()); }

glm::vec2 Camera::HalfExtents() const {
  float halfHeight;
  if (orthographic) {
    halfHeight = std::max(orthographicSize, kMinExtent);
  } else {
    // The upper limit stays below 180 degrees, where the tangent of the half angle grows without
    // bound. At 60 degrees halfHeight is tan(30°), about 0.577.
    const float fov = std::clamp(fieldOfView, kMinExtent, 179.0f);
    halfHeight = std::tan(glm::radians(fov) * 0.5f);
  }
  return {halfHeight * aspect(), halfHeight};
}

glm::vec3 Camera::forward() const { return PoseOf(*this).rotation * glm::vec3(0.0f, 0.0f, 1.0f); }

// Example: 90 degree view, 800 x 600 screen, point (0, 1, 2) in camera space. The half height is
// 1, so ndc.y is 1 / (1 * 2) = 0.5 and the result is (400, 450, 2). A perspective point behind the
// camera comes out mirrored in x and y with a negative z, so callers must check the sign of z.
glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  const Pose pose = PoseOf(*this);
  const glm::vec3 view = glm::conjugate(pose.rotation) * (world - pose.position);
  const glm::vec2 half = HalfExtents();
  const float width = static_cast<float>(Host::screenWidth());
  const float height = static_cast<float>(Host::screenHeight());
  glm::vec2 ndc;
  if (orthographic) {
    ndc = glm::vec2(view.x, view.y) / half;
  } else {
    if (view.z == 0.0f) return {width * 0.5f, height * 0.5f, 0.0f};
    ndc = glm::vec2(view.x, view.y) / (half * view.z);
  }
  return {(0.5f + 0.5f * ndc.x) * width, (0.5f + 0.5f * ndc.y) * height, view.z};
}

// Undoes WorldToScreenPoint(): on the same 800 x 600 screen, (400, 450, 2) gives ndc (0, 0.5),
// then (0, 1, 2) in camera space. In perspective, depth 0 yields the camera position whatever x
// and y are.
glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  const Pose pose = PoseOf(*this);
  const glm::vec2 half = HalfExtents();
  const glm::vec2 ndc(screen.x / static_cast<float>(Host::screenWidth()) * 2.0f - 1.0f,
                      screen.y / static_cast<float>(Host::screenHeight()) * 2.0f - 1.0f);
  const glm::vec2 plane = orthographic ? ndc * half : ndc * half * screen.z;
  return pose.position + pose.rotation * glm::vec3(plane, screen.z);
}

Ray Camera::ScreenPointToRay(const glm::vec3& screen) const {
  const glm::vec3 start = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
  // Orthographic rays are parallel, so the screen position changes only where they start.
  if (orthographic) return Ray(start, forward());
  const Pose pose = PoseOf(*this);
  const glm::vec2 half = HalfExtents();
  const glm::vec2 ndc(screen.x / static_cast<float>(Host::screenWidth()) * 2.0f - 1.0f,
                      screen.y / static_cast<float>(Host::screenHeight()) * 2.0f - 1.0f);
  // The direction is the camera-space point at depth 1, so the ray's line passes through the
  // camera position; Ray normalises it.
  return Ray(start, pose.rotation * glm::vec3(ndc * half, 1.0f));
}

void RegisterCameraComponents() { ComponentRegistry::Register<Camera>(ReadCamera); }

}  // namespace Engine
