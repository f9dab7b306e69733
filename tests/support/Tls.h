/*
 * Builds a new P-256 key and a certificate signed with that same key, then writes both as PEM,
 * with `ok` carrying any failure past the later steps to the shared cleanup.
 */
#pragma once
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>

namespace testing_support {

// A self-signed certificate for a loopback address, in PEM files.
inline bool MakeLoopbackCertificate(const std::string& certPath, const std::string& keyPath,
                                    const std::string& ip = "127.0.0.1") {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Backdated a minute, so a clock up to 60 seconds behind still finds it valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(ip.c_str()),
                               -1, -1, 0);
    // Copies the name, so the CN has to be in it already.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, ("IP:" + ip).c_str());
    // The signature covers the extensions, so the address goes in first; X509_add_ext stores a
    // copy, leaving `san` to be freed here.
    ok = san && X509_add_ext(cert, san, -1) && X509_sign(cert, key, EVP_sha256()) > 0;
    X509_EXTENSION_free(san);
  }
  FILE* c = ok ? std::fopen(certPath.c_str(), "wb") : nullptr;
  FILE* k = ok ? std::fopen(keyPath.c_str(), "wb") : nullptr;
  // No cipher is given, so the key is written unencrypted and loads without a passphrase.
  ok = c && k && PEM_write_X509(c, cert) &&
       PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  if (c) std::fclose(c);
  if (k) std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace testing_support
