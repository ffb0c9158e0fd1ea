// Where a shared archive is: a libpq connection URI
// (postgresql://USER@HOST:PORT/DB?sslmode=...). Its password is never kept
// with it: libpq reads it from ~/.pgpass or PGPASSWORD, and a location
// written to a setting, a log line or the status bar has it taken out.
#pragma once

#include <string>
#include <string_view>

namespace orvek::archive {

// The location without a password: "USER:SECRET@HOST" becomes "USER@HOST"
// and a "password=" parameter is left out; everything else is kept as it is.
std::string withoutPassword(std::string_view location);

}  // namespace orvek::archive
