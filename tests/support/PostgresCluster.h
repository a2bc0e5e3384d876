// A private PostgreSQL server for tests: initdb in a temporary folder, the
// server listening on a Unix socket in that folder only, stopped and the
// folder removed when the test process ends. Run as the postgres system
// user (through runuser) when the tests run as root, since the server
// refuses root.
//
//     std::string why;
//     tstest::PostgresCluster* cluster = tstest::PostgresCluster::Shared(why);
//     if (!cluster) FAIL() << why;   // only when PostgreSQL is not installed
//     const std::string uri = cluster->CreateDatabase();
#pragma once

#include <string>

namespace tstest {

class PostgresCluster {
public:
    // The cluster of this process, started on first use. Null when the
    // PostgreSQL programs are not installed (`why` says so); a cluster that
    // is installed but does not start fails the test.
    static PostgresCluster* Shared(std::string& why);

    // A new, empty database: its postgresql:// URI.
    std::string CreateDatabase();

    ~PostgresCluster();

private:
    PostgresCluster() = default;
    bool Start(const std::string& binaries);

    std::string binaries_;
    std::string folder_;
    bool running_ = false;
    int databases_ = 0;
};

} // namespace tstest
