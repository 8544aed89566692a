#pragma once

namespace OrvModel {

// Event ids of the bridge vocabulary, each equal to its name. The bridges raise only
// GuanggaoCallback (one bool: the ad was shown to the end); the gameplay module uses the others
// for its own events around the bridges.
struct LSEventIdType {
  static constexpr const char* RequestGuanggao = "RequestGuanggao";
  static constexpr const char* GuanggaoCallback = "GuanggaoCallback";
  static constexpr const char* Banner = "Banner";
  static constexpr const char* GengDuoYouXi = "GengDuoYouXi";
  static constexpr const char* GoodEvaluate = "GoodEvaluate";
  static constexpr const char* QuitApp = "QuitApp";
  static constexpr const char* NoInternal = "NoInternal";
  static constexpr const char* ShowLoading = "ShowLoading";
};

}  // namespace OrvModel
