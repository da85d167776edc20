#pragma once
// The order and grouping in which a list of channels is shown. For each channel a sort key of
// three texts is made (device group, type group, item) by the strategy of the sort mode:
// configuration order, alphabetical, by device and channel type, or the user's own order. Sorting
// the keys with LessChannelSortKey gives the display order; the group texts, less their sort
// prefixes, give the headings. Also the sort menu, the sort button's look and the custom order.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct SChannelSortKey
{
    std::wstring deviceGroup;
    std::wstring typeGroup;
    std::wstring item;
};

struct SChannelSortInfo
{
    uint32_t group = 0;    // the caller's group number, for the configuration order only
    uint32_t cfgIndex = 0; // index in the configuration
    std::wstring name;
    uint32_t deviceCode = 0;
    uint32_t serialNumber = 0;
    int32_t sourceKind = 0;
    uint32_t fid = 0; // measure code: bits 0-6 quantity, 7-14 measured object, 15-19 position
};

class ISortChannels
{
public:
    virtual ~ISortChannels() = default;
    // Below 1 gives 1; above 3 gives 3, or above 4 gives 4 when custom sort is allowed.
    virtual int32_t ValidateSortMode(int32_t mode) const = 0;
    // Adds the menu's entries; an id already present keeps its text.
    virtual void GetSortMenuItems(std::map<int32_t, std::wstring>& items) const = 0;
    // False when the mode is the stored one; otherwise stores it and selects its strategy.
    virtual bool SetSortMode(int32_t mode) = 0;
    virtual int32_t GetSortMode() const = 0;
    // Moves the names to the front of the custom order, in the given order.
    virtual void PromoteInCustomOrder(const std::vector<std::wstring>& names) = 0;
    // The custom order's names that are present, then the other present names; the whole custom
    // order when `present` is empty.
    virtual std::vector<std::wstring>& GetCustomOrder(std::vector<std::wstring>& out,
                                                      const std::set<std::wstring>& present) const = 0;
    virtual SChannelSortKey& PopulateGroup(SChannelSortKey& key, const SChannelSortInfo& channel) const = 0;

    static ISortChannels* createMe(int32_t mode, bool customSortAllowed);
};

class CSortChannels : public ISortChannels
{
public:
    class IPopulateGroup
    {
    public:
        virtual ~IPopulateGroup() = default;
        virtual void PopulateGroup(SChannelSortKey& key, const SChannelSortInfo& channel) const = 0;
    };
    class CPopulateGroupSortOnCfg : public IPopulateGroup
    {
    public:
        void PopulateGroup(SChannelSortKey& key, const SChannelSortInfo& channel) const override;
    };
    class CPopulateGroupSortAlphab : public IPopulateGroup
    {
    public:
        void PopulateGroup(SChannelSortKey& key, const SChannelSortInfo& channel) const override;
    };
    class CPopulateGroupSortSmart : public IPopulateGroup
    {
    public:
        void PopulateGroup(SChannelSortKey& key, const SChannelSortInfo& channel) const override;
    };
    class CPopulateGroupSortCustomly : public IPopulateGroup
    {
    public:
        void PopulateGroup(SChannelSortKey& key, const SChannelSortInfo& channel) const override;
        std::vector<std::wstring> order;
    };

    CSortChannels(int32_t mode, bool customSortAllowed);
    CSortChannels(const CSortChannels&) = delete;
    CSortChannels& operator=(const CSortChannels&) = delete;

    int32_t ValidateSortMode(int32_t mode) const override;
    void GetSortMenuItems(std::map<int32_t, std::wstring>& items) const override;
    bool SetSortMode(int32_t mode) override;
    int32_t GetSortMode() const override { return mode_; }
    void PromoteInCustomOrder(const std::vector<std::wstring>& names) override;
    std::vector<std::wstring>& GetCustomOrder(std::vector<std::wstring>& out,
                                              const std::set<std::wstring>& present) const override;
    SChannelSortKey& PopulateGroup(SChannelSortKey& key, const SChannelSortInfo& channel) const override;

private:
    void SelectStrategy();

    int32_t mode_;
    bool customSortAllowed_;
    CPopulateGroupSortOnCfg onCfg_;
    CPopulateGroupSortAlphab alphab_;
    CPopulateGroupSortSmart smart_;
    CPopulateGroupSortCustomly customly_;
    const IPopulateGroup* strategy_ = &smart_;
};

// Below 1 gives 1, above 4 gives 4, whatever the custom sort permission.
int32_t ClampSortMode(int32_t mode);
// Device groups, then type groups, then items, with ASCII letters compared without case.
bool LessChannelSortKey(const SChannelSortKey& a, const SChannelSortKey& b);
// The type group less its number and blank (3 characters); a shorter text whole.
std::wstring GetTypeGroupHeading(const std::wstring& typeGroup);
// The device group less its sort prefix (10 characters); a shorter text whole.
std::wstring GetDeviceGroupHeading(const std::wstring& deviceGroup);
// The sort button of modes 1 to 4: icon, alternate icon (under the application's folder tree) and
// tool-tip; three empty texts for any other mode.
void GetSortModeButtonLook(int32_t mode, std::wstring& icon, std::wstring& alternateIcon, std::wstring& toolTip);
// The caption of modes 1 to 4, empty for any other; the second text is always empty.
void GetSortModeCaption(int32_t mode, std::wstring& caption, std::wstring& second);
