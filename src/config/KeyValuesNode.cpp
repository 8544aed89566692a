/*
 * Moves both by-value strings into the entry, avoiding a second copy.
 */
#include "config/KeyValuesNode.h"

#include <utility>

namespace OrvModel {

KeyValuesNode::KeyValuesNode(std::string key, std::string value)
    : Key(std::move(key)), Value(std::move(value)) {}

}  // namespace OrvModel
