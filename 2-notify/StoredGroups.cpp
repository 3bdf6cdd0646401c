#include "2-notify/StoredGroups.h"

#include <string>

namespace tarvelle {
namespace {

void PutLe(Bytes& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutString(Bytes& out, const std::string& text) {
  std::size_t length = text.size();
  if (length < 0xFF) {
    PutLe(out, static_cast<std::uint32_t>(length), 1);
  } else if (length < 0xFFFE) {
    PutLe(out, 0xFF, 1);
    PutLe(out, static_cast<std::uint32_t>(length), 2);
  } else {
    PutLe(out, 0xFF, 1);
    PutLe(out, 0xFFFF, 2);
    PutLe(out, static_cast<std::uint32_t>(length), 4);
  }
  out.insert(out.end(), text.begin(), text.end());
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool Le(std::uint32_t& value, int size) {
    if (bytes_.size() < static_cast<std::size_t>(size))
      return false;
    value = 0;
    for (int i = 0; i < size; ++i)
      value |= static_cast<std::uint32_t>(bytes_[i]) << (8 * i);
    bytes_ = bytes_.subspan(static_cast<std::size_t>(size));
    return true;
  }

  bool String(std::string& text) {
    std::uint32_t length = 0;
    if (!Le(length, 1))
      return false;
    if (length == 0xFF) {
      if (!Le(length, 2))
        return false;
      if (length == 0xFFFF && !Le(length, 4))
        return false;
    }
    if (bytes_.size() < length)
      return false;
    text.assign(reinterpret_cast<const char*>(bytes_.data()), length);
    bytes_ = bytes_.subspan(length);
    return true;
  }

  std::size_t Left() const { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

Bytes WriteStoredGroups(const std::vector<MailGroup>& groups) {
  Bytes out;
  if (groups.size() < 0xFFFF) {
    PutLe(out, static_cast<std::uint32_t>(groups.size()), 2);
  } else {
    PutLe(out, 0xFFFF, 2);
    PutLe(out, static_cast<std::uint32_t>(groups.size()), 4);
  }
  for (const MailGroup& group : groups) {
    PutString(out, group.name);
    PutString(out, group.body);
    PutString(out, group.sender);
    PutString(out, group.smtpServer);
    PutString(out, group.subject);
    PutString(out, group.recipients);
    PutLe(out, static_cast<std::uint32_t>(group.enabled), 4);
  }
  return out;
}

bool ReadStoredGroups(std::span<const std::uint8_t> bytes, bool withEnabled,
                      std::vector<MailGroup>& groups, std::size_t* trailing) {
  groups.clear();
  Reader in(bytes);
  std::uint32_t count = 0;
  if (!in.Le(count, 2))
    return false;
  if (count == 0xFFFF && !in.Le(count, 4))
    return false;
  // A record is at least six bytes, so a count beyond what the bytes can hold is damage, and
  // nothing is reserved for it.
  if (count > in.Left() / 6)
    return false;
  std::vector<MailGroup> read;
  read.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    MailGroup group;
    if (!in.String(group.name) || !in.String(group.body) || !in.String(group.sender) ||
        !in.String(group.smtpServer) || !in.String(group.subject) || !in.String(group.recipients)) {
      return false;
    }
    if (withEnabled) {
      std::uint32_t enabled = 0;
      if (!in.Le(enabled, 4))
        return false;
      group.enabled = static_cast<std::int32_t>(enabled);
    }
    read.push_back(std::move(group));
  }
  if (trailing != nullptr)
    *trailing = in.Left();
  groups = std::move(read);
  return true;
}

}  // namespace tarvelle
