// Cases:
//   TrustBundle::read: which files are indexed (and how many certificates)
//     and which are refused whole, as OpenSSL's loader refuses them: text
//     that is not PEM, a block with encryption headers, a certificate whose
//     framing does not hold or that has no subject where one belongs, a CRL
//     or a private key that does not decode; a file that is not there is an
//     empty bundle
//   BundleLookup::add_subject: every certificate of the subject asked for,
//     decoded once, none of another, a repeated one decoded once; a TRUSTED
//     CERTIFICATE keeps its rejections; a certificate that fails to decode
//     breaks the lookup
//   the order of a store with the bundle's lookup before a hashed directory:
//
//   case                directory          bundle             verifies
//   bundle only         -                  root               yes
//   directory only      root               -                  yes
//   re-keyed in dir     new key            old key            no
//   re-keyed in bundle  old key            new key            yes
//   rejected in bundle  root               root, rejected     no
//   rejected in dir     root, rejected     root               yes
//   trusted in bundle   -                  root, trusted      yes
#include "probe/tls/trust_bundle.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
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
  void operator()(X509_CRL* c) const { X509_CRL_free(c); }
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

// A PEM block named `name` holding `der`, with `header` lines before it.
std::string pem_block(const std::string& name, const std::string& der,
                      const std::string& header = "") {
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio(out, name.c_str(), header.c_str(),
                reinterpret_cast<const unsigned char*>(der.data()), static_cast<long>(der.size()));
  char* data = nullptr;
  long length = BIO_get_mem_data(out, &data);
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(out);
  return pem;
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

// An empty CRL of `issuer`, signed by it.
std::string crl_pem(const Made& issuer) {
  std::unique_ptr<X509_CRL, Free> crl(X509_CRL_new());
  X509_CRL_set_version(crl.get(), 1);
  X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(issuer.certificate.get()));
  ASN1_TIME* now = X509_gmtime_adj(nullptr, 0);
  X509_CRL_set1_lastUpdate(crl.get(), now);
  ASN1_TIME_free(now);
  X509_CRL_sign(crl.get(), issuer.key.get(), EVP_sha256());
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_X509_CRL(out, crl.get());
  char* data = nullptr;
  long length = BIO_get_mem_data(out, &data);
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(out);
  return pem;
}

std::string private_key_pem(EVP_PKEY* key) {
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long length = BIO_get_mem_data(out, &data);
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(out);
  return pem;
}

// `der` with the length of its TBSCertificate one more than it is, so that
// the TBSCertificate's last field runs into the signature's algorithm.
std::string tbs_length_changed(std::string der) {
  // SEQUENCE, two length bytes; the TBSCertificate, two length bytes.
  EXPECT_EQ(der.substr(0, 2), "\x30\x82");
  EXPECT_EQ(der.substr(4, 2), "\x30\x82");
  der[7] = static_cast<char>(der[7] + 1);
  return der;
}

// `der` with the serial number's INTEGER tag made an OCTET STRING's: the
// framing holds and the subject is where it belongs, but the certificate
// does not decode.
std::string serial_tag_changed(std::string der) {
  // The version, [0] of three bytes, then the serial number.
  EXPECT_EQ(der.substr(8, 2), "\xA0\x03");
  EXPECT_EQ(der[13], '\x02');
  der[13] = '\x04';
  return der;
}

struct ReadCase {
  const char* name;
  // The file from the blocks the test makes: "a", "b" (certificates), "v1"
  // (a certificate without a version), "trusted-a", "old-style-a" (X509
  // CERTIFICATE), "crl", "key" (decoded, not indexed), "encrypted-key",
  // "unknown" (neither decoded nor indexed), "text" and the faults.
  std::vector<std::string> blocks;
  int certificates;     // -1: refused
  const char* refusal;  // what the refusal's message holds
};

// clang-format off
const ReadCase kReadCases[] = {
    {"EveryCertificateForm",  {"text", "a", "trusted-a", "old-style-a", "v1"},     4,  ""},
    {"CrlsAndKeysNotIndexed", {"a", "crl", "key", "encrypted-key", "unknown", "b"}, 2,  ""},
    {"CrlfLineEnds",          {"crlf-a", "b"},                                      2,  ""},
    {"EmptyFile",             {},                                                   0,  ""},
    {"NotPem",                {"a", "not-base64"},        -1, "from block 2 on is not PEM"},
    {"Unterminated",          {"a", "unterminated"},      -1, "from block 2 on is not PEM"},
    {"EncryptionHeaders",     {"a", "encrypted-b"},       -1, "block 2 (CERTIFICATE) has PEM headers"},
    {"LengthChanged",         {"length-changed-a", "b"},  -1, "block 1 (CERTIFICATE) does not decode"},
    {"EmptyCertificate",      {"a", "empty-certificate"}, -1, "block 2 (CERTIFICATE) does not decode"},
    {"CrlNotDecoding",        {"a", "empty-crl"},         -1, "block 2 (X509 CRL) does not decode"},
    {"KeyNotDecoding",        {"a", "empty-key"},         -1, "block 2 (PRIVATE KEY) does not decode"},
};
// clang-format on

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class TrustBundleRead : public testing::TestWithParam<ReadCase> {};

