/*
 * Derives the endpoint from host and port when initialisation ends.
 */
#include "net/ClientConfig.h"

#include "net/NetworkHelper.h"

namespace OrvModel {

void ClientConfig::EndInit() { IPEndPoint = NetworkHelper::ToIPEndPoint(Host, Port); }

}  // namespace OrvModel
