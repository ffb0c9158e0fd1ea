// The tests' PostgreSQL server (tools/test-postgres.sh, started by ctest as
// the fixture "postgres"): its address and superuser from
// $ORVEK_TEST_POSTGRES/server.env, and a database of a test's own, made
// under a name no other test uses and dropped at its end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvek::test {

struct PgServer {
    std::string host, port, socket, user, password, tlsDatabase;
    std::string problem;  // why the server cannot be used; empty when it can
};

// Reads server.env; problem says what is missing.
PgServer readPgServer();

// A name no other test of any process uses (for databases and roles).
std::string uniquePgName(const std::string& prefix);

// Runs SQL as the superuser on a database of the server; error says why not.
bool pgSql(const PgServer& server, const std::string& database, const std::string& sql, std::string& error);
// The first column of the first row, or nothing (error set) on a failure.
std::optional<std::string> pgValue(const PgServer& server, const std::string& database, const std::string& sql,
                                   std::string& error);

class PgTestDatabase {
public:
    // Made with the given owner (empty: the superuser). problem() says why when it could not be.
    explicit PgTestDatabase(PgServer server, const std::string& owner = {});
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    const std::string& problem() const { return problem_; }
    const std::string& name() const { return name_; }
    const PgServer& server() const { return server_; }
    // postgresql://USER@HOST:PORT/NAME (the password from PGPASSWORD).
    std::string uri(const std::string& user = {}) const;
    bool sql(const std::string& statement, std::string& error) const { return pgSql(server_, name_, statement, error); }
    // An integer the statement gives, -1 on a failure.
    std::int64_t count(const std::string& statement) const;

private:
    PgServer server_;
    std::string name_;
    std::string problem_;
    bool made_ = false;
};

}  // namespace orvek::test