TEST_P(TrustBundleRead, IndexesOrRefusesAsOpenSslsLoader) {
  const ReadCase& c = GetParam();
  Made a = make("A", nullptr, true);
  Made b = make("B", nullptr, true);
  Made v1 = make("V1", &a, false, true);
  const std::string empty_sequence = std::string("\x30\x00", 2);
  std::string crlf = pem_of(a.certificate.get());
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) {
    crlf.insert(at, "\r");
  }
  std::string unterminated = pem_of(b.certificate.get());
  unterminated.resize(unterminated.find("-----END"));
  const std::map<std::string, std::string> blocks = {
      {"a", pem_of(a.certificate.get())},
      {"b", pem_of(b.certificate.get())},
      {"v1", pem_of(v1.certificate.get())},
      {"trusted-a", pem_of(a.certificate.get(), true)},
      {"old-style-a", pem_block("X509 CERTIFICATE", der_of(a.certificate.get()))},
      {"crl", crl_pem(a)},
      {"key", private_key_pem(b.key.get())},
      {"encrypted-key", pem_block("ENCRYPTED PRIVATE KEY", empty_sequence)},
      {"unknown", pem_block("ZUN3 NOTE", "not DER at all")},
      {"text", "Some text a bundle may open with\n"},
      {"crlf-a", crlf},
      {"not-base64", "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n"},
      {"unterminated", unterminated},
      {"encrypted-b", pem_block("CERTIFICATE", der_of(b.certificate.get()),
                                "Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,"
                                "00112233445566778899AABBCCDDEEFF\n")},
      {"length-changed-a",
       pem_block("CERTIFICATE", tbs_length_changed(der_of(a.certificate.get())))},
      {"empty-certificate", pem_block("CERTIFICATE", empty_sequence)},
      {"empty-crl", pem_block("X509 CRL", empty_sequence)},
      {"empty-key", pem_block("PRIVATE KEY", empty_sequence)},
  };
  std::string text;
  for (const std::string& block : c.blocks) {
    text += blocks.at(block);
  }
  TempDir dir;
  std::string file = dir.write("bundle.pem", text);
  Result<std::unique_ptr<TrustBundle>> bundle = TrustBundle::read(file);
  if (c.certificates < 0) {
    ASSERT_FALSE(bundle);
    EXPECT_NE(bundle.error().find("Trust bundle " + file + " cannot be used: "), std::string::npos)
        << bundle.error();
    EXPECT_NE(bundle.error().find(c.refusal), std::string::npos) << bundle.error();
    return;
  }
  ASSERT_TRUE(bundle) << bundle.error();
  EXPECT_EQ((*bundle)->size(), static_cast<size_t>(c.certificates));
  BundleLookup lookup(std::move(*bundle));
  EXPECT_EQ(lookup.decoded(), 0u);
  EXPECT_FALSE(lookup.broken());
}

INSTANTIATE_TEST_SUITE_P(Files, TrustBundleRead, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrustBundleRead, AFileThatIsNotThereIsAnEmptyBundle) {
  TempDir dir;
  Result<std::unique_ptr<TrustBundle>> bundle =
      TrustBundle::read((dir.path() / "absent.pem").string());
  ASSERT_TRUE(bundle);
  EXPECT_EQ((*bundle)->size(), 0u);
}

// A limit reached before the file's end fails the read, and the limit names
// the bundle; one still ahead reads it all.
TEST(TrustBundleRead, StopsWhereItsLimitIsReached) {
  Made a = make("A", nullptr, true);
  Made b = make("B", nullptr, true);
  TempDir dir;
  std::string file =
      dir.write("bundle.pem", pem_of(a.certificate.get()) + pem_of(b.certificate.get()));
  const auto now = ReadLimit::Clock::now();

  ReadLimit passed(std::nullopt, now - std::chrono::seconds(1));
  Result<std::unique_ptr<TrustBundle>> cut = TrustBundle::read(file, &passed);
  EXPECT_FALSE(cut);
  EXPECT_EQ(passed.stop(), ReadLimit::Stop::timeout);
  EXPECT_EQ(passed.file(), "the trust bundle " + file);

  ReadLimit ahead(now + std::chrono::seconds(60), now + std::chrono::seconds(60));
  Result<std::unique_ptr<TrustBundle>> whole = TrustBundle::read(file, &ahead);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ((*whole)->size(), 2u);
  EXPECT_EQ(ahead.stop(), ReadLimit::Stop::none);
}

