#pragma once

#include "c/Three.h"
