#pragma once

#include <cstdint>

namespace Engine {

// Engine time, advanced by the application once per frame. Main thread only.
class Time {
 public:
  // Seconds the last frame took (0 before the first frame).
  static float deltaTime() { return deltaTime_; }
  // Seconds of engine time since start-up: the sum of the frames' delta times.
  static double time() { return time_; }
  // Frames begun so far.
  static int64_t frameCount() { return frameCount_; }

  // Begins a frame that took `delta` seconds (the application calls it; tests may too).
  static void BeginFrame(float delta) {
    deltaTime_ = delta;
    time_ += delta;
    ++frameCount_;
  }
  // Back to the start (tests, and a new application run).
  static void Reset() {
    deltaTime_ = 0;
    time_ = 0;
    frameCount_ = 0;
  }

 private:
  static inline float deltaTime_ = 0;
  static inline double time_ = 0;
  static inline int64_t frameCount_ = 0;
};

}  // namespace Engine
