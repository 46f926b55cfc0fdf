#pragma once

#include "core/settings/registry.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace core {

/**
 * A list kept in a key as the string values "1", "2", ... up to `most`. `change` gets the
 * entries that are not empty, in order, and changes them; they then go into the numbers that
 * hold text or nothing, in order, and only the values that differ are written, in one write.
 * A value of another kind keeps its number. False, with nothing written, when the changed
 * entries do not fit. Read and written as one step of the store (RegistryKey::change), so a
 * second Tarnwick's change in between is never lost.
 */
bool changeNumberedValues(RegistryKey& key, std::size_t most,
                          const std::function<void(std::vector<std::string>&)>& change);

} // namespace core
