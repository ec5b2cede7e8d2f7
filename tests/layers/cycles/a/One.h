#pragma once

#include "e/Leaf.h"
