/*
 * Runs a small loopback server whose thread starts in the constructor and loops: accept a
 * connection, read one request, call the handler, record the exchange, send the reply. The test's
 * thread and the server's share the list of exchanges under a mutex, and a condition variable
 * wakes a test that waits for requests. A pipe carries the order to stop: the destructor writes to
 * it, and the server's waits for input watch it beside their socket. FormValue stands apart, for
 * handlers that need a field of a posted form.
 */
#pragma once

// A stand-in of an HTTP service on 127.0.0.1, for tests and benchmarks: one
// thread that answers one connection at a time with what a handler gives,
// sent whole, cut short or stalled, so that a client's faults can be shown
// without the internet. Every answer closes its connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct THttpExchange {
    std::string Method;
    std::string Target;                         // as sent: a path, or a whole address through a proxy
    std::map<std::string, std::string> Headers; // names in lower case
    std::string Body;
};

struct TStandInReply {
    enum class TMode {
        Whole,     // the body, with its Content-Length
        CutShort,  // the Content-Length of the whole body, then CutAt bytes of it and the connection closed
        Unbounded, // no Content-Length: CutAt bytes, then the connection closed
        Stall,     // the headers and CutAt bytes, then nothing until the stand-in stops
    };
    int Status = 200;
    std::string ContentType = "application/json";
    std::string Body;
    TMode Mode = TMode::Whole;
    // Not read in mode Whole; a value past the end of Body sends all of Body.
    std::size_t CutAt = 0;
};

// A value of an application/x-www-form-urlencoded body, %XX and + decoded.
inline std::string FormValue(std::string_view body, std::string_view key) {
    // Takes the pairs from the left, so the first of two equal keys wins. The key is compared as
    // sent, undecoded, and an absent key gives the same empty string as an empty value.
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        const std::size_t equal = pair.find('=');
        if (pair.substr(0, equal) == key && equal != std::string_view::npos) {
            std::string value;
            const std::string_view raw = pair.substr(equal + 1);
            for (std::size_t i = 0; i < raw.size(); ++i) {
                // "%2F" becomes the one byte 0x2F, "/". A "%" with fewer than two characters after
                // it is kept as it is.
                if (raw[i] == '%' && i + 2 < raw.size()) {
                    value += static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16));
                    i += 2;
                } else {
                    value += raw[i] == '+' ? ' ' : raw[i];
                }
            }
            return value;
        }
        // The last pair has no "&"; without this break, npos + 1 would wrap to 0, nothing would be
        // removed and the loop would not end.
        if (amp == std::string_view::npos)
            break;
        body.remove_prefix(amp + 1);
    }
    return {};
}

class THttpStandIn {
public:
    using THandler = std::function<TStandInReply(const THttpExchange&)>;

    explicit THttpStandIn(THandler handler) : Handler(std::move(handler)) {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (Listener < 0 || ::pipe(StopPipe) != 0)
            throw std::runtime_error("stand-in: no socket");
        const int yes = 1;
        ::setsockopt(Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(Listener, 16) != 0)
            throw std::runtime_error("stand-in: cannot listen");
        socklen_t size = sizeof address;
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &size);
        Port_ = ntohs(address.sin_port);
        // Started last, when the socket listens and every member is built, since the thread uses
        // them through `this`. A client may connect as soon as the constructor returns: the
        // connection queues until the thread accepts it.
        Thread = std::thread([this] { Serve(); });
    }
    ~THttpStandIn() {
        // The byte is never read back, so the pipe stays readable and every later poll sees the
        // stop too. The join must come before the closes, as the thread still uses these
        // descriptors.
        const char stop = 's';
        (void)!::write(StopPipe[1], &stop, 1);
        Thread.join();
        ::close(Listener);
        ::close(StopPipe[0]);
        ::close(StopPipe[1]);
    }
    // The thread holds this object's address, and the destructor closes its descriptors, so a copy
    // could not work.
    THttpStandIn(const THttpStandIn&) = delete;
    THttpStandIn& operator=(const THttpStandIn&) = delete;

    int Port() const { return Port_; }
    std::string Url(std::string_view path = "/klimatologie/daggegevens") const {
        return "http://127.0.0.1:" + std::to_string(Port_) + std::string(path);
    }

    std::vector<THttpExchange> Exchanges() const {
        const std::lock_guard lock(Mutex);
        return Seen;
    }

    // Waits until `count` requests have come, at most `limit`.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
        std::unique_lock lock(Mutex);
        // Counts all requests since the start, not since this call; false when the limit passes
        // first.
        return Arrived.wait_for(lock, limit, [&] { return Seen.size() >= count; });
    }

