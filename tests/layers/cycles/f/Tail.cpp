#include "a/One.h"
#include "e/Leaf.h"
