/*
 * Computes both endpoints after reading.
 */
#include "net/records/OuterConfig.h"

#include "net/client/NetworkHelper.h"

namespace OrvModel {

void OuterConfig::EndInit() {
  // The filled Host2 is a stored field, so later writes include it.
  if (!Host2) Host2 = Host;
  IPEndPoint = NetworkHelper::ToIPEndPoint(Host, Port);
  IPEndPoint2 = NetworkHelper::ToIPEndPoint(*Host2, Port);
}

}  // namespace OrvModel
