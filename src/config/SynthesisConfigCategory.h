#pragma once

#include "config/ACategory.h"
#include "config/SynthesisConfig.h"

namespace OrvModel {

// The table of SynthesisConfig records, read from the text asset "SynthesisConfig".
class SynthesisConfigCategory : public ACategory<SynthesisConfig> {};

}  // namespace OrvModel
