#include "../ui/theme.h"
