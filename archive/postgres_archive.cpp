#include "archive/postgres_archive.h"

namespace orvek::archive {

std::unique_ptr<Archive> PostgresArchive::open(const std::string&, Archive::Mode, std::string& error) {
    error = "a PostgreSQL archive is not supported by this build";
    return nullptr;
}

}  // namespace orvek::archive
