// The archive in a PostgreSQL database that several stations share.
#pragma once

#include "archive/archive.h"

namespace orvek::archive {

class PostgresArchive {
public:
    // Archive::open for a connection URI.
    static std::unique_ptr<Archive> open(const std::string& uri, Archive::Mode mode, std::string& error);
};

}  // namespace orvek::archive
