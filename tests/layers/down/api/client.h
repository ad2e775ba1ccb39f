#include "../base/clock.h"
