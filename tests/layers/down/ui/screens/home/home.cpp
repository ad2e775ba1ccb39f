#include "home.h"
#include "../../widgets/glass.h"
#include <QWidget>
#include <api/client.h>
#include <vector>
