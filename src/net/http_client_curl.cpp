#include "net/http_client.hpp"

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace net {

namespace {

constexpr std::size_t replyCap = 4 * 1024 * 1024;

std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
CURLSH* share = nullptr;

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { shareLocks[data].lock(); }
void unlockShare(CURL*, curl_lock_data data, void*) { shareLocks[data].unlock(); }

// Keeps at most replyCap bytes; what lies beyond is not stored, and the transfer stops there.
size_t collect(char* ptr, size_t size, size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  std::size_t len = size * n;
  std::size_t room = replyCap - out->size();
  if (len > room) {
    out->append(ptr, room);
    return 0;  // ends the transfer: the cut reply is used as it is
  }
  out->append(ptr, len);
  return len;
}

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

struct Easy {
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  ~Easy() {
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
  }
};

}  // namespace

void init() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  share = curl_share_init();
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

Result<> postJSON(const std::string& url, const std::string& body, const std::string& userAgent,
                  std::string& reply, long heldMs) {
  Easy e;
  if (!e.h) return Failure{"curl indisponível"};
  reply.clear();
  e.headers = curl_slist_append(e.headers, "Content-Type: application/json");
  e.headers = curl_slist_append(e.headers, ("User-Agent: " + userAgent).c_str());
  e.headers = curl_slist_append(e.headers, "Expect:");
  curl_easy_setopt(e.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e.h, CURLOPT_SHARE, share);
  curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e.h, CURLOPT_TIMEOUT_MS, 15000L + heldMs);
  curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);
  curl_easy_setopt(e.h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(e.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "http,https");
  CURLcode rc = curl_easy_perform(e.h);
  // A write that stopped at the cap is not a failure: whatever was read is used.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && reply.size() == replyCap))
    return Failure{curl_easy_strerror(rc)};
  return {};
}

Result<> probe(const std::string& url, long timeoutMs) {
  Easy e;
  if (!e.h) return Failure{"curl indisponível"};
  curl_easy_setopt(e.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e.h, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(e.h, CURLOPT_PROXY, "");
  CURLcode rc = curl_easy_perform(e.h);
  if (rc != CURLE_OK) return Failure{curl_easy_strerror(rc)};
  return {};
}

}  // namespace net
