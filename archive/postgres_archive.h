// The archive in a PostgreSQL database that several stations share, reached
// through libpq with a connection URI ("postgresql://USER@HOST:PORT/DB";
// the password from ~/.pgpass or PGPASSWORD, sslmode and the rest as libpq
// reads them).
//
// The tables (schema version 1, in the connection's schema search path):
//   orvek_archive(version)  one row: the schema version
//   source(id, name), station(id, name)  (names as bytes: a file name need
//              not be UTF-8)
//   frame(id, time_ms, time_text, type, digest, source, station, arrived_ms,
//         bytes, tail)
//              as in the SQLite file, with the first delivery's station and
//              the time it arrived there (milliseconds since 1970 UTC); ids
//              come from the sequence frame_id, in arrival order within a
//              writer's piece; time_text is bytes, as the file names are
//   frame_type_time (type, time_ms), frame_time (time_ms): the same indexes
//   delivery(frame, source, station, arrived_ms): every further delivery of
//              a frame (each source and station once)
//   frame_day(type, day, frames), value_minute(type, minute, records, least,
//              greatest): as in the SQLite file, but only ever added to: a
//              type's day or minute may have several rows, summed or folded
//              when read, so that a station needs no UPDATE privilege
//
// Writers never store a transmission twice, however many write at once:
// a piece takes a transaction-scoped advisory lock on each minute of time
// its frames lie in and the next one (in increasing order, so writers
// never wait on each other in a circle) before it looks for the frames
// already there. Two frames within kSameTransmissionMs of each other share
// one of those minutes, so one writer waits for the other's commit and then
// finds its frames; writers of different days do not wait at all.
//
// Least privilege: a role with SELECT and INSERT on the tables and USAGE on
// their sequences imports and reads. The tables are made on first use by a
// role that may create them (the database's owner), which grants those
// rights to the role orvek_station when it exists.
#pragma once

#include "archive/archive.h"

namespace orvek::archive {

// The schema this program writes in a database.
inline constexpr int kDatabaseSchemaVersion = 1;
// The role given SELECT and INSERT on the tables when they are made.
inline constexpr const char* kStationRole = "orvek_station";

class PostgresArchive {
public:
    // Archive::open for a connection URI; failure says whether a refusal
    // was the connection's.
    static std::unique_ptr<Archive> open(const std::string& uri, Archive::Mode mode, std::string& error,
                                         ArchiveFailure& failure);
};

// The URI without a password (after "user:" or as a password= parameter).
std::string uriWithoutPassword(const std::string& uri);

}  // namespace orvek::archive
