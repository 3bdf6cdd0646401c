// tarvelle-cli import: registry exports of the Windows program's key, built here in both forms
// its registry editor writes (REGEDIT4 in CP950, version 5.00 in UTF-16LE), imported, listed and
// mailed; damaged and foreign files are refused and change nothing.
#include <iconv.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "1-core/SettingsKeys.h"
#include "1-core/SettingsStore.h"
#include "2-notify/StoredGroups.h"
#include "tests/support/SmtpCaptureServer.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

// Converts UTF-8 text to the charset `to` through iconv and returns the converted bytes. The
// buffer of four bytes per input byte plus 16 leaves room for UTF-16LE, which at most doubles a
// byte. For example, "REGEDIT4" (8 bytes) gets a 48-byte buffer and comes out as 16 bytes.
std::string Encode(const char* to, const std::string& utf8) {
  iconv_t cd = ::iconv_open(to, "UTF-8");
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(utf8.size() * 4 + 16, '\0');
  // iconv takes a non-const char** and advances the pointer past the consumed input.
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  EXPECT_NE(::iconv(cd, &in, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << utf8;
  ::iconv_close(cd);
  // Trims the unused tail: outLeft is what iconv did not fill.
  out.resize(out.size() - outLeft);
  return out;
}

// The groups as the Windows program stores them: every text in its code page.
Bytes WindowsGroups(std::vector<MailGroup> groups) {
  // Re-encodes every text field of the by-value copy to CP950 and leaves enabled as it is. An
  // import that reads these back as UTF-8 would then differ from kGroups.
  for (MailGroup& g : groups) {
    for (std::string* text :
         {&g.name, &g.body, &g.sender, &g.smtpServer, &g.subject, &g.recipients}) {
      *text = Encode("CP950", *text);
    }
  }
  // Packs the re-encoded copies into the stored byte form that is written as the Email value
  // below.
  return WriteStoredGroups(groups);
}

// A hex list as the registry editor writes it: 25 bytes a line, continued by a backslash.
std::string HexLines(const std::string& prefix, const Bytes& bytes) {
  // Writes each byte as two lowercase hex digits with commas between them. After every 25th byte
  // it also writes a backslash and a CRLF, then indents the next line. For 26 bytes, the first
  // line ends ",\" after byte 25 and the 26th byte stands alone on the next line.
  std::string out = prefix;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    out += pair;
    // No separator after the last byte, so the list never ends in a comma or a dangling backslash.
    if (i + 1 < bytes.size())
      out += (i % 25 == 24) ? ",\\\r\n  " : ",";
  }
  return out + "\r\n";
}

// The two layouts of a registry export file that these tests build.
enum class Form { Regedit4, Version5 };

// The export's bytes: `body` (UTF-8, CRLF lines) under the form's header, in its encoding.
std::string ExportFile(Form form, const std::string& body) {
  // REGEDIT4 is the whole file in CP950. Version 5 is the FF FE byte-order mark followed by
  // UTF-16LE.
  if (form == Form::Regedit4)
    return Encode("CP950", "REGEDIT4\r\n\r\n" + body);
  return "\xFF\xFE" + Encode("UTF-16LE", "Windows Registry Editor Version 5.00\r\n\r\n" + body);
}

// The groups an import must yield. The Chinese texts test the CP950 round trip, the second group
// is disabled, and the third has two recipients.
const std::vector<MailGroup> kGroups = {
    {.name = "辦公室",
     .body = "新的位址是<!--IP--!>\r\n請更新設定。",
     .sender = "watch@example.net",
     .smtpServer = "127.0.0.1",
     .subject = "IP 變更通知",
     .recipients = "boss@example.net",
     .enabled = 1},
    {.name = "家裡",
     .body = "家裡的位址：<!--IP--!>",
     .sender = "watch@example.net",
     .smtpServer = "127.0.0.1",
     .subject = "家",
     .recipients = "home@example.net",
     .enabled = 0},
    {.name = "Staff",
     .body = "Address <!--IP--!>",
     .sender = "watch@example.net",
     .smtpServer = "127.0.0.1",
     .subject = "New address",
     .recipients = "a@example.net, b@example.net",
     .enabled = 1},
};

// The whole key as "reg export HKCU\Software\Vellumcraft\Tarvelle" writes it.
std::string ProgramKey(Form form) {
  // Six of these values are settings the import keeps: Interval, Method, SMTP, TraceHost, Version
  // and Email. WindowColour must be reported as left out. Interval is 0x12c, which is 300.
  std::string body =
      "[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle]\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\r\n"
      "\"Interval\"=dword:0000012c\r\n"
      "\"Method\"=dword:00000000\r\n"
      "\"SMTP\"=\"127.0.0.1\"\r\n"
      "\"TraceHost\"=\"路由.example.net\"\r\n"
      "\"WindowColour\"=dword:00000003\r\n"
      "\"Version\"=dword:00000001\r\n" +
      HexLines("\"Email\"=hex:", WindowsGroups(kGroups));
  // Only the version 5 form gets this hex(2) value, which the import must leave out with a note
  // naming its kind.
  if (form == Form::Version5)
    body += "\"LogFolder\"=hex(2):25,00,41,00,50,00,50,00,44,00,41,00,54,00,41,00,25,00,00,00\r\n";
  return body + "\r\n";
}

class ImportCommandTest : public ::testing::Test {
 protected:
  // Prefixes every command with the fixture's settings file.
  test::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--config", config.string()});
    return test::RunCli(args);
  }
  // Every name in the folder that begins with the settings file's name, but the file itself.
  std::vector<std::string> Copies() {
    // Backup copies are files beside the settings file named Settings.reg. followed by more; lock
    // files are not counted.
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      std::string name = entry.path().filename().string();
      if (name.starts_with("Settings.reg.") && !name.ends_with(".lock"))
        out.push_back(name);
    }
    return out;
  }

  // dir is declared before config, so it is built first and config can take a path inside it.
  test::TempDir dir;
  std::filesystem::path config = dir.File("Settings.reg");
};

