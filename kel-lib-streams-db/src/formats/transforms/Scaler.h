#pragma once
// Scalers correct a float value against the reference 1010.0 with the value they were made with.
#include <string>

class CScaler
{
public:
    explicit CScaler(float value) : value_(value) {}
    CScaler(const CScaler&) = default;
    CScaler& operator=(const CScaler&) = default;
    virtual ~CScaler() = default;

    virtual float Scale(float x) const = 0;
    virtual std::string GetName() const = 0;

protected:
    float value_;
};

// x - (1010 - value).
class CScalerDifference : public CScaler
{
public:
    using CScaler::CScaler;
    float Scale(float x) const override;
    std::string GetName() const override;
};

// (value / 1010) x, the quotient first.
class CScalerPercent1 : public CScaler
{
public:
    using CScaler::CScaler;
    float Scale(float x) const override;
    std::string GetName() const override;
};

// x value.
class CScalerPercent2 : public CScaler
{
public:
    using CScaler::CScaler;
    float Scale(float x) const override;
    std::string GetName() const override;
};
