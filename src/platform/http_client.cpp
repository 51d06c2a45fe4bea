// The worker of http_client.h: one thread, one curl multi handle. New requests and cancellations
// reach it through a locked list and a wake-up; answers go back through each handle's state.
#include "platform/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr long kConnectTimeoutMs = 30000;
constexpr size_t kMaxAnswer = 1048576;

// Atomic because the worker thread reads it for each transfer and socket while another thread may
// set it.
std::atomic<bool> InternalAllowed{false};
HttpStartHook StartHook;

// What the callers and the worker thread share. The lock guards the list and the stop flag; the
// running transfers are kept inside RunWorker, where only its own thread touches them.
struct Worker {
    std::mutex lock;
    std::vector<HttpRequestHandle> added;  // waiting to join the multi handle
    bool stop = false;
    CURLM* multi = nullptr;
    std::thread thread;
    bool started = false;
};
Worker& TheWorker() {
    static Worker worker;
    return worker;
}

// The worker's side of one request. Its handle keeps the request alive even if the caller lets go
// of theirs. AddTransfer makes it and Drop deletes it.
struct Transfer {
    HttpRequestHandle request;
    curl_slist* headers = nullptr;
    bool tooLong = false;
};

size_t TakeAnswer(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Checked before appending, so the answer never grows past the cap: exactly 1048576 bytes
    // pass, one more fails.
    if (t->request->answer.size() + n > kMaxAnswer) {
        t->tooLong = true;
        return 0;  // ends the transfer as failed
    }
    t->request->answer.append(data, n);
    return n;
}

// Refuses the socket unless the address it is about to connect to is allowed.
curl_socket_t OpenCheckedSocket(void*, curlsocktype, curl_sockaddr* address) {
    // This is the resolved address, so a host name that leads to an internal address is refused as
    // well. An address with no text is refused even when internal ones are let through.
    const std::string text = CurlAddressText(*address);
    if (text.empty() || (!InternalAllowed && !IsPublicAddress(text))) return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype, address->protocol);
}

void Finish(Transfer* t, int state) {
    // The release store pairs with the acquire load in RequestState: a thread that sees the end
    // state also sees the status and answer written before it.
    t->request->state.store(state, std::memory_order_release);
}

void AddTransfer(CURLM* multi, std::map<CURL*, Transfer*>& running, const HttpRequestHandle& r) {
    CURL* easy = curl_easy_init();
    if (!easy) {
        r->state.store(static_cast<int>(HttpRequestState::Failed), std::memory_order_release);
        return;
    }
    // From here the transfer holds a share of the request, which matters for the body below.
    auto* t = new Transfer{r};
    for (const std::string& h : r->headers) t->headers = curl_slist_append(t->headers, h.c_str());
    // No "Expect: 100-continue" round trip for larger bodies.
    t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, r->url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    // Keeps libcurl from using signals for timeouts, which would not work well off the main
    // thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Turns off every proxy, including those named in the environment; otherwise the socket check
    // would judge the proxy's address instead of the target's.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, InternalAllowed ? "http,https" : "https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 asks that the certificate also matches the host name.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OpenCheckedSocket);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, TakeAnswer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t);
    if (r->method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer, so the body must stay unchanged until the transfer is
        // dropped. The size is given separately so that a body with zero bytes in it goes out
        // whole.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r->body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(r->body.size()));
    }
    running[easy] = t;
    curl_multi_add_handle(multi, easy);
}

// The one way out for a running transfer, whether answered, failed, cancelled or stopped. The easy
// handle leaves the multi handle before it is cleaned up, and the header list is freed only after
// that, since libcurl uses it without a copy. The state is set last, because the caller may read
// the request from that moment on.
void Drop(CURLM* multi, std::map<CURL*, Transfer*>& running, CURL* easy, int state) {
    Transfer* t = running[easy];
    running.erase(easy);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(t->headers);
    Finish(t, state);
    delete t;
}

