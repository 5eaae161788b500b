// Whether the byte scans take sixteen bytes at a time with SSE2, or one or
// eight at a time. PORTUN_SCALAR_BYTES (the "scalar" preset) chooses the
// latter where SSE2 is there too, so that those forms are built and tested
// on the machines we have.
#pragma once

#if defined(__SSE2__) && !defined(PORTUN_SCALAR_BYTES)
#define PORTUN_SSE2 1
#include <emmintrin.h>
#else
#define PORTUN_SSE2 0
#endif
