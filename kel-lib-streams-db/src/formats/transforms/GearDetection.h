#pragma once
// A gear channel from a vehicle-speed and an engine-speed channel sampled at the same times. In
// a fixed gear the ratio of the two is constant, so the ratios of the moving samples cluster
// around one value per gear: the strongest peaks of their histogram are the gears, lowest ratio
// first, and each sample takes the gear whose ratio interval holds its own ratio.
#include "kel-lib-streams-db/src/formats/DataStream.h"

#include <cstdint>

class CGearFunction
{
public:
    CGearFunction(const DataStream<float>& speed, const DataStream<float>& engineSpeed, int32_t firstGear,
                  int32_t lastGear);
    virtual ~CGearFunction() = default;

    // One sample per speed sample, at its time, holding the gear number (0 where no gear
    // applies); empty when no set of gears is found. Only the samples are filled.
    DataStream<float> ComputeGears() const;

private:
    DataStream<float> speed_;
    DataStream<float> engineSpeed_;
    int32_t gearCount_;
    int32_t firstGear_;
};