private:
    // Waits for `fd` to be readable; false when the stand-in stops first.
    bool WaitReadable(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {StopPipe[0], POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            // A poll interrupted by a signal is tried again.
            if (ready < 0)
                continue;
            // Looked at before `fd`, so that a stop wins over input that is ready at the same
            // time. Any event counts, not just POLLIN, so a hang-up also wakes the caller, whose
            // next call then meets it.
            if (fds[1].revents != 0)
                return false;
            if (fds[0].revents != 0)
                return true;
        }
    }

    void Serve() {
        for (;;) {
            if (!WaitReadable(Listener))
                return;
            const int connection = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            const bool goOn = Answer(connection);
            ::close(connection);
            if (!goOn)
                return;
        }
    }

    static void SendAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a client that has gone into an error return, where SIGPIPE would
            // end the whole test program. One send may take part of the bytes, hence the loop.
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    // Returns false when the server's loop must end, true when it may take the next connection,
    // even if this one failed.
    bool Answer(int fd) {
        std::string bytes;
        std::size_t headerEnd = std::string::npos;
        std::size_t length = 0;
        char buffer[65536];
        for (;;) {
            // The 4 is the blank line's "\r\n\r\n": with headerEnd 100 and a length of 20, the
            // request is complete at 124 bytes.
            if (headerEnd != std::string::npos && bytes.size() >= headerEnd + 4 + length)
                break;
            if (!WaitReadable(fd))
                return false;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // The client left before its request was complete: no handler call and no record.
            if (got <= 0)
                return true;
            bytes.append(buffer, static_cast<std::size_t>(got));
            if (headerEnd == std::string::npos && (headerEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
                std::string lower = bytes.substr(0, headerEnd);
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                // The leading line end keeps a longer name that ends the same way from matching;
                // 17 is the length of the text searched for.
                const std::size_t at = lower.find("\r\ncontent-length:");
                if (at != std::string::npos)
                    length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
            }
        }
        THttpExchange exchange;
        const std::string head = bytes.substr(0, headerEnd);
        const std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const std::size_t space = requestLine.find(' ');
        exchange.Method = requestLine.substr(0, space);
        // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so 6 - 3 - 1 = 2 characters: "/a".
        exchange.Target = requestLine.substr(space + 1, requestLine.rfind(' ') - space - 1);
        std::size_t at = lineEnd;
        // `at` stands on the line end before each header. A name sent twice keeps its later value.
        while (at != std::string::npos && at < head.size()) {
            const std::size_t next = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                exchange.Headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            }
            at = next;
        }
        exchange.Body = bytes.substr(headerEnd + 4, length);
        // Runs on the server's thread without the lock, so a handler may call Exchanges(). It must
        // not throw: nothing here catches, and the process would end.
        const TStandInReply reply = Handler(exchange);
        {
            // Recorded before the reply goes out, so a client that has its answer finds its
            // request in Exchanges().
            const std::lock_guard lock(Mutex);
            Seen.push_back(exchange);
        }
        Arrived.notify_all();

        using TMode = TStandInReply::TMode;
        std::string headers = "HTTP/1.1 " + std::to_string(reply.Status) +
                              " Stand-in\r\nContent-Type: " + reply.ContentType + "\r\nConnection: close\r\n";
        // CutShort with a body of 10 bytes and CutAt 4 announces 10 and sends 4.
        if (reply.Mode != TMode::Unbounded)
            headers += "Content-Length: " + std::to_string(reply.Body.size()) + "\r\n";
        SendAll(fd, headers + "\r\n");
        const std::string_view body(reply.Body);
        if (reply.Mode == TMode::Whole) {
            SendAll(fd, body);
            return true;
        }
        SendAll(fd, body.substr(0, reply.CutAt));
        if (reply.Mode == TMode::Stall) {
            // Holds the connection open, and the server's only thread with it, so no other client
            // is answered meanwhile.
            pollfd stop{StopPipe[0], POLLIN, 0};
            while (::poll(&stop, 1, -1) <= 0) {
            }
            return false;
        }
        return true;
    }

    THandler Handler;
    int Listener = -1;
    int StopPipe[2] = {-1, -1};
    int Port_ = 0;
    std::thread Thread;
    mutable std::mutex Mutex;
    mutable std::condition_variable Arrived;
    // Guarded by Mutex, in order of arrival.
    std::vector<THttpExchange> Seen;
};
