/*
 * Scales the raw ECEF position and velocity components by 0.01 into the caller's triple, leaving
 * the sample unchanged.
 */
#include "kel-lib-streams-db/src/formats/gps-sample.h"

#include "kel-lib-funzioni/src/geodesy.h"

void SGpsRawSample::GetEcefPosition(SXyz& out) const
{
    out.x = ecefX * 0.01;
    out.y = ecefY * 0.01;
    out.z = ecefZ * 0.01;
}

void SGpsRawSample::GetEcefVelocity(SXyz& out) const
{
    out.x = ecefVx * 0.01;
    out.y = ecefVy * 0.01;
    out.z = ecefVz * 0.01;
}
