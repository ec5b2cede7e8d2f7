#pragma once

#include "Mate.h"
