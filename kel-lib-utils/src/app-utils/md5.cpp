/*
 * Computes MD5 digests, in one call through Md5Hex or the string constructor, or piecewise through
 * Update, Finalize and HexDigest in that order. Update counts the bits and cuts the input into
 * 64-byte blocks, which Transform mixes into the four words of state_; buffer_ keeps the bytes of
 * a block that is not yet full. Finalize pads the message and stores the digest, after which
 * Update does nothing until Init begins a new message.
 */
#include "kel-lib-utils/src/app-utils/md5.h"
#include "kel-lib-util-func/src/text/byte-order.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ostream>

namespace
{
// Little-endian words whatever the host's byte order.
void Md5Decode(uint32_t* out, const uint8_t* in, size_t words)
{
    for (size_t i = 0; i < words; ++i, in += 4)
        out[i] = ReadLE32(in);
}

void Md5Encode(uint8_t* out, const uint32_t* in, size_t words)
{
    // The lowest byte goes first: 0x67452301 is written as 01 23 45 67.
    for (size_t i = 0; i < words; ++i, out += 4)
    {
        out[0] = static_cast<uint8_t>(in[i]);
        out[1] = static_cast<uint8_t>(in[i] >> 8);
        out[2] = static_cast<uint8_t>(in[i] >> 16);
        out[3] = static_cast<uint8_t>(in[i] >> 24);
    }
}

// The four auxiliary functions in forms equal to RFC 1321's that need fewer operations: F and G
// as bit selections, G's two halves disjoint so that they add.
constexpr uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
constexpr uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) + (y & ~z); }
constexpr uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
constexpr uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Only a changes. Callers permute the roles of the four words from step to step instead of moving
// their values.
template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t)
{
    a = b + std::rotl(a + Fn(b, c, d) + x + t, s);
}
} // namespace

CMd5::CMd5() { Init(); }

CMd5::CMd5(const std::string& bytes)
{
    Init();
    // One Update takes under 4 GiB: a longer string is fed in pieces.
    constexpr size_t kPiece = size_t{1} << 31;
    // A 5 GiB string goes in as 2, 2 and 1 GiB. An empty one skips the loop, and Finalize still
    // gives the digest of the empty message.
    for (size_t done = 0; done < bytes.size(); done += kPiece)
        Update(bytes.data() + done, static_cast<uint32_t>(std::min(kPiece, bytes.size() - done)));
    Finalize();
}

void CMd5::Init()
{
    // Makes a finished object usable again. buffer_ needs no clearing, since a bit count of zero
    // marks it as empty.
    final_ = false;
    bitCount_ = {0, 0};
    // MD5's starting words; written lowest byte first they run 01 23 45 67 89 ab cd ef and then
    // back down from fe to 10.
    state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
}

void CMd5::Update(const char* bytes, uint32_t length) { Update(reinterpret_cast<const uint8_t*>(bytes), length); }

void CMd5::Update(const uint8_t* bytes, uint32_t length)
{
    if (final_ || length == 0)
        return;
    // Bytes waiting in buffer_, taken from the bit count: after 100 bytes, 800 >> 3 is 100, and
    // 100 & 63 gives 36.
    const uint32_t held = (bitCount_[0] >> 3) & 0x3F;
    // The shift drops the top three bits of length, which length >> 29 adds to the high word: 2^29
    // bytes add 0 here and 1 there.
    const uint32_t lowBits = length << 3;
    bitCount_[0] += lowBits;
    // An unsigned sum smaller than what was added has wrapped, so a carry is due.
    if (bitCount_[0] < lowBits)
        ++bitCount_[1];
    bitCount_[1] += length >> 29;

    uint32_t done = 0;
    const uint32_t room = 64 - held;
    // With 36 bytes held and 200 coming, 28 fill the buffer, two blocks are taken straight from
    // the input at 28 and 92, and the last 44 bytes wait in buffer_.
    if (length >= room)
    {
        std::memcpy(buffer_.data() + held, bytes, room);
        Transform(buffer_.data());
        // Comparing the difference avoids done + 64, which could wrap for a length near 2^32.
        for (done = room; length - done >= 64; done += 64)
            Transform(bytes + done);
        std::memcpy(buffer_.data(), bytes + done, length - done);
    }
    else
        std::memcpy(buffer_.data() + held, bytes, length);
}

void CMd5::Finalize()
{
    // A second call leaves the stored digest as it is.
    if (final_)
        return;
    uint8_t bits[8];
    // Saved before the padding, because Update counts the padding bytes as well.
    Md5Encode(bits, bitCount_.data(), 2);
    // 0x80, then zeros up to 56 modulo 64, then the 64-bit bit count.
    static constexpr uint8_t kPadding[64] = {0x80};
    const uint32_t held = (bitCount_[0] >> 3) & 0x3F;
    // Leaves room for exactly the 8 count bytes: 36 held take 20 and reach 56, while 60 held take
    // 60 and run into one more block. The amount lies between 1 and 64, so kPadding suffices.
    Update(kPadding, held < 56 ? 56 - held : 120 - held);
    // These bytes complete the last block, so this call runs Transform and state_ is ready to be
    // read.
    Update(bits, 8);
    Md5Encode(digest_.data(), state_.data(), 4);
    buffer_.fill(0);
    bitCount_ = {0, 0};
    // Set after the two Update calls, which would otherwise ignore their input.
    final_ = true;
}

