#include "a/One.h"

#include "b/Two.h"
#include <vector>
