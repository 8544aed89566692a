#pragma once

namespace OrvModel {

// Opens the update form shown while content loads. The UI subsystem installs the real form; until
// then (and in tests) any implementation can be installed.
class IUpdateForm {
 public:
  virtual ~IUpdateForm() = default;
  // Shows the update form.
  virtual void Open() = 0;
};

// The installed update form (not owned), or null.
class UpdateForm {
 public:
  static void Install(IUpdateForm* form) { current_ = form; }
  static IUpdateForm* Current() { return current_; }

 private:
  static inline IUpdateForm* current_ = nullptr;
};

}  // namespace OrvModel
