#pragma once
// The funzioni facade: the one object through which the rest of the system reaches the measures
// library (measure codes and their vocabularies, units, packet layouts, known channels, lap and
// time channel sets, channel converters).
//
// Two kinds of instance: the process-wide one (GetFunzioni), built on first use without channel
// descriptors, and session instances (CreateFunzioni) over the borrowed descriptor array of one
// session, which the caller deletes. Apart from the two known-channel cursors every operation is
// a lookup over constant tables; a cursor must not be moved from two threads at once.
//
// Names given as wide strings are narrowed to the low byte of each unit and compared byte for
// byte, with case. Wide-string-out arguments are filled and also returned.
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kel-lib-funzioni/src/channel-converter.h"
#include "kel-lib-funzioni/src/channel-descriptor.h"
#include "kel-lib-funzioni/src/known-channels.h"
#include "kel-lib-funzioni/src/measure-code.h"
#include "kel-lib-funzioni/src/unit-table.h"

// FID -> (short name, long name). The operations insert without replacing.
using TFidNameMap = std::map<int32_t, std::pair<std::wstring, std::wstring>>;
using TChannelDescriptorList = std::list<SChannelDescriptor>;
using TKnownChannelRows = std::vector<const SKnownChannel*>;

// The 64 operations, in slot order.
class IFunzioni
{
public:
    virtual ~IFunzioni() = default;

    // Descriptors of the session.
    virtual uint32_t GetDescriptorHash(uint32_t index, const SHashScaling* scaling) = 0;
    virtual uint32_t HashDescriptor(const SChannelDescriptor* descriptor, const SHashScaling* scaling) = 0;
    virtual const SChannelDescriptor* FindDescriptor(FID pattern) = 0;

    // Names and units of a code.
    virtual std::wstring& GetShortName(std::wstring& out, FID code) = 0;
    virtual std::wstring& GetLongName(std::wstring& out, FID code, bool includeEmptyFields) = 0;
    virtual int& GetUnitRowFid(int& out, FID code) = 0;
    virtual std::wstring& GetDefaultUnitTextByQuantity(std::wstring& out, FID code) = 0;
    virtual std::wstring& GetDefaultUnitText(std::wstring& out, FID code) = 0;

    // Known channels.
    virtual int& FindFidByIdentifier(int& out, const std::wstring& identifier) = 0;
    virtual const SKnownChannel* FindKnownChannelByIdentifier(const std::wstring& identifier) = 0;
    virtual const SKnownChannel* FindKnownChannel(FID code) = 0;
    virtual const SKnownChannel* FirstStandardChannel() = 0;
    virtual const SKnownChannel* NextStandardChannel() = 0;
    virtual const SKnownChannel* FirstExtChannel() = 0;
    virtual const SKnownChannel* NextExtChannel() = 0;

    // Descriptors of packet fields, appended to the caller's list.
    virtual int ListGpsPacketChannels(TChannelDescriptorList& out) = 0;
    virtual int ListLapPacketChannels(TChannelDescriptorList& out) = 0;
    virtual int ListRollingTimeChannels(TChannelDescriptorList& out) = 0;
    virtual int ListBestTimeChannels(TChannelDescriptorList& out) = 0;

    virtual int GetEcuGpsFieldIndex(FID code) = 0;
    virtual int GetEcuGpsLapFieldIndex(FID code) = 0;

    // Rows of the known-channel tables, end row excluded, appended.
    virtual void ListStandardChannels(TKnownChannelRows& out) = 0;
    virtual void ListLapChannels(TKnownChannelRows& out) = 0;
    virtual void ListSystemTimeChannels(TKnownChannelRows& out) = 0;
    virtual void ListPositionChannels(TKnownChannelRows& out) = 0;
    virtual void ListMiscChannels(TKnownChannelRows& out) = 0;

    // Unit services.
    virtual std::wstring& GetUnitText(std::wstring& out, FID code, const std::wstring& unit) = 0;
    virtual int GetUnitDecimals(FID code, const std::wstring& unit, int requested) = 0;
    virtual int GetUnitDefaultDecimals(FID code, const std::wstring& unit) = 0;
    virtual int GetUnitMaxDecimals(FID code, const std::wstring& unit) = 0;
    virtual int GetUnitMinDecimals(FID code, const std::wstring& unit) = 0;
    virtual float GetDefaultOffset(FID code) = 0;
    virtual void ListUnitNames(FID code, std::list<std::wstring>& out) = 0;
    virtual void MapUnitNames(FID code, std::map<std::wstring, std::wstring>& out, bool primariesOnly) = 0;
    virtual void ListQuantityChannels(std::map<int, SQuantityChannels>& out, const std::set<FID>& filters,
                                      const std::set<FID>* exact) = 0;
    virtual void GetPositionChoices(FID code, std::map<int, std::wstring>& sides, std::map<int, std::wstring>& others,
                                    int* first, int* second) = 0;
    virtual void ListAllUnits(std::vector<SQuantityUnitName>& out) = 0;
    virtual const SUnitRecord* FindUnitRecord(FID code, const std::wstring& unit) = 0;
    virtual void GetUnitConversion(SUnitRecord& out, FID code, const std::wstring& from, const std::wstring& to) = 0;

