/*
 * Turns the stored address into an endpoint after reading.
 */
#include "net/records/ClientConfig.h"

#include "net/client/NetworkHelper.h"

namespace OrvModel {

void ClientConfig::EndInit() { IPEndPoint = NetworkHelper::ToIPEndPoint(Host, Port); }

}  // namespace OrvModel
