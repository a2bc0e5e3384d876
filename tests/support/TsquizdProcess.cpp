#include "tests/support/TsquizdProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace tstest {

std::string TsquizdPath()
{
    return TS_TSQUIZD;
}

TsquizdProcess::TsquizdProcess(std::string dbPath, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {TsquizdPath(), "serve", "--db", dbPath, "--listen", "127.0.0.1:0"});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c = 0;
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

TsquizdProcess::~TsquizdProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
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
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

HttpAnswer PostSoap(const std::string& url, const std::string& soapAction, const std::string& body,
                    long long declaredLength)
{
    // http://127.0.0.1:PORT/...
    const auto hostStart = url.find("//") + 2;
    const auto colon = url.find(':', hostStart);
    const auto slash = url.find('/', colon);
    const std::string host = url.substr(hostStart, colon - hostStart);
    const int port = std::stoi(url.substr(colon + 1, slash - colon - 1));
    HttpAnswer answer;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return answer;
    }
    std::string request = "POST /tessaly/service.php HTTP/1.0\r\nHost: " + host +
                          "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                          std::to_string(declaredLength >= 0 ? declaredLength : static_cast<long long>(body.size())) +
                          "\r\n";
    if (!soapAction.empty())
        request += "SOAPAction: " + soapAction + "\r\n";
    request += "\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buffer[65536];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12)
        return answer;
    answer.status = std::stoi(reply.substr(9, 3));
    const auto headersEnd = reply.find("\r\n\r\n");
    answer.body = headersEnd == std::string::npos ? std::string() : reply.substr(headersEnd + 4);
    return answer;
}

} // namespace tstest
