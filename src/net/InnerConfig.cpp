/*
 * Derives the endpoint from host and port when initialisation ends.
 */
#include "net/InnerConfig.h"

#include "net/NetworkHelper.h"

namespace OrvModel {

void InnerConfig::EndInit() { IPEndPoint = NetworkHelper::ToIPEndPoint(Host, Port); }

}  // namespace OrvModel
