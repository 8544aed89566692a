#pragma once

#include <boost/describe/class.hpp>

#include <string>

namespace OrvModel {

// The global configuration: where the content server and the game server are.
struct GlobalProto {
  // Start of the content server's address (up to the platform part).
  std::string BundleServerUrl;
  // The game server's address, carried for the gameplay module.
  std::string Address;
  // The content version folder suffix on the content server.
  std::string BundleVersion;
  // Public key (Ed25519, 32 bytes in base64) that a downloaded gameplay module must be signed
  // with; empty: only a module shipped inside the application runs.
  std::string CodePublicKey;

  // The content base address: BundleServerUrl + "Android" + BundleVersion + "/", no separators added.
  std::string GetUrl() const { return BundleServerUrl + "Android" + BundleVersion + "/"; }
};
BOOST_DESCRIBE_STRUCT(GlobalProto, (), (BundleServerUrl, Address, BundleVersion, CodePublicKey))

}  // namespace OrvModel
