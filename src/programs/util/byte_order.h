// The memory byte-order helpers (peek_ and poke_), shared with the codec.
#pragma once

#include "lib/common/byte_order.h"
