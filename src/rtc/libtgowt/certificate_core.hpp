#pragma once

// Internal to the adapter: a DTLS certificate as the stack holds it.

#include <memory>
#include <string>

#include "api/scoped_refptr.h"
#include "base/result.hpp"
#include "rtc_base/rtc_certificate.h"

namespace rtc::detail {

class CertificateCore {
 public:
  static Result<std::shared_ptr<const CertificateCore>> generate();

  ::rtc::scoped_refptr<::rtc::RTCCertificate> certificate;
  std::string algorithm;  // of the fingerprint the stack writes for it
  std::string value;
};

}  // namespace rtc::detail
