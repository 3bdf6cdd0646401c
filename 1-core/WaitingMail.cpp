/*
 * Reads and writes the retry list's text, one tab-separated line per waiting mail, and hashes what
 * a lasting failure depends on. ReadWaiting keeps only lines whose first three fields parse and
 * whose kind is "P" or "L", and takes everything after the third tab as the group's name.
 * Fingerprint feeds each group field and each login setting into one FNV-1a hash, so a change to
 * any of them gives a new fingerprint.
 */
#include "1-core/WaitingMail.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace tarvelle {

std::vector<WaitingMail> ReadWaiting(const std::string& text) {
  std::vector<WaitingMail> waiting;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Three fields, then the name as it is, blanks and all.
    std::size_t tabs[3];
    std::size_t from = 0;
    bool whole = true;
    // Once a tab is missing, `whole` stays false and later searches start at the line's end, so a
    // missing index is never used.
    for (std::size_t& tab : tabs) {
      tab = line.find('\t', from);
      whole = whole && tab != std::string::npos;
      from = whole ? tab + 1 : line.size();
    }
    if (!whole)
      continue;
    WaitingMail mail;
    char* end = nullptr;
    mail.since = std::strtoll(line.c_str(), &end, 10);
    // The time must fill the whole first field, and that field may not be empty: "12x\t..." or a
    // line starting with a tab is skipped.
    if (end != line.c_str() + tabs[0] || tabs[0] == 0)
      continue;
    std::string kind = line.substr(tabs[0] + 1, tabs[1] - tabs[0] - 1);
    if (kind != "P" && kind != "L")
      continue;
    mail.lasting = kind == "L";
    // The hex fingerprint must run exactly up to the third tab.
    mail.fingerprint = std::strtoull(line.c_str() + tabs[1] + 1, &end, 16);
    if (end != line.c_str() + tabs[2])
      continue;
    // Tabs after the third belong to the name.
    mail.group = line.substr(tabs[2] + 1);
    waiting.push_back(std::move(mail));
  }
  return waiting;
}

std::string WriteWaiting(const std::vector<WaitingMail>& waiting) {
  std::string text;
  for (const WaitingMail& mail : waiting) {
    char head[64];
    // Example: since 90, lasting, fingerprint 0xab gives "90\tL\t00000000000000ab\t"; the widest
    // head is 40 characters, well inside 64.
    std::snprintf(head, sizeof head, "%lld\t%c\t%016llx\t", static_cast<long long>(mail.since),
                  mail.lasting ? 'L' : 'P', static_cast<unsigned long long>(mail.fingerprint));
    text.append(head).append(mail.group).append("\n");
  }
  return text;
}

// FNV-1a over what a mail's lasting failure depends on: the group's fields and the login.
std::uint64_t Fingerprint(const MailGroup& group, const AppSettings& settings) {
  // The 64-bit FNV offset basis; 1099511628211 is the 64-bit FNV prime.
  std::uint64_t hash = 14695981039346656037ull;
  auto add = [&hash](std::string_view text) {
    for (char c : text) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    hash ^= 0xff;  // a separator, so "ab","c" differs from "a","bc"
    hash *= 1099511628211ull;
  };
  add(group.smtpServer);
  add(group.sender);
  add(group.recipients);
  add(group.subject);
  add(group.body);
  // Only whether authLogin is set counts, so any two nonzero values hash alike.
  add(settings.authLogin != 0 ? "1" : "0");
  add(settings.authUser);
  add(settings.authPassword);
  return hash;
}

}  // namespace tarvelle
