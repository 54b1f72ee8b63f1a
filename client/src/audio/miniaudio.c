#define MINIAUDIO_IMPLEMENTATION
#include "client/src/audio/miniaudio_options.h"