std::string CMd5::HexDigest() const
{
    if (!final_)
        return std::string();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (uint8_t b : digest_)
    {
        // High half first, so 0xd4 becomes "d4" and 16 bytes give 32 characters.
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

void CMd5::Transform(const uint8_t* block)
{
    uint32_t x[16];
    Md5Decode(x, block, 16);
    // The rounds work on copies because the old state is added back at the end.
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

    // Round one takes the words in order. The updated word goes a, d, c, b and the four shifts
    // repeat with it, so each group of four steps ends where it began.
    Step<F>(a, b, c, d, x[0], 7, 0xd76aa478);
    Step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
    Step<F>(c, d, a, b, x[2], 17, 0x242070db);
    Step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
    Step<F>(a, b, c, d, x[4], 7, 0xf57c0faf);
    Step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
    Step<F>(c, d, a, b, x[6], 17, 0xa8304613);
    Step<F>(b, c, d, a, x[7], 22, 0xfd469501);
    Step<F>(a, b, c, d, x[8], 7, 0x698098d8);
    Step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
    Step<F>(c, d, a, b, x[10], 17, 0xffff5bb1);
    Step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
    Step<F>(a, b, c, d, x[12], 7, 0x6b901122);
    Step<F>(d, a, b, c, x[13], 12, 0xfd987193);
    Step<F>(c, d, a, b, x[14], 17, 0xa679438e);
    Step<F>(b, c, d, a, x[15], 22, 0x49b40821);

    // Round two starts at word 1 and goes on by 5 modulo 16: 1, 6, 11, 0.
    Step<G>(a, b, c, d, x[1], 5, 0xf61e2562);
    Step<G>(d, a, b, c, x[6], 9, 0xc040b340);
    Step<G>(c, d, a, b, x[11], 14, 0x265e5a51);
    Step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    Step<G>(a, b, c, d, x[5], 5, 0xd62f105d);
    Step<G>(d, a, b, c, x[10], 9, 0x02441453);
    Step<G>(c, d, a, b, x[15], 14, 0xd8a1e681);
    Step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    Step<G>(a, b, c, d, x[9], 5, 0x21e1cde6);
    Step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
    Step<G>(c, d, a, b, x[3], 14, 0xf4d50d87);
    Step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
    Step<G>(a, b, c, d, x[13], 5, 0xa9e3e905);
    Step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
    Step<G>(c, d, a, b, x[7], 14, 0x676f02d9);
    Step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // Round three starts at word 5 and goes on by 3 modulo 16: 5, 8, 11, 14, 1.
    Step<H>(a, b, c, d, x[5], 4, 0xfffa3942);
    Step<H>(d, a, b, c, x[8], 11, 0x8771f681);
    Step<H>(c, d, a, b, x[11], 16, 0x6d9d6122);
    Step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
    Step<H>(a, b, c, d, x[1], 4, 0xa4beea44);
    Step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
    Step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60);
    Step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
    Step<H>(a, b, c, d, x[13], 4, 0x289b7ec6);
    Step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
    Step<H>(c, d, a, b, x[3], 16, 0xd4ef3085);
    Step<H>(b, c, d, a, x[6], 23, 0x04881d05);
    Step<H>(a, b, c, d, x[9], 4, 0xd9d4d039);
    Step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
    Step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8);
    Step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

    // Round four starts at word 0 and goes on by 7 modulo 16: 0, 7, 14, 5.
    Step<I>(a, b, c, d, x[0], 6, 0xf4292244);
    Step<I>(d, a, b, c, x[7], 10, 0x432aff97);
    Step<I>(c, d, a, b, x[14], 15, 0xab9423a7);
    Step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
    Step<I>(a, b, c, d, x[12], 6, 0x655b59c3);
    Step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
    Step<I>(c, d, a, b, x[10], 15, 0xffeff47d);
    Step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
    Step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f);
    Step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    Step<I>(c, d, a, b, x[6], 15, 0xa3014314);
    Step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
    Step<I>(a, b, c, d, x[4], 6, 0xf7537e82);
    Step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
    Step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    Step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

    // Adding to the old state chains this block to those before it; the rounds alone could be run
    // backwards.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

// An object that is not finalized prints as empty text, as HexDigest gives it.
std::ostream& operator<<(std::ostream& out, const CMd5& md5) { return out << md5.HexDigest(); }

// The string constructor has already finalized, so the digest can be read at once.
std::string Md5Hex(std::string bytes) { return CMd5(bytes).HexDigest(); }
