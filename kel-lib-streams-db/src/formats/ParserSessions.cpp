// The session operations of the parser base: finding or creating sessions and laps, the session
// texts, the date and time, the track block and the named values of the current session.
#include <cstring>
#include <memory>
#include <new>

#include "kel-lib-streams-db/src/formats/ILmGpsTrace.h"
#include "kel-lib-streams-db/src/formats/Parser.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

// A session made here stays outside sessions_ until GetOrCreateLap files it, so walks over that
// map, such as GetTimeRange and ShiftTimes, do not meet it. currentSession_ merely points at it;
// ownership lies with unfiledSession_.
SLmSession* CParser::CurrentSessionForWrite()
{
    if (currentSession_ == nullptr)
    {
        unfiledSession_.reset(new (std::nothrow) SLmSession());
        currentSession_ = unfiledSession_.get();
    }
    return currentSession_;
}

// Reading does not create a session, unlike writing. The result is a reference, so a later setter
// call on the same session changes what the caller sees.
const std::string& CParser::CurrentText(std::string SLmSession::*field)
{
    return currentSession_ != nullptr ? currentSession_->*field : EmptySessionText();
}

// The member pointer selects the text, which lets all the plain text setters share this one path.
// If no session can be allocated, the text is dropped without a report.
void CParser::SetCurrentText(std::string SLmSession::*field, const std::string& text)
{
    if (SLmSession* session = CurrentSessionForWrite())
        session->*field = text;
}

namespace
{
// Stores a new lap under `key`, keeping a lap already there; null when none could be made.
SLmLap* PutLap(SLmSession& session, int32_t key)
{
    auto it = session.laps.find(key);
    if (it != session.laps.end() && it->second != nullptr)
        return it->second;
    SLmLap* lap = new (std::nothrow) SLmLap();
    if (lap == nullptr)
        return nullptr;
    // An entry holding null is filled in place, because emplace does nothing for a key that
    // already exists and the new lap would be lost.
    if (it != session.laps.end())
        it->second = lap;
    else
        session.laps.emplace(key, lap);
    return lap;
}
} // namespace

// Suppose SetVehicleName is called first and then GetOrCreateLap(3, 1): the session holding the
// vehicle name is filed as number 3. A following GetOrCreateLap(4, 1) makes a new session without
// that text, and the current session remains 3, so later setters still write there.
SLmLap* CParser::GetOrCreateLap(int32_t sessionNumber, int32_t lapKey)
{
    if (sessions_.empty() && unfiledSession_ != nullptr)
    {
        // The texts came before the first lap: the session they made takes this number.
        if (PutLap(*unfiledSession_, lapKey) == nullptr)
            return nullptr;
        unfiledSession_->number = sessionNumber;
        // release() passes ownership to the map without moving the object, so currentSession_,
        // which points to it, remains valid.
        sessions_.emplace(sessionNumber, unfiledSession_.release());
    }
    else
    {
        auto it = sessions_.find(sessionNumber);
        if (it == sessions_.end())
        {
            // The smart pointer holds the session until its first lap exists, so a failed lap
            // allocation frees it and leaves no empty session in the map.
            std::unique_ptr<SLmSession> session(new (std::nothrow) SLmSession());
            if (session == nullptr)
                return nullptr;
            session->number = sessionNumber;
            if (PutLap(*session, lapKey) == nullptr)
                return nullptr;
            // The raw pointer is copied in first and released afterwards; should emplace throw,
            // the smart pointer still frees the session.
            sessions_.emplace(sessionNumber, session.get());
            session.release(); // the map owns it now
        }
        else
        {
            if (it->second == nullptr)
            {
                it->second = new (std::nothrow) SLmSession();
                if (it->second == nullptr)
                {
                    // The null entry is removed on failure, so that the number does not stay in
                    // the map without a session.
                    sessions_.erase(it);
                    return nullptr;
                }
                it->second->number = sessionNumber;
            }
            if (PutLap(*it->second, lapKey) == nullptr)
                return nullptr;
        }
    }

    // Looking the session up afresh gives the three ways of making it one common ending.
    const auto found = sessions_.find(sessionNumber);
    if (found == sessions_.end() || found->second == nullptr)
        return nullptr;
    // Only filled when empty: asking for laps of other sessions later does not switch the current
    // one.
    if (currentSession_ == nullptr)
        currentSession_ = found->second;
    const auto lap = found->second->laps.find(lapKey);
    return lap == found->second->laps.end() ? nullptr : lap->second;
}

// These getters return the shared empty text while there is no current session, so callers need no
// null check.
const std::string& CParser::GetVehicleName() { return CurrentText(&SLmSession::vehicle); }
const std::string& CParser::GetTrackName() { return CurrentText(&SLmSession::track); }
const std::string& CParser::GetRacerName() { return CurrentText(&SLmSession::racer); }
const std::string& CParser::GetChampionshipName() { return CurrentText(&SLmSession::championship); }
const std::string& CParser::GetSessionTypeName() { return CurrentText(&SLmSession::sessionType); }
const std::string& CParser::GetNotes() { return CurrentText(&SLmSession::notes); }
const std::string& CParser::GetHwnfText() { return CurrentText(&SLmSession::hwnf); }
const std::string& CParser::GetRaceModeName() { return CurrentText(&SLmSession::raceMode); }
const std::string& CParser::GetVehicleType() { return CurrentText(&SLmSession::vehicleType); }
const std::string& CParser::GetPrfdText() { return CurrentText(&SLmSession::prfd); }
const std::string& CParser::GetTrackType() { return CurrentText(&SLmSession::trackType); }

