#pragma once

// Internal to the Pion adapter: a DTLS certificate, known to the Go side by its handle.

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.hpp"

namespace rtc::detail {

class CertificateCore {
 public:
  static Result<std::shared_ptr<const CertificateCore>> generate();
  CertificateCore(std::uintptr_t handle, std::string algorithm, std::string value);
  CertificateCore(const CertificateCore&) = delete;
  CertificateCore& operator=(const CertificateCore&) = delete;
  ~CertificateCore();  // gives the handle back; a connection made with it keeps its own copy

  const std::uintptr_t handle;
  const std::string algorithm;  // of the fingerprint the stack writes for it
  const std::string value;
};

}  // namespace rtc::detail