void RunWorker() {
    Worker& w = TheWorker();
    std::map<CURL*, Transfer*> running;
    for (;;) {
        std::vector<HttpRequestHandle> fresh;
        {
            std::lock_guard<std::mutex> guard(w.lock);
            if (w.stop) break;
            // Swapping empties the shared list in one move, so the lock isn't held during libcurl
            // work and callers don't wait for it.
            fresh.swap(w.added);
        }
        for (const HttpRequestHandle& r : fresh) AddTransfer(w.multi, running, r);
        // Gathered first and dropped afterwards, because Drop erases from the map this loop walks
        // through.
        std::vector<CURL*> cancelled;
        for (auto& [easy, t] : running)
            if (t->request->cancelled.load()) cancelled.push_back(easy);
        for (CURL* easy : cancelled)
            Drop(w.multi, running, easy, static_cast<int>(HttpRequestState::Failed));
        int still = 0;
        curl_multi_perform(w.multi, &still);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(w.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            Transfer* t = running[easy];
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            // Written before Drop publishes the end state, so the caller can't see a finished
            // request without its status.
            t->request->status = status;
            // The result must be read before Drop: the message is no longer valid once its handle
            // has left the multi handle.
            bool ok = msg->data.result == CURLE_OK && !t->tooLong;
            Drop(w.multi, running, easy,
                 static_cast<int>(ok ? HttpRequestState::Finished : HttpRequestState::Failed));
        }
        // Wakes for socket activity, a new request (curl_multi_wakeup) or, to notice
        // cancellations, after a short while.
        curl_multi_poll(w.multi, nullptr, 0, 200, nullptr);
    }
    // After a stop, transfers still under way end as failed, so nobody polling them waits for
    // ever.
    while (!running.empty())
        Drop(w.multi, running, running.begin()->first, static_cast<int>(HttpRequestState::Failed));
}

// Takes the four address bytes in network order, so a[0] is the first number of the dotted form.
bool IsPublicV4(const uint8_t* a) {
    if (a[0] == 0 || a[0] == 10 || a[0] == 127) return false;  // this network, private, loopback
    // The mask keeps the top two bits, which covers 100.64 to 100.127: 100 & 0xC0 is 64 and
    // refused, 128 & 0xC0 is 128 and passes.
    if (a[0] == 100 && (a[1] & 0xC0) == 64) return false;      // shared address space
    if (a[0] == 169 && a[1] == 254) return false;              // link-local
    // Covers 172.16 to 172.31: 20 & 0xF0 is 16, while 32 & 0xF0 is 32.
    if (a[0] == 172 && (a[1] & 0xF0) == 16) return false;      // private
    if (a[0] == 192 && a[1] == 168) return false;              // private
    if (a[0] == 192 && a[1] == 0 && (a[2] == 0 || a[2] == 2)) return false;  // special, doc
    // Covers 198.18 and 198.19, as the mask drops the lowest bit.
    if (a[0] == 198 && (a[1] & 0xFE) == 18) return false;                    // benchmarking
    if (a[0] == 198 && a[1] == 51 && a[2] == 100) return false;              // documentation
    if (a[0] == 203 && a[1] == 0 && a[2] == 113) return false;               // documentation
    if (a[0] >= 224) return false;  // multicast, reserved, broadcast
    return true;
}

}  // namespace

std::string CurlAddressText(const curl_sockaddr& address) {
    // Starts out empty and stays so for any other family; OpenCheckedSocket takes that as a
    // refusal.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address.addr)->sin_addr, text,
                  sizeof text);
    else if (address.family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address.addr)->sin6_addr, text,
                  sizeof text);
    return text;
}

