#pragma once
// What a group's mail is made of: the body template expanded with the address, the local date
// and time, and the subject and body a new group starts with.
#include <string>
#include <string_view>

#include "1-core/Clock.h"
#include "1-core/MailGroup.h"

namespace tarvelle {

inline constexpr std::string_view kAddressPlaceholder = "<!--IP--!>";
inline constexpr std::string_view kTimePlaceholder = "<!--TIME--!>";
inline constexpr std::string_view kDatePlaceholder = "<!--DATE--!>";

inline constexpr std::string_view kNewGroupSubject = "IP更新通知";
// Seven lines, the second empty; every other line begins with a blank; no line break at the end.
inline constexpr std::string_view kNewGroupBody =
    " Tarvelle 偵測到站台的IP已變動"
    "\r\n\r\n 目前的IP為<!--IP--!>"
    "\r\n 網站的位址變成 http://<!--IP--!>"
    "\r\n FTP 站台的位址變成 ftp://<!--IP--!>"
    "\r\n 更新日期：<!--DATE--!>"
    "\r\n 更新時間：<!--TIME--!>";
// The line a new group's body gains after the address line while the IPv6 address is watched.
inline constexpr std::string_view kNewGroupAddress6Line = "\r\n 目前的IPv6為<!--IP6--!>";

// The body a new group starts with: kNewGroupBody, with kNewGroupAddress6Line after the address
// line when `watchIpv6`.
std::string NewGroupBody(bool watchIpv6);

// Every `placeholder` in `text` replaced by `value`; inserted text is never scanned again.
std::string ReplaceAll(std::string_view text, std::string_view placeholder, std::string_view value);

// Replaces the address, then the IPv6 address (`address6`, empty when it is not watched or was
// not found), then the time ("%H:%M:%S"), then the date (" %Y 年 %m 月 %d 日"), each
// placeholder matched exactly. A pass never rescans what it inserted itself, but the later passes
// read the text the earlier ones produced: an address holding "<!--TIME--!>" would get the time.
// The addresses the cycle passes are digits, letters, dots and colons, so nothing inserted is
// replaced again.
std::string ExpandTemplate(std::string_view bodyTemplate, std::string_view address,
                           std::string_view address6, const Clock& clock);

}  // namespace tarvelle
