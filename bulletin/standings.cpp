#include "standings.h"
