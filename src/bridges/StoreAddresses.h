#pragma once

#include <string>

namespace OrvModel {

// The store pages the bridges open: settings of the game, set by the host at start-up. Schemes
// other than http and https (a store app's "market" or "itms-apps") are allowed for opening
// one by one, exactly those the configured addresses use. Main thread only.
struct StoreAddresses {
  std::string GamePage = "https://play.google.com/store/apps/details?id=com.orv.demo";
  std::string RelatedGameAndroid = "https://play.google.com/store/apps/details?id=com.orv.demo2";
  std::string RelatedGameIPhone = "https://apps.apple.com/app/id0000000000";
  std::string DeveloperPageAndroid = "https://play.google.com/store/apps/developer?id=Orv";
  std::string DeveloperPageIPhone = "https://apps.apple.com/developer/id0000000000";

  // The addresses in use (the defaults above until Set is called).
  static const StoreAddresses& Current();
  // Replaces the addresses and allows the schemes they use; throws std::invalid_argument, keeping
  // the previous addresses, when one is not an absolute URL.
  static void Set(StoreAddresses addresses);
};

}  // namespace OrvModel
