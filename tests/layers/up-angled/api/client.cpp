#include <ui/theme.h>
