/*
 * Runs one throw-away PostgreSQL server per test process. Shared finds the server programs,
 * creates the cluster, calls Start once and hands the same object to every later caller. Start
 * makes a temporary folder and runs initdb and pg_ctl there through the shell, as the postgres
 * user when running as root. CreateDatabase connects over the folder's Unix socket to make fresh
 * databases. At process exit the function-static holder's destructor stops the server and deletes
 * the folder.
 */
#include "tests/support/PostgresCluster.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tstest {

namespace {

// The newest installed server's programs, or empty.
std::string Binaries()
{
    // Keeps the greatest bin path, compared as strings, among version folders that hold both
    // initdb and pg_ctl. A missing /usr/lib/postgresql sets `ignored` and yields no entries, so
    // the result stays empty.
    std::string best;
    std::error_code ignored;
    for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
        const auto bin = version.path() / "bin";
        if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl") &&
            bin.string() > best)
            best = bin.string();
    }
    return best;
}

// Runs a command, as the postgres user when this process is root.
bool RunAsServerUser(const std::string& command)
{
    // Output is thrown away, so only the exit status tells success; pg_ctl writes the server's own
    // messages to the log file in the folder.
    const std::string line = (geteuid() == 0 ? "runuser -u postgres -- " : "") + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

} // namespace

PostgresCluster* PostgresCluster::Shared(std::string& why)
{
    static std::unique_ptr<PostgresCluster> cluster;
    static bool tried = false;
    static std::string binaries = Binaries();
    if (binaries.empty()) {
        why = "the PostgreSQL server programs are not installed (/usr/lib/postgresql/*/bin)";
        return nullptr;
    }
    // `tried` makes Start run once per process even when it fails, so the failure is reported
    // once; later callers get nullptr with `why` set, through running_.
    if (!tried) {
        tried = true;
        cluster.reset(new PostgresCluster);
        if (!cluster->Start(binaries))
            ADD_FAILURE() << "the private PostgreSQL cluster did not start (see " << cluster->folder_ << "/log)";
    }
    if (!cluster->running_) {
        why = "the private PostgreSQL cluster did not start";
        return nullptr;
    }
    return cluster.get();
}

bool PostgresCluster::Start(const std::string& binaries)
{
    binaries_ = binaries;
    // mkdtemp replaces the six X's in place, which is why the template is a writable array rather
    // than a literal.
    char folder[] = "/tmp/tspg-XXXXXX";  // short: a socket path has a hundred bytes at most
    if (!mkdtemp(folder))
        return false;
    folder_ = folder;
    // Under root the server runs as postgres, which must own the folder to create the data
    // directory and the socket in it.
    if (geteuid() == 0) {
        const passwd* server = getpwnam("postgres");
        if (!server || chown(folder, server->pw_uid, server->pw_gid) != 0)
            return false;
    }
    if (!RunAsServerUser(binaries_ + "/initdb -D " + folder_ + "/data -A trust -U postgres -E UTF8 --no-sync"))
        return false;
    // -w waits until the server accepts connections. -k puts the socket in the folder, and the
    // empty listen_addresses turns TCP off.
    running_ = RunAsServerUser(binaries_ + "/pg_ctl -D " + folder_ + "/data -l " + folder_ +
                               "/log -w -o \"-k " + folder_ + " -c listen_addresses='' -c fsync=off\" start");
    return running_;
}

PostgresCluster::~PostgresCluster()
{
    // Immediate mode skips a clean shutdown, since the whole folder is removed right after.
    if (running_)
        RunAsServerUser(binaries_ + "/pg_ctl -D " + folder_ + "/data -m immediate -w stop");
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::string PostgresCluster::CreateDatabase()
{
    // The pid plus a per-cluster counter keeps names apart; e.g. process 4242's second call makes
    // quiz4242_2.
    const std::string name = "quiz" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    // For libpq a host that starts with a slash is a socket directory, so both this URI and the
    // returned one reach the server through the folder.
    const std::string admin = "postgresql:///postgres?host=" + folder_ + "&user=postgres";
    std::unique_ptr<PGconn, void (*)(PGconn*)> connection(PQconnectdb(admin.c_str()), PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        ADD_FAILURE() << "cannot reach the private cluster: " << PQerrorMessage(connection.get());
        return {};
    }
    PQclear(PQexec(connection.get(), ("CREATE DATABASE " + name).c_str()));
    return "postgresql:///" + name + "?host=" + folder_ + "&user=postgres";
}

} // namespace tstest
