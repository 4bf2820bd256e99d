#pragma once
#include "side/c.h"
#include "low/a.h"
