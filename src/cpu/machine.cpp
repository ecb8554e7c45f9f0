#include "cpu/machine.h"

Machine machine;
