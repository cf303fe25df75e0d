// A throw-away certificate for the local order server's HTTPS mode, made in
// memory at start (EC P-256, valid for 127.0.0.1 and localhost).
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace ordersrv {

struct X509Deleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct SelfSignedCertificate {
  std::unique_ptr<X509, X509Deleter> certificate;
  std::unique_ptr<EVP_PKEY, KeyDeleter> key;
  std::string pem;  // the certificate alone, for a client's trust store
};

// subjectAltName in OpenSSL's form; empty members on failure.
SelfSignedCertificate MakeSelfSignedCertificate(const std::string& altNames = "IP:127.0.0.1,DNS:localhost");

}  // namespace ordersrv
