// orvek-make-pass: writes a synthetic ORVEK pass, the same frames twice: as a
// KISS file with a receive-time frame before every data frame (command byte
// 9, eight bytes big-endian milliseconds since 1970 UTC, as gr-satellites
// writes them) and as a gr-satellites text dump with a date-and-time line
// before every dump.
//
// The values come from a small model of the satellite over the pass:
// temperatures drift, the orbit is circular, the attitude turns slowly at
// orbit rate, currents and voltages wander around their levels with noise,
// counters count up and status words stay put. Every value is encoded
// through the frame layouts of the catalogue (the inverse of the field
// readers and scales), so the decoder reads back what the model said, up to
// the resolution of each field. The output depends only on the options: the
// noise comes from a fixed-seed generator of our own.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue.h"
#include "core/store.h"
#include "export/export_file.h"
#include "input/kiss_escape.h"
#include "input/kiss_reader.h"
#include "input/utc_time.h"
#include "telemetry_frame.h"
#include "text_dump.h"

namespace {

using orvek::FieldEncoding;
using orvek::FieldSpec;
using orvek::Scale;

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- options

struct Options {
    int framesPerType = 300;
    double durationSeconds = 660.0;  // 11 minutes from first to last frame
    std::string start = "2026-11-28 14:05:00";
    std::uint64_t seed = 20261128;
    std::string kissPath;
    std::string textPath;
};

constexpr const char* kUsage =
    "usage: orvek-make-pass [--frames N] [--duration SECONDS] [--start \"YYYY-MM-DD HH:MM:SS\"]\n"
    "                       [--seed N] [--kiss FILE] [--text FILE]\n"
    "\n"
    "Writes one synthetic ORVEK pass: N frames of each of the five types (default 300),\n"
    "spread over SECONDS (default 660) from the start time (UTC, default\n"
    "2026-11-28 14:05:00), as a KISS file with receive-time frames (--kiss) and/or\n"
    "as a gr-satellites text dump with date-and-time lines (--text). The same options\n"
    "always give the same bytes.\n";

// ---------------------------------------------------------------- noise

// splitmix64: small, fast, and the same on every platform and library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Standard normal (Box-Muller).
    double gauss() {
        const double u1 = 1.0 - uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }

private:
    std::uint64_t state_;
};

// ---------------------------------------------------------------- time

