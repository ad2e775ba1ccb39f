#include "../../base/../ui/theme.h"
