#pragma once
// The MD5 message digest of RFC 1321, handed out as 32 lower-case hexadecimal digits. An identity
// tag for contents, not a security measure: MD5 collisions are easy to make, so no check of
// authenticity may rest on it.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

class CMd5
{
public:
    CMd5();
    // The digest of the whole string, final at once.
    explicit CMd5(const std::string& bytes);

    void Init();
    // Adds bytes to the message; once final, nothing changes any more.
    void Update(const uint8_t* bytes, uint32_t length);
    void Update(const char* bytes, uint32_t length);
    // Pads the message, stores the digest and clears the working state; a second call does nothing.
    void Finalize();
    // Empty until final.
    std::string HexDigest() const;

private:
    void Transform(const uint8_t* block);

    bool final_ = false;
    std::array<uint8_t, 64> buffer_{};
    std::array<uint32_t, 2> bitCount_{}; // low word first
    std::array<uint32_t, 4> state_{};
    std::array<uint8_t, 16> digest_{};
};

std::ostream& operator<<(std::ostream& out, const CMd5& md5);

std::string Md5Hex(std::string bytes);
