// Cases:
//   certificate_subject: the subject of a v3 and of a v1 certificate (no
//     version field); nothing for every cut of a certificate, a wrong outer
//     tag, an indefinite length, a length of more than four bytes
//   TrustBundle::read: certificates, old-style and TRUSTED blocks counted,
//     a private key and text between blocks skipped; nothing for a CRL, a
//     block that is not base64, a block that is no certificate, a file that
//     is not there
//   add_for_chain: which certificates of the bundle a chain adds, and the
//     verdict of verifying against the store:
//       case                presented          bundle                      added verifies root leaf
//       of root       unrelated, root, stranger   root             yes intermediate        leaf of
//       inter.     unrelated, inter., root     inter., root     yes intermediate sent   leaf +
//       inter.      unrelated, root             root             yes leaf itself         leaf of
//       root       leaf, unrelated             leaf             yes (partial chain) two keys, one
//       name  leaf of new root   old root, new root          both             yes nothing matches
//       leaf of stranger   unrelated, root             -                no trusted form        leaf
//       of root       root, trusted for servers   root             yes rejected form       leaf of
//       root       root, rejected for servers  root             no
#include "probe/trust_bundle.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zun3 {
namespace {

using e2e::TempDir;

struct Free {
  void operator()(X509* x) const { X509_free(x); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};

struct Made {
  std::unique_ptr<X509, Free> certificate;
  std::unique_ptr<EVP_PKEY, Free> key;
};

// A P-256 certificate valid from a minute ago for a day, named CN=`name`,
// signed by `issuer` (itself when null); v3 with basic constraints and key
// identifiers unless `v1`.
Made make(const std::string& name, const Made* issuer, bool ca, bool v1 = false) {
  Made made{std::unique_ptr<X509, Free>(X509_new()),
            std::unique_ptr<EVP_PKEY, Free>(EVP_EC_gen("P-256"))};
  X509* x = made.certificate.get();
  X509_set_version(x, v1 ? X509_VERSION_1 : X509_VERSION_3);
  static long serial = 1;
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  X509_NAME* subject = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->certificate.get()) : subject);
  X509_gmtime_adj(X509_getm_notBefore(x), -60);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, made.key.get());
  if (!v1) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer->certificate.get() : x, x, nullptr, nullptr, 0);
    // Key identifiers, so that OpenSSL tells CAs of one name apart by key.
    const std::pair<int, const char*> extensions[] = {
        {NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE"},
        {NID_subject_key_identifier, "hash"},
        {NID_authority_key_identifier, "keyid:always"}};
    for (const auto& [nid, value] : extensions) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      X509_add_ext(x, ext, -1);
      X509_EXTENSION_free(ext);
    }
  }
  X509_sign(x, issuer ? issuer->key.get() : made.key.get(), EVP_sha256());
  return made;
}

std::string der_of(X509* x) {
  unsigned char* out = nullptr;
  int length = i2d_X509(x, &out);
  std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(length));
  OPENSSL_free(out);
  return der;
}

std::string der_of(const X509_NAME* name) {
  const unsigned char* der = nullptr;
  size_t length = 0;
  X509_NAME_get0_der(name, &der, &length);
  return std::string(reinterpret_cast<const char*>(der), length);
}

// PEM of `x`: a CERTIFICATE block, or with `aux` a TRUSTED CERTIFICATE one.
std::string pem_of(X509* x, bool aux = false) {
  BIO* out = BIO_new(BIO_s_mem());
  aux ? PEM_write_bio_X509_AUX(out, x) : PEM_write_bio_X509(out, x);
  char* data = nullptr;
  long length = BIO_get_mem_data(out, &data);
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(out);
  return pem;
}

TEST(CertificateSubject, FoundInV3AndV1Certificates) {
  Made root = make("Test Root", nullptr, true);
  Made old_style = make("Old Style", &root, false, true);
  for (X509* x : {root.certificate.get(), old_style.certificate.get()}) {
    std::string der = der_of(x);  // the subject is a slice of it
    std::optional<std::string_view> subject = certificate_subject(der);
    ASSERT_TRUE(subject);
    EXPECT_EQ(std::string(*subject), der_of(X509_get_subject_name(x)));
  }
}

TEST(CertificateSubject, NothingForBytesThatAreNoCertificate) {
  Made root = make("Test Root", nullptr, true);
  std::string der = der_of(root.certificate.get());
  for (size_t cut = 0; cut < der.size(); ++cut) {
    EXPECT_FALSE(certificate_subject(std::string_view(der).substr(0, cut))) << cut;
  }
  std::string wrong_tag = der;
  wrong_tag[0] = 0x31;
  std::string indefinite = "\x30\x80" + der.substr(4);
  std::string five_byte_length = std::string("\x30\x85\x00\x00\x00\x01\x00", 7) + der.substr(4);
  for (const std::string& bytes : {wrong_tag, indefinite, five_byte_length}) {
    EXPECT_FALSE(certificate_subject(bytes));
  }
}

const std::string kCrl = "-----BEGIN X509 CRL-----\nMAA=\n-----END X509 CRL-----\n";
const std::string kKey = "-----BEGIN PRIVATE KEY-----\nMAA=\n-----END PRIVATE KEY-----\n";
const std::string kNotBase64 = "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n";
const std::string kNoCertificate = "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n";

