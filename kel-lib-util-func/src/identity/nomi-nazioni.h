#pragma once
// The process-wide reference of nations: 159 nations in seven continents with their ISO 3166-1
// alpha-2 codes and English names, the regions of five nations, and the continent of every nation
// by name. Built once, read-only afterwards; every comparison is exact, with case, and every map
// orders by code unit. Returned references live as long as the instance.
#include "platform/locales.h"

#include <list>
#include <map>
#include <string>
#include <vector>

class IKel_Nazione
{
public:
    virtual ~IKel_Nazione() = default;
    virtual const std::wstring& GetNome() const = 0;
    // "State" or "Province"; empty when the nation has no regions.
    virtual const std::wstring& GetTipoRegione() const = 0;
};

struct SNazioneEmi : IKel_Nazione
{
    explicit SNazioneEmi(std::wstring nome) : name(std::move(nome)) {}
    const std::wstring& GetNome() const override { return name; }
    const std::wstring& GetTipoRegione() const override { return regionKind; }

    std::wstring name;
    std::map<std::wstring, std::wstring> regions; // region code -> region name
    std::wstring regionKind;
};

struct SContinenteEmi
{
    virtual ~SContinenteEmi() = default;
    std::map<std::wstring, SNazioneEmi> nations; // nation code -> nation
};

// Continent name -> (nation code -> nation name).
using TMappaNazioni = std::map<std::wstring, std::map<std::wstring, std::wstring>>;

class INomiNazioni
{
public:
    virtual ~INomiNazioni() = default;
    // Once per process: true when the tables and the system's locales differ, with an Italian
    // title and report; false (outputs untouched) on later calls, when they agree, or when the
    // system gives no list.
    virtual bool VerificaElencoNazioni(std::wstring& title, std::wstring& report) = 0;
    virtual const std::wstring& GetNomeNazioneFromCodice(const std::wstring& code) const = 0;
    virtual bool GetNomeNazione(const std::wstring& code, std::wstring& name) const = 0;
    // The placeholder "Unknown" nation when the code is in no table.
    virtual const IKel_Nazione& GetNazione(const std::wstring& code) const = 0;
    // "Unknown" when no nation has the name; an empty name is logged.
    virtual const std::wstring& GetCodiceNazioneFromNome(const std::wstring& name) const = 0;
    // A nation without regions answers an empty region code with true and an empty name.
    virtual bool GetNomeRegione(const std::wstring& code, const std::wstring& regionCode,
                                std::wstring& regionName) const = 0;
    virtual const std::wstring& GetNomeRegioneFromCodice(const std::wstring& code,
                                                         const std::wstring& regionCode) const = 0;
    virtual uint64_t GetNumeroRegioni(const std::wstring& code) const = 0;
    virtual const std::wstring& GetTipoRegione(const std::wstring& code) const = 0;
    // Append in region-code order; false (list untouched) when the nation is absent.
    virtual bool GetNomiRegioni(const std::wstring& code, std::list<std::wstring>& names) const = 0;
    virtual bool GetCodiciRegioni(const std::wstring& code, std::list<std::wstring>& codes) const = 0;
    virtual bool GetCodiceRegioneFromNome(const std::wstring& code, const std::wstring& regionName,
                                          std::wstring& regionCode) const = 0;
    // As GetMappaNazioni; the continent position points at the continent holding the code (the map's
    // end when none, and then the nation position is not written).
    virtual void GetMappaNazioniConSelezione(TMappaNazioni& map, const std::wstring& code,
                                             TMappaNazioni::iterator& continent,
                                             std::map<std::wstring, std::wstring>::iterator& nation) const = 0;
    // Replaces the map's content.
    virtual void GetMappaNazioni(TMappaNazioni& map) const = 0;
    // By the nation's English name; "Unknown" when absent, an empty name is logged.
    virtual const std::wstring& GetNomeContinenteFromNazione(const std::wstring& name) const = 0;
};

class CNomiNazioni : public INomiNazioni
{
public:
    CNomiNazioni();

    bool VerificaElencoNazioni(std::wstring& title, std::wstring& report) override;
    const std::wstring& GetNomeNazioneFromCodice(const std::wstring& code) const override;
    bool GetNomeNazione(const std::wstring& code, std::wstring& name) const override;
    const IKel_Nazione& GetNazione(const std::wstring& code) const override;
    const std::wstring& GetCodiceNazioneFromNome(const std::wstring& name) const override;
    bool GetNomeRegione(const std::wstring& code, const std::wstring& regionCode,
                        std::wstring& regionName) const override;
    const std::wstring& GetNomeRegioneFromCodice(const std::wstring& code,
                                                 const std::wstring& regionCode) const override;
    uint64_t GetNumeroRegioni(const std::wstring& code) const override;
    const std::wstring& GetTipoRegione(const std::wstring& code) const override;
    bool GetNomiRegioni(const std::wstring& code, std::list<std::wstring>& names) const override;
    bool GetCodiciRegioni(const std::wstring& code, std::list<std::wstring>& codes) const override;
    bool GetCodiceRegioneFromNome(const std::wstring& code, const std::wstring& regionName,
                                  std::wstring& regionCode) const override;
    void GetMappaNazioniConSelezione(TMappaNazioni& map, const std::wstring& code, TMappaNazioni::iterator& continent,
                                     std::map<std::wstring, std::wstring>::iterator& nation) const override;
    void GetMappaNazioni(TMappaNazioni& map) const override;
    const std::wstring& GetNomeContinenteFromNazione(const std::wstring& name) const override;

    virtual void CaricaTabelle();

    // The comparison itself, without the once-per-process flag: `locales` is the system's list, or
    // null when the system gives none.
    bool CompareWithLocales(const std::vector<platform::SystemLocale>* locales, std::wstring& title,
                            std::wstring& report) const;

private:
    const SNazioneEmi* FindNation(const std::wstring& code) const;

    std::map<std::wstring, SContinenteEmi> continents_;
    std::map<std::wstring, std::wstring> continentOfNation_;
    SNazioneEmi placeholder_;
};

INomiNazioni* GetNomiNazioni();
// "US", "CA", "GB", "AU" and "BR", exactly; the tables are not consulted.
bool HasRegionTable(const std::wstring& code);
