#include "e/Leaf.h"
