// The input and output work of `orvek-decode --csv` with no decoding at all:
// reads the input through one fixed buffer, then writes one file of each
// given size from that buffer. Its run time is the floor for any decoder on
// the machine it runs on; bench/scripts/archive-speed.sh and bench/scripts/compare-speed.sh
// time it next to the decoders.
// usage: orvek-io-floor INPUT OUTPUT_PREFIX SIZE...
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: orvek-io-floor INPUT OUTPUT_PREFIX SIZE...\n", stderr);
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY);
    if (in < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<char> buffer(1 << 16, ' ');
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) != 0;) {
        if (n < 0) {
            std::perror(argv[1]);
            return 1;
        }
    }
    ::close(in);
    for (int i = 3; i < argc; ++i) {
        std::size_t left = std::strtoull(argv[i], nullptr, 10);
        const std::string path = std::string(argv[2]) + std::to_string(i - 2);
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0) {
            std::perror(path.c_str());
            return 1;
        }
        while (left > 0) {
            const ssize_t n = ::write(out, buffer.data(), std::min(left, buffer.size()));
            if (n <= 0) {
                std::perror(path.c_str());
                return 1;
            }
            left -= static_cast<std::size_t>(n);
        }
        if (::close(out) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