TEST_F(ImportCommandTest, BothFormsStoreTheKnownValuesAndTheGroupsInUtf8) {
  for (Form form : {Form::Regedit4, Form::Version5}) {
    SCOPED_TRACE(form == Form::Regedit4 ? "REGEDIT4" : "version 5");
    // Each form starts without a settings file or copies, so the check for exactly one copy holds
    // for both rounds.
    std::filesystem::remove(config);
    for (const std::string& copy : Copies())
      std::filesystem::remove(dir.File(copy));
    // Website is set but absent from the export, so it shows that the import keeps values it does
    // not replace. Interval 60 shows that it replaces the ones it does.
    ASSERT_EQ(Cli({"config", "Website", "http://kept.example"}).status, 0);
    ASSERT_EQ(Cli({"config", "Interval", "60"}).status, 0);
    // The file as it was before importing, which the backup copy must match byte for byte.
    std::string before = test::ReadFile(config);
    test::WriteFile(dir.File("tarvelle.reg"), ExportFile(form, ProgramKey(form)));

    test::ProcessResult run = Cli({"import", dir.File("tarvelle.reg").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("left out: WindowColour: not a setting Tarvelle knows"),
              std::string::npos)
        << run.out;
    if (form == Form::Version5) {
      EXPECT_NE(run.out.find("left out: LogFolder: a value of a kind Tarvelle does not know "
                             "(hex(2))"),
                std::string::npos)
          << run.out;
    }
    // 6 counts the kept values listed with the export body; the left-out ones are not counted.
    EXPECT_NE(run.out.find("6 settings imported (3 mail groups)"), std::string::npos) << run.out;

    SettingsStore store(config);
    EXPECT_EQ(store.ReadInt(keys::kInterval), 300);
    EXPECT_EQ(store.ReadText(keys::kTraceHost), "路由.example.net");
    EXPECT_EQ(store.ReadText(keys::kWebsite), "http://kept.example");  // not in the export
    EXPECT_EQ(store.ReadAll().Find("WindowColour"), nullptr);
    EXPECT_EQ(store.ReadAll().Find("LogFolder"), nullptr);
    std::vector<MailGroup> groups;
    // Decodes the stored groups; equality with kGroups shows that the CP950 texts were stored as
    // UTF-8.
    ASSERT_TRUE(ReadStoredGroups(*store.ReadBytes(keys::kEmail), true, groups));
    EXPECT_EQ(groups, kGroups);

    // The listing is tab-separated: name, state, recipients and server, one group per line in
    // stored order.
    test::ProcessResult listed = Cli({"groups"});
    EXPECT_EQ(listed.out,
              "辦公室\tenabled\tboss@example.net\t127.0.0.1\n"
              "家裡\tdisabled\thome@example.net\t127.0.0.1\n"
              "Staff\tenabled\ta@example.net, b@example.net\t127.0.0.1\n");

    // The settings as they were are kept beside the file.
    std::vector<std::string> copies = Copies();
    // One import leaves one copy, named before-import- and holding the settings as they were.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].starts_with("Settings.reg.before-import-")) << copies[0];
    EXPECT_EQ(test::ReadFile(dir.File(copies[0])), before);
  }
}

TEST_F(ImportCommandTest, ADamagedOrForeignFileIsRefusedAndNothingChanges) {
  const std::string settings = "[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\r\n";
  // The serialized groups with their last 3 bytes removed, so the groups cannot be read and the
  // import is expected to report "mail groups".
  Bytes cut = WindowsGroups(kGroups);
  cut.resize(cut.size() - 3);
  // A description for the trace, the file's bytes, and a fragment the error output must contain.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"a line that is no value", ExportFile(Form::Regedit4, settings + "Interval=5\r\n"),
       "damaged"},
      {"a bad dword", ExportFile(Form::Version5, settings + "\"Interval\"=dword:xyz\r\n"),
       "damaged"},
      {"groups cut short",
       ExportFile(Form::Regedit4,
                  settings + "\"Version\"=dword:00000001\r\n" + HexLines("\"Email\"=hex:", cut)),
       "mail groups"},
      {"a hex list that never ends", ExportFile(Form::Version5, settings + "\"Email\"=hex:01,\\"),
       "damaged"},
      {"another program's key",
       ExportFile(Form::Version5,
                  "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"Interval\"=dword:5\r\n"),
       "no key of Tarvelle"},
      {"Tarvelle's key without a setting",
       ExportFile(Form::Regedit4, settings + "\"Colour\"=dword:00000001\r\n"),
       "no setting of Tarvelle"},
      {"not an export", "Interval=5\n", "not a registry export"},
      {"UTF-16 without its header", "\xFF\xFE" + Encode("UTF-16LE", "REGEDIT4\r\n"),
       "not a registry export"},
      {"bytes no code page has", "REGEDIT4\r\n\xFF\xFF\r\n", "damaged"},
  };
  // Known settings are written first, so every refused import can be checked against this exact
  // content.
  ASSERT_EQ(Cli({"config", "Interval", "60"}).status, 0);
  std::string before = test::ReadFile(config);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(dir.File("tarvelle.reg"), c.bytes);
    test::ProcessResult run = Cli({"import", dir.File("tarvelle.reg").string()});
    // Each refusal exits with status 2, names its cause, says nothing changed, and leaves neither
    // a changed file nor a backup copy.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFile(config), before);
    EXPECT_TRUE(Copies().empty());
  }
  // Missing, a folder, and too large to be an export.
  std::filesystem::create_directory(dir.File("folder.reg"));
  // A 5 MiB file of 'x' bytes.
  test::WriteFile(dir.File("big.reg"), std::string(5 * 1024 * 1024, 'x'));
  // A missing file, a folder and the oversized file all fail as unreadable with status 2.
  for (const char* name : {"missing.reg", "folder.reg", "big.reg"}) {
    test::ProcessResult run = Cli({"import", dir.File(name).string()});
    EXPECT_EQ(run.status, 2) << name;
    EXPECT_NE(run.err.find("cannot read"), std::string::npos) << run.err;
  }
  EXPECT_EQ(test::ReadFile(config), before);
}