// A lookup of the bundle of `text`; null when it cannot be read.
std::unique_ptr<BundleLookup> read_text(const TempDir& dir, const std::string& text) {
  Result<std::unique_ptr<TrustBundle>> bundle = TrustBundle::read(dir.write("bundle.pem", text));
  EXPECT_TRUE(bundle) << bundle.error();
  return bundle ? std::make_unique<BundleLookup>(std::move(bundle).value()) : nullptr;
}

TEST(TrustBundleAddSubject, AddsEveryCertificateOfTheSubjectOnce) {
  Made old_root = make("Re-keyed Root", nullptr, true);
  Made new_root = make("Re-keyed Root", nullptr, true);
  Made unrelated = make("Unrelated Root", nullptr, true);
  Made stranger = make("Stranger Root", nullptr, true);
  TempDir dir;
  std::unique_ptr<BundleLookup> bundle =
      read_text(dir, pem_of(old_root.certificate.get()) + pem_of(unrelated.certificate.get()) +
                         pem_of(new_root.certificate.get()));
  ASSERT_TRUE(bundle);
  std::unique_ptr<X509_STORE, Free> store(X509_STORE_new());

  EXPECT_EQ(bundle->add_subject(store.get(), X509_get_subject_name(stranger.certificate.get())),
            nullptr);
  EXPECT_EQ(bundle->decoded(), 0u);

  X509* first = bundle->add_subject(store.get(), X509_get_subject_name(new_root.certificate.get()));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(X509_cmp(first, old_root.certificate.get()), 0);
  EXPECT_EQ(bundle->decoded(), 2u);
  STACK_OF(X509)* held = X509_STORE_get1_all_certs(store.get());
  ASSERT_EQ(sk_X509_num(held), 2);
  for (X509* expected : {old_root.certificate.get(), new_root.certificate.get()}) {
    bool found = false;
    for (int i = 0; i < sk_X509_num(held); ++i) {
      found = found || X509_cmp(sk_X509_value(held, i), expected) == 0;
    }
    EXPECT_TRUE(found);
  }
  sk_X509_pop_free(held, X509_free);

  bundle->add_subject(store.get(), X509_get_subject_name(new_root.certificate.get()));
  EXPECT_EQ(bundle->decoded(), 2u);
  EXPECT_FALSE(bundle->broken());
}

// A bundle made of one certificate over and over: the store would keep one
// copy, and only one is decoded.
TEST(TrustBundleAddSubject, ARepeatedCertificateIsDecodedOnce) {
  Made root = make("Repeated Root", nullptr, true);
  Made other = make("Other Root", nullptr, true);
  std::string pems;
  for (int copy = 0; copy < 50; ++copy) {
    pems += pem_of(root.certificate.get()) + pem_of(other.certificate.get());
  }
  TempDir dir;
  std::unique_ptr<BundleLookup> bundle = read_text(dir, pems);
  ASSERT_TRUE(bundle);
  ASSERT_EQ(bundle->bundle().size(), 100u);
  std::unique_ptr<X509_STORE, Free> store(X509_STORE_new());
  X509* found = bundle->add_subject(store.get(), X509_get_subject_name(root.certificate.get()));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(X509_cmp(found, root.certificate.get()), 0);
  EXPECT_EQ(bundle->decoded(), 1u);
  STACK_OF(X509)* held = X509_STORE_get1_all_certs(store.get());
  EXPECT_EQ(sk_X509_num(held), 1);
  sk_X509_pop_free(held, X509_free);
}

TEST(TrustBundleAddSubject, ACertificateThatDoesNotDecodeBreaksTheBundle) {
  Made good = make("Good Root", nullptr, true);
  Made bad = make("Bad Root", nullptr, true);
  TempDir dir;
  std::unique_ptr<BundleLookup> bundle = read_text(
      dir, pem_of(good.certificate.get()) +
               pem_block("CERTIFICATE", serial_tag_changed(der_of(bad.certificate.get()))));
  ASSERT_TRUE(bundle);
  ASSERT_EQ(bundle->bundle().size(), 2u);
  std::unique_ptr<X509_STORE, Free> store(X509_STORE_new());
  EXPECT_NE(bundle->add_subject(store.get(), X509_get_subject_name(good.certificate.get())),
            nullptr);
  EXPECT_TRUE(bundle->fault().empty());

  EXPECT_EQ(bundle->add_subject(store.get(), X509_get_subject_name(bad.certificate.get())),
            nullptr);
  EXPECT_TRUE(bundle->broken());
  EXPECT_NE(bundle->fault().find("its certificate in block 2 does not decode"), std::string::npos)
      << bundle->fault();
  // Nothing more is given once broken, not even what decoded before.
  EXPECT_EQ(bundle->add_subject(store.get(), X509_get_subject_name(good.certificate.get())),
            nullptr);
}