    // Channel code, scale (only when above 0) and unit text (only when not empty) of a known
    // channel; false, with nothing written, when the code has none.
    virtual bool GetKnownChannelScaling(FID code, int* channelCode, float* scale, std::wstring& unit) = 0;

    // Name maps.
    virtual int MapGpsNavChannelNames(TFidNameMap& out) = 0;
    virtual int MapGpsAccelChannelNames(TFidNameMap& out) = 0;
    virtual int MapGpsHourChannelNames(TFidNameMap& out) = 0;
    virtual int MapGpsDateChannelNames(TFidNameMap& out) = 0;
    virtual int MapGpsWeekTimeChannelNames(TFidNameMap& out) = 0;
    virtual void MapLapTimeChannelNames(TFidNameMap& out) = 0;
    virtual void MapLapCounterNameAlt(TFidNameMap& out) = 0;
    virtual void MapLapNumberChannelNames(TFidNameMap& out) = 0;
    virtual void MapRefLapTimeChannelNames(TFidNameMap& out) = 0;
    virtual void MapLapCounterName(TFidNameMap& out) = 0;
    virtual int MapTotalOdometerChannelNames(TFidNameMap& out) = 0;
    virtual int MapTripOdometerChannelNames(TFidNameMap& out) = 0;
    virtual int MapLuminosityChannelName(TFidNameMap& out) = 0;
    virtual int MapSafeIgnitionChannelName(TFidNameMap& out) = 0;

    // Enumerator vocabulary of the measure code.
    virtual std::wstring& GetQuantityEnumName(std::wstring& out, int phi) = 0;
    virtual std::wstring& GetObjectEnumName(std::wstring& out, int obj) = 0;
    virtual void MapQuantityTexts(std::map<int, std::wstring>& out) = 0;
    virtual int FindQuantityByEnumName(const std::wstring& name) = 0;
    virtual int FindObjectByEnumName(const std::wstring& name) = 0;
    virtual int FindPositionByEnumName(const std::wstring& name) = 0;
    virtual int FindFrontRearByEnumName(const std::wstring& name) = 0;

    // A new converter for one channel, owned by the caller; null when it cannot be allocated.
    virtual CConverter* CreateConverter(const SChannelDescriptor* descriptor, FID code, const std::wstring& unit,
                                        bool valueAtStart, int decimals, int paddingMode, int width) = 0;

    virtual void GetFidVocabulary(std::vector<std::wstring>& phi, std::vector<std::wstring>& obj,
                                  std::vector<std::wstring>& pos, std::vector<std::wstring>& dettagli,
                                  std::vector<std::wstring>& specGps, std::vector<std::wstring>& specLapTime,
                                  std::vector<std::wstring>& specRaceTiming, std::vector<std::wstring>& numbered,
                                  std::vector<std::wstring>& inOut, std::vector<std::wstring>& leftRight,
                                  std::vector<std::wstring>& frontRear, std::vector<std::wstring>& upDown,
                                  std::vector<std::wstring>& numbers) = 0;
};

class CFunzioni : public IFunzioni
{
public:
    // The descriptor array is borrowed: it must stay valid and unchanged while the facade lives.
    CFunzioni(const SChannelDescriptor* descriptors = nullptr, uint64_t count = 0);

