// A lower layer that reaches up into the layer above it: the check must refuse it.
#pragma once

#include "upper/top.h"
