#include "rtc/pion/certificate_core.hpp"

#include <cstdlib>

#include "librtc_pion_go.h"

namespace rtc::detail {

CertificateCore::CertificateCore(std::uintptr_t h, std::string a, std::string v)
    : handle(h), algorithm(std::move(a)), value(std::move(v)) {}

CertificateCore::~CertificateCore() { pionReleaseCertificate(handle); }

Result<std::shared_ptr<const CertificateCore>> CertificateCore::generate() {
  std::uintptr_t handle = 0;
  char* algorithm = nullptr;
  char* value = nullptr;
  if (char* error = pionCertificate(&handle, &algorithm, &value)) {
    Failure failure{error};
    std::free(error);
    return failure;
  }
  auto core = std::make_shared<const CertificateCore>(handle, algorithm, value);
  std::free(algorithm);
  std::free(value);
  return core;
}

}  // namespace rtc::detail
