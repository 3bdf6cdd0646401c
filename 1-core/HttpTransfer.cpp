#include "1-core/HttpTransfer.h"

#include "1-core/CurlLibrary.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace tarvelle {
namespace {

// Handles free themselves through the library that made them, which the exchange's CurlHold keeps
// loaded until they are gone.
struct EasyDeleter {
  const CurlLibrary* curl;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
struct MultiDeleter {
  const CurlLibrary* curl;
  void operator()(CURLM* handle) const { curl->multi_cleanup(handle); }
};
struct ListDeleter {
  const CurlLibrary* curl;
  void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};
struct UrlDeleter {
  const CurlLibrary* curl;
  void operator()(CURLU* url) const { curl->url_cleanup(url); }
};
struct CurlTextDeleter {
  const CurlLibrary* curl;
  void operator()(char* text) const { curl->free(text); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Keeps the body up to the cap. Taking less than offered makes libcurl end the transfer with
// CURLE_WRITE_ERROR; `cut` tells that apart from a real write failure.
struct BodySink {
  std::string body;
  std::size_t cap = 0;
  bool cut = false;

  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<BodySink*>(user);
    std::size_t offered = size * count;
    std::size_t room = self->cap - self->body.size();
    if (offered <= room) {
      self->body.append(data, offered);
      return offered;
    }
    self->body.append(data, room);
    self->cut = true;
    return room;
  }
};

// Hands one multi handle's sockets and timer to the pump and records the end of its transfer.
// libcurl is only ever entered from pump callbacks, never from inside its own callbacks.
class PumpDriver {
 public:
  PumpDriver(const CurlLibrary& curl, EventPump& pump, CURLM* multi)
      : curl_(curl), pump_(pump), multi_(multi) {
    curl_.multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &PumpDriver::OnSocket);
    curl_.multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_.multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &PumpDriver::OnTimer);
    curl_.multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  }
  PumpDriver(const PumpDriver&) = delete;
  PumpDriver& operator=(const PumpDriver&) = delete;

  ~PumpDriver() {
    curl_.multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, static_cast<curl_socket_callback>(nullptr));
    curl_.multi_setopt(multi_, CURLMOPT_TIMERFUNCTION,
                       static_cast<curl_multi_timer_callback>(nullptr));
    for (const auto& [fd, watch] : watches_)
      pump_.RemoveSocketWatch(watch);
    if (timer_)
      pump_.StopTimer(*timer_);
  }

  // Waits until the transfer has ended or `limit` has passed (false).
  bool WaitForEnd(std::chrono::milliseconds limit) {
    if (!finished_)
      pump_.WaitPumpingMessages(done_, static_cast<int>(limit.count()));
    return finished_;
  }
  CURLcode Result() const { return result_; }

 private:
  static int OnSocket(CURL*, curl_socket_t fd, int what, void* user, void*) {
    static_cast<PumpDriver*>(user)->WatchSocket(fd, what);
    return 0;
  }

  static int OnTimer(CURLM*, long milliseconds, void* user) {
    static_cast<PumpDriver*>(user)->ArmTimer(milliseconds);
    return 0;
  }

  void WatchSocket(curl_socket_t fd, int what) {
    if (auto it = watches_.find(fd); it != watches_.end()) {
      pump_.RemoveSocketWatch(it->second);
      watches_.erase(it);
    }
    if (what == CURL_POLL_REMOVE)
      return;
    std::uint32_t events = 0;
    if (what & CURL_POLL_IN)
      events |= kSocketReadable;
    if (what & CURL_POLL_OUT)
      events |= kSocketWritable;
    watches_[fd] = pump_.AddSocketWatch(fd, events, [this, fd](std::uint32_t ready) {
      int mask = 0;
      if (ready & kSocketReadable)
        mask |= CURL_CSELECT_IN;
      if (ready & kSocketWritable)
        mask |= CURL_CSELECT_OUT;
      if (ready & kSocketError)
        mask |= CURL_CSELECT_ERR;
      Act(fd, mask);
    });
  }

  // libcurl asks for one timer at a time: -1 removes it, 0 means "as soon as possible", which a
  // zero-length one-shot timer gives without calling libcurl from inside its own callback.
  void ArmTimer(long milliseconds) {
    if (timer_) {
      pump_.StopTimer(*timer_);
      timer_.reset();
    }
    if (milliseconds < 0)
      return;
    timer_ = pump_.StartTimer(
        std::chrono::milliseconds(milliseconds),
        [this] {
          timer_.reset();  // a one-shot timer is gone once it fires
          Act(CURL_SOCKET_TIMEOUT, 0);
        },
        false);
  }

  void Act(curl_socket_t fd, int mask) {
    int running = 0;
    curl_.multi_socket_action(multi_, fd, mask, &running);
    int left = 0;
    while (CURLMsg* message = curl_.multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE)
        continue;
      result_ = message->data.result;
      finished_ = true;
      done_.Set();
    }
  }

  const CurlLibrary& curl_;
  EventPump& pump_;
  CURLM* multi_;
  std::map<curl_socket_t, EventPump::WatchId> watches_;
  std::optional<EventPump::TimerId> timer_;
  PumpSignal done_;
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
};