// One layout of trust: a root given in a hashed directory, in the bundle or
// in both, and a leaf under it to verify. "+rejected" and "+trusted" mark a
// TRUSTED CERTIFICATE that rejects or trusts TLS servers.
struct OrderCase {
  const char* name;
  std::vector<std::string> directory;
  std::vector<std::string> bundle;
  const char* leaf_issuer;
  bool verifies;
};

// clang-format off
const OrderCase kOrderCases[] = {
    {"BundleOnly",          {},                {"root"},          "root",     true},
    {"DirectoryOnly",       {"root"},          {},                "root",     true},
    {"ReKeyedInDirectory",  {"new-root"},      {"old-root"},      "new-root", false},
    {"ReKeyedInBundle",     {"old-root"},      {"new-root"},      "new-root", true},
    {"RejectedInBundle",    {"root"},          {"root+rejected"}, "root",     false},
    {"RejectedInDirectory", {"root+rejected"}, {"root"},          "root",     true},
    {"TrustedInBundle",     {},                {"root+trusted"},  "root",     true},
};
// clang-format on

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

class TrustBundleOrder : public testing::TestWithParam<OrderCase> {};

// Writes `x`, as a TRUSTED CERTIFICATE when `aux`, under the name OpenSSL's
// hashed directory gives it; `next` tells apart files of one subject hash.
void write_hashed(const TempDir& dir, X509* x, bool aux, int& next) {
  unsigned long hash = X509_NAME_hash_ex(X509_get_subject_name(x), nullptr, nullptr, nullptr);
  char name[32];
  std::snprintf(name, sizeof name, "%08lx.%d", hash, next++);
  dir.write(name, pem_of(x, aux));
}

TEST_P(TrustBundleOrder, BundleBeforeDirectorySubjectBySubject) {
  const OrderCase& c = GetParam();
  std::map<std::string, Made> made;
  made["root"] = make("Test Root", nullptr, true);
  made["old-root"] = make("Re-keyed Root", nullptr, true);
  made["new-root"] = make("Re-keyed Root", nullptr, true);
  made["leaf"] = make("zun3 daemon", &made[c.leaf_issuer], false);
  // A certificate with trust settings keeps them in its DER's tail: each
  // form is a copy of its own.
  auto with_form = [&](const std::string& entry) {
    std::string name = entry.substr(0, entry.find('+'));
    X509* copy = X509_dup(made[name].certificate.get());
    if (entry.ends_with("+trusted")) {
      X509_add1_trust_object(copy, OBJ_nid2obj(NID_server_auth));
    } else if (entry.ends_with("+rejected")) {
      X509_add1_reject_object(copy, OBJ_nid2obj(NID_server_auth));
    }
    return std::unique_ptr<X509, Free>(copy);
  };
  TempDir hashed;
  int next = 0;
  for (const std::string& entry : c.directory) {
    write_hashed(hashed, with_form(entry).get(), entry.find('+') != std::string::npos, next);
  }
  std::string pems;
  for (const std::string& entry : c.bundle) {
    pems += pem_of(with_form(entry).get(), entry.find('+') != std::string::npos);
  }
  TempDir dir;
  std::unique_ptr<BundleLookup> bundle = read_text(dir, pems);
  ASSERT_TRUE(bundle);

  std::unique_ptr<X509_STORE, Free> store(X509_STORE_new());
  ASSERT_TRUE(bundle->add_lookup(store.get()));
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir());
  ASSERT_EQ(X509_LOOKUP_add_dir(lookup, hashed.path().c_str(), X509_FILETYPE_PEM), 1);

  // As libssl verifies a server for libcurl: for TLS server use, partial
  // chains allowed, trusted certificates first.
  std::unique_ptr<X509_STORE_CTX, Free> ctx(X509_STORE_CTX_new());
  X509* leaf = made["leaf"].certificate.get();
  ASSERT_EQ(X509_STORE_CTX_init(ctx.get(), store.get(), leaf, nullptr), 1);
  X509_STORE_CTX_set_default(ctx.get(), "ssl_server");
  X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
  EXPECT_EQ(X509_verify_cert(ctx.get()) == 1, c.verifies)
      << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
}

INSTANTIATE_TEST_SUITE_P(Layouts, TrustBundleOrder, testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
