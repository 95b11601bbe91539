// Signature checks of update packages: both minisign signature kinds, every wrapping the key and
// signature arrive in, each kind of tampering, and a package signed by Debian's minisign tool.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

#include "updates/minisign.h"
#include "updates/release.h"
#include "updates_signing.h"

namespace {

using qv::testing::base64;
using qv::testing::SigningKey;
namespace minisign = qv::updates::minisign;

// Signs a fixed package with keys made on the spot and passes the package, the signature text and
// the parsed key to verify. The accepting tests vary only the form, such as wrapping, signature
// kind and line ends, while the refusing ones alter the package, the signature or the signer. The
// last test takes its key and signatures from the minisign tool, so the checks don't rest on the
// SigningKey helper alone. The package contains a zero byte, so code that treated it as a C string
// would stop early.
const std::string kPackage = std::string("#!/bin/sh\necho installing\n") + std::string(3000, '\x7f') + '\0' + "end";
const std::string kSignatureSentence = "The update's signature didn't match, so it wasn't installed.";

// A key that doesn't parse is recorded as a failure and replaced by an empty one, because ASSERT
// macros can't be used in a function that returns a value.
minisign::PublicKey parsed(const std::string& text) {
  auto key = minisign::parse_public_key(text);
  EXPECT_TRUE(key.ok()) << (key.ok() ? "" : key.error());
  return key.ok() ? *key : minisign::PublicKey{};
}

// Returns the second line of the key file, the base64 key without the comment above it.
std::string bare_key_line(const SigningKey& key) {
  std::string file = key.public_file();
  size_t start = file.find('\n') + 1;
  return file.substr(start, file.find('\n', start) - start);
}

TEST(Minisign, AcceptsBothKindsInEveryWrapping) {
  SigningKey key = SigningKey::make();
  // Three key forms, two signature kinds and two ways of carrying the signature make 12
  // verifications.
  for (const std::string& key_text : {key.public_file(), key.public_base64(), bare_key_line(key)}) {
    for (bool prehashed : {true, false}) {
      std::string signature = key.sign(kPackage, SigningKey::kind(prehashed));
      for (const std::string& carried : {signature, base64(signature)}) {
        auto verified = minisign::verify(kPackage, carried, parsed(key_text));
        EXPECT_TRUE(verified.ok()) << (prehashed ? "ED" : "Ed") << ": " << (verified.ok() ? "" : verified.error());
      }
    }
  }
}

TEST(Minisign, UntrustedCommentAndLineEndsDoNotMatter) {
  SigningKey key = SigningKey::make();
  std::string signature = key.sign(kPackage);
  // Replaces the whole first line. No signature covers it, so the result must still verify.
  std::string changed = "untrusted comment: anything at all" + signature.substr(signature.find('\n'));
  EXPECT_TRUE(minisign::verify(kPackage, changed, parsed(key.public_file())).ok());
  std::string crlf;
  for (char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(minisign::verify(kPackage, crlf, parsed(key.public_file())).ok());
}

TEST(Minisign, EveryTamperingIsRefusedWithTheSignatureSentence) {
  SigningKey key = SigningKey::make();
  SigningKey other = SigningKey::make();
  std::array<std::uint8_t, 8> stranger_id{1, 2, 3, 4, 5, 6, 7, 8};

  struct Case {
    const char* name;
    // A function, so that the signature is made only when its case runs.
    std::function<std::string()> signature;
    std::string package = kPackage;
  };
  std::string tampered_package = kPackage;
  // Flips a single bit and leaves the length unchanged, so only the content can give it away.
  tampered_package[100] ^= 1;
  // Lines count from 0: untrusted comment, signature, trusted comment, global signature. The
  // line's own newline stays in place.
  auto replace_line = [](std::string text, int index, const std::string& line) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.replace(start, text.find('\n', start) - start, line);
  };

  // For the missing global signature, the search starts before the final newline and so finds the
  // one ahead of the last line; cutting there drops that line.
  const Case cases[] = {
      {"tampered package (ED)", [&] { return key.sign(kPackage); }, tampered_package},
      {"tampered package (Ed)", [&] { return key.sign(kPackage, SigningKey::plain()); }, tampered_package},
      {"another key posing with our key id", [&] { return other.sign(kPackage, SigningKey::claiming(key.id)); }},
      {"wrong key id", [&] { return key.sign(kPackage, SigningKey::claiming(stranger_id)); }},
      {"another key with its own id", [&] { return other.sign(kPackage); }},
      {"tampered trusted comment",
       [&] { return replace_line(key.sign(kPackage), 2, "trusted comment: timestamp:1700000000\tfile:other.run"); }},
      {"prehashed signature relabelled as plain",
       [&] {
         std::string text = key.sign(kPackage);
         size_t start = text.find('\n') + 1;
         std::string line = qv::testing::unbase64(text.substr(start, text.find('\n', start) - start));
         // The decoded line begins with its kind, "ED" for prehashed and "Ed" for plain. Changing
         // the second letter claims that the package itself was signed rather than its hash.
         line[1] = 'd';
         return replace_line(text, 1, base64(line));
       }},
      {"missing global signature", [&] { std::string t = key.sign(kPackage); return t.substr(0, t.rfind('\n', t.size() - 2)); }},
      {"not a signature file", [] { return std::string("hello"); }},
      {"empty", [] { return std::string(); }},
  };
  for (const Case& c : cases) {
    // Every case is checked against the same key, so signatures made by the other key differ in
    // their signer and not in what verifies them.
    auto verified = minisign::verify(c.package, c.signature(), parsed(key.public_base64()));
    ASSERT_FALSE(verified.ok()) << c.name;
    // The raw error tells the cases apart and is printed on failure; the user gets the same
    // sentence for all of them.
    EXPECT_EQ(qv::updates::update_error_message(verified.error()), kSignatureSentence) << c.name << ": "
                                                                                        << verified.error();
  }
}

TEST(Minisign, WrongKeyIdNamesBothIds) {
  SigningKey key = SigningKey::make();
  std::array<std::uint8_t, 8> stranger_id{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  auto verified = minisign::verify(kPackage, key.sign(kPackage, SigningKey::claiming(stranger_id)), parsed(key.public_file()));
  ASSERT_FALSE(verified.ok());
  // Key ids are shown with the last byte first, so 01 23 45 67 89 ab cd ef reads EFCDAB8967452301.
  EXPECT_NE(verified.error().find("EFCDAB8967452301"), std::string::npos) << verified.error();
  EXPECT_NE(verified.error().find(minisign::key_id_text(key.id)), std::string::npos) << verified.error();
}

TEST(Minisign, RefusesWhatIsNotAPublicKey) {
  // A key is 42 bytes: 2 for the kind, 8 for the id and 32 for the key itself. The last text
  // decodes to 43, one too many, and "AAAA" to only 3.
  for (const std::string& text : {std::string(), std::string("hello"), base64("untrusted comment: x\nAAAA\n"),
                                  base64(std::string("Ed") + std::string(41, 'k'))}) {
    EXPECT_FALSE(minisign::parse_public_key(text).ok()) << text;
  }
}

// Releases are signed with the minisign tool; its files must verify as they come.
TEST(Minisign, VerifiesWhatDebiansMinisignSigned) {
  const QString tool = QStandardPaths::findExecutable("minisign");
  if (tool.isEmpty()) GTEST_SKIP() << "minisign is not installed (scripts/setup installs it)";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto run = [&](const QStringList& args) {
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(tool, args);
    // Ends the tool's input, so a prompt would meet end of file instead of holding up the test.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  };
  auto read = [&](const QString& name) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
  };
  // -W makes a key without a password, so the signing below needs no input.
  run({"-G", "-W", "-p", "key.pub", "-s", "key.sec"});
  {
    // The inner scope closes the file, and so flushes it, before the tool reads it.
    QFile package(dir.filePath("package.run"));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(kPackage.data(), static_cast<qint64>(kPackage.size()));
  }
  auto key = parsed(base64(read("key.pub")));
  // -l asks for the older kind, signed without prehashing.
  for (const QStringList& mode : {QStringList{}, QStringList{"-l"}}) {
    run(QStringList{"-S", "-s", "key.sec", "-t", "quorvane 0.7.0", "-m", "package.run"} + mode);
    std::string signature = read("package.run.minisig");
    EXPECT_TRUE(minisign::verify(kPackage, base64(signature), key).ok()) << mode.join(" ").toStdString();
    std::string tampered = kPackage + "x";
    EXPECT_FALSE(minisign::verify(tampered, base64(signature), key).ok());
    // Removed so that the next pass can't read this signature in place of its own.
    QFile::remove(dir.filePath("package.run.minisig"));
  }
}

}  // namespace
