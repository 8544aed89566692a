/*
 * Builds a new assembly on each call and registers the HTTP client's awake and destroy systems in
 * it.
 */
#include "net/records/NetConfigTypes.h"

#include "core/ObjectSystemAttribute.h"
#include "net/http/HttpClientComponent.h"

namespace OrvModel {

Assembly NetConfigTypes() {
  Assembly assembly("NetConfig");
  assembly.Register<HttpClientComponentAwakeSystem>(ObjectSystemAttribute());
  assembly.Register<HttpClientComponentDestroySystem>(ObjectSystemAttribute());
  return assembly;
}

}  // namespace OrvModel
