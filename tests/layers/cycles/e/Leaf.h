#pragma once

#include "BuildConfig.h"
