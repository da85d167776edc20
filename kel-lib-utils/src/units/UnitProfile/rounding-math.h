#pragma once
// Rounding rules and small math operations, made by factories and used through their interfaces.
//
// Rounding is halves away from zero. Values a rule cannot round (not a number, infinite, a
// magnitude whose scaled form does not fit a 64-bit integer, a step of 0) come back unchanged,
// without the offset.
#include <cstdint>

class IArrotMath
{
public:
    virtual ~IArrotMath() = default;
    // The rounded value moved by `offset` rounding units (plain units for the step rule).
    virtual double Round(double value, int offset) = 0;
    virtual double Round(double value) = 0;
    virtual void SetNDec(int ndec) = 0;
    virtual int GetNDec() const = 0;
    // Kept for the interface: every rule ignores it and answers 1000. The significant-digit rules
    // keep their digits through SetCifreSign and GetCifreSign.
    virtual void SetCifre(int cifre) = 0;
    virtual int GetCifre() const = 0;
    virtual void SetStep(int step) = 0;
    virtual int GetStep() const = 0;
    virtual int GetType() const = 0;
};

// The base of every rule; it rounds nothing: Round gives the value plus the offset.
class CArrotMath : public IArrotMath
{
public:
    explicit CArrotMath(int type) : type(type) {}
    double Round(double value, int offset) override { return value + offset; }
    double Round(double value) override { return Round(value, 0); }
    void SetNDec(int) override {}
    int GetNDec() const override { return 1000; }
    void SetCifre(int) override {}
    int GetCifre() const override { return 1000; }
    void SetStep(int) override {}
    int GetStep() const override { return 0; }
    int GetType() const override { return type; }

protected:
    int32_t type;
};

// To `ndec` decimals (at most 10); the offset counts units of the last decimal.
class CArrotNDec : public CArrotMath
{
public:
    CArrotNDec(int ndec, int type) : CArrotMath(type), ndec(ndec) {}
    using CArrotMath::Round;
    double Round(double value, int offset) override { return RoundNDec(value, ndec, offset); }
    void SetNDec(int n) override { ndec = n; }
    int GetNDec() const override { return ndec; }
    static double RoundNDec(double value, int ndec, int offset);

protected:
    int32_t ndec;
};

// To `cifre` significant digits (1 to 10; other counts leave the value unchanged). A magnitude
// below 10^cifre keeps one digit more: 3.14159 with 2 digits gives 3.14, 3142 gives 3100.
class CArrotCifreSign : public CArrotMath
{
public:
    CArrotCifreSign(int cifre, int type) : CArrotMath(type), cifre(cifre) {}
    using CArrotMath::Round;
    double Round(double value, int offset) override { return RoundCifre(value, cifre, offset); }
    void SetCifreSign(int c) { cifre = c; }
    int GetCifreSign() const { return cifre; }
    static double RoundCifre(double value, int cifre, int offset);

protected:
    int32_t cifre;
};

// As CArrotCifreSign, scaling up by at most `ndec` decimals: 3.14159 with 3 digits and 1 decimal
// gives 3.1; 0 gives offset x 10^-ndec.
class CArrotNDecCifreSign : public CArrotMath
{
public:
    CArrotNDecCifreSign(int ndec, int cifre, int type) : CArrotMath(type), ndec(ndec), cifre(cifre) {}
    using CArrotMath::Round;
    double Round(double value, int offset) override { return RoundNDecCifre(value, ndec, cifre, offset); }
    void SetNDec(int n) override { ndec = n; }
    int GetNDec() const override { return ndec; }
    void SetCifreSign(int c) { cifre = c; }
    int GetCifreSign() const { return cifre; }
    static double RoundNDecCifre(double value, int ndec, int cifre, int offset);

protected:
    int32_t ndec;
    int32_t cifre;
};

// To a multiple of an integer step (taken as unsigned) of the magnitude without its fraction; a
// remainder of at least step / 2 (rounded down) rounds up. The offset is added in plain units.
class CArrotStepFisso : public CArrotMath
{
public:
    CArrotStepFisso(int step, int type) : CArrotMath(type), step(step) {}
    using CArrotMath::Round;
    double Round(double value, int offset) override { return RoundStep(value, step, offset); }
    void SetStep(int s) override { step = s; }
    int GetStep() const override { return step; }
    static double RoundStep(double value, int step, int offset);

protected:
    int32_t step;
};

// 1 decimals, 2 significant digits, 3 both, 4 step; any other type a CArrotMath of that type.
// The caller owns the rule; null when memory runs out.
IArrotMath* CreateArrotMath(int type, int ndec, int cifre, int step);

class IMathOps
{
public:
    virtual ~IMathOps() = default;
    virtual double Mean(double a, double b) = 0;
    // False, with slope and intercept 0, for points of equal x.
    virtual bool LineThroughPoints(double x1, double y1, double x2, double y2, double& slope, double& intercept) = 0;
    virtual bool LineValue(double x, double& y, double slope, double intercept) = 0;
    virtual bool Interpolate(double x1, double y1, double x2, double y2, double x, double& y, double& slope,
                             double& intercept) = 0;
    // result = b / c x a; false, result untouched, when a or c is 0.
    virtual bool Proportion(double& result, double a, double b, double c) = 0;
    // True for positive odd numbers only.
    virtual bool IsOdd(int32_t& a) = 0;
    // An odd number moves by -1 when `down` is set, else by +1 (by -1 where +1 would overflow).
    virtual bool MakeEven(int32_t& a, bool down) = 0;
    virtual double Percent(double a, double b) = 0;
    // Percent x 10, truncated; saturated at the limits of the result's type.
    virtual int32_t PerMille(int32_t a, int32_t b) = 0;
    virtual uint64_t PerMille(uint64_t a, uint64_t b) = 0;
    virtual uint32_t RandomSeeded(uint32_t a, uint32_t b, int seed) = 0;
    // From the smaller bound up to, not including, the larger one; the bound when they are equal.
    virtual uint32_t Random(uint32_t a, uint32_t b) = 0;
    // Reseeds from a process-wide seed (the time of the first call), then Random.
    virtual uint32_t RandomTimeSeeded(uint32_t a, uint32_t b) = 0;
};

class CMathOps final : public IMathOps
{
public:
    double Mean(double a, double b) override;
    bool LineThroughPoints(double x1, double y1, double x2, double y2, double& slope, double& intercept) override;
    bool LineValue(double x, double& y, double slope, double intercept) override;
    bool Interpolate(double x1, double y1, double x2, double y2, double x, double& y, double& slope,
                     double& intercept) override;
    bool Proportion(double& result, double a, double b, double c) override;
    bool IsOdd(int32_t& a) override;
    bool MakeEven(int32_t& a, bool down) override;
    double Percent(double a, double b) override;
    int32_t PerMille(int32_t a, int32_t b) override;
    uint64_t PerMille(uint64_t a, uint64_t b) override;
    uint32_t RandomSeeded(uint32_t a, uint32_t b, int seed) override;
    uint32_t Random(uint32_t a, uint32_t b) override;
    uint32_t RandomTimeSeeded(uint32_t a, uint32_t b) override;
};

// The caller owns the object; null when memory runs out.
IMathOps* CreateMathOps();

// The 15-bit generator of the Microsoft C runtime (rand/srand, RAND_MAX 32767), of our own: one
// state per thread, starting at 1; state = state x 214013 + 2531011, bits 16 to 30 drawn.
void SeedRandom15(uint32_t seed);
int DrawRandom15();
