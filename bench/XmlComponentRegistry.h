// Benchmarks that use the XML document component register it once per run
// in the run's own registry.
#pragma once

#include "bench/RunRegistry.h"

#ifndef TS_XMLDOM_MODULE
#error "TS_XMLDOM_MODULE must name the XML document component's module"
#endif

inline bool RegisterXmlComponent()
{
    static const bool registered = bench::RegisterForRun({TS_XMLDOM_MODULE});
    return registered;
}
