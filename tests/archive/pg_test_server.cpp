/*
 * Finds the tests' PostgreSQL server through the server.env file named by ORVEK_TEST_POSTGRES,
 * runs single SQL statements against it, and gives each test a database of its own. A non-empty
 * problem field from readPgServer makes PgTestDatabase give up before it connects. Otherwise the
 * constructor creates a uniquely named database through the postgres database, and the destructor
 * drops it only if creation succeeded. pgSql and pgValue each open their own connection, run one
 * statement and close it, so no connection outlives a call.
 */
#include "pg_test_server.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>

namespace orvek::test {

PgServer readPgServer() {
    PgServer s;
    const char* state = std::getenv("ORVEK_TEST_POSTGRES");
    if (!state || !*state) {
        s.problem = "ORVEK_TEST_POSTGRES is not set: run the test through ctest, which starts the server";
        return s;
    }
    const std::string path = std::string(state) + "/server.env";
    std::ifstream in(path);
    if (!in) {
        s.problem = path + " is missing: the test server did not start (see the test postgres.start)";
        return s;
    }
    // Lines without '=' are skipped, and a repeated key keeps its last value. The value is
    // everything after the first '=', so "PGPASSWORD=a=b" gives "a=b".
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "PGHOST") s.host = value;
        else if (key == "PGPORT") s.port = value;
        else if (key == "PGSOCKET") s.socket = value;
        else if (key == "PGUSER") s.user = value;
        else if (key == "PGPASSWORD") s.password = value;
        else if (key == "TLS_ONLY_DATABASE") s.tlsDatabase = value;
    }
    // socket and tlsDatabase may stay empty without this being a problem.
    if (s.host.empty() || s.port.empty() || s.user.empty() || s.password.empty())
        s.problem = path + " lacks PGHOST, PGPORT, PGUSER or PGPASSWORD";
    return s;
}

std::string uniquePgName(const std::string& prefix) {
    static std::atomic<int> counter{0};
    std::random_device random;
    // The process id keeps names apart between processes and the counter keeps them apart within
    // one, giving for example "orvek_test_4242_0_73519".
    return prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(random() % 1000000);
}

namespace {

PGconn* connectAs(const PgServer& server, const std::string& database) {
    const char* keys[] = {"host", "port", "user", "password", "dbname", "connect_timeout", nullptr};
    const char* values[] = {server.host.c_str(), server.port.c_str(), server.user.c_str(), server.password.c_str(),
                            database.c_str(), "10", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    // Server notices are dropped so they do not show in test output.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    return conn;
}

}  // namespace

bool pgSql(const PgServer& server, const std::string& database, const std::string& sql, std::string& error) {
    PGconn* conn = connectAs(server, database);
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(conn, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
    }
    // The error text is the connection's last message, whether connecting or running failed.
    if (!ok) error = PQerrorMessage(conn);
    PQfinish(conn);
    return ok;
}

std::optional<std::string> pgValue(const PgServer& server, const std::string& database, const std::string& sql,
                                   std::string& error) {
    PGconn* conn = connectAs(server, database);
    std::optional<std::string> value;
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* r = PQexec(conn, sql.c_str());
        // A query with no rows or a NULL first cell also counts as a failure and sets error.
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0)) value = PQgetvalue(r, 0, 0);
        PQclear(r);
    }
    if (!value) error = PQerrorMessage(conn);
    PQfinish(conn);
    return value;
}

PgTestDatabase::PgTestDatabase(PgServer server, const std::string& owner) : server_(std::move(server)) {
    if (!server_.problem.empty()) {
        problem_ = server_.problem;
        return;
    }
    name_ = uniquePgName("orvek_test");
    std::string error;
    // The name holds only the prefix, digits and underscores, so it is spliced into the SQL
    // unquoted.
    made_ = pgSql(server_, "postgres", "CREATE DATABASE " + name_ + (owner.empty() ? "" : " OWNER " + owner), error);
    if (!made_) problem_ = "the test database could not be made: " + error;
}

PgTestDatabase::~PgTestDatabase() {
    std::string ignored;
    // FORCE ends sessions still open on the database so the drop can succeed. Failures are ignored
    // because a destructor cannot report them.
    if (made_) pgSql(server_, "postgres", "DROP DATABASE " + name_ + " WITH (FORCE)", ignored);
}

std::string PgTestDatabase::uri(const std::string& user) const {
    return "postgresql://" + (user.empty() ? server_.user : user) + "@" + server_.host + ":" + server_.port + "/" + name_;
}

std::int64_t PgTestDatabase::count(const std::string& statement) const {
    std::string error;
    const auto v = pgValue(server_, name_, statement, error);
    // Non-numeric text makes std::stoll throw; -1 comes back only when no value was read.
    return v ? std::stoll(*v) : -1;
}

}  // namespace orvek::test
