#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "data/Errors.h"

// One HTTP(S) request through libcurl, its whole answer kept in memory. HTTPS
// is verified against the system's certificates (ca-certificates); the proxy
// variables (http_proxy, https_proxy, no_proxy ...) are honoured as libcurl
// reads them.

struct THttpRequest {
    std::string Url;
    // Sent as a POST, application/x-www-form-urlencoded, when not empty;
    // else the request is a GET.
    std::string Form;
    long ConnectSeconds = 15;
    // The request gives up when no byte has come for that long.
    long StallSeconds = 60;
    // An answer longer than this is refused as it comes.
    std::size_t MostBytes = 256u << 20;
    // The bytes received so far and those announced (0: not announced),
    // called on the fetching thread.
    std::function<void(std::size_t received, std::size_t announced)> Progress;
    // Set from another thread or a signal handler: the request stops within
    // a second.
    const std::atomic<bool>* Cancel = nullptr;
};

struct THttpAnswer {
    long Status = 0; // the HTTP status of the last answer (after redirections)
    std::string ContentType;
    std::string Body;
};

// A request that did not get an answer; what() is French, naming the
// address.
class THttpError : public TProgramError {
public:
    enum class TKind { Address, Resolve, Connect, Tls, Stalled, Truncated, TooLong, Cancelled, Other };
    THttpError(TKind kind, const std::string& message) : TProgramError(message), Kind_(kind) {}
    TKind Kind() const { return Kind_; }

private:
    TKind Kind_;
};

// Sends the request and returns the answer, whatever its HTTP status (a 404
// is an answer). Redirections are followed (at most 5, to HTTPS alone from
// an HTTPS address). Raises THttpError when no whole answer came.
THttpAnswer HttpFetch(const THttpRequest& request);
