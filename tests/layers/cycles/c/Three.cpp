#include "c/Three.h"

#include "a/One.h"
