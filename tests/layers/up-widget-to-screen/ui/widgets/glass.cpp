#include "../screens/home/home.h"
