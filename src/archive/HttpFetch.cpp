/*
 * Runs one blocking HTTP exchange on a fresh libcurl handle and turns its outcome into an answer
 * or a typed error. HttpFetch sets the options and hands libcurl a TTransfer, which OnBody and
 * OnProgress fill while curl_easy_perform runs. When a callback wants to stop, it raises a flag in
 * that struct and returns a value that makes libcurl abort. HttpFetch reads those flags before
 * libcurl's own code, since the code would only say that a callback had stopped the exchange.
 */
#include "archive/HttpFetch.h"

#include <chrono>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace {

void InitialiseOnce() {
    // Global initialisation must happen once before handles are used. Several threads may fetch at
    // the same time, so call_once makes the late ones wait until the first has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Quoted(const std::string& text) {
    return "« " + text + " »";
}

// The host of an address, for a message that says which name did not
// resolve; the address itself when it has none.
std::string HostOf(const char* url) {
    // With no flags, curl_url_set refuses text without a scheme, and the whole address is then
    // returned unchanged. The host string is allocated by libcurl, so it is copied and given back
    // with curl_free.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), curl_url_cleanup);
    char* host = nullptr;
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url, 0) != CURLUE_OK ||
        curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr)
        return url;
    std::string text(host);
    curl_free(host);
    return text;
}

// The state shared by HttpFetch and the two callbacks during one exchange. It refers to the
// caller's request without copying it, so the request must outlive the transfer.
struct TTransfer {
    const THttpRequest& Request;
    THttpAnswer Answer;
    // Starts at a value no byte count takes, so that the first progress call is reported even at 0
    // bytes.
    std::size_t Shown = static_cast<std::size_t>(-1);
    bool TooLong = false;
    bool Cancelled = false;
    bool Stalled = false;
    // When a byte last went or came.
    std::chrono::steady_clock::time_point LastByte = std::chrono::steady_clock::now();
    curl_off_t Sent = 0;
    curl_off_t Received = 0;

    // Remembers the cancel once seen: clearing the caller's flag afterwards does not revive the
    // request. Both callbacks ask, so a cancel is noticed whether or not data is flowing.
    bool CancelAsked() {
        if (Request.Cancel != nullptr && Request.Cancel->load())
            Cancelled = true;
        return Cancelled;
    }
};

extern "C" std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<TTransfer*>(user);
    const std::size_t bytes = size * count;
    // Returning a count other than the one received makes libcurl abandon the transfer.
    if (transfer.CancelAsked())
        return 0;
    // The limit applies to the body as delivered here, after decompression, and is checked before
    // anything is appended. With a limit of 100 and 90 bytes held, a block of 10 is accepted and a
    // block of 11 is refused.
    if (transfer.Answer.Body.size() + bytes > transfer.Request.MostBytes) {
        transfer.TooLong = true;
        return 0;
    }
    transfer.Answer.Body.append(data, bytes);
    return bytes;
}

// Called by libcurl at least once a second, bytes or none: where a cancel is
// seen while the service is silent.
extern "C" int OnProgress(void* user, curl_off_t announced, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto& transfer = *static_cast<TTransfer*>(user);
    if (transfer.CancelAsked())
        return 1;
    // libcurl's own low-speed limit averages the speed over several
    // seconds, and so gives up some seconds late: the silence is timed here.
    const auto now = std::chrono::steady_clock::now();
    // Either counter moving proves the exchange alive, so a long upload is not taken for silence.
    // The test is for a difference, not an increase, so a counter that starts again from zero also
    // counts as movement.
    if (received != transfer.Received || sent != transfer.Sent) {
        transfer.Received = received;
        transfer.Sent = sent;
        transfer.LastByte = now;
    } else if (now - transfer.LastByte >= std::chrono::seconds(transfer.Request.StallSeconds)) {
        transfer.Stalled = true;
        return 1;
    }
    // Progress is told only when the count has changed, not at every call from libcurl. Negative
    // values are brought to 0 before the conversion to an unsigned type, where they would become
    // huge.
    const auto bytes = static_cast<std::size_t>(received < 0 ? 0 : received);
    if (transfer.Request.Progress && bytes != transfer.Shown) {
        transfer.Shown = bytes;
        transfer.Request.Progress(bytes, static_cast<std::size_t>(announced < 0 ? 0 : announced));
    }
    return 0;
}

// curl_easy_setopt takes variable arguments, so the value's type must be exactly the one the
// option expects: callers pass 1L and not 1, and cast sizes to curl_off_t.
template <typename TValue> void Set(CURL* curl, CURLoption option, TValue value) {
    if (curl_easy_setopt(curl, option, value) != CURLE_OK)
        throw THttpError(THttpError::TKind::Other, "libcurl refuse l'option " +
                                                       std::to_string(static_cast<int>(option)) +
                                                       " : sa version est trop ancienne pour le programme");
}

} // namespace

