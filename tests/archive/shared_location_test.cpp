// A shared archive's location as it is remembered and shown: never with its
// password, whichever way the password was written into it.
#include <gtest/gtest.h>

#include <string>

#include "archive/postgres_archive.h"

namespace {

TEST(SharedLocation, TheLocationKeptAndShownHasNoPasswordAndTheRestAsItWas) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"postgresql://u@h:5432/db", "postgresql://u@h:5432/db"},
        {"postgresql://u:secret@h:5432/db", "postgresql://u@h:5432/db"},
        {"postgresql://u:sec:ret@h/db", "postgresql://u@h/db"},
        {"postgresql://u:p%40ss@h/db", "postgresql://u@h/db"},
        {"postgresql://u:p@ss@h/db", "postgresql://u@h/db"},  // a careless '@' in it
        {"postgresql://:secret@h/db", "postgresql://@h/db"},
        {"postgresql://h/db?password=secret", "postgresql://h/db"},
        {"postgresql://h/db?sslmode=require&password=secret&connect_timeout=5",
         "postgresql://h/db?sslmode=require&connect_timeout=5"},
        {"postgresql://h/db?passwordless=1", "postgresql://h/db?passwordless=1"},
        {"postgresql://u:s@h?password=s", "postgresql://u@h"},
        {"postgresql://u:s@h", "postgresql://u@h"},
        {"postgresql://", "postgresql://"},
        {"/a/file:with@signs", "/a/file:with@signs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(orvek::archive::uriWithoutPassword(c.in), c.out);
    }
}

}  // namespace
