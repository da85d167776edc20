#pragma once
// The math-channel manager: its definition records, the default channels and constants, and the
// evaluation of a math row in one to three passes over the rows of a PLM file. The file object
// is seen through IPlmMathRows, which the file object's own code implements.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kel-lib-streams-db/src/formats/plm/sensors/Interpreter.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PLMMathParser.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PLMTokenizer.h"

class IUserUnitOfMeasureManager;

// One math-channel definition: the 596-byte record as stored.
struct SPLMMathChannelDef
{
    char name[20];
    char unit[10];
    uint8_t unused30[2];
    int32_t active;            // only a definition with 1 is brought into a file
    int32_t update;            // 1 lets it overwrite a row of the same name
    int32_t distanceReference; // nonzero: the file's reference speed row
    int32_t enabled;           // 1 in every built definition
    int16_t filterWord;
    int16_t channelKind;
    int16_t rateCode;
    uint8_t unused54[2];
    int32_t reserved;
    float displayMin;
    float displayMax;
    char expression[256];
    char secondText[256];
    int32_t attribute;
    uint32_t codeA; // sensor code for the calibration record
    uint32_t codeB; // sensor sub-code
    uint8_t decimals;
    uint8_t unused593[3];
};
static_assert(sizeof(SPLMMathChannelDef) == 596);
static_assert(offsetof(SPLMMathChannelDef, active) == 32 && offsetof(SPLMMathChannelDef, enabled) == 44);
static_assert(offsetof(SPLMMathChannelDef, filterWord) == 48 && offsetof(SPLMMathChannelDef, reserved) == 56);
static_assert(offsetof(SPLMMathChannelDef, expression) == 68 && offsetof(SPLMMathChannelDef, attribute) == 580);
static_assert(offsetof(SPLMMathChannelDef, codeA) == 584 && offsetof(SPLMMathChannelDef, decimals) == 592);

// Defaults: "New Channel", "unit", channel kind 1, rate code 2, decimals 2, both texts zero; the
// bytes the record leaves unused keep what they held.
void InitPLMMathChannelDef(SPLMMathChannelDef& d);
// Every field but the second text, of which only the first 10 bytes are copied.
void CopyMathChannelDef(const SPLMMathChannelDef& from, SPLMMathChannelDef& to);
// A text into a fixed field, cut to leave its NUL; the field's text read within its width.
void SetMathDefText(char* field, size_t width, const std::string& text);
std::string MathDefText(const char* field, size_t width);

// Names compared with ASCII letters folded, as rows and definitions are matched.
bool PlmNamesEqualNoCase(std::string_view a, std::string_view b);

using PlmMathDefs = std::vector<std::unique_ptr<SPLMMathChannelDef>>;
void ClearMathChannelDefs(PlmMathDefs& defs);
int CopyMathChannelDefs(const PlmMathDefs& from, PlmMathDefs& to);
int AddMathChannelDefCopy(PlmMathDefs& defs, const SPLMMathChannelDef& d);

// What the manager reads and writes of a PLM file. Rows outside the file give empty texts, 0
// counts and null samples.
class IPlmMathRows
{
public:
    virtual ~IPlmMathRows() = default;
    virtual int MathRowCount() const = 0;
    virtual std::string MathRowName(int row) const = 0;
    virtual std::string MathRowExpression(int row) const = 0;
    virtual uint32_t MathRowSampleCount(int row) const = 0;
    virtual int16_t MathRowPeriodMs(int row) const = 0;
    virtual int16_t MathRowRateHz(int row) const = 0;
    virtual float* MathRowFloats(int row) = 0;
    virtual int MathLapCount() const = 0;
    virtual uint32_t MathLapStartMs(int lap) const = 0;
    virtual uint32_t MathLapLengthMs(int lap) const = 0;
};

// Fills count floats with a row resampled at periodMs from sample `start` on: linear between the
// two source samples around each time, in unsigned millisecond arithmetic; past the covered count,
// and for a row outside the file, zeros.
void ResamplePlmRow(IPlmMathRows& rows, int source, uint32_t start, int16_t periodMs, float* out, uint32_t count);

inline constexpr const wchar_t* kMathChannelsFolder = L"\\MATHCHANNELS";
inline constexpr const wchar_t* kMathChannelsDefaultFile = L"KEL_TNMATH_DEF.KMC";

class CPLMMathChanIni
{
public:
    CPLMMathChanIni(PlmMathDefs* defs, std::wstring folder, CPLMTokenizer* tokenizer)
        : defs_(defs), folder_(std::move(folder)), tokenizer_(tokenizer)
    {
    }
    virtual ~CPLMMathChanIni() = default;
    // The folder + "\MATHCHANNELS", then "\" and the name when there is one.
    std::wstring& MakeMathFilePath(std::wstring& out, const std::wstring& name) const;
    // Replaces the definitions by the twelve default channels and the constants by the nineteen.
    void BuildDefaultMathChannels();
    const std::wstring& Folder() const { return folder_; }

private:
    PlmMathDefs* defs_;
    std::wstring folder_;
    CPLMTokenizer* tokenizer_;
};

// The path of the default math-channel file of a settings object; empty without one.
std::wstring GetMathChannelFilePath(const CPLMMathChanIni* ini);

class CPLMGestMathChan
{
public:
    CPLMGestMathChan(IUserUnitOfMeasureManager* units, std::wstring folder);
    virtual ~CPLMGestMathChan() = default;
    CPLMGestMathChan(const CPLMGestMathChan&) = delete;
    CPLMGestMathChan& operator=(const CPLMGestMathChan&) = delete;

    // 1 when the row was evaluated; 0 for a null file, or an expression that does not tokenize or
    // compile (the row then keeps its samples).
    int32_t ComputeMathChannel(IPlmMathRows* file, int row);
    void RegisterIdentifiers(IPlmMathRows& file);
    int32_t CollectInputs(IPlmMathRows* file, int row, PlmMathInputs* inputs);
    void RunPass(IPlmMathRows* file, int row, uint16_t pass, int32_t inputCount, PlmMathInputs* inputs);
    int32_t EvaluateChannel(IPlmMathRows* file, int row);

    int SetMathChannelDefs(const PlmMathDefs* from);
    PlmMathDefs& Definitions() { return *defs_; }
    const PlmMathDefs& Definitions() const { return *defs_; }
    CInterpreter& Interpreter() { return interpreter_; }
    CPLMTokenizer& Tokenizer() { return tokenizer_; }
    CPLMMathParser& Compiler() { return compiler_; }
    CPLMMathChanIni& Ini() { return ini_; }

private:
    std::unique_ptr<PlmMathDefs> defs_;
    CPLMTokenizer tokenizer_;
    CPLMMathParser compiler_;
    CInterpreter interpreter_;
    CPLMMathChanIni ini_;
};