THttpAnswer HttpFetch(const THttpRequest& request) {
    InitialiseOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle)
        throw THttpError(THttpError::TKind::Other, "libcurl ne démarre pas (mémoire insuffisante ?)");
    CURL* curl = handle.get();
    TTransfer transfer{request, {}};
    const std::string& url = request.Url;
    const bool secure = url.rfind("https://", 0) == 0;

    Set(curl, CURLOPT_URL, url.c_str());
    // No other protocol than the web's, and from an HTTPS address no step
    // down to plain HTTP on a redirection.
    Set(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Set(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    Set(curl, CURLOPT_FOLLOWLOCATION, 1L);
    Set(curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps a POST a POST, with its form, across 301, 302 and 303 answers. By default libcurl
    // would go on with a GET.
    Set(curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    Set(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Set(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A program with threads of its own: no SIGALRM for the name's timeout.
    Set(curl, CURLOPT_NOSIGNAL, 1L);
    Set(curl, CURLOPT_CONNECTTIMEOUT, request.ConnectSeconds);
    // A backstop to the silence timed in OnProgress.
    Set(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Set(curl, CURLOPT_LOW_SPEED_TIME, request.StallSeconds);
    Set(curl, CURLOPT_ACCEPT_ENCODING, ""); // whatever libcurl inflates
    Set(curl, CURLOPT_USERAGENT, "previsions");
    if (!request.Form.empty()) {
        // Setting this option is what makes the request a POST. libcurl keeps the pointer without
        // copying the text, which works because the request outlives the call.
        Set(curl, CURLOPT_POSTFIELDS, request.Form.c_str());
        Set(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Form.size()));
    }
    Set(curl, CURLOPT_WRITEFUNCTION, OnBody);
    Set(curl, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    // Progress calls are off by default. Without this line OnProgress would not run, and neither
    // the silence nor a cancel during it would be noticed.
    Set(curl, CURLOPT_NOPROGRESS, 0L);
    Set(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    Set(curl, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));

    const CURLcode code = curl_easy_perform(curl);
    const std::string where = Quoted(url) + " : ";
    using TKind = THttpError::TKind;
    // These three flags come before the switch: a stop asked by a callback would otherwise fall
    // into its default case as a mere libcurl code. A cancel comes first, whatever else happened.
    if (transfer.Cancelled)
        throw THttpError(TKind::Cancelled, where + "demande annulée");
    const auto stalled = [&] {
        return THttpError(TKind::Stalled, where + "aucun octet reçu depuis " + std::to_string(request.StallSeconds) +
                                              " s : le service ne répond plus, la demande est abandonnée");
    };
    if (transfer.Stalled)
        throw stalled();
    if (transfer.TooLong)
        throw THttpError(TKind::TooLong,
                         where + "réponse de plus de " + std::to_string(request.MostBytes >> 20) + " Mo, refusée");
    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        throw THttpError(TKind::Address, where + "adresse incorrecte (http:// ou https:// attendu)");
    case CURLE_COULDNT_RESOLVE_HOST:
        throw THttpError(TKind::Resolve, where + "le nom " + Quoted(HostOf(url.c_str())) +
                                             " ne se résout pas (pas de réseau, ou un nom inconnu)");
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw THttpError(TKind::Resolve, where + "le nom du serveur mandataire (proxy) ne se résout pas");
    case CURLE_COULDNT_CONNECT:
        throw THttpError(TKind::Connect, where + "connexion impossible (pas de réseau, ou le service est arrêté)");
    // One libcurl code covers both the connection timeout and the low-speed limit. A connection
    // time still at 0 means that no connection was made; otherwise the service fell silent after
    // it.
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t connected = 0;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
        if (connected == 0)
            throw THttpError(TKind::Connect, where + "aucune connexion en " + std::to_string(request.ConnectSeconds) +
                                                 " s (pas de réseau, ou le service ne répond pas)");
        throw stalled();
    }
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        throw THttpError(TKind::Tls, where + "le certificat du service n'a pas pu être vérifié (certificats du "
                                             "système : paquet ca-certificates)");
    case CURLE_SSL_CONNECT_ERROR:
        throw THttpError(TKind::Tls, where + "la connexion chiffrée (TLS) a échoué");
    case CURLE_PARTIAL_FILE:
        throw THttpError(TKind::Truncated, where + "la réponse s'arrête avant sa fin annoncée, après " +
                                               std::to_string(transfer.Answer.Body.size()) + " octets");
    case CURLE_GOT_NOTHING:
        throw THttpError(TKind::Truncated, where + "le service a fermé la connexion sans répondre");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        throw THttpError(TKind::Truncated, where + "la connexion a été coupée pendant l'échange");
    case CURLE_TOO_MANY_REDIRECTS:
        throw THttpError(TKind::Other, where + "trop de redirections");
    default:
        throw THttpError(TKind::Other,
                         where + "échec de l'échange (code libcurl " + std::to_string(static_cast<int>(code)) + ")");
    }
    // Reached only when the exchange completed. A status such as 404 or 500 does not make libcurl
    // fail here, so it is returned for the caller to judge.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.Answer.Status);
    // The string belongs to the handle and goes with it, hence the copy. It stays null when the
    // service sent no content type.
    const char* type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
        transfer.Answer.ContentType = type;
    // A member of a local is not moved by itself on return. The explicit move spares a copy of the
    // body, which may be very large.
    return std::move(transfer.Answer);
}
