// The exported C functions of the session reader.
#include "export/kelmatlab.h"
