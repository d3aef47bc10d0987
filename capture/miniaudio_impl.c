/* The audio library's implementation, compiled once in a unit of its own: it is large and
   slow to build, and its own warnings are not this program's. */
#define MINIAUDIO_IMPLEMENTATION
#include <miniaudio.h>
