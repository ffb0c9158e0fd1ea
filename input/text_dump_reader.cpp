#include "input/text_dump_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/ascii_case.h"
#include "core/decoder.h"
#include "input/hex_digits.h"
#include "input/kiss_escape.h"
#include "input/stream_file.h"

namespace orvek {

namespace {

int hexValue(char c) { return kHexDigitValue[static_cast<unsigned char>(c)]; }

// Each byte in upper case (ASCII letters only).
constexpr auto kUpper = [] {
    std::array<char, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = asciiUpper(static_cast<char>(i));
    return t;
}();

// The byte of the digit pair at text[at]: the hex digits from the start up
// to the first other character, 0 when there is none ("0X" and "&H" give 0
// both ways). Past the end of the text: 0.
std::uint8_t pairValue(const char* text, std::size_t len, std::size_t at) {
    if (at >= len) return 0;
    const int hi = hexValue(text[at]);
    if (hi < 0) return 0;
    const int lo = at + 1 < len ? hexValue(text[at + 1]) : -1;
    return static_cast<std::uint8_t>(lo < 0 ? hi : hi << 4 | lo);
}



// A digit pair of the block text as one unit, so that the KISS escape rule
// works on whole bytes: "C0" formed by the second digit of one byte and the
// first of the next is no FEND. Pairs that are not hex digits stay as they are.
using DigitPair = std::uint16_t;

constexpr DigitPair digitPair(char hi, char lo) {
    return static_cast<DigitPair>(static_cast<unsigned char>(hi) << 8 | static_cast<unsigned char>(lo));
}

// A byte's digit pair as a dump writes it.
constexpr DigitPair digitPairOf(unsigned char b) { return digitPair(kUpperHexDigits[b >> 4], kUpperHexDigits[b & 15]); }

constexpr KissSymbols<DigitPair> kKissPairs{digitPairOf(kKissFend), digitPairOf(kKissFesc), digitPairOf(kKissTfend),
                                           digitPairOf(kKissTfesc)};

// The text a KISS-framed dump starts with: FEND and the data command ("C000").
constexpr char kKissDataStart[] = {kUpperHexDigits[kKissFend >> 4], kUpperHexDigits[kKissFend & 15],
                                   kUpperHexDigits[kKissDataCommand >> 4], kUpperHexDigits[kKissDataCommand & 15]};

// The block text of a KISS-framed dump ("C000..."), its letters in upper
// case, without its framing: every FEND pair dropped, the escapes undone by
// the rule of the KISS reader. The command byte stays where it is, first. An
// odd last character stays at the end.
void removeKissFraming(std::string& text) {
    std::vector<DigitPair> pairs;
    pairs.reserve(text.size() / 2);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const DigitPair p = digitPair(text[i], text[i + 1]);
        if (p != kKissPairs.fend) pairs.push_back(p);
    }
    std::vector<DigitPair> plain(pairs.size());
    plain.resize(unescapeKiss(pairs.data(), pairs.size(), plain.data(), kKissPairs));
    std::string out;
    out.reserve(2 * plain.size() + 1);
    for (const DigitPair p : plain) {
        out.push_back(static_cast<char>(p >> 8));
        out.push_back(static_cast<char>(p & 0xFF));
    }
    if (text.size() & 1) out.push_back(text.back());
    text.swap(out);
}

// The type number of a log line: the byte at index 18 written in hex, read as
// a decimal number, minus 2. Bytes whose hex text holds a letter give none.
bool logTypeNumber(std::uint8_t b, int& number) {
    const int hi = b >> 4;
    const int lo = b & 15;
    if (hi > 9 || lo > 9) return false;
    number = hi * 10 + lo - 2;
    return true;
}

void appendLogLine(const FrameDecoder& decoder, const std::string& block, FrameLog& log, std::string& line) {
    int number = 0;
    if (!log.enabled() || !logTypeNumber(decoder.buffer().bytes[kTypeByteIndex], number)) return;
    line.assign(decoder.receiveTime());
    line += " | ";
    line += countPicture(decoder.buffer().count);
    line += " | ";
    line += std::to_string(number);
    line += " | ";
    line += block;
    log.appendLine(line);
}

// block: the hex text of the dump, its spaces already removed and its
// letters in upper case.
void processBlock(FrameDecoder& decoder, std::string& block, bool tooLong, FrameLog& log, FileOutcome& outcome,
                  std::string& line, std::string_view source = {}) {
    appendLogLine(decoder, block, log, line);

    if (block.compare(0, sizeof kKissDataStart, kKissDataStart, sizeof kKissDataStart) == 0) removeKissFraming(block);

    FrameBuffer& frame = decoder.buffer();
    const std::size_t len = block.size();
    std::size_t half = len / 2;
    if ((len & 1) && (half & 1)) ++half;  // halves round to the even count
    if (half <= 32767) frame.count = static_cast<std::int16_t>(half);

    const int count = frame.count;
    // A dump too long for the count keeps the earlier count; it is cut all the same.
    if (tooLong || half > static_cast<std::size_t>(kFrameBufferSize - 1) || count > kFrameBufferSize - 1)
        ++outcome.truncatedBlocks;
    const int last = std::min(count, kFrameBufferSize - 2);  // index j + 1 stays within 512
    const char* const text = block.data();
    for (int j = 0; j <= last; ++j)
        frame.bytes[static_cast<std::size_t>(j + 1)] = pairValue(text, len, 2 * static_cast<std::size_t>(j));

    appendLogLine(decoder, block, log, line);
    // Counted as the decoder sees the buffer: a KISS-framed block, whose
    // frame sits one index higher, is not one either.
    if (!isAx25UiFrame(frame)) ++outcome.notUiFrames;
    ++outcome.dataFrames;
    if (const DecodeResult r = decoder.decodeBuffer(source).result; r.status == DecodeStatus::HistoryFull)
        ++outcome.notStored[typeIndex(r.type)];
    block.clear();
}

}  // namespace