    uint32_t GetDescriptorHash(uint32_t index, const SHashScaling* scaling) override;
    uint32_t HashDescriptor(const SChannelDescriptor* descriptor, const SHashScaling* scaling) override;
    const SChannelDescriptor* FindDescriptor(FID pattern) override;
    std::wstring& GetShortName(std::wstring& out, FID code) override;
    std::wstring& GetLongName(std::wstring& out, FID code, bool includeEmptyFields) override;
    int& GetUnitRowFid(int& out, FID code) override;
    std::wstring& GetDefaultUnitTextByQuantity(std::wstring& out, FID code) override;
    std::wstring& GetDefaultUnitText(std::wstring& out, FID code) override;
    int& FindFidByIdentifier(int& out, const std::wstring& identifier) override;
    const SKnownChannel* FindKnownChannelByIdentifier(const std::wstring& identifier) override;
    const SKnownChannel* FindKnownChannel(FID code) override;
    const SKnownChannel* FirstStandardChannel() override;
    const SKnownChannel* NextStandardChannel() override;
    const SKnownChannel* FirstExtChannel() override;
    const SKnownChannel* NextExtChannel() override;
    int ListGpsPacketChannels(TChannelDescriptorList& out) override;
    int ListLapPacketChannels(TChannelDescriptorList& out) override;
    int ListRollingTimeChannels(TChannelDescriptorList& out) override;
    int ListBestTimeChannels(TChannelDescriptorList& out) override;
    int GetEcuGpsFieldIndex(FID code) override;
    int GetEcuGpsLapFieldIndex(FID code) override;
    void ListStandardChannels(TKnownChannelRows& out) override;
    void ListLapChannels(TKnownChannelRows& out) override;
    void ListSystemTimeChannels(TKnownChannelRows& out) override;
    void ListPositionChannels(TKnownChannelRows& out) override;
    void ListMiscChannels(TKnownChannelRows& out) override;
    std::wstring& GetUnitText(std::wstring& out, FID code, const std::wstring& unit) override;
    int GetUnitDecimals(FID code, const std::wstring& unit, int requested) override;
    int GetUnitDefaultDecimals(FID code, const std::wstring& unit) override;
    int GetUnitMaxDecimals(FID code, const std::wstring& unit) override;
    int GetUnitMinDecimals(FID code, const std::wstring& unit) override;
    float GetDefaultOffset(FID code) override;
    void ListUnitNames(FID code, std::list<std::wstring>& out) override;
    void MapUnitNames(FID code, std::map<std::wstring, std::wstring>& out, bool primariesOnly) override;
    void ListQuantityChannels(std::map<int, SQuantityChannels>& out, const std::set<FID>& filters,
                              const std::set<FID>* exact) override;
    void GetPositionChoices(FID code, std::map<int, std::wstring>& sides, std::map<int, std::wstring>& others,
                            int* first, int* second) override;
    void ListAllUnits(std::vector<SQuantityUnitName>& out) override;
    const SUnitRecord* FindUnitRecord(FID code, const std::wstring& unit) override;
    void GetUnitConversion(SUnitRecord& out, FID code, const std::wstring& from, const std::wstring& to) override;
    bool GetKnownChannelScaling(FID code, int* channelCode, float* scale, std::wstring& unit) override;
    int MapGpsNavChannelNames(TFidNameMap& out) override;
    int MapGpsAccelChannelNames(TFidNameMap& out) override;
    int MapGpsHourChannelNames(TFidNameMap& out) override;
    int MapGpsDateChannelNames(TFidNameMap& out) override;
    int MapGpsWeekTimeChannelNames(TFidNameMap& out) override;
    void MapLapTimeChannelNames(TFidNameMap& out) override;
    void MapLapCounterNameAlt(TFidNameMap& out) override;
    void MapLapNumberChannelNames(TFidNameMap& out) override;
    void MapRefLapTimeChannelNames(TFidNameMap& out) override;
    void MapLapCounterName(TFidNameMap& out) override;
    int MapTotalOdometerChannelNames(TFidNameMap& out) override;
    int MapTripOdometerChannelNames(TFidNameMap& out) override;
    int MapLuminosityChannelName(TFidNameMap& out) override;
    int MapSafeIgnitionChannelName(TFidNameMap& out) override;
    std::wstring& GetQuantityEnumName(std::wstring& out, int phi) override;
    std::wstring& GetObjectEnumName(std::wstring& out, int obj) override;
    void MapQuantityTexts(std::map<int, std::wstring>& out) override;
    int FindQuantityByEnumName(const std::wstring& name) override;
    int FindObjectByEnumName(const std::wstring& name) override;
    int FindPositionByEnumName(const std::wstring& name) override;
    int FindFrontRearByEnumName(const std::wstring& name) override;
    CConverter* CreateConverter(const SChannelDescriptor* descriptor, FID code, const std::wstring& unit,
                                bool valueAtStart, int decimals, int paddingMode, int width) override;
    void GetFidVocabulary(std::vector<std::wstring>& phi, std::vector<std::wstring>& obj,
                          std::vector<std::wstring>& pos, std::vector<std::wstring>& dettagli,
                          std::vector<std::wstring>& specGps, std::vector<std::wstring>& specLapTime,
                          std::vector<std::wstring>& specRaceTiming, std::vector<std::wstring>& numbered,
                          std::vector<std::wstring>& inOut, std::vector<std::wstring>& leftRight,
                          std::vector<std::wstring>& frontRear, std::vector<std::wstring>& upDown,
                          std::vector<std::wstring>& numbers) override;

    // The row under the standard-channel cursor; null when not started or on the end row.
    const SKnownChannel* CurrentStandardChannel() const;

    static constexpr uint32_t kCursorNotStarted = 0xFFFFFFFFu;

private:
    const SChannelDescriptor* descriptors_;
    uint64_t descriptorCount_;
    uint32_t standardCursor_ = kCursorNotStarted;
    uint32_t extCursor_ = kCursorNotStarted;
};

// The process-wide facade, built once on first use (also under concurrent first calls).
IFunzioni* GetFunzioni();
// A new facade over one session's descriptors; null when it cannot be allocated.
CFunzioni* CreateFunzioni(const SChannelDescriptor* descriptors, uint64_t count);
// A new facade without descriptors; null when it cannot be allocated.
CFunzioni* NewFunzioni();

// One byte per unit, the unit's low byte.
std::string NarrowByLowByte(const std::wstring& text);
// The readable text of a code's fields, each followed by a blank, trailing blanks cut; with
// includeEmptyFields, fields without a value leave a blank each.
std::wstring ComposeFidText(FID code, bool includeEmptyFields);
// True for the channel codes that the external-channel cursor yields.
bool IsListedExtChannelCode(int32_t channelCode);
// The shared walk of the table-driven name maps; returns the PHI of the row that ended it (48).
int MapPacketChannelNames(const SPacketField* table, TFidNameMap& out);
