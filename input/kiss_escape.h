// The one rule by which this program undoes KISS escapes, for every input
// that holds KISS framing: KISS files, live streams and the KISS-framed
// blocks of a text dump. The same escaped frame must give the same bytes
// whatever it came in. The escaping that the rule undoes and the framing
// around it are here too, for what writes KISS (the live capture file, the
// pass generator and the tests' frame builders).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orvek {

inline constexpr unsigned char kKissFend = 0xC0;
inline constexpr unsigned char kKissFesc = 0xDB;
inline constexpr unsigned char kKissTfend = 0xDC;
inline constexpr unsigned char kKissTfesc = 0xDD;

// The command bytes written: a data frame on port 0, and the ground-station
// decoder's receive time (eight bytes, milliseconds since 1970, the most
// significant first).
inline constexpr unsigned char kKissDataCommand = 0x00;
inline constexpr unsigned char kKissTimeCommand = 0x09;
inline constexpr int kKissTimeBytes = 8;

// The symbols of the escape rule in the unit a reader works in: bytes, or
// the digit pairs of a text dump.
template <class Unit>
struct KissSymbols {
    Unit fend, fesc, tfend, tfesc;
};

inline constexpr KissSymbols<unsigned char> kKissBytes{kKissFend, kKissFesc, kKissTfend, kKissTfesc};

namespace detail {
// Most frames hold no escape: for bytes the search is memchr's.
inline const unsigned char* findUnit(const unsigned char* p, const unsigned char* end, unsigned char u) {
    const void* hit = std::memchr(p, u, static_cast<std::size_t>(end - p));
    return hit ? static_cast<const unsigned char*>(hit) : end;
}
template <class Unit>
const Unit* findUnit(const Unit* p, const Unit* end, Unit u) {
    return std::find(p, end, u);
}
}  // namespace detail

// Copies n escaped units to out, undoing the escapes in one pass from the
// start: FESC TFESC gives FESC, FESC TFEND gives FEND, and a FESC before any
// other unit (or at the end) stays as it is. One pass, so that the escaped
// data bytes DB DC (DB DD DC) stay DB DC. Returns the number of units
// written, at most n; out may not overlap in. The runs between escapes are
// copied whole: most frames hold one or two escapes.
template <class Unit>
std::size_t unescapeKiss(const Unit* in, std::size_t n, Unit* out, const KissSymbols<Unit>& s) {
    const Unit* const end = in + n;
    Unit* o = out;
    for (;;) {
        const Unit* fesc = detail::findUnit(in, end, s.fesc);
        o = std::copy(in, fesc, o);
        if (fesc == end) return static_cast<std::size_t>(o - out);
        in = fesc + 1;
        if (in < end && (*in == s.tfesc || *in == s.tfend)) {
            *o++ = *in == s.tfesc ? s.fesc : s.fend;
            ++in;
        } else {
            *o++ = s.fesc;
        }
    }
}

// Appends bytes to out with FEND written as FESC TFEND and FESC as FESC TFESC.
inline void appendKissEscaped(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == kKissFend || b == kKissFesc) {
            out += static_cast<char>(kKissFesc);
            out += static_cast<char>(b == kKissFend ? kKissTfend : kKissTfesc);
        } else {
            out += c;
        }
    }
}

// FEND, the command byte, the bytes escaped, FEND.
inline void appendKissFrame(std::string& out, unsigned char command, std::string_view bytes) {
    out += static_cast<char>(kKissFend);
    out += static_cast<char>(command);
    appendKissEscaped(out, bytes);
    out += static_cast<char>(kKissFend);
}

// The bytes a receive-time frame carries for ms.
inline std::string kissTimeBytes(std::uint64_t ms) {
    std::string bytes;
    for (int shift = 8 * (kKissTimeBytes - 1); shift >= 0; shift -= 8) bytes += static_cast<char>(static_cast<unsigned char>(ms >> shift));
    return bytes;
}

inline void appendKissTimeFrame(std::string& out, std::uint64_t ms) { appendKissFrame(out, kKissTimeCommand, kissTimeBytes(ms)); }

// FEND, a frame as it came between two FENDs (its command byte first, its
// escapes kept), FEND: a received frame written on unchanged.
inline void appendKissFramed(std::string& out, std::string_view escaped) {
    out += static_cast<char>(kKissFend);
    out += escaped;
    out += static_cast<char>(kKissFend);
}

// Whether the n bytes start with FEND and the data command: a frame still in
// its KISS framing.
inline bool startsKissDataFrame(const std::uint8_t* bytes, std::size_t n) {
    return n >= 2 && bytes[0] == kKissFend && bytes[1] == kKissDataCommand;
}

}  // namespace orvek