bool IsPublicAddress(const std::string& address) {
    // Large enough for either family; an IPv4 address fills only the first four bytes.
    uint8_t a[16];
    if (inet_pton(AF_INET, address.c_str(), a) == 1) return IsPublicV4(a);
    if (inet_pton(AF_INET6, address.c_str(), a) != 1) return false;
    static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const uint8_t zero[12] = {};
    if (std::memcmp(a, mapped, 12) == 0) return IsPublicV4(a + 12);
    // ::, ::1 and the old IPv4-compatible form.
    if (std::memcmp(a, zero, 12) == 0) return false;
    if (a[0] == 0xFF) return false;                           // multicast
    // Ten fixed bits, fe80 to febf: 0xBF & 0xC0 is still 0x80.
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return false;  // link-local
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0) return false;  // old site-local
    // Matches both fc and fd as the first byte.
    if ((a[0] & 0xFE) == 0xFC) return false;                  // unique-local
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0D && a[3] == 0xB8) return false;  // doc
    if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xFF && a[3] == 0x9B) return false;  // NAT64
    return true;
}

void SetHttpInternalAllowed(bool allowed) {
    InternalAllowed = allowed;
}

bool HttpInternalAllowed() {
    return InternalAllowed;
}

void SetHttpStartHookForTests(HttpStartHook hook) {
    StartHook = std::move(hook);
}

void InitHttpClient() {
    static bool done = false;
    if (done) return;
    done = true;
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

void StopHttpClient() {
    Worker& w = TheWorker();
    {
        std::lock_guard<std::mutex> guard(w.lock);
        if (!w.started) return;
        // The lock is let go before the join below: the worker needs it to see the flag, and
        // holding it would leave both waiting.
        w.stop = true;
    }
    curl_multi_wakeup(w.multi);
    w.thread.join();
    // Only after the join, since the worker uses the multi handle until it returns.
    curl_multi_cleanup(w.multi);
    w.multi = nullptr;
    w.started = false;
    // Cleared so that a later StartHttpRequest can start a new worker.
    w.stop = false;
}

HttpRequestHandle StartHttpRequest(const std::string& method, const std::string& url,
                                   const std::string& body,
                                   const std::vector<std::string>& headers) {
    auto request = std::make_shared<HttpClientRequest>();
    request->method = method;
    request->url = url;
    request->body = body;
    request->headers = headers;
    // With a hook set, no worker is started and the hook alone decides when the request's state
    // changes.
    if (StartHook) {
        StartHook(request);
        return request;
    }
    Worker& w = TheWorker();
    {
        std::lock_guard<std::mutex> guard(w.lock);
        if (!w.started) {
            InitHttpClient();
            w.multi = curl_multi_init();
            if (!w.multi) {
                request->state = static_cast<int>(HttpRequestState::Failed);
                return request;
            }
            // The thread starts while the lock is held, so its first look at the list waits until
            // this request is in it.
            w.thread = std::thread(RunWorker);
            w.started = true;
            // The worker must be gone before the statics it uses are.
            static bool registered = false;
            // The worker can be started again after a stop, but the exit handler is registered
            // once. Exit runs handlers and static destructors in reverse order, so this one,
            // registered after the worker object was built, runs before that object is destroyed.
            if (!registered) {
                registered = true;
                std::atexit(StopHttpClient);
            }
        }
        w.added.push_back(request);
    }
    curl_multi_wakeup(w.multi);
    return request;
}

HttpRequestState RequestState(const HttpRequestHandle& request) {
    // A null handle reads as failed, so a caller polling it comes to an end.
    if (!request) return HttpRequestState::Failed;
    return static_cast<HttpRequestState>(request->state.load(std::memory_order_acquire));
}

void CancelHttpRequest(const HttpRequestHandle& request) {
    if (!request) return;
    // Only a flag: the worker finds it on its next round and ends the request through Drop, so the
    // state can still read as running for a moment.
    request->cancelled = true;
    if (RequestState(request) == HttpRequestState::Running && !StartHook) {
        Worker& w = TheWorker();
        std::lock_guard<std::mutex> guard(w.lock);
        if (w.started) curl_multi_wakeup(w.multi);
    }
}