// Any of these setters may run before the first lap; the first such call makes the session that
// the first lap then takes over.
void CParser::SetVehicleName(const std::string& text) { SetCurrentText(&SLmSession::vehicle, text); }
void CParser::SetTrackName(const std::string& text) { SetCurrentText(&SLmSession::track, text); }
void CParser::SetRacerName(const std::string& text) { SetCurrentText(&SLmSession::racer, text); }
void CParser::SetChampionshipName(const std::string& text) { SetCurrentText(&SLmSession::championship, text); }
void CParser::SetSessionTypeName(const std::string& text) { SetCurrentText(&SLmSession::sessionType, text); }
void CParser::SetNotes(const std::string& text) { SetCurrentText(&SLmSession::notes, text); }
void CParser::SetHwnfText(const std::string& text) { SetCurrentText(&SLmSession::hwnf, text); }
void CParser::SetRaceModeName(const std::string& text) { SetCurrentText(&SLmSession::raceMode, text); }
void CParser::SetVehicleType(const std::string& text) { SetCurrentText(&SLmSession::vehicleType, text); }
void CParser::SetPrfdText(const std::string& text) { SetCurrentText(&SLmSession::prfd, text); }
void CParser::SetTrackType(const std::string& text) { SetCurrentText(&SLmSession::trackType, text); }

// as_const selects the const overload, which holds the choice between session and parser record;
// without it this method would call itself. Casting the const away is allowed because neither
// record is a const object. Writing through the pointer changes just the record chosen, whereas
// SetDateTime updates both.
std::tm* CParser::GetDateTime() { return const_cast<std::tm*>(std::as_const(*this).GetDateTime()); }

void CParser::SetDateTime(const std::tm& record)
{
    // The parser's own copy is stored first, so the time is kept even when no session can be made.
    dateTime_ = record;
    if (SLmSession* session = CurrentSessionForWrite())
        session->dateTime = record;
}

void CParser::SetDateTimeFromGps()
{
    ILmGpsTrace* best = GetBestGpsTrace();
    if (best == nullptr)
        return;
    // A local record takes the conversion, so a trace that cannot supply a calendar time leaves
    // dateTime_ as it was. While a session is current, GetDateTime returns that session's record
    // and does not show the value set here.
    std::tm record = ZeroCalendarTime();
    if (best->GetCalendarTime(record))
        dateTime_ = record;
}

uint8_t* CParser::GetTrackRecord()
{
    return currentSession_ != nullptr ? currentSession_->trackRecord.data() : nullptr;
}

// The caller must supply the full kTrackRecordSize bytes, as all of them are copied. A null block
// changes nothing and creates no session.
void CParser::SetTrackRecord(const uint8_t* record)
{
    if (record == nullptr)
        return;
    SLmSession* session = CurrentSessionForWrite();
    if (session == nullptr)
        return;
    std::memcpy(session->trackRecord.data(), record, kTrackRecordSize);
    // The search is bounded because the text may lack a terminator, in which case the whole block
    // becomes the name. A block beginning with "Oval" and a zero byte gives length 4.
    const void* nul = std::memchr(record, 0, kTrackRecordSize);
    const size_t length = nul != nullptr ? static_cast<const uint8_t*>(nul) - record : kTrackRecordSize;
    session->track.assign(reinterpret_cast<const char*>(record), length);
    // The reference is kept in the parser, not in the session, so a later block replaces it
    // whichever session is current.
    trackReference_ = CopyStoredRecord<SLmTrackReference>(record + 36);
}

// Null means that no session exists yet, while an empty map means that one exists without values.
// The pointer leads to the live map of the session that is current at the time of the call.
std::map<std::string, float>* CParser::GetSessionValues()
{
    return currentSession_ != nullptr ? &currentSession_->namedValues : nullptr;
}

std::map<std::string, std::string>* CParser::GetSessionTexts()
{
    return currentSession_ != nullptr ? &currentSession_->namedTexts : nullptr;
}

std::map<std::string, int32_t>* CParser::GetSessionInts()
{
    return currentSession_ != nullptr ? &currentSession_->namedInts : nullptr;
}

// Setting a name again overwrites its value. Floats, texts and integers live in separate maps, so
// one name can be used in each without conflict.
void CParser::SetSessionValue(const std::string& name, float value)
{
    if (SLmSession* session = CurrentSessionForWrite())
        session->namedValues[name] = value;
}

void CParser::SetSessionValueWide(const std::wstring& name, float value)
{
    SetSessionValue(WStringToUtf8(name), value);
}

void CParser::SetSessionText(const std::string& name, const std::string& text)
{
    if (SLmSession* session = CurrentSessionForWrite())
        session->namedTexts[name] = text;
}

// Wide names are converted to UTF-8 before storing, so a name given in either form reaches the
// same entry.
void CParser::SetSessionText(const std::wstring& name, const std::string& text)
{
    SetSessionText(WStringToUtf8(name), text);
}

void CParser::SetSessionTextWide(const std::string& name, const std::wstring& text)
{
    SetSessionText(name, WStringToUtf8(text));
}

void CParser::SetSessionTextWide(const std::wstring& name, const std::wstring& text)
{
    SetSessionText(WStringToUtf8(name), WStringToUtf8(text));
}

// Follows the same path as the float and text setters: the session is created on demand, and the
// value is dropped if that fails.
void CParser::SetSessionInt(const std::string& name, int32_t value)
{
    if (SLmSession* session = CurrentSessionForWrite())
        session->namedInts[name] = value;
}

void CParser::SetSessionInt(const std::wstring& name, int32_t value) { SetSessionInt(WStringToUtf8(name), value); }
