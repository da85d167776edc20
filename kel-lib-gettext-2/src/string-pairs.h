#pragma once
// A numbered key/value text record, and the sorts of key/value text lists by key or by value.
#include <cstdint>
#include <list>
#include <string>
#include <utility>

class CUValCoppiaStringhe
{
public:
    CUValCoppiaStringhe() = default;
    CUValCoppiaStringhe(int32_t number, const std::wstring& key, const std::wstring& value)
        : number_(number), key_(key), value_(value)
    {
    }
    virtual ~CUValCoppiaStringhe() = default;
    CUValCoppiaStringhe(const CUValCoppiaStringhe&) = default;
    CUValCoppiaStringhe& operator=(const CUValCoppiaStringhe&) = default;

    virtual void Set(int32_t number, const std::wstring& key, const std::wstring& value)
    {
        number_ = number;
        key_ = key;
        value_ = value;
    }
    virtual void SetNumber(int32_t number) { number_ = number; }
    virtual void SetKey(const std::wstring& key) { key_ = key; }
    virtual void SetValue(const std::wstring& value) { value_ = value; }
    virtual int32_t GetNumber() const { return number_; }
    virtual const std::wstring& GetKey() const { return key_; }
    virtual const std::wstring& GetValue() const { return value_; }

private:
    int32_t number_ = 0;
    std::wstring key_;
    std::wstring value_;
};

using StringPairList = std::list<std::pair<std::wstring, std::wstring>>;

// Texts compared up to their first NUL, by code unit (unsigned); a text that ends first is
// smaller. The case-blind form folds the ASCII letters A to Z only. Negative, 0 or positive.
int ComparePairTextOrdinal(const std::wstring& a, const std::wstring& b);
int ComparePairTextNoCase(const std::wstring& a, const std::wstring& b);

// Stable merge sorts of the nodes (equal elements keep their order). By key, ties broken by the
// value under the same case rule; by value, ties broken by the key, always ordinally. Descending
// reverses both criteria.
void SortPairsByKey(StringPairList& pairs, bool ascending, bool caseSensitive);
void SortPairsByValue(StringPairList& pairs, bool ascending, bool caseSensitive);

// Value descending (by the case rule), ties by key descending, ordinal: true when a goes first.
bool PairGoesFirstByValueDescending(const std::pair<std::wstring, std::wstring>& a,
                                    const std::pair<std::wstring, std::wstring>& b, bool caseSensitive);
