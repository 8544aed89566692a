/*
 * Derives this record's endpoint from its stored host and port.
 */
#include "net/records/InnerConfig.h"

#include "net/client/NetworkHelper.h"

namespace OrvModel {

void InnerConfig::EndInit() { IPEndPoint = NetworkHelper::ToIPEndPoint(Host, Port); }

}  // namespace OrvModel