// The start time as milliseconds since 1970, or why the text is none: the
// syntax is this tool's (one or two digits a field, 1970 on, no leap
// second), the reading the program's own (parseUtcTime), so a day past its
// month's end is refused, not carried into the next month.
std::optional<std::uint64_t> parseStart(const std::string& text, std::string& why) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0;
    why = "--start takes \"YYYY-MM-DD HH:MM:SS\" (UTC)";
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s) != 7) return std::nullopt;
    if ((sep != ' ' && sep != 'T') || y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59)
        return std::nullopt;
    char full[80];
    std::snprintf(full, sizeof full, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    const std::optional<orvek::UtcTime> start = orvek::parseUtcTime(full);
    if (!start) {
        char said[64];
        std::snprintf(said, sizeof said, "--start: %04d-%02d-%02d is not a date", y, mo, d);
        why = said;
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(start->seconds) * 1000u;
}

std::string formatUtc(std::uint64_t ms) { return orvek::formatReceiveTime(ms); }

// ---------------------------------------------------------------- the model

// Equipment and payload status word; the GPS receiver is switched on part way
// through the pass (bit 22), and its current shows up on the power bus.
constexpr std::uint32_t kEquipmentStatus = 0x003F07E7u;
constexpr std::uint32_t kGpsBit = 0x00400000u;
constexpr double kGpsOnFraction = 0.6;

struct Vec3 {
    double x, y, z;
};

struct Quat {
    double x, y, z, w;  // vector part first, scalar last, as the frame carries it
};

Quat multiply(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

class PassModel {
public:
    PassModel(double duration, Rng& rng) : duration_(duration), rng_(rng) {
        // A phase per slot, so that neighbouring parameters do not move in step.
        for (double& p : phase_) p = 2.0 * kPi * rng_.uniform();
    }

    // The physical value of a slot at t seconds after the first frame, in the
    // slot's unit (after scaling).
    double value(orvek::SlotIndex slot, double t) {
        const double min = t / 60.0;
        switch (slot) {
            // ---- OBDH (type 3)
            case 0: case 39: return 2;             // OBD_MODE: nominal
            case 1: return 1;                      // OBD_OLD_MODE
            case 2: case 40: return activeTask();  // OBD_ACTIVE_TASK
            case 3: case 41: case 142: case 213: return equipmentStatus(t);
            case 4: return 0x00FFFFFFu;            // OBD_EQUIPMENT_HEALTH: everything healthy
            case 6: return 0x0303;                 // OBD_CAN_STATUS
            case 7: return 2;                      // OBD_PLCAN_M_ERROR: old errors, latched
            case 12: return 0x1F;                  // OBD_HK_STATUS
            case 13: return 1843270 + std::floor(t);  // OBD_POWER_TIME
            case 14: return 86412 + std::floor(t);    // OBD_MODE_TRANSITION
            case 15: case 44: return 3;            // watchdog resets
            // OBDH board temperatures: one byte in tenths of a degree, so they
            // stay within -12.8 to 12.7 C.
            case 16: return temperature(slot, t, 8.1, 0.12, 0.15);
            case 17: return temperature(slot, t, 6.0, 0.05, 0.1);
            case 18: return temperature(slot, t, 9.2, 0.15, 0.15);
            case 19: return temperature(slot, t, 10.1, 0.10, 0.2);
            case 20: return temperature(slot, t, 9.6, 0.11, 0.2);
            case 21: return temperature(slot, t, 3.9, 0.02, 0.1);
            case 22: return temperature(slot, t, 6.3, 0.05, 0.1);
            case 23: return temperature(slot, t, 7.4, 0.08, 0.15);
            case 24: return temperature(slot, t, 6.9, 0.03, 0.15);
            case 25: return temperature(slot, t, 5.1, -0.04, 0.1);
            case 26: return temperature(slot, t, 5.5, -0.03, 0.1);
            case 27: case 45: case 197: return 17 + std::floor(t / 97.0);   // RS422 main error counter
            case 28: case 46: case 198: return 4;                          // RS422 redundant error counter
            case 30: case 50: case 203: return 0x0101;                      // OBD_RS422_STATUS
            case 32: case 52: case 205: return 0x0011;                      // OBD_RS485_STATUS
            case 34: case 54: return 0x00C5;                                // OBD_STATUS
            case 47: case 199: return 112 + std::floor((t + 40.0) / 211.0); // OBD_ERROR_COUNT

            // ---- General (type 1): what is not shared above
            case 55: case 145: return 4;  // ACS_STATE: fine pointing
            case 56: case 152: return rate(0, t);
            case 57: case 153: return rate(1, t);
            case 58: case 154: return rate(2, t);
            case 59: case 101: return batteryCurrent(0, t);
            case 60: case 102: return batteryCurrent(1, t);
            case 61: case 103: return batteryCurrent(2, t);
            case 62: case 104: return batteryCurrent(3, t);
            case 63: case 105: return batteryCurrent(4, t);
            case 64: case 106: return batteryCurrent(5, t);
            case 65: case 113: case 211: return busVoltage(t);
            case 68: case 215: return 1;     // main transmitter on
            case 78: return 0x21;            // MWM_STATUS

            // ---- Power (type 2)
            case 86: case 87: return solarString(slot, 0, t);
            case 88: case 89: return solarString(slot, 1, t);
            case 90: case 91: return solarString(slot, 2, t);
            case 92: case 93: case 94: case 95: case 96: case 97:
                return std::max(0.0, 118 + 35 * std::sin(2 * kPi * t / 240 + phase(slot)) + 5 * rng_.gauss());
            case 98: return temperature(slot, t, 31.0, 1.10, 0.2);   // solar panel 1, turning to the sun
            case 99: return temperature(slot, t, 42.5, 0.45, 0.2);
            case 100: return temperature(slot, t, 36.2, -0.35, 0.2);
            case 107: return temperature(slot, t, 18.20, 0.040, 0.02);  // battery packs, hundredths
            case 108: return temperature(slot, t, 18.65, 0.035, 0.02);
            case 109: return temperature(slot, t, 17.90, 0.045, 0.02);
            case 110: return temperature(slot, t, 18.40, 0.030, 0.02);
            case 111: return temperature(slot, t, 19.05, 0.050, 0.02);
            case 112: return temperature(slot, t, 18.75, 0.040, 0.02);
            case 115: return 63;                                     // PM_PDU_CONTROL
            case 116: return temperature(slot, t, 27.5, 0.30, 0.1);   // power board
            case 117: return temperature(slot, t, 29.1, 0.25, 0.1);
            case 118: return level(slot, t, 128, 2, 3);     // OBDH main
            case 119: return level(slot, t, 62, 1, 2);      // RX main
            case 120: return level(slot, t, 890, 10, 15);   // TX main, transmitting
            case 121: return level(slot, t, 34, 1, 1.5);    // sun sensor
            case 122: return level(slot, t, 27, 1, 1.5);    // magnetometer
            case 123: return level(slot, t, 165, 20, 6);    // momentum wheel
            case 124:  // magnetorquer, duty cycled: 4 s on, 6 s off
                return (std::fmod(t + 3.0, 10.0) < 4.0 ? 85.0 : 3.0) + 1.5 * rng_.gauss();
            case 126: return level(slot, t, 18, 0.5, 1);    // TRITEL
            case 128: return t >= kGpsOnFraction * duration_ ? level(slot, t, 97, 3, 4) : 0.0;  // GPS
            case 138: return level(slot, t, 45, 1, 2);      // earth sensor
            case 140: return level(slot, t, 55, 2, 3);      // AMSAT payload

            // ---- AOCS (type 4)
            case 146: return 1;  // ACS_SUN_MODE: sunlit
            case 148: return attitude(t).x;
            case 149: return attitude(t).y;
            case 150: return attitude(t).z;
            case 151: return attitude(t).w;
            case 155: return position(t).x;
            case 156: return position(t).y;
            case 157: return position(t).z;
            case 158: return velocity(t).x;
            case 159: return velocity(t).y;
            case 160: return velocity(t).z;
            case 161: return 52311 + std::floor(t);  // ACS_STATE_TRANSITION
            case 163: return std::round(360.0 / kOrbitRateDeg + 3 * rng_.gauss());  // PM_SPIN_RATE
            case 164: return temperature(slot, t, 24.3, 0.20, 0.2);
            case 165: return temperature(slot, t, 22.8, 0.18, 0.2);
            case 166: return temperature(slot, t, 23.1, 0.18, 0.2);
            case 167: return temperature(slot, t, 31.7, 0.65, 0.25);
            case 168: return temperature(slot, t, 27.4, 0.40, 0.25);
            case 169: return temperature(slot, t, 15.2, 0.05, 0.15);  // redundant sun sensor, off
            case 170: return temperature(slot, t, 14.8, 0.05, 0.15);
            case 171: return temperature(slot, t, 14.9, 0.05, 0.15);
            case 172: return temperature(slot, t, 16.4, 0.06, 0.15);
            case 173: return temperature(slot, t, 17.0, 0.08, 0.15);
            case 174: return temperature(slot, t, 25.6, 0.15, 0.2);
            case 175: return temperature(slot, t, 21.9, 0.10, 0.2);
            case 176: return temperature(slot, t, 12.3, 0.02, 0.1);   // redundant wheel, off
            case 177: return temperature(slot, t, 13.1, 0.02, 0.1);
            case 178: return temperature(slot, t, 33.8, 0.30, 0.2);   // main wheel motor
            case 179: return temperature(slot, t, 30.2, 0.25, 0.2);
            case 180: return temperature(slot, t, 28.7, 0.20, 0.2);
            case 181: return level(slot, t, 14820 - 0.5 * min, 3, 8);  // tank pressure, kPa
            case 182: return level(slot, t, 2013, 1, 2);               // regulated pressure, hPa
            case 183: return temperature(slot, t, 19.6, 0.05, 0.1);
            case 184: return temperature(slot, t, 26.3, 0.12, 0.2);
            case 185: return temperature(slot, t, 18.1, 0.03, 0.15);
            case 186: return temperature(slot, t, 29.4, 0.22, 0.2);
            case 187: return temperature(slot, t, 18.8, 0.03, 0.15);

            // ---- FDIR/TMTC (type 5)
            case 188: return 5;
            case 189: return 3 + std::floor((t + 120.0) / 300.0);
            case 190: return 1;
            case 192: return 7;
            case 193: return 2;
            case 196: return 20417 + std::floor(t / 23.0);  // EDAC corrections, scrubbing
            case 216: case 218: return 0x11;
            case 217: return 1;
            case 219: return rssi(t, 0.0);  // main receiver
            case 221: return temperature(slot, t, 31.5, 0.90, 0.2);  // transponder heats while sending
            case 222: return temperature(slot, t, 29.8, 0.75, 0.2);
            case 223: return 8.0 + doppler(t);  // unsigned AFC reading, centred on 8
            case 227: return 1;
            case 229: return rssi(t, -4.0);  // redundant receiver, hot standby
            case 231: return temperature(slot, t, 21.3, 0.10, 0.15);
            case 232: return temperature(slot, t, 20.8, 0.08, 0.15);
            case 233: return doppler(t);

            default: return 0;  // error words and counters that stay clear, cold-redundant units
        }
    }

    void nextFrame() { ++frame_; }

private:
    static constexpr double kOrbitRadiusKm = 6900.0;
    static constexpr double kMu = 398600.4418;  // km^3/s^2
    static constexpr double kInclinationDeg = 97.4;
    static constexpr double kRaanDeg = 37.0;
    static constexpr double kArgLatStartDeg = 22.0;
    // Nadir pointing turns the body once per orbit about its pitch axis.
    static inline const double kOrbitRate = std::sqrt(kMu / (kOrbitRadiusKm * kOrbitRadiusKm * kOrbitRadiusKm));
    static inline const double kOrbitRateDeg = kOrbitRate * 180.0 / kPi;

    double phase(orvek::SlotIndex slot) const { return phase_[static_cast<std::size_t>(slot)]; }

    double level(orvek::SlotIndex slot, double t, double base, double swing, double noise) {
        return base + swing * std::sin(2 * kPi * t / 180.0 + phase(slot)) + noise * rng_.gauss();
    }

    // Slow drift in degrees per minute, a gentle ripple and sensor noise.
    double temperature(orvek::SlotIndex slot, double t, double base, double perMinute, double noise) {
        return base + perMinute * t / 60.0 + 0.1 * std::sin(2 * kPi * t / 420.0 + phase(slot)) + noise * rng_.gauss();
    }

    double equipmentStatus(double t) const {
        return t >= kGpsOnFraction * duration_ ? (kEquipmentStatus | kGpsBit) : kEquipmentStatus;
    }

    double activeTask() const {
        static constexpr int kTasks[] = {3, 5, 3, 7, 12, 3, 5, 9};
        return kTasks[frame_ % 8];
    }

    // Charging in sunlight; the packs share the current unevenly.
    double batteryCurrent(int pack, double t) {
        static constexpr double kBase[] = {212, 205, 226, 198, 219, 208};
        const double load = std::fmod(t + 3.0, 10.0) < 4.0 ? -14.0 : 0.0;  // the magnetorquer's pulses
        return kBase[pack] + 0.8 * t / 60.0 + load + 9 * std::sin(2 * kPi * t / 150.0 + pack) + 4 * rng_.gauss();
    }

    double busVoltage(double t) { return 8231 + 2.5 * t / 60.0 + 6 * rng_.gauss(); }

    // String voltage follows the cosine of the sun angle on the panel.
    double solarString(orvek::SlotIndex slot, int panel, double t) {
        const double angle = 2 * kPi * panel / 3.0 + 0.4 + kOrbitRate * t;
        const double sun = std::max(0.0, std::cos(angle));
        return 15820 + 930 * sun + 25 * std::sin(phase(slot)) + 15 * rng_.gauss();
    }

    // Body rates in deg/s: the pitch rate holds nadir pointing; roll and yaw
    // are small control residuals.
    double rate(int axis, double t) {
        switch (axis) {
            case 0: return 0.0042 * std::sin(2 * kPi * t / 95.0) + 0.0015 * rng_.gauss();
            case 1: return -kOrbitRateDeg + 0.0021 * std::sin(2 * kPi * t / 130.0) + 0.0012 * rng_.gauss();
            default: return 0.0035 * std::cos(2 * kPi * t / 110.0) + 0.0015 * rng_.gauss();
        }
    }

    Quat attitude(double t) const {
        // Start attitude: a fixed rotation; then a turn about the body pitch axis.
        const Quat q0 = normalised({0.1826, -0.3651, 0.5477, 0.7303});
        const double half = -0.5 * kOrbitRate * t;
        const Quat turn{0.0, std::sin(half), 0.0, std::cos(half)};
        return normalised(multiply(q0, turn));
    }

    static Quat normalised(const Quat& q) {
        const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        return {q.x / n, q.y / n, q.z / n, q.w / n};
    }

    // Circular orbit in an inertial frame.
    Vec3 position(double t) const { return orbit(t, false); }
    Vec3 velocity(double t) const { return orbit(t, true); }

    Vec3 orbit(double t, bool velocity) const {
        const double inc = kInclinationDeg * kPi / 180.0;
        const double raan = kRaanDeg * kPi / 180.0;
        const double u = kArgLatStartDeg * kPi / 180.0 + kOrbitRate * t;
        const Vec3 p{std::cos(raan), std::sin(raan), 0.0};
        const Vec3 q{-std::sin(raan) * std::cos(inc), std::cos(raan) * std::cos(inc), std::sin(inc)};
        const double a = velocity ? -kOrbitRadiusKm * kOrbitRate * std::sin(u) : kOrbitRadiusKm * std::cos(u);
        const double b = velocity ? kOrbitRadiusKm * kOrbitRate * std::cos(u) : kOrbitRadiusKm * std::sin(u);
        return {a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z};
    }

    // Elevation seen from the ground station: 0 at both ends, highest mid-pass.
    double elevationFactor(double t) const { return std::sin(kPi * std::clamp(t / duration_, 0.0, 1.0)); }

    double rssi(double t, double offset) {
        return -117.0 + 36.0 * std::pow(elevationFactor(t), 1.4) + offset + 1.5 * rng_.gauss();
    }

    // Frequency offset in sixteenths: high at acquisition, low at loss of signal.
    double doppler(double t) {
        const double x = std::clamp(t / duration_, 0.0, 1.0);
        return -6.5 * std::tanh(5.0 * (x - 0.5)) / std::tanh(2.5) + 0.08 * rng_.gauss();
    }

    double duration_;
    Rng& rng_;
    long frame_ = 0;
    std::array<double, orvek::kSlotCount> phase_{};
};

// ---------------------------------------------------------------- encoding

// The raw field that decodes to the value nearest v, clamped to the field's range.
std::int64_t rawOf(double v, Scale scale) {
    double raw = v;
    switch (scale) {
        case Scale::None: break;
        case Scale::Tenth: raw = v * 10.0; break;
        case Scale::Hundredth: raw = v * 100.0; break;
        case Scale::Sixteenth: raw = v * 16.0; break;
    }
    return static_cast<std::int64_t>(std::llround(raw));
}

template <typename T>
T clampTo(std::int64_t v) {
    return static_cast<T>(std::clamp<std::int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

void putLittleEndian(std::vector<std::uint8_t>& frame, int index, std::uint64_t bits, int width) {
    for (int k = 0; k < width; ++k) frame[static_cast<std::size_t>(index + k)] = static_cast<std::uint8_t>(bits >> (8 * k));
}

void encodeField(std::vector<std::uint8_t>& frame, const FieldSpec& f, double v) {
    const int at = f.offset;
    switch (f.encoding) {
        case FieldEncoding::U8:
            frame[static_cast<std::size_t>(at)] = clampTo<std::uint8_t>(rawOf(v, f.scale));
            break;
        case FieldEncoding::S8:
            frame[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(clampTo<std::int8_t>(rawOf(v, f.scale)));
            break;
        case FieldEncoding::U16: putLittleEndian(frame, at, clampTo<std::uint16_t>(rawOf(v, f.scale)), 2); break;
        case FieldEncoding::S16:
            putLittleEndian(frame, at, static_cast<std::uint16_t>(clampTo<std::int16_t>(rawOf(v, f.scale))), 2);
            break;
        case FieldEncoding::U32: putLittleEndian(frame, at, clampTo<std::uint32_t>(rawOf(v, f.scale)), 4); break;
        case FieldEncoding::U64:
            putLittleEndian(frame, at, static_cast<std::uint64_t>(std::max<std::int64_t>(0, rawOf(v, f.scale))), 8);
            break;
        case FieldEncoding::F32: {
            std::uint32_t bits = 0;
            const float x = static_cast<float>(v);
            std::memcpy(&bits, &x, sizeof bits);
            putLittleEndian(frame, at, bits, 4);
            break;
        }
    }
}

// ---------------------------------------------------------------- frames

// The AX.25 addresses as the satellite sends them: destination "ORVEK",
// source "GROUND", both SSID 0, the source ending the address field.
constexpr orvek::test::Ax25Addresses kAddresses{"ORVEK", "GROUND", true};
constexpr int kFrameLength = orvek::test::kTelemetryFrameLength;  // frame buffer indices 1 to 141

// Downlink order of the five frames in one telemetry cycle.
constexpr orvek::FrameType kCycle[] = {orvek::FrameType::Obdh, orvek::FrameType::General, orvek::FrameType::Power,
                                       orvek::FrameType::Aocs, orvek::FrameType::FdirTmtc};

// The frame as the frame buffer holds it after a KISS command byte: index 0
// is the command byte (0), the AX.25 frame runs from index 1.
std::vector<std::uint8_t> buildFrame(orvek::FrameType type, long sequence, double t, PassModel& model) {
    std::vector<std::uint8_t> frame{0x00};
    const std::vector<std::uint8_t> ax25 = orvek::test::telemetryFrame(orvek::typeByteOf(type), kFrameLength, kAddresses);
    frame.insert(frame.end(), ax25.begin(), ax25.end());
    frame[orvek::test::kSequenceIndex] = static_cast<std::uint8_t>(sequence);  // packet sequence counter
    frame[orvek::test::kCycleIndex] = static_cast<std::uint8_t>(sequence / 5);  // telemetry cycle counter
    for (const FieldSpec& f : orvek::frameLayout(type)) encodeField(frame, f, model.value(f.slot, t));
    return frame;
}

// Earlier builds of the KISS reader undid FESC TFESC before FESC TFEND, so
// a data byte DB followed by a data byte DC came back from them as C0. Such
// frames are still drawn again (fresh noise): the passes generated for a
// seed stay what they always were, and every build reads them alike.
bool holdsEscapeTrap(const std::uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (data[i] == orvek::kKissFesc && data[i + 1] == orvek::kKissTfend) return true;
    return false;
}

void appendKissFrame(std::string& out, std::uint8_t command, const std::uint8_t* data, std::size_t n) {
    orvek::appendKissFrame(out, command, std::string_view(reinterpret_cast<const char*>(data), n));
}

void appendTextDump(std::string& out, const std::string& when, const std::uint8_t* data, std::size_t n) {
    out += when;
    out += '\n';
    out += "message_debug :info: The `print_pdu` port is deprecated and will be removed; forwarding to `print`.\n";
    out += "***** VERBOSE PDU DEBUG PRINT ******\n";
    out += "()\n";
    char line[64];
    std::snprintf(line, sizeof line, "pdu length = %10zu bytes\n", n);
    out += line;
    out += "pdu vector contents = \n";
    orvek::test::appendDumpHexLines(out, data, n);
    orvek::test::appendDumpClosingLine(out);
}

// Written as the exports are: a file that cannot be written whole leaves
// the earlier one as it was.
bool writeFile(const std::string& path, const std::string& bytes) {
    const orvek::ExportResult result = orvek::writeFileSafely(path, bytes);
    if (!result.ok) std::fprintf(stderr, "orvek-make-pass: %s\n", result.statusText().c_str());
    return result.ok;
}

int usageError(const std::string& why) {
    std::fprintf(stderr, "orvek-make-pass: %s\n%s", why.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--frames") {
            if (!value(v)) return usageError("--frames needs a number");
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 1 || n > 100000) return usageError("--frames takes 1 to 100000");
            opt.framesPerType = static_cast<int>(n);
        } else if (arg == "--duration") {
            if (!value(v)) return usageError("--duration needs a number of seconds");
            char* end = nullptr;
            const double d = std::strtod(v.c_str(), &end);
            if (v.empty() || *end || !(d > 0) || d > 86400) return usageError("--duration takes 0 to 86400 seconds");
            opt.durationSeconds = d;
        } else if (arg == "--start") {
            if (!value(opt.start)) return usageError("--start needs a date and time");
        } else if (arg == "--seed") {
            if (!value(v)) return usageError("--seed needs a number");
            opt.seed = std::strtoull(v.c_str(), nullptr, 10);
        } else if (arg == "--kiss") {
            if (!value(opt.kissPath)) return usageError("--kiss needs a file name");
        } else if (arg == "--text") {
            if (!value(opt.textPath)) return usageError("--text needs a file name");
        } else {
            return usageError("unknown argument " + std::string(arg));
        }
    }
    if (opt.kissPath.empty() && opt.textPath.empty()) return usageError("give --kiss FILE, --text FILE or both");
    std::string why;
    const std::optional<std::uint64_t> start = parseStart(opt.start, why);
    if (!start) return usageError(why);
    const std::uint64_t startMs = *start;

    Rng rng(opt.seed);
    PassModel model(opt.durationSeconds, rng);
    const long total = 5L * opt.framesPerType;
    const double spacing = total > 1 ? opt.durationSeconds / static_cast<double>(total - 1) : 0.0;

    std::string kiss;
    std::string text;
    kiss.reserve(static_cast<std::size_t>(total) * 170);
    text.reserve(static_cast<std::size_t>(total) * 800);
    std::uint64_t lastMs = 0;
    for (long k = 0; k < total; ++k) {
        const orvek::FrameType type = kCycle[k % 5];
        std::vector<std::uint8_t> frame;
        double t = 0;
        for (int attempt = 0;; ++attempt) {
            // Frames leave at a steady rate; reception adds a little jitter.
            t = std::max(0.0, k * spacing + (k > 0 ? 0.25 * spacing * (rng.uniform() - 0.5) : 0.0));
            frame = buildFrame(type, k, t, model);
            if (!holdsEscapeTrap(frame.data() + 1, static_cast<std::size_t>(kFrameLength)) || attempt > 1000) break;
        }
        model.nextFrame();

        std::uint64_t ms = std::max(startMs + static_cast<std::uint64_t>(std::llround(t * 1000.0)), lastMs + 1);
        std::string stamp;
        for (;; ++ms) {
            stamp = orvek::kissTimeBytes(ms);
            if (!holdsEscapeTrap(reinterpret_cast<const std::uint8_t*>(stamp.data()), stamp.size())) break;
        }
        lastMs = ms;

        orvek::appendKissFrame(kiss, orvek::kKissTimeCommand, stamp);
        appendKissFrame(kiss, orvek::kKissDataCommand, frame.data() + 1, static_cast<std::size_t>(kFrameLength));
        appendTextDump(text, formatUtc(ms), frame.data() + 1, static_cast<std::size_t>(kFrameLength));
    }

    if (!opt.kissPath.empty() && !writeFile(opt.kissPath, kiss)) return 1;
    if (!opt.textPath.empty() && !writeFile(opt.textPath, text)) return 1;
    std::fprintf(stderr, "orvek-make-pass: %ld frames (%d of each type) from %s UTC over %.0f s\n", total,
                 opt.framesPerType, formatUtc(startMs).c_str(), opt.durationSeconds);
    return 0;
}
