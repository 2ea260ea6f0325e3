// An upper layer; including the lower one is the allowed direction.
#pragma once

#include "lower/base.h"
