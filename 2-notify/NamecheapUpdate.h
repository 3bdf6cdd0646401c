#pragma once
// namecheap: one GET a host to Namecheap's dynamic-DNS address with the domain's dynamic-DNS
// password (the target's secret; not the account's password), following Namecheap's "How do I
// use a browser to dynamically update the host's IP?" (https://www.namecheap.com/support/
// knowledgebase/article.aspx/29/11/how-do-i-use-a-browser-to-dynamically-update-the-hosts-ip/):
//
//   https://dynamicdns.park-your-domain.com/update?host=HOST&domain=DOMAIN&password=PASSWORD&ip=V4
//
// DOMAIN is the target's --zone and HOST the host's name within it ("@" for the domain itself).
// The IPv4 address alone: this way Namecheap keeps no AAAA record. The answer is a small XML
// document: <ErrCount>0</ErrCount> is success; any other count stops the target, with the text
// of <Err1> shown (a wrong password or a host without a dynamic record cannot get better by
// trying again). A 5xx status or an answer without a count asks for a retry.
#include <optional>
#include <string>
#include <string_view>

#include "1-core/HttpTransfer.h"
#include "2-notify/DdnsExchange.h"
#include "2-notify/DdnsServices.h"

namespace tarvelle {

DdnsAnswer NamecheapExchange(const DdnsExchangeContext& context);

// One answer read; `host` is named in the answer only by the caller.
DdnsAnswer ReadNamecheapAnswer(const HttpResponse& response);

// The text of the first element `name` of an XML document read as bytes (<name>text</name>, its
// five predefined entities decoded), or nothing when there is none; at most kMostXmlText bytes.
inline constexpr std::size_t kMostXmlText = 1024;
std::optional<std::string> XmlElementText(std::string_view document, std::string_view name);

}  // namespace tarvelle
