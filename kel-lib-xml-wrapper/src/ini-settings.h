#pragma once
// Settings in the manner of an INI file (sections of keys with text values), stored as an XML
// document with the root "FILE_INI": one "e" element per section (attributes "c" name, "i" id),
// one "p" element per key. A section is named by its name and its id; several sections may share
// a name under different ids. Changes stay in memory until Save (or an Open of another path).
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class IElem;
class IXMLWrapper;

class IGestoreIni
{
public:
    static IGestoreIni* createMe();

    // Discards unsaved changes.
    virtual ~IGestoreIni() = default;
    virtual bool Save() = 0;
    // Saves the document of another path first. A file that cannot be read as settings is moved
    // aside (to path + ".bad", ".bad1", ...) and an empty document started; when it cannot be
    // moved, nothing is opened and the result is false.
    virtual bool Open(const std::wstring& path) = 0;
    virtual void SetSection(const std::wstring& name, const std::wstring& id) = 0;
    virtual void ListSectionIds(const std::wstring& name, std::vector<std::wstring>& ids) = 0;
    virtual void ListSectionNames(std::vector<std::wstring>& names) = 0;

    // Setters write into the current section (made when missing); nothing without a section name.
    virtual void SetBool(const std::wstring& key, bool value) = 0;
    virtual void SetUInt(const std::wstring& key, uint32_t value) = 0;
    virtual void SetDouble(const std::wstring& key, double value) = 0;
    virtual void SetFloat(const std::wstring& key, float value) = 0;
    virtual void SetInt(const std::wstring& key, int32_t value) = 0;
    virtual void SetShort(const std::wstring& key, int16_t value) = 0;
    virtual void SetDoublePrec(const std::wstring& key, const double& value, int32_t precision, bool fixed) = 0;
    virtual void SetString(const std::wstring& key, const std::wstring& value) = 0;

    // Getters: false (out value untouched) without a section name, section or key.
    virtual bool GetBool(const std::wstring& key, bool& value) = 0;
    virtual bool GetInt(const std::wstring& key, int32_t& value) = 0;
    virtual bool GetDouble(const std::wstring& key, double& value) = 0;
    virtual bool GetFloat(const std::wstring& key, float& value) = 0;
    virtual bool GetUInt(const std::wstring& key, uint32_t& value) = 0;
    virtual bool GetShort(const std::wstring& key, int16_t& value) = 0;
    virtual bool GetString(const std::wstring& key, std::wstring& value) = 0;

    // A text stored among pseudo-random numbers with a check sum. This only keeps the text from
    // being read at a glance; it protects nothing.
    virtual void SetHiddenString(const std::wstring& key, const std::wstring& text) = 0;
    // Appends the decoded text; true when the check sum agrees.
    virtual bool GetHiddenString(const std::wstring& key, std::wstring& text) = 0;

    // A set stored as its texts joined by ",". The set of one empty text is stored as ",".
    virtual void SetList(const std::wstring& key, const std::set<std::wstring>& values) = 0;
    virtual bool GetList(const std::wstring& key, std::set<std::wstring>& values) = 0;
};

class CGestoreIni final : public IGestoreIni
{
public:
    CGestoreIni();
    ~CGestoreIni() override;
    CGestoreIni(const CGestoreIni&) = delete;
    CGestoreIni& operator=(const CGestoreIni&) = delete;

    bool Save() override;
    bool Open(const std::wstring& path) override;
    void SetSection(const std::wstring& name, const std::wstring& id) override;
    void ListSectionIds(const std::wstring& name, std::vector<std::wstring>& ids) override;
    void ListSectionNames(std::vector<std::wstring>& names) override;
    void SetBool(const std::wstring& key, bool value) override;
    void SetUInt(const std::wstring& key, uint32_t value) override;
    void SetDouble(const std::wstring& key, double value) override;
    void SetFloat(const std::wstring& key, float value) override;
    void SetInt(const std::wstring& key, int32_t value) override;
    void SetShort(const std::wstring& key, int16_t value) override;
    void SetDoublePrec(const std::wstring& key, const double& value, int32_t precision, bool fixed) override;
    void SetString(const std::wstring& key, const std::wstring& value) override;
    bool GetBool(const std::wstring& key, bool& value) override;
    bool GetInt(const std::wstring& key, int32_t& value) override;
    bool GetDouble(const std::wstring& key, double& value) override;
    bool GetFloat(const std::wstring& key, float& value) override;
    bool GetUInt(const std::wstring& key, uint32_t& value) override;
    bool GetShort(const std::wstring& key, int16_t& value) override;
    bool GetString(const std::wstring& key, std::wstring& value) override;
    void SetHiddenString(const std::wstring& key, const std::wstring& text) override;
    bool GetHiddenString(const std::wstring& key, std::wstring& text) override;
    void SetList(const std::wstring& key, const std::set<std::wstring>& values) override;
    bool GetList(const std::wstring& key, std::set<std::wstring>& values) override;

    // Makes the current section (name and id) the current element; false (the root current)
    // when there is none.
    bool FindSection();

private:
    // The current section, made when it is missing; null without a section name or document.
    IElem* SectionForWrite();
    // The key's text in the current section, or null.
    const std::wstring* FindValue(const std::wstring& key);

    std::wstring path_;
    std::wstring sectionName_;
    std::wstring sectionId_ = L"0";
    IElem* current_ = nullptr;
    std::unique_ptr<IXMLWrapper> document_;
};
