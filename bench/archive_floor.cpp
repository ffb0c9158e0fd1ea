// The least any archive import of a KISS file can cost: the file read whole,
// its frames cut out and unescaped, and each data frame's bytes, receive
// time and type byte inserted into a fresh SQLite file in one transaction
// with one prepared statement. No decoding, no duplicate search, no index.
// Timed next to orvek-decode --archive in docs/performance.md.
// usage: orvek-archive-floor KISS_FILE SQLITE_FILE (the SQLite file is replaced)
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: orvek-archive-floor KISS_FILE SQLITE_FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::perror(argv[1]);
        return 1;
    }
    std::remove(argv[2]);
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK ||
        sqlite3_exec(db, "CREATE TABLE frame(id INTEGER PRIMARY KEY, time_ms INTEGER, type INTEGER, bytes BLOB);BEGIN",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO frame(time_ms, type, bytes) VALUES(?1, ?2, ?3)", -1, &insert, nullptr);
    std::vector<unsigned char> frame;
    std::int64_t timeMs = -1;
    long frames = 0;
    const auto flush = [&] {
        if (frame.size() < 2) return;
        if (frame[0] == 9) {
            if (frame.size() == 9) {
                timeMs = 0;
                for (int i = 1; i <= 8; ++i) timeMs = timeMs << 8 | frame[static_cast<std::size_t>(i)];
            }
            return;
        }
        sqlite3_reset(insert);
        if (timeMs >= 0) sqlite3_bind_int64(insert, 1, timeMs);
        else sqlite3_bind_null(insert, 1);
        sqlite3_bind_int(insert, 2, frame.size() > 18 ? frame[18] : 0);
        sqlite3_bind_blob(insert, 3, frame.data() + 1, static_cast<int>(frame.size() - 1), SQLITE_STATIC);
        if (sqlite3_step(insert) == SQLITE_DONE) ++frames;
    };
    bool escape = false;
    for (const char ch : data) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0xC0) {
            flush();
            frame.clear();
            escape = false;
        } else if (escape) {
            frame.push_back(c == 0xDC ? 0xC0 : c == 0xDD ? 0xDB : c);
            escape = false;
        } else if (c == 0xDB) {
            escape = true;
        } else {
            frame.push_back(c);
        }
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_close(db);
    std::fprintf(stderr, "%ld frames inserted\n", frames);
    return 0;
}