bool isDumpTimeLine(std::string_view line) { return line.size() >= 14 && line[0] == '2' && line[1] == '0' && line[13] == ':'; }

bool isDumpHexLine(std::string_view line) { return line.size() >= 5 && line[0] == '0' && line[1] == '0' && line[4] == ':'; }

bool looksLikeDumpLine(std::string_view line) {
    if (isDumpHexLine(line) && hexValue(line[2]) >= 0 && hexValue(line[3]) >= 0 && line.size() >= 6 && line[5] == ' ')
        return true;
    static const std::string kEndMark(kDumpEndMarkLength, '*');
    return line.find(kEndMark) != std::string_view::npos;
}

void processDumpBlock(FrameDecoder& decoder, std::string& block, FrameLog& log, FileOutcome& outcome,
                      std::string_view source) {
    std::string line;
    processBlock(decoder, block, false, log, outcome, line, source);
}

constexpr std::size_t kLineHead = 53;  // characters 1 to 53 decide what a line is and give

TextDumpStreamReader::TextDumpStreamReader(FrameDecoder& decoder, FrameLog& log, FileOutcome& outcome)
    : decoder_(decoder), log_(log), outcome_(outcome) {}

void TextDumpStreamReader::addToLine(const char* data, std::size_t n) {
    if (head_.size() < kLineHead) head_.append(data, std::min(n, kLineHead - head_.size()));
    findEndMark(data, n);
}

void TextDumpStreamReader::findEndMark(const char* data, std::size_t n) {
    if (endMark_) return;
    // Only runs of asterisks matter: the rest of the line is skipped by memchr.
    const char* p = data;
    const char* const end = data + n;
    while (p < end) {
        if (*p == '*') {
            if (++starRun_ >= kDumpEndMarkLength) {
                endMark_ = true;
                return;
            }
            ++p;
            continue;
        }
        starRun_ = 0;
        p = static_cast<const char*>(std::memchr(p, '*', static_cast<std::size_t>(end - p)));
        if (!p) return;
    }
}

void TextDumpStreamReader::endOfLine(std::string_view l) {
    if (isDumpTimeLine(l)) decoder_.setReceiveTime(l.substr(0, kTimestampLength));
    if (isDumpHexLine(l) && l.size() > 6) {
        // The line's digits gathered first, then appended up to the limit.
        char digits[kLineHead];
        std::size_t k = 0;
        for (char c : l.substr(6, 47))
            if (c != ' ') digits[k++] = kUpper[static_cast<unsigned char>(c)];
        const std::size_t room = kBlockTextLimit - std::min(block_.size(), kBlockTextLimit);
        if (k > room) blockTooLong_ = true;
        block_.append(digits, std::min(k, room));
    }
    if (endMark_) {
        processBlock(decoder_, block_, blockTooLong_, log_, outcome_, line_);
        blockTooLong_ = false;
    }
    head_.clear();
    starRun_ = 0;
    endMark_ = false;
}

void TextDumpStreamReader::feed(std::string_view text) {
    characters_ += text.size();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            addToLine(text.data() + start, text.size() - start);
            return;
        }
        ++lineFeeds_;
        if (head_.empty() && starRun_ == 0 && !endMark_) {
            // The whole line lies in this piece: read in place, not copied.
            findEndMark(text.data() + start, nl - start);
            endOfLine(text.substr(start, std::min(nl - start, kLineHead)));
        } else {
            addToLine(text.data() + start, nl - start);
            endOfLine(head_);
        }
        start = nl + 1;
    }
}

void TextDumpStreamReader::feedZeros(std::uint64_t count) {
    static const char kZeros[kLineHead] = {};
    if (count == 0) return;
    characters_ += count;
    addToLine(kZeros, static_cast<std::size_t>(std::min<std::uint64_t>(count, kLineHead)));
}

void TextDumpStreamReader::finish() {
    outcome_.characters = static_cast<std::size_t>(characters_);
    outcome_.bytesRead = characters_;
    outcome_.lineFeeds = characters_ == 0 ? -1 : lineFeeds_;
    if (characters_ == 0) return;  // an empty text has no line at all
    endOfLine(head_);
}

void readTextDumpText(FrameDecoder& decoder, std::string_view text, FrameLog& log, FileOutcome& outcome) {
    TextDumpStreamReader reader(decoder, log, outcome);
    reader.feed(text);
    reader.finish();
}

FileOutcome readTextDump(FrameDecoder& decoder, const std::string& path, FrameLog& log, ReadProgress* progress) {
    FileOutcome outcome;
    outcome.path = path;
    TextDumpStreamReader reader(decoder, log, outcome);
    if (!readFileInto(path, reader, outcome.error, progress)) {
        outcome.readable = false;
        return outcome;  // an unreadable file gives no more frames and no statistics
    }
    reader.finish();
    return outcome;
}

}  // namespace orvek
