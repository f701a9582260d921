#include "host/device_key.hpp"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <sys/stat.h>

#include <memory>

#include "../core/temp_dir.hpp"
#include "host/verification_code.hpp"
#include "signal/base64.hpp"

namespace {

const std::string fingerprint =
    "sha-256 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:"
    "CC:DD:EE:FF";

// Checks `vouch` as the technician's page does: a P-256 point and a raw r||s signature over
// vouchedText(fp). OpenSSL reads signatures as DER, so the two numbers are wrapped first.
bool verifies(const nlohmann::json& vouch, const std::string& fp) {
  auto point = base64Decode(vouch.value("key", ""));
  auto raw = base64Decode(vouch.value("signature", ""));
  if (!point || !raw || raw->size() != 64) return false;
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(),
                                                                      OSSL_PARAM_BLD_free);
  OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "P-256", 0);
  OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point->data(),
                                   point->size());
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()),
                                                                 OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> pctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  if (EVP_PKEY_fromdata_init(pctx.get()) != 1 ||
      EVP_PKEY_fromdata(pctx.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(made, EVP_PKEY_free);

  auto* bytes = reinterpret_cast<const unsigned char*>(raw->data());
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
  ECDSA_SIG_set0(sig.get(), BN_bin2bn(bytes, 32, nullptr), BN_bin2bn(bytes + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int n = i2d_ECDSA_SIG(sig.get(), &der);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  const std::string text = vouchedText(fp);
  const bool ok =
      EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
      EVP_DigestVerify(ctx.get(), der, n, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size()) == 1;
  OPENSSL_free(der);
  return ok;
}

TEST(DeviceKey, VouchesForTheSessionsCertificateWithOneKeptKey) {
  TempDir dir;
  nlohmann::json first = DeviceKey(dir.path).vouch(fingerprint);
  EXPECT_TRUE(verifies(first, fingerprint));
  EXPECT_FALSE(verifies(first, fingerprint + "0")) << "the signature names the certificate";

  struct stat st {};
  ASSERT_EQ(stat((dir.path + "/chave.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The next start, and the next session, present the same key.
  nlohmann::json again = DeviceKey(dir.path).vouch("sha-256 AA");
  EXPECT_EQ(again["key"], first["key"]);
  EXPECT_TRUE(verifies(again, "sha-256 AA"));
}

TEST(DeviceKey, ADamagedKeyFileIsReplacedAndAFolderThatKeepsNothingVouchesForNothing) {
  TempDir dir;
  const std::string file = dir.path + "/chave.bin";
  const std::string before = DeviceKey(dir.path).vouch(fingerprint)["key"];
  ASSERT_EQ(truncate(file.c_str(), 10), 0);
  nlohmann::json after = DeviceKey(dir.path).vouch(fingerprint);
  EXPECT_TRUE(verifies(after, fingerprint));
  EXPECT_NE(after["key"], before);

  EXPECT_EQ(DeviceKey(dir.path + "/missing").vouch(fingerprint), nlohmann::json::object());
}

}  // namespace
