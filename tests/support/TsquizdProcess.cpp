#include "tests/support/TsquizdProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tstest {

std::string TsquizdPath()
{
    return TS_TSQUIZD;
}

TsquizdProcess::TsquizdProcess(std::string dbPath, std::vector<std::string> arguments, std::string errorLog)
{
    // Port 0 lets the system pick a free port; the caller's arguments follow the fixed ones.
    arguments.insert(arguments.begin(), {TsquizdPath(), "serve", "--db", dbPath, "--listen", "127.0.0.1:0"});
    std::vector<char*> argv;
    // argv points into the strings of arguments, which must stay alive and unchanged until execv.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    pid_ = fork();
    // In the child, standard output goes to the pipe and standard error optionally to the log, and
    // both pipe ends are closed before the exec.
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (!errorLog.empty()) {
            // O_CLOEXEC closes the original log descriptor at exec, while its duplicate on
            // standard error stays open.
            const int log = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (log >= 0)
                dup2(log, STDERR_FILENO);
        }
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        // _exit skips the atexit handlers and static destructors copied from the parent; 127 marks
        // a failed exec.
        _exit(127);
    }
    // The parent closes its write end so the read below sees end-of-file if the child exits before
    // writing a line.
    close(out[1]);
    std::string line;
    char c = 0;
    // Reading one byte at a time consumes nothing past the first line; end-of-file or a newline
    // ends it.
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0) {
        ADD_FAILURE() << "tsquizd did not start: " << line;
        return;
    }
    url_ = line.substr(prefix.size());
}

TsquizdProcess::~TsquizdProcess() { Stop(); }

int TsquizdProcess::Stop()
{
    int status = 0;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting reaps the child, so no zombie is left, and yields its wait status.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    return status;
}

void TsquizdProcess::Kill()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

bool TsquizdProcess::Running()
{
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_)
        pid_ = -1;  // reaped here: never signalled again, its number may be another process's by now
    return pid_ > 0;
}

RawHttpConnection::RawHttpConnection(const std::string& url, const std::string& localAddress)
{
    // http://127.0.0.1:PORT/...
    const auto hostStart = url.find("//") + 2;
    const auto colon = url.find(':', hostStart);
    const auto slash = url.find('/', colon);
    const std::string host = url.substr(hostStart, colon - hostStart);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(url.substr(colon + 1, slash - colon - 1))));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    if (!localAddress.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr);
        // Binding before connect sets the source address; the port is left for the system to
        // choose.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
    }
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawHttpConnection::~RawHttpConnection()
{
    if (fd_ >= 0)
        close(fd_);
}

bool RawHttpConnection::Send(const std::string& bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL makes a closed peer return an error here instead of raising SIGPIPE.
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string RawHttpConnection::ReceiveAll()
{
    // Bytes left over from ReceiveResponse come first.
    std::string reply = std::move(pending_);
    pending_.clear();
    char buffer[65536];
    for (ssize_t n; (n = recv(fd_, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(n));
    return reply;
}

std::string RawHttpConnection::ReceiveResponse()
{
    char buffer[65536];
    auto more = [&] {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    std::size_t headersEnd;
    // Reads until the blank line that ends the headers.
    while ((headersEnd = pending_.find("\r\n\r\n")) == std::string::npos)
        if (!more())
            return {};
    std::size_t length = 0;
    const auto header = pending_.find("Content-Length: ");
    if (header != std::string::npos && header < headersEnd)
        length = std::stoul(pending_.substr(header + 16));
    while (pending_.size() < headersEnd + 4 + length)
        if (!more())
            return {};
    std::string response = pending_.substr(0, headersEnd + 4 + length);
    // Bytes past this response stay in pending_ for the next call.
    pending_.erase(0, response.size());
    return response;
}

bool RawHttpConnection::ClosedByPeer()
{
    char byte;
    const ssize_t n = recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    // The peek does not block. A result of 0 means an orderly close, and any error other than
    // would-block means the connection is gone. Would-block means the connection is open with
    // nothing to read yet.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

HttpAnswer PostSoap(const std::string& url, const std::string& soapAction, const std::string& body,
                    long long declaredLength, const std::string& localAddress)
{
    HttpAnswer answer;
    RawHttpConnection connection(url, localAddress);
    if (!connection.Connected())
        return answer;
    const auto hostStart = url.find("//") + 2;
    const std::string host = url.substr(hostStart, url.find(':', hostStart) - hostStart);
    std::string request = "POST /tessaly/service.php HTTP/1.0\r\nHost: " + host +
                          "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                          std::to_string(declaredLength >= 0 ? declaredLength : static_cast<long long>(body.size())) +
                          "\r\n";
    if (!soapAction.empty())
        request += "SOAPAction: " + soapAction + "\r\n";
    request += "\r\n" + body;
    connection.Send(request);
    const std::string reply = connection.ReceiveAll();
    // Characters 9 to 11 hold the status code in "HTTP/1.1 200 OK"; the size check makes sure they
    // exist.
    if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12)
        return answer;
    answer.status = std::stoi(reply.substr(9, 3));
    const auto headersEnd = reply.find("\r\n\r\n");
    // Without a blank line there is no body.
    answer.body = headersEnd == std::string::npos ? std::string() : reply.substr(headersEnd + 4);
    return answer;
}

} // namespace tstest
