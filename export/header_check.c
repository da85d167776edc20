/* Compiled as strict C99: the public header must stand on its own. */
#include "export/kelmatlab.h"
int kelmatlab_header_check;
