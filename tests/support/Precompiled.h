#pragma once

// Headers nearly every test includes, precompiled once for all test binaries when ORV_TEST_PCH is
// on (CI's clean builds). Tests still include what they use: the default build has no precompiled
// headers, so a missing include fails there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Entity.h"
#include "core/JsonHelper.h"
#include "core/Task.h"
