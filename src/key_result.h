// The code a key press gives when it ends the key wait.
#pragma once

#include <cstdint>
#include <optional>

#include "key.h"

// The code a press gives: the carried character as a signed byte, otherwise
// a code chosen by key and modifiers. Empty when the press does not end the
// wait (a modifier key alone, a lock key, an unknown key...).
std::optional<int32_t> key_result(const KeyPress& press);
