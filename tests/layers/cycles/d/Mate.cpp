#include "d/Mate.h"
#include "d/Pair.h"