TEST(TrustBundleRead, CountsCertificatesAndSkipsTheRest) {
  Made a = make("A", nullptr, true), b = make("B", nullptr, true), c = make("C", nullptr, true);
  std::string old_style = pem_of(c.certificate.get());
  old_style.replace(old_style.find("BEGIN CERTIFICATE"), 17, "BEGIN X509 CERTIFICATE");
  old_style.replace(old_style.find("END CERTIFICATE"), 15, "END X509 CERTIFICATE");
  TempDir dir;
  std::string file =
      dir.write("bundle.pem", "# comment\n" + pem_of(a.certificate.get()) + kKey + "text\n" +
                                  pem_of(b.certificate.get(), true) + old_style);
  std::unique_ptr<TrustBundle> bundle = TrustBundle::read(file.c_str());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->size(), 3u);
  EXPECT_EQ(bundle->added(), 0u);
}

TEST(TrustBundleRead, NothingWhenOpenSslMustReadItWhole) {
  Made a = make("A", nullptr, true);
  std::string good = pem_of(a.certificate.get());
  TempDir dir;
  for (const std::string& tail : {kCrl, kNotBase64, kNoCertificate}) {
    std::string file = dir.write("bundle.pem", good + tail);
    EXPECT_FALSE(TrustBundle::read(file.c_str())) << tail;
  }
  EXPECT_FALSE(TrustBundle::read((dir.path() / "absent.pem").c_str()));
}

struct ChainCase {
  const char* name;
  const char* leaf_issuer;          // of the certificates below
  std::vector<std::string> sent;    // with the leaf
  std::vector<std::string> bundle;  // in this order
  std::set<std::string> added;
  bool verifies;
};

const ChainCase kChainCases[] = {
    {"Root", "root", {}, {"unrelated", "root", "stranger-root"}, {"root"}, true},
    {"Intermediate",
     "intermediate",
     {},
     {"unrelated", "intermediate", "root"},
     {"intermediate", "root"},
     true},
    {"IntermediateSent", "intermediate", {"intermediate"}, {"unrelated", "root"}, {"root"}, true},
    {"LeafItself", "root", {}, {"leaf", "unrelated"}, {"leaf"}, true},
    {"TwoKeysOneName", "new-root", {}, {"old-root", "new-root"}, {"old-root", "new-root"}, true},
    {"NothingMatches", "stranger-root", {}, {"unrelated", "root"}, {}, false},
    {"TrustedForm", "root", {}, {"root+trusted"}, {"root+trusted"}, true},
    {"RejectedForm", "root", {}, {"root+rejected"}, {"root+rejected"}, false},
};

void PrintTo(const ChainCase& c, std::ostream* os) {
  *os << c.name;
}

class TrustBundleChain : public testing::TestWithParam<ChainCase> {};

TEST_P(TrustBundleChain, AddsWhatTheChainCanUse) {
  const ChainCase& c = GetParam();
  std::map<std::string, Made> made;
  made["root"] = make("Test Root", nullptr, true);
  made["unrelated"] = make("Unrelated Root", nullptr, true);
  made["stranger-root"] = make("Stranger Root", nullptr, true);
  made["old-root"] = make("Re-keyed Root", nullptr, true);
  made["new-root"] = make("Re-keyed Root", nullptr, true);
  made["intermediate"] = make("Test Intermediate", &made["root"], true);
  made["leaf"] = make("zun3 daemon", &made[c.leaf_issuer], false);

  std::string pems;
  for (const std::string& entry : c.bundle) {
    std::string name = entry.substr(0, entry.find('+'));
    X509* x = made[name].certificate.get();
    if (entry.ends_with("+trusted")) {
      X509_add1_trust_object(x, OBJ_nid2obj(NID_server_auth));
    } else if (entry.ends_with("+rejected")) {
      X509_add1_reject_object(x, OBJ_nid2obj(NID_server_auth));
    }
    pems += pem_of(x, entry.find('+') != std::string::npos);
  }
  TempDir dir;
  std::string file = dir.write("bundle.pem", pems);
  std::unique_ptr<TrustBundle> bundle = TrustBundle::read(file.c_str());
  ASSERT_TRUE(bundle);

  std::unique_ptr<X509_STORE, Free> store(X509_STORE_new());
  STACK_OF(X509)* sent = sk_X509_new_null();
  for (const std::string& name : c.sent) {
    sk_X509_push(sent, made[name].certificate.get());
  }
  X509* leaf = made["leaf"].certificate.get();
  bundle->add_for_chain(store.get(), leaf, sent);
  EXPECT_EQ(bundle->added(), c.added.size());
  std::vector<std::string> kept;
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store.get());
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    X509* x = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
    for (const std::string& entry : c.added) {
      if (X509_cmp(x, made[entry.substr(0, entry.find('+'))].certificate.get()) == 0) {
        kept.push_back(entry);
      }
    }
  }
  EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()), c.added);

  // As libssl verifies a server: for TLS server use, partial chains allowed
  // as libcurl allows them.
  std::unique_ptr<X509_STORE_CTX, Free> ctx(X509_STORE_CTX_new());
  ASSERT_EQ(X509_STORE_CTX_init(ctx.get(), store.get(), leaf, sent), 1);
  X509_STORE_CTX_set_default(ctx.get(), "ssl_server");
  X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_PARTIAL_CHAIN);
  EXPECT_EQ(X509_verify_cert(ctx.get()) == 1, c.verifies)
      << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
  sk_X509_free(sent);

  // A second chain adds nothing twice.
  size_t before = bundle->added();
  bundle->add_for_chain(store.get(), leaf, nullptr);
  EXPECT_EQ(bundle->added(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrustBundleChain, testing::ValuesIn(kChainCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
