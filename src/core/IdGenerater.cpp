/*
 * Feeds id generation with the client clock's seconds and recovers the application id from an id.
 */
#include "core/IdGenerater.h"

#include "core/TimeHelper.h"

namespace OrvModel {

int64_t IdGenerater::AppId = 0;

int64_t IdGenerater::GenerateId() { return GenerateIdAt(TimeHelper::ClientNowSeconds()); }

int32_t IdGenerater::GetAppIdFromId(int64_t id) { return static_cast<int32_t>(id >> 48); }

}  // namespace OrvModel
