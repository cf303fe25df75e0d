/*
 * Builds a P-256 key and a certificate signed with that same key, and returns both along with the
 * certificate's PEM text. The result is filled in only after every checked step has succeeded, so
 * a caller recognises failure by an empty pem and null pointers. Ownership of the key and
 * certificate moves to the caller at the end.
 */
#include "order_server/self_signed_certificate.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace ordersrv {
namespace {

bool AddExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is passed as both issuer and subject, because it signs itself.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  // X509_add_ext stores its own copy, so this one is freed whether or not the adding worked.
  X509_EXTENSION_free(extension);
  return added;
}

std::string ToPem(X509* certificate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) return {};
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // The data still belongs to the BIO, so it is copied out before the BIO is freed on return.
  return std::string(data, static_cast<size_t>(size));
}

}  // namespace

SelfSignedCertificate MakeSelfSignedCertificate(const std::string& altNames) {
  SelfSignedCertificate made;
  std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, X509Deleter> certificate(X509_new());
  if (!key || !certificate) return made;

  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return made;
  // Clearing the top bit leaves a 127-bit random number, whose DER form needs no extra leading
  // zero byte and stays within 16 bytes.
  serial[0] &= 0x7F;
  std::unique_ptr<BIGNUM, decltype(&BN_free)> number(BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
  X509* x = certificate.get();
  if (!number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(x))) return made;
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(x, 2);
  // Starting an hour back lets a client whose clock runs slightly behind accept the certificate at
  // once.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600);
  X509_set_pubkey(x, key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Quillora local order server"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(x, name);
  // The order matters: the key identifier is a hash of the public key set above, and the signature
  // covers all fields, so signing comes last.
  if (!AddExtension(x, NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(x, NID_subject_key_identifier, "hash") ||
      !AddExtension(x, NID_subject_alt_name, altNames.c_str()) || X509_sign(x, key.get(), EVP_sha256()) == 0) {
    return made;
  }
  made.pem = ToPem(x);
  if (made.pem.empty()) return made;
  made.certificate = std::move(certificate);
  made.key = std::move(key);
  return made;
}

}  // namespace ordersrv
