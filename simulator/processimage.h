// The process image of the simulated device, the tree below "/Process" that
// a Get of "/Process/" reads: the device's own inputs, outputs and analog
// inputs, those of an extension module, the process variables of the
// uploaded section ProcessVars and, for every PLC station of the uploaded
// section External, its state and its variables. A value written by a Set
// is kept (SimStation's process tree) and shown over the point's first
// value.
//
// A Set below "/Process" is refused with
//   -2196 "path to key not found"              for "/Process" itself,
//   -2195 "key not found"                      for a point the device does not hold
//                                               (a variable never uploaded),
//   -1885 "the set command failed"             for a point that is read-only,
//   -2197 "can not interpret the value to set" for a value that is no whole
//                                               number within the point's range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/element.h"

struct SimProcessPoint {
    std::vector<std::string> path;  // the names below "Process"
    bool writable = false;
    bool ranged = true;  // the value must be a whole number from minimum to maximum
    int64_t minimum = 0;
    int64_t maximum = 1;
    std::string initial = "0";
};

// Every point of a device whose database PROCCFG is the given element "D".
std::vector<SimProcessPoint> SimProcessPoints(const SimElement& proccfg);

// The tree "Process": the stored tree (program mode and the values written)
// with every point that it lacks at its first value.
SimElement SimProcessImage(const std::vector<SimProcessPoint>& points, const SimElement& stored);

// 0 when the value may be written at the path below "Process", else the
// device's refusal (above).
int SimCheckProcessWrite(const std::vector<SimProcessPoint>& points, const std::vector<std::string>& path,
                         const std::string& value);
