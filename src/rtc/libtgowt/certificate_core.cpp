#include "rtc/libtgowt/certificate_core.hpp"

#include "rtc/libtgowt/stack.hpp"
#include "rtc_base/rtc_certificate_generator.h"
#include "rtc_base/ssl_fingerprint.h"

namespace rtc::detail {

Result<std::shared_ptr<const CertificateCore>> CertificateCore::generate() {
  // The stack initialises OpenSSL.
  if (!detail::stack()) return Failure{"the WebRTC stack did not start"};
  auto certificate = ::rtc::RTCCertificateGenerator::GenerateCertificate(
      ::rtc::KeyParams::ECDSA(::rtc::EC_NIST_P256), absl::nullopt);
  if (!certificate) return Failure{"the certificate could not be made"};
  auto fingerprint = ::rtc::SSLFingerprint::CreateFromCertificate(*certificate);
  if (!fingerprint) return Failure{"the certificate has no fingerprint"};
  auto core = std::make_shared<CertificateCore>();
  core->certificate = std::move(certificate);
  core->algorithm = fingerprint->algorithm;
  core->value = fingerprint->GetRfc4572Fingerprint();
  return std::shared_ptr<const CertificateCore>(std::move(core));
}

}  // namespace rtc::detail
