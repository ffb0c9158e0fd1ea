// The input and output work of `orvek-decode --csv` with no decoding at all:
// reads the input file whole, then writes one file of each given size (bytes
// taken from the input). Its run time is the floor for any decoder on the
// machine it runs on; tools/compare-speed.sh times it next to the others.
// usage: orvek-io-floor INPUT OUTPUT_PREFIX SIZE...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: orvek-io-floor INPUT OUTPUT_PREFIX SIZE...\n", stderr);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::string bytes;
    char chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
    std::fclose(in);
    if (bytes.empty()) bytes = " ";
    for (int i = 3; i < argc; ++i) {
        const std::size_t size = std::strtoull(argv[i], nullptr, 10);
        std::string out;
        out.reserve(size);
        while (out.size() < size) out.append(bytes, 0, std::min(bytes.size(), size - out.size()));
        const std::string path = std::string(argv[2]) + std::to_string(i - 2);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