// The imported groups work: a notify mails the enabled ones with their Chinese texts.
TEST_F(ImportCommandTest, ImportedGroupsAreMailed) {
  TARVELLE_REQUIRE_NETNS();
  test::WriteFile(dir.File("tarvelle.reg"), ExportFile(Form::Regedit4, ProgramKey(Form::Regedit4)));
  ASSERT_EQ(Cli({"import", dir.File("tarvelle.reg").string()}).status, 0);
  auto outcome = test::RunInNewNetns(test::PublicAddressSetup(), [&]() -> std::string {
    test::SmtpCaptureServer server("", "127.0.0.1", 25);
    if (!server.Error().empty())
      return "server: " + server.Error();
    test::ProcessResult run = Cli({"notify"});
    // The log is saved to a file so that a failed status or mail count below can print it.
    test::WriteFile(dir.File("log"), run.out + run.err);
    auto mails = server.Mails();
    for (std::size_t i = 0; i < mails.size(); ++i)
      test::WriteFile(dir.File("mail" + std::to_string(i)), mails[i].bytes);
    return "status " + std::to_string(run.status) + " mails " + std::to_string(mails.size());
  });
  ASSERT_TRUE(outcome.has_value());
  // Only the two enabled groups are mailed; the disabled second group is skipped.
  ASSERT_EQ(*outcome, "status 0 mails 2") << test::ReadFile(dir.File("log"));
  std::string office = test::ReadFile(dir.File("mail0"));
  EXPECT_NE(office.find("To: boss@example.net\r\n"), std::string::npos) << office;
  EXPECT_NE(office.find("\r\n\r\n新的位址是203.0.113.5\r\n請更新設定。"), std::string::npos)
      << office;
  // The second mail is the Staff group's, with its body marker filled in the same way.
  EXPECT_NE(test::ReadFile(dir.File("mail1")).find("Address 203.0.113.5"), std::string::npos);
}

}  // namespace
}  // namespace tarvelle