// Removes the easy handle from the multi handle when the transfer is over, however it ended.
class Attachment {
 public:
  Attachment(const CurlLibrary& curl, CURLM* multi, CURL* easy)
      : curl_(curl), multi_(multi), easy_(easy) {
    ok_ = curl_.multi_add_handle(multi_, easy_) == CURLM_OK;
  }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;
  ~Attachment() {
    if (ok_)
      curl_.multi_remove_handle(multi_, easy_);
  }
  bool ok() const { return ok_; }

 private:
  const CurlLibrary& curl_;
  CURLM* multi_;
  CURL* easy_;
  bool ok_ = false;
};

bool Configure(const CurlLibrary& curl, CURL* easy, const HttpRequest& request, curl_slist* headers,
               BodySink& sink, char* errorBuffer) {
  const HttpLimits& limits = request.limits;
  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl.easy_setopt(easy, option, value) == CURLE_OK;
  };
  set(CURLOPT_ERRORBUFFER, errorBuffer);
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  // Certificates are always verified (libcurl's default, never turned off). libcurl reads its
  // own compiled-in bundle, not OpenSSL's variables; the TLS sessions for mail honour them, so
  // the HTTP exchanges do too: one trust store for the whole program.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0')
    set(CURLOPT_CAINFO, file);
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0')
    set(CURLOPT_CAPATH, dir);
  set(CURLOPT_USERAGENT, request.userAgent.c_str());
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  set(CURLOPT_FORBID_REUSE, 1L);
  set(CURLOPT_WRITEFUNCTION, &BodySink::Write);
  set(CURLOPT_WRITEDATA, &sink);
  if (headers != nullptr)
    set(CURLOPT_HTTPHEADER, headers);
  if (request.followRedirects) {
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 5L);
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  if (request.post || (!request.method.empty() && !request.body.empty())) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    set(CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  }
  // The verb named in place of libcurl's own, the request otherwise the same.
  if (!request.method.empty())
    set(CURLOPT_CUSTOMREQUEST, request.method.c_str());

  // An empty proxy text turns off the proxies named by the environment; an empty no-proxy list
  // keeps the environment from exempting any host from the proxy that was named.
  set(CURLOPT_PROXY, request.proxy.c_str());
  set(CURLOPT_NOPROXY, "");
  if (!request.proxy.empty() && request.proxyPort >= 1 && request.proxyPort <= 65535) {
    // libcurl takes this only when the proxy text names no port of its own.
    set(CURLOPT_PROXYPORT, static_cast<long>(request.proxyPort));
  }
  if (request.sendProxyCredentials) {
    set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    set(CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
    set(CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
  }
  return ok;
}

}  // namespace

bool IsHttpUrl(const std::string& url) {
  CurlHold hold;
  const CurlLibrary* curl = hold.Library();
  if (curl == nullptr)
    return false;
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl->url(), UrlDeleter{curl});
  if (!parsed || curl->url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return false;
  }
  char* scheme = nullptr;
  char* host = nullptr;
  curl->url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
  std::unique_ptr<char, CurlTextDeleter> schemeOwner(scheme, CurlTextDeleter{curl});
  curl->url_get(parsed.get(), CURLUPART_HOST, &host, 0);
  std::unique_ptr<char, CurlTextDeleter> hostOwner(host, CurlTextDeleter{curl});
  if (scheme == nullptr || host == nullptr || host[0] == '\0')
    return false;
  std::string_view s(scheme);
  return s == "http" || s == "https";
}

HttpResponse RunHttpTransfer(EventPump& pump, const HttpRequest& request) {
  HttpResponse response;
  // Declared first, so it ends after every handle below.
  CurlHold hold;
  if (hold.Library() == nullptr) {
    response.error = hold.Error();
    return response;
  }
  const CurlLibrary& curl = *hold.Library();

  EasyHandle easy(curl.easy_init(), EasyDeleter{&curl});
  MultiHandle multi(curl.multi_init(), MultiDeleter{&curl});
  if (!easy || !multi) {
    response.error = "libcurl could not be initialised";
    return response;
  }
  HeaderList headers(nullptr, ListDeleter{&curl});
  for (const std::string& header : request.headers) {
    curl_slist* grown = curl.slist_append(headers.get(), header.c_str());
    if (grown == nullptr) {
      response.error = "out of memory";
      return response;
    }
    headers.release();
    headers.reset(grown);
  }

  BodySink sink;
  sink.cap = request.limits.maxBodyBytes;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  if (!Configure(curl, easy.get(), request, headers.get(), sink, errorBuffer)) {
    response.error = "the request could not be set up";
    return response;
  }

  CURLcode result = CURLE_OK;
  {
    PumpDriver driver(curl, pump, multi.get());
    Attachment attachment(curl, multi.get(), easy.get());
    if (!attachment.ok()) {
      response.error = "the transfer could not be started";
      return response;
    }
    // libcurl enforces the total limit itself; this bound only guards against a transfer that
    // would otherwise never report its end.
    if (!driver.WaitForEnd(request.limits.total + std::chrono::seconds(5))) {
      response.error = "the transfer did not end in time";
      return response;
    }
    result = driver.Result();
  }

  bool cutHere = result == CURLE_WRITE_ERROR && sink.cut;
  if (result != CURLE_OK && !cutHere) {
    response.error = errorBuffer[0] != '\0' ? errorBuffer : curl.easy_strerror(result);
    return response;
  }
  long status = 0;
  curl.easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  response.completed = true;
  response.status = status;
  response.bodyCut = sink.cut;
  response.body = std::move(sink.body);
  return response;
}

}  // namespace tarvelle
