#pragma once
// Answers in JSON from the REST services, read without exceptions: a document that is no JSON is
// a value like any other ("discarded"), and members are looked up, never assumed. Request bodies
// are written with the same library, so every string is escaped as JSON wants it.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "1-core/HttpTransfer.h"

namespace tarvelle {

using Json = nlohmann::json;

// The document, or a discarded value (Json::is_discarded) when the text is no JSON.
Json ReadJson(std::string_view text);

// A member of an object, or nullptr when `value` is no object or has no such member.
const Json* JsonMember(const Json& value, std::string_view key);

// A member as text: a string as it is, an integer in decimal; empty for anything else.
std::string JsonText(const Json& value, std::string_view key);

// The object as a request body: compact, and a byte that is no UTF-8 written as U+FFFD rather
// than thrown over.
std::string JsonBody(const Json& object);

// Text a server sent, fit for a log line or a stored answer: line breaks and tabs as spaces, other
// control characters shown as the log shows them ("\x1b"), at most `limit` bytes in all, cut
// before a UTF-8 character rather than through it.
std::string ShownServerText(std::string_view text, std::size_t limit = 200);

// What a person is shown of an answer that could not be read: its first line so, or its status
// ("HTTP 502") when that is empty.
std::string ShownFirstLine(const HttpResponse& response);

}  // namespace tarvelle
