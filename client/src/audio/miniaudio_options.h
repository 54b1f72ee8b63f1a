// miniaudio, cut down to device input and output on three backends. Its structures depend on these options, so
// it is only ever included through here. The null backend is left out: it would pass for an output.
#pragma once

#define MA_ENABLE_ONLY_SPECIFIC_BACKENDS
#define MA_ENABLE_WASAPI
#define MA_ENABLE_PULSEAUDIO
#define MA_ENABLE_ALSA

#define MA_NO_DECODING
#define MA_NO_ENCODING
#define MA_NO_ENGINE
#define MA_NO_GENERATION
#define MA_NO_NODE_GRAPH
#define MA_NO_RESOURCE_MANAGER
// Its converters only ever pass samples through.
#define MA_NO_AVX2
#define MA_NO_SSE2

#include <miniaudio.h>
